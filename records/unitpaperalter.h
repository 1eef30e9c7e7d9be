#pragma once
// "修改缮证": lists permits by issue date and text filters; "修改" opens the
// current permit in the permit entry window for alteration.

#include "records/permitsearch.h"

class Tfrmpaperalter : public PermitSearchWindow {
    Q_OBJECT
public:
    explicit Tfrmpaperalter(QWidget *parent = nullptr);

    Query *ADOQuery1;
    QPushButton *btnalter;

    // Opens the entry window in mode "alter" for the current permit, modally;
    // then searches again and keeps that permit current while it is listed.
    void btnalterClick();
};

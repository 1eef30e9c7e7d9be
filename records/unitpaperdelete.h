#pragma once
// "删除缮证": lists permits by issue date and text filters; "删除" removes the
// current permit with its annex lines.

#include "records/permitsearch.h"

class Tfrmpaperdelete : public PermitSearchWindow {
    Q_OBJECT
public:
    explicit Tfrmpaperdelete(QWidget *parent = nullptr);

    Query *ADOQuery1;
    QPushButton *btndelete;

    void btndeleteClick();
};

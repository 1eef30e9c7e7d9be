#pragma once
// "缮证查询": lists permits with the totals of their annex lines, operator and
// entry time; "缮证" prints the current permit's certificate or its annex.

#include "records/permitsearch.h"

class QAction;
class QMenu;

class Tfrmpaperfind : public PermitSearchWindow {
    Q_OBJECT
public:
    explicit Tfrmpaperfind(QWidget *parent = nullptr);

    Query *quy_sgxkz;  // the rows of the grid
    Query *ADOQuery1;  // the annex lines being printed
    QPushButton *btnprint;
    QMenu *PopupMenu1;
    QAction *N1;
    QAction *N2;

    // The certificate of the current permit as stored, with the preview.
    void N1Click();
    // The annex of the current permit as stored: header from the permit,
    // lines from sgxkz_fj.
    void N2Click();

private:
    // The current permit read back from the store, since another copy may
    // have changed it after the search; nothing without a row, and a
    // message when it is gone.
    std::optional<Permit> currentPermit();
};

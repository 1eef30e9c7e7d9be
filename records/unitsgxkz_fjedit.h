#pragma once
// Line editor of a permit's annex: writes one line of sgxkz_fj, either a new
// one (mode "add") or the line whose cid is in fjcid (mode "alter").

#include <QDialog>
#include <QPointer>
#include <QString>

#include "platform/database.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class NumericEdit;
class SpinEdit;

// Hand-over texts: the opener sets them before showing the editor; nothing
// clears them afterwards.
extern QString fjmode;      // "add" or "alter"
extern QString fjcid;       // cid of the line to alter
extern QString fjbh;        // permit number
extern QString fjjsdw;      // building unit
extern QString fjjsdwxmfzr; // building unit's person in charge
extern QString fjgcmc;      // project name
extern QString fjjsdz;      // construction address
extern QString fjbz;        // remark of the whole annex

class Tfrmsgxkz_fjedit : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmsgxkz_fjedit(QWidget *parent = nullptr);

    QLabel *Label1, *Label2, *Label4, *Label5, *Label6, *Label7;
    SpinEdit *edt_xh;
    QLineEdit *edt_xmmc;
    NumericEdit *edt_jjmj_up;
    NumericEdit *edt_jjmj_dn;
    SpinEdit *edt_cs_up;
    SpinEdit *edt_cs_dn;
    QPushButton *btnsave;
    QPushButton *btnclose;

    // Mode "alter": the line as the opener read it (AnnexStore::lineAsRead);
    // the save writes only while the line is still stored so.
    RowImage readLine;

    void FormCreate();
    void btnsaveClick();
    void btncloseClick();

    // Enter chain: Enter (whatever the modifiers) moves the focus on.
    void edt_xhKeyDown(int key, Qt::KeyboardModifiers shift);
    void edt_xmmcKeyDown(int key, Qt::KeyboardModifiers shift);
    void edt_jjmj_upKeyDown(int key, Qt::KeyboardModifiers shift);
    void edt_jjmj_dnKeyDown(int key, Qt::KeyboardModifiers shift);
    void edt_cs_upKeyDown(int key, Qt::KeyboardModifiers shift);
    void edt_cs_dnKeyDown(int key, Qt::KeyboardModifiers shift);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    using KeyHandler = void (Tfrmsgxkz_fjedit::*)(int, Qt::KeyboardModifiers);
    // The key handler of a box (or of a spin box's own line edit), if any.
    KeyHandler keyHandlerOf(QObject *watched) const;
};

// The newest editor; an opener replaces (and frees) the previous one.
extern QPointer<Tfrmsgxkz_fjedit> frmsgxkz_fjedit;


#pragma once
// Annex window of a stored permit: its header, the list of building items
// (sgxkz_fj) with their totals, and the annex-level person in charge and
// remark, saved into every line of the permit.

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QVariantMap>

#include "platform/database.h"

class DataGrid;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct Permit;

class Tfrmsgxkz_fj : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmsgxkz_fj(QWidget *parent = nullptr);

    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7;
    QLineEdit *edt_bh;
    QLineEdit *edt_jsdw;
    QLineEdit *edt_jsdwxmfzr;
    QLineEdit *edt_fzrq;
    QLineEdit *edt_gcmc;
    QLineEdit *edt_jsdz;
    DataGrid *DBGridEh1;
    QPlainTextEdit *mem_bz;
    QPushButton *btnadd, *btnalter, *btldelete, *btnsave, *btnprint, *btndesign, *btnclose;
    QCheckBox *cbox_disppreview;
    Query *ADOQuery1;

    void FormCreate();
    void FormShow();
    // Loads the lines of the permit whose number stands in edt_bh.
    void dispfjinfo();

    void btnaddClick();
    void btnalterClick();
    void btldeleteClick();
    void btnsaveClick();
    void btnprintClick();
    void btndesignClick();
    void btncloseClick();

    // Prints the annex of a stored permit: its header as the permit row holds
    // it, the person in charge and remark as its lines store them, so that it
    // reads the same from every window whatever a box holds unsaved.
    static void printAnnex(QWidget *parent, const Permit &permit, const QList<QVariantMap> &lines, bool preview);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setupGrid();
    // The line the list points at, or -1 when there is none.
    int currentLine() const;
    void reloadAt(int row);
    void reloadAtLine(const QString &cid);

    // Each line's person in charge and remark as this window first listed
    // them or last wrote them. The header shows these, and the annex-level
    // save and the line editor write it: they check the lines against these,
    // so that another copy's change is not taken in when the list is read
    // again after a change of this window's.
    QHash<qint64, RowImage> m_headerRead;
    void noteListedLines();
    QList<RowImage> headerAsRead() const;
};

// The newest annex window; an opener replaces (and frees) the previous one.
extern QPointer<Tfrmsgxkz_fj> frmsgxkz_fj;

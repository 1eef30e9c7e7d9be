#pragma once
// Editor of one pick-list dictionary entry: checks category, order and value
// and inserts a new entry (mode "add") or writes over the entry whose cid is
// in dict_cid (mode "alter").

#include <QDialog>
#include <QString>

#include "platform/database.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SpinEdit;

// Hand-over from the opener, set before the editor is shown; kept from one
// opening to the next.
extern QString dict_mode; // "add" or "alter"
extern QString dict_cid;  // cid of the entry to alter, as decimal digits

class Trela_material_EditFrm : public QDialog {
    Q_OBJECT
public:
    explicit Trela_material_EditFrm(QWidget *parent = nullptr);

    SpinEdit *edtsort;
    QLabel *Label1, *Label2, *Label3;
    QPushButton *BtnSave;
    QPushButton *BtnClose;
    QLineEdit *edtitemval;
    QComboBox *cmbcateg;

    // Mode "alter": the entry as the opener read it
    // (DictionaryStore::entryAsRead); the save writes only while the entry
    // is still stored so.
    RowImage readEntry;

    void FormCreate();
    void BtnSaveClick();
    void BtnCloseClick();
    // Enter moves the focus along category, order, value, save; the key
    // code alone decides, whatever modifiers are held. True when handled.
    bool cmbcategKeyDown(int key);
    bool edtsortKeyDown(int key);
    bool edtitemvalKeyDown(int key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Shows a refused field's message and puts the focus in the field.
    void refuse(const QString &message, QWidget *field);
};

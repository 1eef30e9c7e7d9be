#pragma once
// The operator accounts window: every row of usr in an editable grid, and
// boxes to add an account or change one's name, password and input method.

#include "platform/datagrid.h"

#include <QDialog>
#include <QString>

class DataGrid;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class Query;

// "I" while an account is being added, "M" while one is being modified.
// Outlives the window: the next one starts with what the last one left.
extern QString optor_mode;

class TOperatorFrm : public QDialog {
    Q_OBJECT
public:
    explicit TOperatorFrm(QWidget *parent = nullptr);
    ~TOperatorFrm() override;

    DataGrid *DBGridEh1;
    QPushButton *BtnAdd;
    QPushButton *BtnModify;
    QPushButton *BtnErase;
    QPushButton *BtnExit;
    QLabel *Label1;
    QLineEdit *EdtOCode;
    QLabel *Label2;
    QLineEdit *EdtOName;
    QLabel *Label3;
    QLineEdit *EdtPassW;
    QLabel *Label4;
    QComboBox *CmbIme;
    Query *Query1;
    QPushButton *BtnSave;

    void FormCreate();
    void FormClose();
    void ReFreshDispOperatorList();
    void LClearOperatorInfo();
    // Shows the current row in the boxes and locks them.
    void DataSource1DataChange();

    void BtnAddClick();
    void BtnModifyClick();
    void BtnSaveClick();
    void BtnEraseClick();
    void BtnExitClick();

    // What the window itself refuses: a text to show, empty when allowed.
    static QString deleteRefusal(const QString &uid);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Every way of closing runs FormClose.
    void done(int result) override;

private:
    void createButtons();
    void createBoxes();
    void setupGrid();
    void linkDataChange();
    void setBoxesEnabled(bool enabled);
    // The row the grid points at in Query1, -1 for none or an appended row.
    int currentStoredRow() const;
    QString rowText(int row, const QString &column) const;
    // The grid's own edits pass the save's checks.
    DataGrid::Refusal checkGridRow(const QVariantMap &row, bool isNew) const;
    bool saveChecks();
    void locateAccount(const QString &key);

    bool m_filling = false;
};

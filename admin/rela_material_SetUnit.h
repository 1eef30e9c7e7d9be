#pragma once
// The pick-list dictionary: every entry of cfgdict or those of one category,
// with buttons to add, alter and delete entries through the entry editor.
// The window frees itself when closed.

#include <QDialog>

class DataGrid;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class Query;

class Trela_material_SetFrm : public QDialog {
    Q_OBJECT
public:
    explicit Trela_material_SetFrm(QWidget *parent = nullptr);

    QFrame *RzPanel1;
    DataGrid *DBGridEh1;
    QLabel *Label1;
    QPushButton *BtnNew;
    QPushButton *BtnAlter;
    QPushButton *BtnDelete;
    QPushButton *BtnClose;
    QComboBox *cmbCateg;
    Query *Query1;

    // Reloads the list for the filter: all entries while "全部" is the
    // chosen entry, otherwise those whose category is the box's text.
    void RefreshDispInfo();
    void FormShow();
    void FormClose();
    void cmbCategChange();
    void BtnNewClick();
    void BtnAlterClick();
    void BtnDeleteClick();
    void BtnCloseClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildPanel();
    void setupGrid();
    // Reloads and makes the entry with this cid current (the first row when
    // it is no longer listed).
    void reloadAtEntry(qint64 cid);
    // Reloads and keeps the current row's place.
    void reloadAtRow(int row);

    // The filter the list was last loaded for, so that a change of the
    // chosen entry that already reloaded through its text does not reload
    // twice.
    int m_loadedIndex = -1;
    QString m_loadedText;
};

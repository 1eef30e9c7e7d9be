#pragma once
// The menu-permission window: operators on the left, a copy of the main
// menu on the right whose ticks show and set the commands granted to them.

#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

class CheckTree;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QTreeWidgetItem;

class TUserPowMngFrm : public QDialog {
    Q_OBJECT
public:
    explicit TUserPowMngFrm(QWidget *parent = nullptr);

    QGroupBox *RzGroupBox1;
    CheckTree *TvOptor;
    QGroupBox *RzGroupBox2;
    CheckTree *TvMenuPow;
    QFrame *bsSkinPanel1;
    QCheckBox *ChkBSelAll;
    QCheckBox *ChkBExpand;
    QPushButton *BtnSave;
    QPushButton *BtnClose;
    QWidget *StatusBar1;
    QLabel *StatusPanel1;
    QLabel *StatusPanel2;

    void FormCreate();
    void FormShow();
    void RefreshOptorItem();
    void RefreshDispOptorPow(const QString &uid);
    QString GetModulePow() const;

    void TvOptorClick();
    void TvOptorChange();
    void ChkBSelAllClick();
    void ChkBExpandClick();
    void TvMenuPowClick();
    void BtnSaveClick();
    void BtnCloseClick();

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildPanel();
    // Enables "保存" once an operator is ticked (the operators' root reads so).
    void enableSaveWhenOperatorTicked();
    QStringList tickedAccounts() const;
    // The permission string for an account: the tree's, and the entries of
    // its stored string that name no command of the menu.
    QString permissionsFor(const QString &uid, const QString &shown) const;

    // Each listed account's permission string as this window last read or
    // saved it (a null for a null): the save writes only while it is stored so.
    QHash<QString, QVariant> m_readQx;
};

// Kept between instances of the window (only one is shown at a time):
// the account of each operator node by its position under the root, the
// permission key of each command node by its absolute position minus one,
// and the permission string of the operator shown last.
extern QStringList optor_uids;
extern QStringList menu_keys;
extern QString optor_qx;

#pragma once
// The permit entry window: one permit typed over the picture of the blank
// certificate, with its pick lists, the Enter chain, "新增" and the save.

#include <QDialog>
#include <QString>

#include "records/permitstore.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class NumericEdit;

// The window's mode, "add" or "alter", set by the opener before showing it;
// in mode "alter" appendcid is the cid of the permit being altered.
extern QString appendmode;
extern QString appendcid;

class TfrmPaperAppend;
extern TfrmPaperAppend *frmPaperAppend; // the latest instance

class TfrmPaperAppend : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPaperAppend(QWidget *parent = nullptr);
    ~TfrmPaperAppend() override;

    // The picture of the blank certificate as the window shows it.
    static QPixmap certificatePicture();

    QLabel *Image1;

    QLineEdit *edt_bh;
    QComboBox *cmb_jsdw;
    QComboBox *cmb_gcmc;
    QComboBox *cmb_jsdz;
    QComboBox *cmb_jsgm;
    NumericEdit *edt_htjg;
    QComboBox *cmb_kcdw;
    QComboBox *cmb_sjdw;
    QComboBox *cmb_sgdw;
    QLineEdit *edt_kcdwxmfzr;
    QLineEdit *edt_sjdwxmfzr;
    QPlainTextEdit *mem_bz;
    QLineEdit *edt_sgdwxmfzr;
    QLineEdit *edt_zjlgcs;
    QLineEdit *edt_kgrq;
    QLineEdit *edt_jgrq;
    QComboBox *cmb_jldw;
    QDateEdit *dtp_fzrq;
    QCheckBox *cbox_disppreview;
    QLabel *Label1;
    QLineEdit *edt_zjbh;

    QPushButton *btnadd;
    QPushButton *btnsave;
    QPushButton *btnprint;
    QPushButton *btneditattach;
    QPushButton *btndesign;
    QPushButton *btnclose;

    void FormCreate();
    void FormShow();
    void cleareditinfo();
    // "新增": for an operator who holds 新增缮证, offers to save what is being
    // edited, then clears the boxes for a new permit. False when nothing was
    // cleared (no right, or the save refused the input).
    bool btnaddClick();
    // Opens the stored permit for alteration: mode "alter", appendcid set,
    // every box filled from the store, "保存" enabled. False (nothing
    // changed) when the permit no longer exists.
    bool loadForAlter(qint64 cid);
    void btnsaveClick();
    void btneditattachClick();
    void btncloseClick();
    // Certificate printing and report design.
    void btnprintClick();
    void btndesignClick();

    // The remarks as stored: lines joined by CR LF, no break after the last.
    QString remarksText() const;

    // Enter chain: Enter (whatever the modifiers) moves the focus on.
    void edt_bhKeyDown(int key, Qt::KeyboardModifiers shift);
    void dtp_fzrqKeyDown(int key, Qt::KeyboardModifiers shift);
    void cmb_jsdwKeyDown(int key, Qt::KeyboardModifiers shift);
    void cmb_gcmcKeyDown(int key, Qt::KeyboardModifiers shift);
    void cmb_jsdzKeyDown(int key, Qt::KeyboardModifiers shift);
    void cmb_jsgmKeyDown(int key, Qt::KeyboardModifiers shift);
    void edt_htjgKeyDown(int key, Qt::KeyboardModifiers shift);
    void cmb_kcdwKeyDown(int key, Qt::KeyboardModifiers shift);
    void cmb_sjdwKeyDown(int key, Qt::KeyboardModifiers shift);
    void cmb_sgdwKeyDown(int key, Qt::KeyboardModifiers shift);
    void cmb_jldwKeyDown(int key, Qt::KeyboardModifiers shift);
    void edt_kcdwxmfzrKeyDown(int key, Qt::KeyboardModifiers shift);
    void edt_sjdwxmfzrKeyDown(int key, Qt::KeyboardModifiers shift);
    void edt_sgdwxmfzrKeyDown(int key, Qt::KeyboardModifiers shift);
    void edt_zjlgcsKeyDown(int key, Qt::KeyboardModifiers shift);
    void edt_kgrqKeyDown(int key, Qt::KeyboardModifiers shift);
    void edt_jgrqKeyDown(int key, Qt::KeyboardModifiers shift);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildControls();
    void buildPicture();
    void buildDataBoxes();
    void buildButtons();
    void buildDateAndDocumentNumber();
    void setTabOrderAndEnterChain();
    void connectButtons();
    void fillPickList(QComboBox *box, const QString &categ);
    // Opens the annex window for the number in edt_bh.
    void openAnnexWindow();
    Permit permitFromBoxes() const;
    void showPermit(const Permit &permit);
    void savedButtons();

    // The permit as the boxes held it when it was last saved or opened for
    // alteration, with its cid: "缮证" prints only while the boxes match it.
    std::optional<Permit> m_stored;
    // Its stored columns as this window last read or saved them: the save
    // and "缮证" go on only while the stored permit still holds them.
    RowImage m_image;
    // The price as stored when opened for alteration: kept while the box
    // still holds it, with decimals beyond those the box shows.
    std::optional<double> m_loadedPrice;
};

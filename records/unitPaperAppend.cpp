/*
 * A dialog laid over a scanned certificate in which a clerk enters a new permit or alters a stored
 * one, saves it through PermitStore, prints the certificate and opens the annex window. The
 * constructor builds the boxes and buttons and fills the pick lists from the dictionary; FormShow
 * starts add mode, while loadForAlter fills the boxes from a stored row and switches to alter
 * mode. btnsaveClick checks the boxes, then calls saveNew or update according to the global
 * appendmode. It keeps the saved permit (m_stored) and the row image (m_image) that the next
 * update and every print compare against. The enabled state of the save, print and annex buttons
 * marks whether the boxes hold unsaved work.
 */
#include "records/unitPaperAppend.h"

#include "platform/appsetup.h"
#include "platform/blanks.h"
#include "platform/dialogs.h"
#include "platform/formlook.h"
#include "platform/handlers.h"
#include "platform/memo.h"
#include "platform/inputmethods.h"
#include "platform/numberbox.h"
#include "platform/reports.h"
#include "records/annexstore.h"
#include "records/permitstore.h"
#include "records/unitsgxkz_fj.h"
#include "shell/dictionarystore.h"
#include "shell/dataunit.h"
#include "shell/permissions.h"
#include "shell/unitlogin.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

// Either "add" or "alter", compared exactly. FormShow and btnsaveClick branch on it, and with any
// other value a save does nothing.
QString appendmode;
// The cid of the permit under alteration, as decimal text. loadForAlter sets it and btnsaveClick
// parses it; text that does not parse makes the save report Gone without touching the database.
QString appendcid;
// Points at the newest window. The destructor clears it only while it still points at that window,
// so a newer window's pointer survives an older one's deletion.
TfrmPaperAppend *frmPaperAppend = nullptr;

// Q_INIT_RESOURCE declares a function where it is used, so it is called from this plain function,
// outside any namespace.
static void initCertificateResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

// The two values of appendmode.
const QString kModeAdd = QStringLiteral("add");
const QString kModeAlter = QStringLiteral("alter");
// The main menu's 新增缮证.
const QString kNewPermitCommand = QStringLiteral("A21");

} // namespace

// The controls must exist before FormCreate, because FormCreate fills the pick lists and sets the
// input methods of the boxes that buildControls creates.
TfrmPaperAppend::TfrmPaperAppend(QWidget *parent) : QDialog(parent)
{
    frmPaperAppend = this;
    setWindowTitle(QStringLiteral("新增缮证"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    // One pixel taller than the 657-pixel picture, which fills the client area from the top.
    setFixedSize(1104, 658);
    setFont(songti(15));
    buildControls();
    guarded([this] { FormCreate(); });
    centreOverMainForm(this);
}

TfrmPaperAppend::~TfrmPaperAppend()
{
    // Cleared only when no newer window has taken the pointer since.
    if (frmPaperAppend == this)
        frmPaperAppend = nullptr;
}

// Loaded and scaled once, on the first call, into a function-local static. The picture is
// stretched to exactly 1104 by 657 so that the boxes' fixed positions fall on its printed fields.
QPixmap TfrmPaperAppend::certificatePicture()
{
    static QPixmap picture = [] {
        initCertificateResources();
        QImage image(QStringLiteral(":/certificate.jpg"));
        return QPixmap::fromImage(image.scaled(1104, 657, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }();
    return picture;
}

namespace {

// The data boxes lie over the printed certificate: blue text on white.
void placeDataBox(QWidget *w, const char *name, int x, int y, int wd, int ht)
{
    // Every data box gets blue text on a white base, whatever the style of the dialog.
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(x, y, wd, ht);
    w->setFont(songti(15));
    QPalette blue = w->palette();
    blue.setColor(QPalette::Text, QColor(0x00, 0x00, 0xFF));
    blue.setColor(QPalette::Base, Qt::white);
    w->setPalette(blue);
}

QLineEdit *dataEdit(QWidget *parent, const char *name, int x, int y, int wd, int ht)
{
    auto *e = new QLineEdit(parent);
    placeDataBox(e, name, x, y, wd, ht);
    return e;
}

// An editable pick list: typed text never joins the list; completion
// ignores letter case.
QComboBox *pickList(QWidget *parent, const char *name, int x, int y, int wd, int ht)
{
    auto *c = new QComboBox(parent);
    c->setEditable(true);
    // Typing into the box and pressing Enter never adds the text to the list. The list keeps only
    // the dictionary's values.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMaxVisibleItems(20);
    // Inline completion writes the rest of the first matching item into the box as the clerk
    // types.
    c->completer()->setCompletionMode(QCompleter::InlineCompletion);
    c->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    placeDataBox(c, name, x, y, wd, ht);
    c->view()->setFont(songti(15));
    return c;
}

QPushButton *windowButton(QWidget *parent, const char *name, const QString &caption, int left)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Every button lies on one row at y 624, 75 by 25 pixels, each left edge 80 to the right of
    // the one before. 附件 at 256 sits between 缮证 at 176 and 设计报表 at 336.
    b->setGeometry(left, 624, 75, 25);
    // A QDialog makes its push buttons auto-default, so Enter would press one; turning this off
    // leaves Enter to the box chain.
    b->setAutoDefault(false);
    b->setFont(songti(15));
    b->setStyleSheet(QStringLiteral(
        "QPushButton { background: #F4F4F0; color: black; border: 1px solid #808080; border-radius: 2px; }"
        "QPushButton:hover { border: 2px solid #FFC73C; }"
        "QPushButton:focus { border: 1px solid #6A8DF4; }"
        "QPushButton:pressed { background: #6A8DF4; color: white; }"
        "QPushButton:disabled { color: #A0A0A0; }"));
    return b;
}

} // namespace

void TfrmPaperAppend::buildControls()
{
    // The picture is created first so that every box created later is stacked above it. Tab order
    // and the connections need all the widgets to exist, so they come last.
    buildPicture();
    buildDataBoxes();
    buildButtons();
    buildDateAndDocumentNumber();
    setTabOrderAndEnterChain();
    connectButtons();
}

void TfrmPaperAppend::buildPicture()
{
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // Same size as the scaled picture.
    Image1->setGeometry(0, 0, 1104, 657);
    Image1->setScaledContents(true);
    Image1->setPixmap(certificatePicture());
}

// The boxes over the certificate's fields, created in tab order.
void TfrmPaperAppend::buildDataBoxes()
{
    edt_bh = dataEdit(this, "edt_bh", 280, 240, 169, 23);
    cmb_jsdw = pickList(this, "cmb_jsdw", 742, 51, 331, 23);
    cmb_gcmc = pickList(this, "cmb_gcmc", 742, 78, 331, 23);
    cmb_jsdz = pickList(this, "cmb_jsdz", 742, 107, 331, 23);
    cmb_jsgm = pickList(this, "cmb_jsgm", 742, 136, 109, 23);
    edt_htjg = new NumericEdit(this);
    placeDataBox(edt_htjg, "edt_htjg", 959, 136, 76, 23);
    edt_htjg->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Two decimals. permitFromBoxes rounds a changed price through this format.
    edt_htjg->setDisplayFormat(QStringLiteral("0.00"));
    cmb_kcdw = pickList(this, "cmb_kcdw", 742, 165, 331, 23);
    cmb_sjdw = pickList(this, "cmb_sjdw", 742, 193, 331, 23);
    cmb_sgdw = pickList(this, "cmb_sgdw", 742, 221, 331, 23);
    edt_kcdwxmfzr = dataEdit(this, "edt_kcdwxmfzr", 742, 278, 112, 23);
    edt_sjdwxmfzr = dataEdit(this, "edt_sjdwxmfzr", 963, 278, 107, 23);
    mem_bz = new QPlainTextEdit(this);
    placeDataBox(mem_bz, "mem_bz", 672, 366, 401, 99);
    mem_bz->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the memo instead of inserting a tab character.
    mem_bz->setTabChangesFocus(true);
    edt_sgdwxmfzr = dataEdit(this, "edt_sgdwxmfzr", 743, 307, 110, 23);
    edt_zjlgcs = dataEdit(this, "edt_zjlgcs", 963, 306, 107, 23);
    edt_kgrq = dataEdit(this, "edt_kgrq", 743, 335, 110, 23);
    edt_jgrq = dataEdit(this, "edt_jgrq", 963, 334, 107, 23);
    cmb_jldw = pickList(this, "cmb_jldw", 742, 250, 331, 23);
}

void TfrmPaperAppend::buildButtons()
{
    btnadd = windowButton(this, "btnadd", QStringLiteral("新增"), 16);
    btnsave = windowButton(this, "btnsave", QStringLiteral("保存"), 96);
    btnprint = windowButton(this, "btnprint", QStringLiteral("缮证"), 176);
    btndesign = windowButton(this, "btndesign", QStringLiteral("设计报表"), 336);
    btnclose = windowButton(this, "btnclose", QStringLiteral("退出"), 416);
    btneditattach = windowButton(this, "btneditattach", QStringLiteral("附件"), 256);
    // Save is enabled by btnaddClick or loadForAlter. Print and annex are enabled only by
    // savedButtons, once a save succeeds.
    btnsave->setEnabled(false);
    btnprint->setEnabled(false);
    btneditattach->setEnabled(false);
}

// The issue date, the preview option and the document number below the
// certificate.
void TfrmPaperAppend::buildDateAndDocumentNumber()
{
    // Starts at today. The locale's short date format is also the one openAnnexWindow uses to pass
    // the date to the annex window.
    dtp_fzrq = new FormLook::DatePicker(QDate::currentDate(), this);
    placeDataBox(dtp_fzrq, "dtp_fzrq", 304, 576, 105, 23);
    dtp_fzrq->setCalendarPopup(true);
    dtp_fzrq->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));

    cbox_disppreview = new QCheckBox(QStringLiteral("显示预览"), this);
    cbox_disppreview->setObjectName(QStringLiteral("cbox_disppreview"));
    cbox_disppreview->setGeometry(176, 600, 82, 17);
    cbox_disppreview->setFont(songti(15));
    cbox_disppreview->setStyleSheet(QStringLiteral(
        "QCheckBox { color: #0000FF; background: transparent; spacing: 3px; }"
        "QCheckBox::indicator { width: 11px; height: 11px; border: 1px solid #1C5180; background: white; }"
        "QCheckBox::indicator:hover { border: 1px solid #FFC73C; }"
        "QCheckBox::indicator:checked { background: #21A121; }"));

    Label1 = new QLabel(QStringLiteral("证件编号："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(848, 636, 75, 15);

    edt_zjbh = dataEdit(this, "edt_zjbh", 920, 632, 169, 23);
}

void TfrmPaperAppend::setTabOrderAndEnterChain()
{
    // Tab order differs from the Enter chain. Here cmb_jldw comes after edt_jgrq, while Enter goes
    // from cmb_sgdw to cmb_jldw.
    const QList<QWidget *> tabOrder = {edt_bh,   cmb_jsdw,      cmb_gcmc,      cmb_jsdz,      cmb_jsgm,
                                       edt_htjg, cmb_kcdw,      cmb_sjdw,      cmb_sgdw,      edt_kcdwxmfzr,
                                       edt_sjdwxmfzr, mem_bz,   edt_sgdwxmfzr, edt_zjlgcs,    edt_kgrq,
                                       edt_jgrq, cmb_jldw,      btnadd,        btnsave,       btnprint,
                                       btndesign, btnclose,     btneditattach, dtp_fzrq,      cbox_disppreview,
                                       edt_zjbh};
    // Each call puts one widget after the one before it, so the 26 widgets need 25 calls.
    for (int i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // The boxes whose keys the Enter chain (eventFilter) sees first.
    for (QWidget *w : {static_cast<QWidget *>(edt_bh), static_cast<QWidget *>(edt_zjbh), static_cast<QWidget *>(dtp_fzrq),
                       static_cast<QWidget *>(cmb_jsdw), static_cast<QWidget *>(cmb_gcmc), static_cast<QWidget *>(cmb_jsdz),
                       static_cast<QWidget *>(cmb_jsgm), static_cast<QWidget *>(edt_htjg), static_cast<QWidget *>(cmb_kcdw),
                       static_cast<QWidget *>(cmb_sjdw), static_cast<QWidget *>(cmb_sgdw), static_cast<QWidget *>(cmb_jldw),
                       static_cast<QWidget *>(edt_kcdwxmfzr), static_cast<QWidget *>(edt_sjdwxmfzr),
                       static_cast<QWidget *>(edt_sgdwxmfzr), static_cast<QWidget *>(edt_zjlgcs),
                       static_cast<QWidget *>(edt_kgrq), static_cast<QWidget *>(edt_jgrq)})
        w->installEventFilter(this);
}

void TfrmPaperAppend::connectButtons()
{
    // The bool returned by btnaddClick is dropped here. Only FormShow uses it.
    connect(btnadd, &QPushButton::clicked, this, [this] { guarded([this] { btnaddClick(); }); });
    connect(btnsave, &QPushButton::clicked, this, [this] { guarded([this] { btnsaveClick(); }); });
    connect(btnprint, &QPushButton::clicked, this, [this] { guarded([this] { btnprintClick(); }); });
    connect(btneditattach, &QPushButton::clicked, this, [this] { guarded([this] { btneditattachClick(); }); });
    connect(btndesign, &QPushButton::clicked, this, [this] { guarded([this] { btndesignClick(); }); });
    connect(btnclose, &QPushButton::clicked, this, [this] { guarded([this] { btncloseClick(); }); });
}

// The values of one dictionary category, in their order.
void TfrmPaperAppend::fillPickList(QComboBox *box, const QString &categ)
{
    // Index -1 leaves the box empty instead of showing the first dictionary value.
    box->clear();
    box->addItems(DictionaryStore(datam->kvxDB).items(categ));
    box->setCurrentIndex(-1);
}

void TfrmPaperAppend::FormCreate()
{
    // The categories are paired by position with the eight boxes in this order. The loop runs over
    // categ.size(), so the category list may hold no more than eight entries.
    const QStringList categ = DictionaryStore::categories();
    QComboBox *const lists[] = {cmb_jsdw, cmb_gcmc, cmb_jsdz, cmb_jsgm, cmb_kcdw, cmb_sjdw, cmb_sgdw, cmb_jldw};
    for (int i = 0; i < categ.size(); ++i)
        fillPickList(lists[i], categ[i]);

    // The number box and the four first pick lists get cur_ime. The price box is left out and only
    // set to zero.
    for (QWidget *w : {static_cast<QWidget *>(edt_bh), static_cast<QWidget *>(cmb_jsdw),
                       static_cast<QWidget *>(cmb_gcmc), static_cast<QWidget *>(cmb_jsdz),
                       static_cast<QWidget *>(cmb_jsgm)})
        InputMethods::assign(w, cur_ime);
    edt_htjg->setValue(0);
    for (QWidget *w : {static_cast<QWidget *>(cmb_kcdw), static_cast<QWidget *>(cmb_sjdw),
                       static_cast<QWidget *>(cmb_sgdw), static_cast<QWidget *>(cmb_jldw),
                       static_cast<QWidget *>(edt_kcdwxmfzr), static_cast<QWidget *>(edt_sjdwxmfzr),
                       static_cast<QWidget *>(edt_sgdwxmfzr), static_cast<QWidget *>(edt_zjlgcs),
                       static_cast<QWidget *>(edt_kgrq), static_cast<QWidget *>(edt_jgrq),
                       static_cast<QWidget *>(mem_bz)})
        InputMethods::assign(w, cur_ime);
}

// Only show events sent by the program, such as show() or exec(), run FormShow. Those sent by the
// window system, as on restoring a minimised window, do not, so the boxes are not cleared again.
void TfrmPaperAppend::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void TfrmPaperAppend::FormShow()
{
    // In alter mode nothing happens here, because loadForAlter has already filled the boxes. On
    // the first show in add mode, save is still disabled, so btnaddClick asks no question.
    if (appendmode == kModeAdd && btnaddClick())
        btnsave->setEnabled(true);
}

void TfrmPaperAppend::cleareditinfo()
{
    auto clearCombo = [](QComboBox *c) {
        // Both the selected item and the typed text are cleared, since the lists are editable.
        c->setCurrentIndex(-1);
        c->setEditText(QString());
    };
    edt_bh->clear();
    dtp_fzrq->setDate(QDate::currentDate());
    for (QComboBox *c : {cmb_jsdw, cmb_gcmc, cmb_jsdz, cmb_jsgm})
        clearCombo(c);
    edt_htjg->setValue(0);
    for (QComboBox *c : {cmb_kcdw, cmb_sjdw, cmb_sgdw, cmb_jldw})
        clearCombo(c);
    for (QLineEdit *e : {edt_kcdwxmfzr, edt_sjdwxmfzr, edt_sgdwxmfzr, edt_zjlgcs, edt_kgrq, edt_jgrq})
        e->clear();
    mem_bz->clear();
    edt_zjbh->clear();
}

// Returns true only once the boxes are cleared and add mode is set. It returns false when the
// operator lacks the right, when takeTypedDates refuses, or when a save the clerk asked for did
// not succeed. Answering no to the question discards the unsaved edits.
bool TfrmPaperAppend::btnaddClick()
{
    // The rule of the menu's 新增缮证: the alter window opens this window
    // too, also for an operator who may not add permits.
    if (!operatorHolds(kNewPermitCommand)) {
        Dialogs::error(this, QStringLiteral("您没有新增缮证的权限！"));
        return false;
    }
    if (!FormLook::DatePicker::takeTypedDates(this))
        return false;
    if (btnsave->isEnabled()) {
        if (Dialogs::ask(this, QStringLiteral("您编辑的内容还没有保存，是否先进行保存？"))) {
            btnsaveClick();
            // A refused save keeps what was typed, with the focus where the
            // refusal put it, instead of throwing the permit away.
            if (btnsave->isEnabled())
                return false;
        }
    }
    cleareditinfo();
    // A new permit has no stored copy. Print stays refused until it is saved, and the next save is
    // an insert.
    m_stored.reset();
    m_image.clear();
    m_loadedPrice.reset();
    btnsave->setEnabled(true);
    btnprint->setEnabled(false);
    btneditattach->setEnabled(false);
    // Set here as well, so that pressing 新增 in a window opened for alteration makes the next save
    // an insert.
    appendmode = kModeAdd;
    edt_bh->setFocus();
    return true;
}

QString TfrmPaperAppend::remarksText() const
{
    return memoText(mem_bz);
}

// The permit as the boxes hold it, every text as typed.
Permit TfrmPaperAppend::permitFromBoxes() const
{
    Permit p;
    p.bh = edt_bh->text();
    p.fzrq = dtp_fzrq->date();
    p.jsdw = cmb_jsdw->currentText();
    p.gcmc = cmb_gcmc->currentText();
    p.jsdz = cmb_jsdz->currentText();
    p.jsgm = cmb_jsgm->currentText();
    // The price as the box shows it (two decimals), stored as a number; a
    // stored price the clerk left alone stays as it is.
    const double price = edt_htjg->value();
    // For example, a loaded 12.345 left untouched is written back as 12.345. Any other value goes
    // through the box's "0.00" text and back, so the stored number is the one shown.
    p.htjg = m_loadedPrice && price == *m_loadedPrice
                 ? price
                 : NumericEdit::format(price, edt_htjg->displayFormat()).toDouble();
    p.kcdw = cmb_kcdw->currentText();
    p.sjdw = cmb_sjdw->currentText();
    p.sgdw = cmb_sgdw->currentText();
    p.jldw = cmb_jldw->currentText();
    p.kcdwxmfzr = edt_kcdwxmfzr->text();
    p.sjdwxmfzr = edt_sjdwxmfzr->text();
    p.sgdwxmfzr = edt_sgdwxmfzr->text();
    p.zjlgcs = edt_zjlgcs->text();
    p.kgrq = edt_kgrq->text();
    p.jgrq = edt_jgrq->text();
    p.bz = remarksText();
    p.zjbh = edt_zjbh->text();
    // Only an insert stores czy; update keeps the stored operator.
    p.czy = cur_xm;
    return p;
}

void TfrmPaperAppend::showPermit(const Permit &p)
{
    auto setCombo = [](QComboBox *c, const QString &text) {
        c->setCurrentIndex(-1);
        FormLook::fill(c, text);
    };
    FormLook::fill(edt_bh, p.bh);
    // A stored date that is not valid shows as today.
    dtp_fzrq->setDate(p.fzrq.isValid() ? p.fzrq : QDate::currentDate());
    setCombo(cmb_jsdw, p.jsdw);
    setCombo(cmb_gcmc, p.gcmc);
    setCombo(cmb_jsdz, p.jsdz);
    setCombo(cmb_jsgm, p.jsgm);
    edt_htjg->setValue(p.htjg);
    setCombo(cmb_kcdw, p.kcdw);
    setCombo(cmb_sjdw, p.sjdw);
    setCombo(cmb_sgdw, p.sgdw);
    setCombo(cmb_jldw, p.jldw);
    FormLook::fill(edt_kcdwxmfzr, p.kcdwxmfzr);
    FormLook::fill(edt_sjdwxmfzr, p.sjdwxmfzr);
    FormLook::fill(edt_sgdwxmfzr, p.sgdwxmfzr);
    FormLook::fill(edt_zjlgcs, p.zjlgcs);
    FormLook::fill(edt_kgrq, p.kgrq);
    FormLook::fill(edt_jgrq, p.jgrq);
    // Stored with CR LF between the lines.
    QString remarks = p.bz;
    // CR LF must become LF before lone CRs are replaced. In the other order, "a\r\nb" would become
    // "a\n\nb", with an empty line in between.
    remarks.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    mem_bz->setPlainText(remarks);
    FormLook::fill(edt_zjbh, p.zjbh);
}

// Returns false when no permit has this cid, leaving the boxes, the mode and the kept state as
// they were.
bool TfrmPaperAppend::loadForAlter(qint64 cid)
{
    RowImage read;
    const std::optional<Permit> permit = PermitStore(datam->kvxDB).load(cid, &read);
    if (!permit)
        return false;
    appendmode = kModeAlter;
    appendcid = QString::number(cid);
    showPermit(*permit);
    // The row as read. update writes nothing if the row no longer holds it, and print refuses if
    // it has changed.
    m_image = read;
    // Set before permitFromBoxes, so the untouched price is taken exactly as stored.
    m_loadedPrice = permit->htjg;
    // Built from the boxes rather than from the loaded permit, so that print compares texts that
    // went through the same boxes, such as remarks whose line breaks were converted.
    m_stored = permitFromBoxes();
    // permitFromBoxes leaves cid at zero.
    m_stored->cid = cid;
    // Editing until saved, as after "新增".
    btnsave->setEnabled(true);
    btnprint->setEnabled(false);
    btneditattach->setEnabled(false);
    edt_bh->setFocus();
    return true;
}

void TfrmPaperAppend::savedButtons()
{
    btnsave->setEnabled(false);
    btnprint->setEnabled(true);
    btneditattach->setEnabled(true);
}

// Nothing is written unless the dates are taken, the four required boxes are not blank (as isBlank
// judges them) and the price is shown exactly.
void TfrmPaperAppend::btnsaveClick()
{
    if (!FormLook::DatePicker::takeTypedDates(this))
        return;
    const struct {
        QWidget *box;
        QString text;
        QString message;
    } required[] = {
        {edt_bh, edt_bh->text(), QStringLiteral("施工许可证编号不能为空！")},
        {cmb_jsdw, cmb_jsdw->currentText(), QStringLiteral("建设单位不能为空！")},
        {cmb_gcmc, cmb_gcmc->currentText(), QStringLiteral("工程名称不能为空！")},
        {cmb_jsdz, cmb_jsdz->currentText(), QStringLiteral("建设地址不能为空！")},
    };
    // The first blank box in this order gets the message and the focus, and the remaining checks
    // are skipped.
    for (const auto &r : required) {
        if (isBlank(r.text)) {
            Dialogs::error(this, r.message);
            r.box->setFocus();
            return;
        }
    }
    // Beyond this a price cannot be shown to the cent: it would be stored
    // and shown as some other number.
    if (!edt_htjg->exactToDisplay()) {
        Dialogs::error(this, QStringLiteral("合同价格超出范围，请重新输入！"));
        edt_htjg->setFocus();
        return;
    }

    // The store tests the number and writes in one transaction, so two
    // copies of the program cannot store the same number; the lock is
    // released before any message is shown.
    const PermitStore store(datam->kvxDB);
    // This stays empty when appendmode is neither "add" nor "alter".
    std::optional<PermitStore::Outcome> outcome;
    Permit p = permitFromBoxes();
    RowImage saved;
    if (appendmode == kModeAdd)
        outcome = store.saveNew(p, &p.cid, &saved);
    if (appendmode == kModeAlter) {
        bool cidOk = false;
        p.cid = appendcid.toLongLong(&cidOk);
        outcome = cidOk ? store.update(p, m_image, &saved) : PermitStore::Outcome::Gone;
    }
    if (!outcome) // neither mode: nothing to do
        return;

    switch (*outcome) {
    case PermitStore::Outcome::Saved:
        // The saved image replaces the one read. The next update and every print then check
        // against what this save wrote.
        m_stored = p;
        m_image = saved;
        savedButtons();
        break;
    case PermitStore::Outcome::Changed:
        // Nothing was written; the boxes keep what the clerk typed.
        Dialogs::error(this, QStringLiteral("保存失败，编号为“%1”的许可证已被其他用户修改，请关闭后重新打开！")
                                 .arg(m_image.value(QStringLiteral("bh")).toString()));
        break;
    case PermitStore::Outcome::NumberTaken:
        Dialogs::error(this, QStringLiteral("保存失败，该编号已经存在，请重新输入编号！"));
        edt_bh->setFocus();
        break;
    case PermitStore::Outcome::Gone:
        Dialogs::error(this, QStringLiteral("保存失败，该许可证已不存在！"));
        break;
    }
}

// When the number, unit or project box is blank, the annex window does not open and no message is
// shown.
void TfrmPaperAppend::btneditattachClick()
{
    if (isBlank(edt_bh->text()) || isBlank(cmb_jsdw->currentText())
        || isBlank(cmb_gcmc->currentText()))
        return;

    // numberTaken ignores letter case, so a typed number that differs from a stored one only in
    // case still opens the annex.
    if (!PermitStore(datam->kvxDB).numberTaken(edt_bh->text())) {
        Dialogs::error(this, QStringLiteral("编号为：") + edt_bh->text() + QStringLiteral("的许可证不存在，不能添加附件！"));
        return;
    }
    openAnnexWindow();
}

// Creates the annex window, fills its header from this window and shows it.
void TfrmPaperAppend::openAnnexWindow()
{
    // Deleting a null pointer does nothing, so the first call needs no test.
    delete frmsgxkz_fj; // only the newest window is kept
    frmsgxkz_fj = new Tfrmsgxkz_fj(this);
    Tfrmsgxkz_fj *annex = frmsgxkz_fj;
    // The header is taken from the boxes as they stand, including text typed after the last save.
    FormLook::fill(annex->edt_bh, edt_bh->text());
    FormLook::fill(annex->edt_jsdw, cmb_jsdw->currentText());

    // The person in charge the annex already records, if any.
    FormLook::fill(annex->edt_jsdwxmfzr, AnnexStore(datam->kvxDB).personInCharge(edt_bh->text()));

    FormLook::fill(annex->edt_gcmc, cmb_gcmc->currentText());
    FormLook::fill(annex->edt_jsdz, cmb_jsdz->currentText());
    FormLook::fill(annex->edt_fzrq, QLocale().toString(dtp_fzrq->date(), QLocale::ShortFormat));
    // The annex gets the memo's plain text with LF line breaks, not remarksText.
    annex->mem_bz->setPlainText(mem_bz->toPlainText());
    // Modal: this window waits until the annex window is closed.
    annex->exec();
}

void TfrmPaperAppend::btncloseClick()
{
    close();
}

// Certificate printing: the permit as stored, never what was typed after
// the save, so that no certificate differs from the register.
void TfrmPaperAppend::btnprintClick()
{
    // Refused before any save or load, and whenever a written column differs from the stored copy.
    // permitColumns leaves out cid, czy and czsj, so the operator's name never counts. For
    // example, remarks edited after saving make the columns differ.
    if (!m_stored || permitColumns(permitFromBoxes()) != permitColumns(*m_stored)) {
        Dialogs::error(this, QStringLiteral("内容已修改但尚未保存，不能缮证！"));
        return;
    }
    // Another copy of the program may have deleted or changed it meanwhile.
    RowImage now;
    // load gives nothing once the row has been deleted.
    const std::optional<Permit> stored = PermitStore(datam->kvxDB).load(m_stored->cid, &now);
    if (!stored) {
        Dialogs::error(this, QStringLiteral("该许可证已不存在，不能缮证！"));
        return;
    }
    // The row read now must still hold the image kept at load or save.
    if (!holdsImage(now, m_image)) {
        Dialogs::error(this, QStringLiteral("编号为“%1”的许可证已被其他用户修改，不能缮证，请关闭后重新打开！")
                                 .arg(m_image.value(QStringLiteral("bh")).toString()));
        return;
    }
    // The columns come from the database row just read, so the printed certificate matches the
    // register.
    Reports::printCertificate(this, permitColumns(*stored), cbox_disppreview->isChecked());
}

// Report design.
void TfrmPaperAppend::btndesignClick()
{
    Reports::designCertificate(this);
}

// ------------------------------------------------------------- Enter chain

static bool isEnter(int key)
{
    // Return on the main keyboard and Enter on the keypad.
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Each handler ignores the modifiers and every key but Enter. A Tab focus reason makes a line edit
// select its whole text on entry, just as a Tab move would.
#define ENTER_MOVES_TO(handler, next)                                                                    \
    void TfrmPaperAppend::handler(int key, Qt::KeyboardModifiers)                                          \
    {                                                                                                      \
        if (isEnter(key))                                                                                  \
            next->setFocus(Qt::TabFocusReason);                                                            \
    }

// The chain ends at mem_bz. The memo is not watched, so Enter there inserts a line break.
ENTER_MOVES_TO(edt_bhKeyDown, dtp_fzrq)
ENTER_MOVES_TO(dtp_fzrqKeyDown, cmb_jsdw)
ENTER_MOVES_TO(cmb_jsdwKeyDown, cmb_gcmc)
ENTER_MOVES_TO(cmb_gcmcKeyDown, cmb_jsdz)
ENTER_MOVES_TO(cmb_jsdzKeyDown, cmb_jsgm)
ENTER_MOVES_TO(cmb_jsgmKeyDown, edt_htjg)
ENTER_MOVES_TO(edt_htjgKeyDown, cmb_kcdw)
ENTER_MOVES_TO(cmb_kcdwKeyDown, cmb_sjdw)
ENTER_MOVES_TO(cmb_sjdwKeyDown, cmb_sgdw)
ENTER_MOVES_TO(cmb_sgdwKeyDown, cmb_jldw)
ENTER_MOVES_TO(cmb_jldwKeyDown, edt_kcdwxmfzr)
ENTER_MOVES_TO(edt_kcdwxmfzrKeyDown, edt_sjdwxmfzr)
ENTER_MOVES_TO(edt_sjdwxmfzrKeyDown, edt_sgdwxmfzr)
ENTER_MOVES_TO(edt_sgdwxmfzrKeyDown, edt_zjlgcs)
ENTER_MOVES_TO(edt_zjlgcsKeyDown, edt_kgrq)
ENTER_MOVES_TO(edt_kgrqKeyDown, edt_jgrq)
ENTER_MOVES_TO(edt_jgrqKeyDown, mem_bz)

#undef ENTER_MOVES_TO

bool TfrmPaperAppend::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses are looked at; every other event goes to QDialog's own filter.
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    using Handler = void (TfrmPaperAppend::*)(int, Qt::KeyboardModifiers);
    Handler handler = nullptr;
    // edt_zjbh shares edt_bh's handler, so Enter in the document number moves to the issue date.
    if (watched == edt_bh || watched == edt_zjbh)
        handler = &TfrmPaperAppend::edt_bhKeyDown;
    else if (watched == dtp_fzrq)
        handler = &TfrmPaperAppend::dtp_fzrqKeyDown;
    else if (watched == cmb_jsdw)
        handler = &TfrmPaperAppend::cmb_jsdwKeyDown;
    else if (watched == cmb_gcmc)
        handler = &TfrmPaperAppend::cmb_gcmcKeyDown;
    else if (watched == cmb_jsdz)
        handler = &TfrmPaperAppend::cmb_jsdzKeyDown;
    else if (watched == cmb_jsgm)
        handler = &TfrmPaperAppend::cmb_jsgmKeyDown;
    else if (watched == edt_htjg)
        handler = &TfrmPaperAppend::edt_htjgKeyDown;
    else if (watched == cmb_kcdw)
        handler = &TfrmPaperAppend::cmb_kcdwKeyDown;
    else if (watched == cmb_sjdw)
        handler = &TfrmPaperAppend::cmb_sjdwKeyDown;
    else if (watched == cmb_sgdw)
        handler = &TfrmPaperAppend::cmb_sgdwKeyDown;
    else if (watched == cmb_jldw)
        handler = &TfrmPaperAppend::cmb_jldwKeyDown;
    else if (watched == edt_kcdwxmfzr)
        handler = &TfrmPaperAppend::edt_kcdwxmfzrKeyDown;
    else if (watched == edt_sjdwxmfzr)
        handler = &TfrmPaperAppend::edt_sjdwxmfzrKeyDown;
    else if (watched == edt_sgdwxmfzr)
        handler = &TfrmPaperAppend::edt_sgdwxmfzrKeyDown;
    else if (watched == edt_zjlgcs)
        handler = &TfrmPaperAppend::edt_zjlgcsKeyDown;
    else if (watched == edt_kgrq)
        handler = &TfrmPaperAppend::edt_kgrqKeyDown;
    else if (watched == edt_jgrq)
        handler = &TfrmPaperAppend::edt_jgrqKeyDown;
    // Objects that are not in the chain pass through unchanged.
    if (!handler)
        return QDialog::eventFilter(watched, event);

    (this->*handler)(key->key(), key->modifiers());
    // Enter is used up by the chain; a dialog would otherwise press a button.
    return isEnter(key->key());
}

// Keys that FormLook::formKey does not take go on to QDialog's own key handling.
void TfrmPaperAppend::keyPressEvent(QKeyEvent *event)
{
    // No cancel button: Esc leaves the window open; Enter presses only a focused button.
    if (!FormLook::formKey(this, event))
        QDialog::keyPressEvent(event);
}

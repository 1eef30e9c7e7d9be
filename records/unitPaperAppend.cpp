#include "records/unitPaperAppend.h"

#include "platform/appsetup.h"
#include "platform/blanks.h"
#include "platform/database.h"
#include "platform/dialogs.h"
#include "platform/handlers.h"
#include "platform/memo.h"
#include "platform/inputmethods.h"
#include "platform/numberbox.h"
#include "platform/reports.h"
#include "records/unitsgxkz_fj.h"
#include "shell/dataunit.h"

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

QString appendmode;
QString appendcid;
TfrmPaperAppend *frmPaperAppend = nullptr;

static void initCertificateResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

const QString kModeAdd = QStringLiteral("add");
const QString kModeAlter = QStringLiteral("alter");

// Required fields are tested without leading and trailing characters 0..32;
// a full-width blank counts as text.
} // namespace

TfrmPaperAppend::TfrmPaperAppend(QWidget *parent) : QDialog(parent)
{
    frmPaperAppend = this;
    setWindowTitle(QStringLiteral("新增缮证"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(1104, 658);
    setFont(songti(15));
    buildControls();
    guarded([this] { FormCreate(); });
}

TfrmPaperAppend::~TfrmPaperAppend()
{
    if (frmPaperAppend == this)
        frmPaperAppend = nullptr;
}

QPixmap TfrmPaperAppend::certificatePicture()
{
    static QPixmap picture = [] {
        initCertificateResources();
        QImage image(QStringLiteral(":/certificate.jpg"));
        return QPixmap::fromImage(image.scaled(1104, 657, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }();
    return picture;
}

void TfrmPaperAppend::buildControls()
{
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 1104, 657);
    Image1->setScaledContents(true);
    Image1->setPixmap(certificatePicture());

    QPalette blue = palette();
    blue.setColor(QPalette::Text, QColor(0x00, 0x00, 0xFF));
    blue.setColor(QPalette::Base, Qt::white);

    auto setup = [&](QWidget *w, const char *name, int x, int y, int wd, int ht) {
        w->setObjectName(QString::fromLatin1(name));
        w->setGeometry(x, y, wd, ht);
        w->setFont(songti(15));
        w->setPalette(blue);
    };
    auto edit = [&](const char *name, int x, int y, int wd, int ht) {
        auto *e = new QLineEdit(this);
        setup(e, name, x, y, wd, ht);
        return e;
    };
    auto combo = [&](const char *name, int x, int y, int wd, int ht) {
        auto *c = new QComboBox(this);
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert); // typed text never joins the list
        c->setMaxVisibleItems(20);
        c->completer()->setCompletionMode(QCompleter::InlineCompletion);
        c->completer()->setCaseSensitivity(Qt::CaseInsensitive);
        setup(c, name, x, y, wd, ht);
        c->view()->setFont(songti(15));
        return c;
    };

    // Created in tab order.
    edt_bh = edit("edt_bh", 280, 240, 169, 23);
    cmb_jsdw = combo("cmb_jsdw", 742, 51, 331, 23);
    cmb_gcmc = combo("cmb_gcmc", 742, 78, 331, 23);
    cmb_jsdz = combo("cmb_jsdz", 742, 107, 331, 23);
    cmb_jsgm = combo("cmb_jsgm", 742, 136, 109, 23);
    edt_htjg = new NumericEdit(this);
    setup(edt_htjg, "edt_htjg", 959, 136, 76, 23);
    edt_htjg->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edt_htjg->setDisplayFormat(QStringLiteral("0.00"));
    cmb_kcdw = combo("cmb_kcdw", 742, 165, 331, 23);
    cmb_sjdw = combo("cmb_sjdw", 742, 193, 331, 23);
    cmb_sgdw = combo("cmb_sgdw", 742, 221, 331, 23);
    edt_kcdwxmfzr = edit("edt_kcdwxmfzr", 742, 278, 112, 23);
    edt_sjdwxmfzr = edit("edt_sjdwxmfzr", 963, 278, 107, 23);
    mem_bz = new QPlainTextEdit(this);
    setup(mem_bz, "mem_bz", 672, 366, 401, 99);
    mem_bz->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mem_bz->setTabChangesFocus(true);
    edt_sgdwxmfzr = edit("edt_sgdwxmfzr", 743, 307, 110, 23);
    edt_zjlgcs = edit("edt_zjlgcs", 963, 306, 107, 23);
    edt_kgrq = edit("edt_kgrq", 743, 335, 110, 23);
    edt_jgrq = edit("edt_jgrq", 963, 334, 107, 23);
    cmb_jldw = combo("cmb_jldw", 742, 250, 331, 23);

    auto button = [&](const char *name, const QString &caption, int left) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(left, 624, 75, 25);
        b->setAutoDefault(false);
        b->setFont(songti(15));
        b->setStyleSheet(QStringLiteral(
            "QPushButton { background: #F4F4F0; color: black; border: 1px solid #808080; border-radius: 2px; }"
            "QPushButton:hover { border: 2px solid #FFC73C; }"
            "QPushButton:focus { border: 1px solid #6A8DF4; }"
            "QPushButton:pressed { background: #6A8DF4; color: white; }"
            "QPushButton:disabled { color: #A0A0A0; }"));
        return b;
    };
    btnadd = button("btnadd", QStringLiteral("新增"), 16);
    btnsave = button("btnsave", QStringLiteral("保存"), 96);
    btnprint = button("btnprint", QStringLiteral("缮证"), 176);
    btndesign = button("btndesign", QStringLiteral("设计报表"), 336);
    btnclose = button("btnclose", QStringLiteral("退出"), 416);
    btneditattach = button("btneditattach", QStringLiteral("附件"), 256);
    btnsave->setEnabled(false);
    btnprint->setEnabled(false);
    btneditattach->setEnabled(false);

    dtp_fzrq = new QDateEdit(QDate::currentDate(), this);
    setup(dtp_fzrq, "dtp_fzrq", 304, 576, 105, 23);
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

    edt_zjbh = edit("edt_zjbh", 920, 632, 169, 23);

    const QList<QWidget *> tabOrder = {edt_bh,   cmb_jsdw,      cmb_gcmc,      cmb_jsdz,      cmb_jsgm,
                                       edt_htjg, cmb_kcdw,      cmb_sjdw,      cmb_sgdw,      edt_kcdwxmfzr,
                                       edt_sjdwxmfzr, mem_bz,   edt_sgdwxmfzr, edt_zjlgcs,    edt_kgrq,
                                       edt_jgrq, cmb_jldw,      btnadd,        btnsave,       btnprint,
                                       btndesign, btnclose,     btneditattach, dtp_fzrq,      cbox_disppreview,
                                       edt_zjbh};
    for (int i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    for (QWidget *w : {static_cast<QWidget *>(edt_bh), static_cast<QWidget *>(edt_zjbh), static_cast<QWidget *>(dtp_fzrq),
                       static_cast<QWidget *>(cmb_jsdw), static_cast<QWidget *>(cmb_gcmc), static_cast<QWidget *>(cmb_jsdz),
                       static_cast<QWidget *>(cmb_jsgm), static_cast<QWidget *>(edt_htjg), static_cast<QWidget *>(cmb_kcdw),
                       static_cast<QWidget *>(cmb_sjdw), static_cast<QWidget *>(cmb_sgdw), static_cast<QWidget *>(cmb_jldw),
                       static_cast<QWidget *>(edt_kcdwxmfzr), static_cast<QWidget *>(edt_sjdwxmfzr),
                       static_cast<QWidget *>(edt_sgdwxmfzr), static_cast<QWidget *>(edt_zjlgcs),
                       static_cast<QWidget *>(edt_kgrq), static_cast<QWidget *>(edt_jgrq)})
        w->installEventFilter(this);

    connect(btnadd, &QPushButton::clicked, this, [this] { guarded([this] { btnaddClick(); }); });
    connect(btnsave, &QPushButton::clicked, this, [this] { guarded([this] { btnsaveClick(); }); });
    connect(btnprint, &QPushButton::clicked, this, [this] { guarded([this] { btnprintClick(); }); });
    connect(btneditattach, &QPushButton::clicked, this, [this] { guarded([this] { btneditattachClick(); }); });
    connect(btndesign, &QPushButton::clicked, this, [this] { guarded([this] { btndesignClick(); }); });
    connect(btnclose, &QPushButton::clicked, this, [this] { guarded([this] { btncloseClick(); }); });
}

void TfrmPaperAppend::fillPickList(QComboBox *box, const QString &statement)
{
    Query *q = datam->quy1;
    q->close();
    q->sql().clear();
    q->sql().add(statement);
    q->open();
    box->clear();
    QStringList items;
    while (!q->eof()) {
        items.append(q->fieldByName(QStringLiteral("itemval")).asString());
        q->next();
    }
    box->addItems(items);
    box->setCurrentIndex(-1);
}

void TfrmPaperAppend::FormCreate()
{
    fillPickList(cmb_jsdw, QStringLiteral("select * from cfgdict where categ='建设单位' order by sort"));
    fillPickList(cmb_gcmc, QStringLiteral("select * from cfgdict where categ='工程名称' order by sort"));
    fillPickList(cmb_jsdz, QStringLiteral("select * from cfgdict where categ='建设地址' order by sort"));
    fillPickList(cmb_jsgm, QStringLiteral("select * from cfgdict where categ='建设规模' order by sort"));
    fillPickList(cmb_kcdw, QStringLiteral("select * from cfgdict where categ='勘察单位' order by sort"));
    fillPickList(cmb_sjdw, QStringLiteral("select * from cfgdict where categ='设计单位' order by sort"));
    fillPickList(cmb_sgdw, QStringLiteral("select * from cfgdict where categ='施工单位' order by sort"));
    fillPickList(cmb_jldw, QStringLiteral("select * from cfgdict where categ='监理单位' order by sort"));
    datam->quy1->close();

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

void TfrmPaperAppend::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void TfrmPaperAppend::FormShow()
{
    if (appendmode == kModeAdd) {
        btnaddClick();
        btnsave->setEnabled(true);
    }
}

void TfrmPaperAppend::cleareditinfo()
{
    auto clearCombo = [](QComboBox *c) {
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

void TfrmPaperAppend::btnaddClick()
{
    if (btnsave->isEnabled()) {
        if (Dialogs::ask(this, QStringLiteral("您编辑的内容还没有保存，是否先进行保存？")))
            btnsaveClick();
    }
    cleareditinfo();
    btnsave->setEnabled(true);
    btnprint->setEnabled(false);
    btneditattach->setEnabled(false);
    appendmode = kModeAdd;
    edt_bh->setFocus();
}

QString TfrmPaperAppend::remarksText() const
{
    return memoText(mem_bz);
}

bool TfrmPaperAppend::duplicateNumber(const QString &bh, const QString &exceptCid)
{
    Query *q = datam->quy1;
    q->close();
    q->sql().clear();
    if (exceptCid.isEmpty()) {
        q->sql().add(QStringLiteral("select count(*) as cnt from sgxkz where bh=:bh"));
    } else {
        // The permit being altered may keep its own number in another case.
        q->sql().add(QStringLiteral("select count(*) as cnt from sgxkz where bh=:bh and cid<>:cid"));
        q->setParam(QStringLiteral("cid"), exceptCid.toLongLong());
    }
    q->setParam(QStringLiteral("bh"), bh);
    q->open();
    const qint64 cnt = q->fieldByName(QStringLiteral("cnt")).asInteger();
    q->close();
    return cnt > 0;
}

// Sets the parameters that the insert and the update share.
void TfrmPaperAppend::bindPermitValues()
{
    Query *q = datam->quy1;
    q->setParam(QStringLiteral("bh"), edt_bh->text());
    q->setParam(QStringLiteral("fzrq"), dtp_fzrq->date().toString(Qt::ISODate));
    q->setParam(QStringLiteral("jsdw"), cmb_jsdw->currentText());
    q->setParam(QStringLiteral("gcmc"), cmb_gcmc->currentText());
    q->setParam(QStringLiteral("jsdz"), cmb_jsdz->currentText());
    q->setParam(QStringLiteral("jsgm"), cmb_jsgm->currentText());
    // The price as the box shows it (two decimals), stored as a number.
    q->setParam(QStringLiteral("htjg"), NumericEdit::format(edt_htjg->value(), edt_htjg->displayFormat()).toDouble());
    q->setParam(QStringLiteral("kcdw"), cmb_kcdw->currentText());
    q->setParam(QStringLiteral("sjdw"), cmb_sjdw->currentText());
    q->setParam(QStringLiteral("sgdw"), cmb_sgdw->currentText());
    q->setParam(QStringLiteral("jldw"), cmb_jldw->currentText());
    q->setParam(QStringLiteral("kcdwxmfzr"), edt_kcdwxmfzr->text());
    q->setParam(QStringLiteral("sjdwxmfzr"), edt_sjdwxmfzr->text());
    q->setParam(QStringLiteral("sgdwxmfzr"), edt_sgdwxmfzr->text());
    q->setParam(QStringLiteral("zjlgcs"), edt_zjlgcs->text());
    q->setParam(QStringLiteral("kgrq"), edt_kgrq->text());
    q->setParam(QStringLiteral("jgrq"), edt_jgrq->text());
    q->setParam(QStringLiteral("bz"), remarksText());
    q->setParam(QStringLiteral("zjbh"), edt_zjbh->text());
}

void TfrmPaperAppend::savedButtons()
{
    btnsave->setEnabled(false);
    btnprint->setEnabled(true);
    btneditattach->setEnabled(true);
}

void TfrmPaperAppend::btnsaveClick()
{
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
    for (const auto &r : required) {
        if (isBlank(r.text)) {
            Dialogs::error(this, r.message);
            r.box->setFocus();
            return;
        }
    }

    const QString bh = edt_bh->text();
    Query *q = datam->quy1;
    // The number test and the write run in one transaction, so two copies of
    // the program cannot store the same number; the lock is released before
    // any message is shown.
    enum class Outcome { None, Saved, Duplicate, Vanished } outcome = Outcome::None;

    if (appendmode == kModeAdd) {
        Transaction t(datam->kvxDB);
        if (duplicateNumber(bh, QString())) {
            outcome = Outcome::Duplicate;
        } else {
            q->close();
            q->sql().clear();
            q->sql().add(QStringLiteral("insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz,jsgm,htjg,kcdw,sjdw,sgdw,jldw,kcdwxmfzr,sjdwxmfzr,sgdwxmfzr,zjlgcs,kgrq,jgrq,bz,zjbh,czy) "));
            q->sql().add(QStringLiteral(" values(:bh,:fzrq,:jsdw,:gcmc,:jsdz,:jsgm,:htjg,:kcdw,:sjdw,:sgdw,:jldw,:kcdwxmfzr,:sjdwxmfzr,:sgdwxmfzr,:zjlgcs,:kgrq,:jgrq,:bz,:zjbh,:czy)"));
            bindPermitValues();
            q->setParam(QStringLiteral("czy"), cur_xm);
            q->execSql();
            t.commit();
            outcome = Outcome::Saved;
        }
    }

    if (appendmode == kModeAlter) {
        outcome = Outcome::Vanished;
        bool cidOk = false;
        const qint64 cid = appendcid.toLongLong(&cidOk);
        Transaction t(datam->kvxDB);
        if (cidOk) {
            q->close();
            q->sql().clear();
            q->sql().add(QStringLiteral("select bh from sgxkz where cid=:cid"));
            q->setParam(QStringLiteral("cid"), cid);
            q->open();
            const bool found = !q->eof();
            const QString oldBh = q->fieldByName(QStringLiteral("bh")).asString();
            q->close();
            if (found && bh != oldBh && duplicateNumber(bh, QString::number(cid))) {
                outcome = Outcome::Duplicate;
            } else if (found) {
                // The permit and its annex lines change together or not at
                // all: a failure in between would leave the lines under the
                // old number.
                q->sql().clear();
                q->sql().add(QStringLiteral("update sgxkz set bh=:bh,fzrq=:fzrq,jsdw=:jsdw,gcmc=:gcmc,jsdz=:jsdz,jsgm=:jsgm,htjg=:htjg,kcdw=:kcdw,sjdw=:sjdw,"));
                q->sql().add(QStringLiteral("sgdw=:sgdw,jldw=:jldw,kcdwxmfzr=:kcdwxmfzr,sjdwxmfzr=:sjdwxmfzr,sgdwxmfzr=:sgdwxmfzr,zjlgcs=:zjlgcs,kgrq=:kgrq,"));
                q->sql().add(QStringLiteral("jgrq=:jgrq,bz=:bz,zjbh=:zjbh where cid=:cid"));
                bindPermitValues();
                q->setParam(QStringLiteral("cid"), cid);
                q->execSql();
                q->close();
                q->sql().clear();
                q->sql().add(QStringLiteral("update sgxkz_fj set bh=:bh,jsdw=:jsdw,gcmc=:gcmc,jsdz=:jsdz,bz=:bz where bh=:old_bh"));
                q->setParam(QStringLiteral("bh"), bh);
                q->setParam(QStringLiteral("jsdw"), cmb_jsdw->currentText());
                q->setParam(QStringLiteral("gcmc"), cmb_gcmc->currentText());
                q->setParam(QStringLiteral("jsdz"), cmb_jsdz->currentText());
                q->setParam(QStringLiteral("bz"), remarksText());
                q->setParam(QStringLiteral("old_bh"), oldBh);
                q->execSql();
                t.commit();
                outcome = Outcome::Saved;
            }
        }
    }

    switch (outcome) {
    case Outcome::Saved:
        savedButtons();
        break;
    case Outcome::Duplicate:
        Dialogs::error(this, QStringLiteral("保存失败，该编号已经存在，请重新输入编号！"));
        edt_bh->setFocus();
        break;
    case Outcome::Vanished:
        Dialogs::error(this, QStringLiteral("保存失败，该许可证已不存在！"));
        break;
    case Outcome::None: // neither mode: nothing to do
        break;
    }
}

void TfrmPaperAppend::btneditattachClick()
{
    if (isBlank(edt_bh->text()) || isBlank(cmb_jsdw->currentText())
        || isBlank(cmb_gcmc->currentText()))
        return;

    Query *q = datam->quy1;
    q->close();
    q->sql().clear();
    q->sql().add(QStringLiteral("select count(*) as cnt from sgxkz where bh=:bh"));
    q->setParam(QStringLiteral("bh"), edt_bh->text());
    q->open();
    const qint64 cnt = q->fieldByName(QStringLiteral("cnt")).asInteger();
    q->close();
    if (cnt <= 0) {
        Dialogs::error(this, QStringLiteral("编号为：") + edt_bh->text() + QStringLiteral("的许可证不存在，不能添加附件！"));
        return;
    }
    openAnnexWindow();
}

// Creates the annex window, fills its header from this window and shows it.
void TfrmPaperAppend::openAnnexWindow()
{
    delete frmsgxkz_fj; // only the newest window is kept
    frmsgxkz_fj = new Tfrmsgxkz_fj(this);
    Tfrmsgxkz_fj *annex = frmsgxkz_fj;
    annex->edt_bh->setText(edt_bh->text());
    annex->edt_jsdw->setText(cmb_jsdw->currentText());

    // The person in charge the annex already records, if any.
    Query *q = datam->quy2;
    q->close();
    q->sql().clear();
    q->sql().add(QStringLiteral("select * from sgxkz_fj where bh=:bh and jsdwxmfzr<>''"));
    q->setParam(QStringLiteral("bh"), edt_bh->text());
    q->open();
    annex->edt_jsdwxmfzr->setText(q->fieldByName(QStringLiteral("jsdwxmfzr")).asString());

    annex->edt_gcmc->setText(cmb_gcmc->currentText());
    annex->edt_jsdz->setText(cmb_jsdz->currentText());
    annex->edt_fzrq->setText(QLocale().toString(dtp_fzrq->date(), QLocale::ShortFormat));
    annex->mem_bz->setPlainText(mem_bz->toPlainText());
    annex->exec();
}

void TfrmPaperAppend::btncloseClick()
{
    close();
}

// Certificate printing.
void TfrmPaperAppend::btnprintClick()
{
    // The values as they stand in the boxes (a successful save has stored them).
    const QVariantMap permit{{QStringLiteral("bh"), edt_bh->text()},
                             {QStringLiteral("fzrq"), dtp_fzrq->date()},
                             {QStringLiteral("jsdw"), cmb_jsdw->currentText()},
                             {QStringLiteral("gcmc"), cmb_gcmc->currentText()},
                             {QStringLiteral("jsdz"), cmb_jsdz->currentText()},
                             {QStringLiteral("jsgm"), cmb_jsgm->currentText()},
                             {QStringLiteral("htjg"), edt_htjg->value()},
                             {QStringLiteral("kcdw"), cmb_kcdw->currentText()},
                             {QStringLiteral("sjdw"), cmb_sjdw->currentText()},
                             {QStringLiteral("sgdw"), cmb_sgdw->currentText()},
                             {QStringLiteral("jldw"), cmb_jldw->currentText()},
                             {QStringLiteral("kcdwxmfzr"), edt_kcdwxmfzr->text()},
                             {QStringLiteral("sjdwxmfzr"), edt_sjdwxmfzr->text()},
                             {QStringLiteral("sgdwxmfzr"), edt_sgdwxmfzr->text()},
                             {QStringLiteral("zjlgcs"), edt_zjlgcs->text()},
                             {QStringLiteral("kgrq"), edt_kgrq->text()},
                             {QStringLiteral("jgrq"), edt_jgrq->text()},
                             {QStringLiteral("bz"), remarksText()},
                             {QStringLiteral("zjbh"), edt_zjbh->text()}};
    Reports::printCertificate(this, permit, cbox_disppreview->isChecked());
}

// Report design.
void TfrmPaperAppend::btndesignClick()
{
    Reports::designCertificate(this);
}

// ------------------------------------------------------------- Enter chain

static bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

#define ENTER_MOVES_TO(handler, next)                                                                    \
    void TfrmPaperAppend::handler(int key, Qt::KeyboardModifiers)                                          \
    {                                                                                                      \
        if (isEnter(key))                                                                                  \
            next->setFocus(Qt::TabFocusReason);                                                            \
    }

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
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Tab leaves the date picker instead of walking through its fields.
    if (watched == dtp_fzrq && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
        && !(key->modifiers() & Qt::ControlModifier)) {
        focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
        return true;
    }
    using Handler = void (TfrmPaperAppend::*)(int, Qt::KeyboardModifiers);
    Handler handler = nullptr;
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
    if (!handler)
        return QDialog::eventFilter(watched, event);

    (this->*handler)(key->key(), key->modifiers());
    // Enter is used up by the chain; a dialog would otherwise press a button.
    return isEnter(key->key());
}

void TfrmPaperAppend::keyPressEvent(QKeyEvent *event)
{
    // No cancel button: Esc leaves the window open.
    if (event->key() == Qt::Key_Escape)
        return;
    // Enter on a focused button presses it, as Windows does.
    if (isEnter(event->key())) {
        if (auto *b = qobject_cast<QPushButton *>(focusWidget()); b && b->isEnabled()) {
            b->click();
            return;
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

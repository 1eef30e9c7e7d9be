/*
 * Shows a frameless, fixed-size about box whose texts come from AppInfo. They stand as labels and
 * rule lines at fixed positions over a picture label that covers the whole box. The box filters
 * mouse buttons on its labels, rules and picture: it swallows every press, release and double
 * click there, and a left release inside the picture or one of the listed labels closes the box.
 * The three links are not filtered and open their targets themselves. Keys do nothing; once
 * closed, the box frees itself and its destructor clears AboutBox.
 */
#include "shell/AboutUnit.h"

#include "platform/appsetup.h"
#include "platform/formlook.h"
#include "platform/handlers.h"
#include "shell/appinfo.h"
#include "shell/pictures.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QDesktopServices>
#include <QFrame>
#include <QMouseEvent>
#include <QUrl>

// Points at the newest box; the destructor clears it only while it still points at that box, so
// freeing an older box leaves a newer one in place.
TAboutBox *AboutBox = nullptr;

namespace {

// WindowText is the role a QLabel draws its text in.
void setTextColour(QWidget *w, const QColor &colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colour);
    w->setPalette(pal);
}

// Counts only a left-button release inside w's own rectangle, so pressing on a control and
// releasing off it closes nothing.
bool isClick(QWidget *w, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    auto *me = static_cast<QMouseEvent *>(event);
    return me->button() == Qt::LeftButton && w->rect().contains(me->position().toPoint());
}

} // namespace

// Drawn as a web link: underlined blue 12-pixel text, a pointing hand and the target as its
// tooltip.
TLinkLabel::TLinkLabel(const QString &text, const QString &target, QWidget *parent)
    : QLabel(text, parent), m_target(target)
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    f.setUnderline(true);
    setFont(f);
    setTextColour(this, Qt::blue);
    setCursor(Qt::PointingHandCursor);
    setToolTip(target);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QSize TLinkLabel::sizeHint() const
{
    // The links stand 16 pixels apart, so this overlaps none of them.
    QSize size = QLabel::sizeHint();
    size.setHeight(qMax(size.height(), fontMetrics().height() + 4));
    return size;
}

// The event is accepted in every case, so a release on a link never reaches the box's own release
// handler and never closes the box.
void TLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        QDesktopServices::openUrl(QUrl(m_target));
    event->accept();
}

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    AboutBox = this;
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("关于软件"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(370, 267);
    setAttribute(Qt::WA_DeleteOnClose); // frees itself once closed
    setFont(pixelFont(QStringLiteral("宋体"), 12));
    {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(0xff, 0xff, 0xe1)); // info background
        setPalette(pal);
        setAutoFillBackground(true);
    }

    // Each label is sized to its text in the font it has at that moment and filtered by the box,
    // so its mouse buttons go through eventFilter.
    auto label = [this](const QString &name, const QString &text, int left, int top) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        l->move(left, top);
        l->adjustSize();
        l->installEventFilter(this);
        return l;
    };
    auto rule = [this](const QString &name, int top) {
        auto *f = new QFrame(this);
        f->setObjectName(name);
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Sunken);
        f->setGeometry(24, top, 326, 2);
        f->installEventFilter(this);
        return f;
    };

    // Bottom to top of the drawing order.
    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    // The picture covers the whole box and is created first, so every later child draws above it.
    Image2->setGeometry(0, 0, 370, 267);
    // An icon keeps its own size in the picture's top left corner.
    Image2->setPixmap(Pictures::programIconPixmap(32));
    Image2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image2->setMargin(10);
    Image2->installEventFilter(this);

    ProductName = label(QStringLiteral("ProductName"), AppInfo::productTitle, 52, 22);
    {
        QFont f = pixelFont(QStringLiteral("楷体_GB2312"), 20);
        f.setBold(true);
        ProductName->setFont(f);
        setTextColour(ProductName, QColor(0, 0x80, 0));
        // Sized again because the label was first sized in the font it had before this change;
        // Lblusercorp and Label1 are resized for the same reason.
        ProductName->adjustSize();
    }
    Version = label(QStringLiteral("Version"), QStringLiteral("版本号："), 50, 67);
    Lbl2 = label(QStringLiteral("Lbl2"), AppInfo::organisationIntro, 88, 88);
    Lblusercorp = label(QStringLiteral("Lblusercorp"), AppInfo::organisationName, 109, 107);
    Lblusercorp->setFont(pixelFont(QStringLiteral("宋体"), 14));
    setTextColour(Lblusercorp, QColor(0, 0, 0x80));
    Lblusercorp->adjustSize();
    Lblversion = label(QStringLiteral("Lblversion"), AppInfo::versionText, 98, 67);
    Bevel1 = rule(QStringLiteral("Bevel1"), 82);
    Bevel2 = rule(QStringLiteral("Bevel2"), 138);
    Label2 = label(QStringLiteral("Label2"), AppInfo::warningLines[0], 24, 176);
    Label3 = label(QStringLiteral("Label3"), AppInfo::warningLines[1], 24, 192);
    Label4 = label(QStringLiteral("Label4"), AppInfo::warningLines[2], 24, 208);
    Label5 = label(QStringLiteral("Label5"), AppInfo::warningLines[3], 24, 224);

    // The links stand at x 296, 16 pixels apart from 184, and are not filtered, so their own
    // mouseReleaseEvent handles clicks.
    auto link = [this](const QString &name, const QString &text, const QString &target, int top) {
        auto *l = new TLinkLabel(text, target, this);
        l->setObjectName(name);
        l->move(296, top);
        l->adjustSize();
        return l;
    };
    LblHomeLink = link(QStringLiteral("LblHomeLink"), QStringLiteral("主页地址"), AppInfo::homeLink, 184);
    bsSkinLinkLabel1 = link(QStringLiteral("bsSkinLinkLabel1"), QStringLiteral("联系我们"), AppInfo::contactLink, 200);
    bsSkinLinkLabel2 = link(QStringLiteral("bsSkinLinkLabel2"), QStringLiteral("技术支持"), AppInfo::supportLink, 216);

    Label1 = label(QStringLiteral("Label1"), AppInfo::makerNotice, 52, 46);
    Label1->setFont(pixelFont(QStringLiteral("AntsyPants"), 12));
    setTextColour(Label1, Qt::black);
    Label1->adjustSize();
    Label6 = label(QStringLiteral("Label6"), AppInfo::supportLine, 24, 152);

    // Lblversion, Label5 and both rules are filtered but not listed, so clicks on them are
    // swallowed and do nothing.
    m_closers = {ProductName, Version, Lbl2, Lblusercorp, Label1, Label2, Label3, Label4, Label6};

    FormLook::centreOnScreen(this);

    guarded([this] { FormCreate(); });
}

TAboutBox::~TAboutBox()
{
    if (AboutBox == this)
        AboutBox = nullptr;
}

// Empty; it runs once, at the end of the constructor.
void TAboutBox::FormCreate() {}

void TAboutBox::FormClick() { close(); }
void TAboutBox::Panel1Click() { close(); }
void TAboutBox::Label2Click() { close(); }

// Non-widgets, and events other than the three button kinds, pass to QDialog. Every button event
// on a filtered widget returns true, so neither the widget nor the box sees it.
bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    auto *w = qobject_cast<QWidget *>(watched);
    const auto type = event->type();
    if (!w || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease
               && type != QEvent::MouseButtonDblClick))
        return QDialog::eventFilter(watched, event);
    // The mouse belongs to the control under it; the unbound ones do nothing.
    if (isClick(w, event)) {
        if (w == Image2)
            guarded([this] { Panel1Click(); });
        else if (m_closers.contains(w))
            guarded([this] { Label2Click(); });
    }
    return true;
}

// A left release on the box itself, not on a filtered child, closes it through FormClick.
void TAboutBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (isClick(this, event))
        guarded([this] { FormClick(); });
}


void TAboutBox::keyPressEvent(QKeyEvent *event)
{
    // The box handles no keys: only a click closes it, Esc included.
    event->accept();
}

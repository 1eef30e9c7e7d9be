#include "platform/formlook.h"

#include "platform/appsetup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>

namespace FormLook {

namespace {

// The frame the window system last gave a window of ours.
QMargins g_lastFrame;

bool frameless(const QWidget *window)
{
    return window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

// The frame a shown window has; none while the window system has not told it.
QMargins frameOf(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return handle && handle->handle() && !frameless(window) ? handle->frameMargins() : QMargins();
}

QMargins estimatedFrame(const QWidget *window)
{
    if (const QMargins own = frameOf(window); !own.isNull())
        return own;
    if (frameless(window))
        return {};
    if (!g_lastFrame.isNull())
        return g_lastFrame;
    for (const QWidget *shown : QApplication::topLevelWidgets())
        if (shown != window && shown->isVisible())
            if (const QMargins m = frameOf(shown); !m.isNull())
                return m;
    return {};
}

// Right and bottom first, so that a window larger than the area keeps its
// title bar and left edge inside.
QRect keptInside(QRect frame, const QRect &area)
{
    if (frame.right() > area.right())
        frame.moveRight(area.right());
    if (frame.bottom() > area.bottom())
        frame.moveBottom(area.bottom());
    if (frame.left() < area.left())
        frame.moveLeft(area.left());
    if (frame.top() < area.top())
        frame.moveTop(area.top());
    return frame;
}

const char *const kFullClientSize = "formLookFullClientSize";

// The scrolled page of a form larger than the screen. A box that gets the
// focus from the keys (Tab, Enter) or the program comes into view; one larger
// than the view (a grid) shows its top left corner rather than its middle.
class FormScrollArea : public QScrollArea {
public:
    explicit FormScrollArea(QWidget *parent) : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("formScrollArea"));
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus); // Tab goes from box to box as before
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
            // A box or button clicked where it shows is not moved: moved
            // between the press and the release, it would leave the pointer
            // and the click would be lost.
            if (QGuiApplication::mouseButtons() != Qt::NoButton)
                return;
            if (now && widget() && widget()->isAncestorOf(now))
                bringIntoView(now);
        });
    }

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }

private:
    void bringIntoView(QWidget *w)
    {
        const QSize view = viewport()->size();
        if (w->width() <= view.width() && w->height() <= view.height()) {
            ensureWidgetVisible(w);
            return;
        }
        const QPoint corner = w->mapTo(widget(), QPoint());
        horizontalScrollBar()->setValue(std::min(horizontalScrollBar()->value(), corner.x()));
        verticalScrollBar()->setValue(std::min(verticalScrollBar()->value(), corner.y()));
    }
};

// A window of fixed size, laid out by positions (no layout of its own).
bool fixedForm(const QWidget *window)
{
    return window->minimumSize() == window->maximumSize() && !window->layout();
}

// A fixed-size window larger than `room` (the screen's available area less
// the frame) keeps its layout and shows it in a scroll area as large as the
// room allows, so that every box and button can be scrolled to and reached
// with the mouse. Its boxes move onto a page of the full size; the order of
// Tab stays, since they stay in the same window.
void scrollWhenLarger(QWidget *window, const QSize &room)
{
    QVariant full = window->property(kFullClientSize);
    if (!full.isValid()) {
        if (window->width() <= room.width() && window->height() <= room.height())
            return;
        full = window->size();
        QWidget *focus = window->focusWidget();
        auto *area = new FormScrollArea(window);
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("formPage"));
        page->setFixedSize(full.toSize());
        area->setWidget(page);
        area->viewport()->setAutoFillBackground(false);
        const QObjectList children = window->children();
        for (QObject *object : children) {
            auto *child = qobject_cast<QWidget *>(object);
            if (!child || child == area || child->isWindow())
                continue;
            const bool hidden = child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide);
            const QRect geometry = child->geometry();
            child->setParent(page);
            child->setGeometry(geometry);
            child->setVisible(!hidden);
        }
        area->lower();
        area->show(); // also when made as the window is being shown
        if (focus)
            focus->setFocus();
        window->setProperty(kFullClientSize, full);
    }
    auto *area = window->findChild<QScrollArea *>(QStringLiteral("formScrollArea"), Qt::FindDirectChildrenOnly);
    // Room for the scroll bar that is needed, so that the other one is
    // needed only when the room lacks for it too.
    QSize size = full.toSize();
    if (area) {
        const int bar = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
        bool across = false, down = false;
        for (int pass = 0; pass < 2; ++pass) {
            if (!down && size.height() > room.height()) {
                down = true;
                size.rwidth() += bar;
            }
            if (!across && size.width() > room.width()) {
                across = true;
                size.rheight() += bar;
            }
        }
    }
    size = size.boundedTo(room);
    window->setFixedSize(size);
    if (area)
        area->setGeometry(QRect(QPoint(), size));
}

// A window larger than `room` is made to fit: a fixed form scrolls, one that
// can be resized (the preview, the designer) is made smaller, now that the
// window system has told its frame, which may be larger than the one its
// size was first chosen with (a resize border at the bottom).
void fitInto(QWidget *window, const QSize &room)
{
    if (fixedForm(window)) {
        scrollWhenLarger(window, room);
        return;
    }
    const QSize fitted = window->size().boundedTo(room).expandedTo(window->minimumSize());
    if (fitted != window->size())
        window->resize(fitted);
}

void place(QWidget *window, const QRect &over, const QMargins &frame)
{
    QScreen *screen = QGuiApplication::screenAt(over.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        fitInto(window, screen->availableGeometry().size().shrunkBy(frame));
    QRect outer(QPoint(), window->size().grownBy(frame));
    outer.moveCenter(over.center());
    if (screen)
        outer = keptInside(outer, screen->availableGeometry());
    // The client area's place: valid before and after the frame exists.
    window->setGeometry(outer.marginsRemoved(frame));
}

// Places the window again as it is shown (its size may have changed since),
// and when the frame the window system then gives it differs from the one it
// was placed with; done once the window is active.
class Replacer : public QObject {
public:
    Replacer(QWidget *window, const QRect &over, const QMargins &used)
        : QObject(window), m_window(window), m_over(over), m_used(used)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (const QMargins own = frameOf(m_window); !own.isNull())
                g_lastFrame = own;
            m_used = estimatedFrame(m_window);
            place(m_window, m_over, m_used);
            break;
        case QEvent::Move:
            if (const QMargins frame = frameOf(m_window); !frame.isNull()) {
                g_lastFrame = frame;
                if (frame != m_used) {
                    m_used = frame;
                    place(m_window, m_over, frame);
                }
            }
            break;
        case QEvent::WindowActivate:
            deleteLater();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget *m_window;
    QRect m_over;
    QMargins m_used;
};

} // namespace

void placeCentred(QWidget *window, const QRect &over)
{
    const QMargins frame = estimatedFrame(window);
    place(window, over, frame);
    const QObjectList children = window->children();
    for (QObject *child : children)
        delete dynamic_cast<Replacer *>(child);
    new Replacer(window, over, frame);
}

void centreOverOpener(QWidget *window)
{
    if (const QWidget *opener = window->parentWidget())
        placeCentred(window, opener->window()->frameGeometry());
    else
        centreOnScreen(window);
}

void centreOnScreen(QWidget *window)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        placeCentred(window, screen->availableGeometry());
}

QSize fittedToScreen(QWidget *window, QSize wanted)
{
    QWidget *opener = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    QScreen *screen = opener ? opener->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return wanted;
    QMargins frame = estimatedFrame(window);
    if (frame.isNull() && !frameless(window))
        frame = QMargins(8, 40, 8, 8); // until a window system has shown a frame
    return wanted.boundedTo(screen->availableGeometry().size().shrunkBy(frame));
}

void fill(QLineEdit *box, const QString &text)
{
    box->setText(text);
    box->setCursorPosition(0);
}

void fill(QComboBox *box, const QString &text)
{
    box->setEditText(text);
    if (QLineEdit *edit = box->lineEdit())
        edit->setCursorPosition(0);
}

void styleButton(QPushButton *button)
{
    // Light face, blue frame when pressed, orange frame while the mouse is over it.
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: #F4F4F0; border: 1px solid #8A8A8A; border-radius: 2px; }"
        "QPushButton:hover { border: 2px solid #FFC73C; }"
        "QPushButton:pressed { background: #6A8DF4; color: white; }"
        "QPushButton:focus { border: 1px solid #6A8DF4; }"
        "QPushButton:focus:hover { border: 2px solid #FFC73C; }"));
}

void setWindowFrame(QDialog *dialog, int clientWidth, int clientHeight, const QString &caption)
{
    dialog->setWindowTitle(caption);
    // Close box only: no minimise, maximise or help button, not resizable.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                           | Qt::MSWindowsFixedSizeDialogHint);
    dialog->setFixedSize(clientWidth, clientHeight);
    dialog->setFont(songti(15));
}

void styleCheckBox(QCheckBox *box)
{
    // Frame and tick colours of the preview option; orange frame under the mouse.
    box->setStyleSheet(QStringLiteral(
        "QCheckBox { background: transparent; spacing: 3px; }"
        "QCheckBox::indicator { width: 11px; height: 11px; border: 1px solid #1C5180; background: white; }"
        "QCheckBox::indicator:hover { border: 1px solid #FFC73C; }"
        "QCheckBox::indicator:checked { background: #21A121; }"));
}

QLabel *label(QWidget *parent, const char *name, const QString &text, int left, int top)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->move(left, top);
    l->adjustSize();
    return l;
}

QDateEdit *datePicker(QWidget *parent, const char *name, int left, int top)
{
    auto *d = new DatePicker(parent);
    d->setObjectName(QLatin1String(name));
    d->setGeometry(left, top, 105, 23);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    return d;
}

bool pressFocusedButton(QWidget *form, QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    if (auto *b = qobject_cast<QPushButton *>(form->focusWidget()); b && b->isEnabled())
        b->click();
    return true;
}

bool formKey(QWidget *form, QKeyEvent *event)
{
    return event->key() == Qt::Key_Escape || pressFocusedButton(form, event);
}

} // namespace FormLook

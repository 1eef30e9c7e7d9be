#include "platform/wheelfocus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>

namespace {

bool takesWheel(const QWidget *w)
{
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w);
}

// The box a widget belongs to (itself, or the box whose line edit it is).
QWidget *boxOf(QObject *o)
{
    for (QWidget *w = qobject_cast<QWidget *>(o); w; w = w->parentWidget()) {
        if (takesWheel(w))
            return w;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

class WheelFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish) {
            // Qt hands a box the focus as the wheel reaches it (wheel focus)
            // before any filter sees the wheel: keep click and Tab only.
            auto *w = qobject_cast<QWidget *>(watched);
            if (w && takesWheel(w) && w->focusPolicy() == Qt::WheelFocus)
                w->setFocusPolicy(Qt::StrongFocus);
        } else if (event->type() == QEvent::Wheel) {
            QWidget *box = boxOf(watched);
            if (box && !box->hasFocus()) {
                // Not taken: QApplication offers it to the widgets beneath.
                event->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

namespace WheelFocus {

void install(QApplication &app)
{
    app.installEventFilter(new WheelFilter(&app));
}

} // namespace WheelFocus

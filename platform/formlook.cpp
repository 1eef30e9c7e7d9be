#include "platform/formlook.h"

#include "platform/appsetup.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

namespace FormLook {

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

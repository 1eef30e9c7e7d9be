/*
 * Builds the shared controls of the administration windows. Each helper creates a child of the
 * given parent, gives it an object name and fixed pixel geometry, and returns the pointer; the
 * parent owns the widget. setWindowFrame hands the frame to FormLook and then sets the font and
 * the program icon on top of it.
 */
#include "admin/adminlook.h"

#include "platform/formlook.h"
#include "platform/appsetup.h"
#include "shell/pictures.h"
#include "shell/unitlogin.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace AdminLook {

void setWindowFrame(QDialog *dialog, int clientWidth, int clientHeight, const QString &caption, int fontPixels)
{
    FormLook::setWindowFrame(dialog, clientWidth, clientHeight, caption);
    // The font is set after FormLook::setWindowFrame, so this pixel size is the one in force
    // whatever that call applies.
    dialog->setFont(songti(fontPixels));
    dialog->setWindowIcon(Pictures::programIcon());
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption, int left, int top)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // Every button is 75 by 25 pixels; only its position varies.
    b->setGeometry(left, top, 75, 25);
    b->setAutoDefault(false); // Enter in a box moves along the chain instead
    FormLook::styleButton(b);
    return b;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, int left, int top, int width, int height)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(left, top, width, height);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

QLineEdit *edit(QWidget *parent, const char *name, int left, int top, int width, int height)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(left, top, width, height);
    // A thin status frame that turns lowered while the mouse is over the box.
    e->setStyleSheet(QStringLiteral(
        "QLineEdit { border: 1px solid #A0A0A0; background: white; padding: 0 2px;"
        " lineedit-password-character: 42; }"
        "QLineEdit:hover { border-width: 1px; border-style: inset; border-color: #606060 #E0E0E0 #E0E0E0 #606060; }"
        "QLineEdit:disabled { background: #F0F0F0; color: #6D6D6D; }"));
    return e;
}

QComboBox *choice(QWidget *parent, const char *name, int left, int top, int width, int height)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setGeometry(left, top, width, height);
    // The box is not editable, so NoInsert only matters if a caller later turns editing on; typed
    // text then still never joins the list.
    c->setEditable(false);
    c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

} // namespace AdminLook

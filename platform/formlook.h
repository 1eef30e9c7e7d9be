#pragma once
// The look and keys shared by the program's fixed-size forms: framed
// buttons, the close-box-only frame, labels and date pickers placed at their
// form positions, and the keys of forms that have no cancel button.

#include "platform/datepicker.h"

#include <QString>

class QCheckBox;
class QDialog;
class QKeyEvent;
class QLabel;
class QPushButton;
class QWidget;

namespace FormLook {

void styleButton(QPushButton *button);
void setWindowFrame(QDialog *dialog, int clientWidth, int clientHeight, const QString &caption);
void styleCheckBox(QCheckBox *box);

// A label sized to its text with its top-left corner at left, top.
QLabel *label(QWidget *parent, const char *name, const QString &text, int left, int top);
// A date picker 105 × 23 with a drop-down calendar, in the short date form.
QDateEdit *datePicker(QWidget *parent, const char *name, int left, int top);

// Enter presses a focused button (as on Windows) and nothing else; true when
// the key was Enter.
bool pressFocusedButton(QWidget *form, QKeyEvent *event);
// Keys of a form without a cancel button: Esc leaves it open, Enter as
// above. True when used up.
bool formKey(QWidget *form, QKeyEvent *event);

} // namespace FormLook

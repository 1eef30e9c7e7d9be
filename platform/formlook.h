#pragma once
// The look and keys shared by the program's fixed-size forms: framed
// buttons, the close-box-only frame, labels and date pickers placed at their
// form positions, and the keys of forms that have no cancel button.

#include "platform/datepicker.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QDialog;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRect;
class QSize;
class QWidget;

namespace FormLook {

void styleButton(QPushButton *button);
void setWindowFrame(QDialog *dialog, int clientWidth, int clientHeight, const QString &caption);
void styleCheckBox(QCheckBox *box);

// A label sized to its text with its top-left corner at left, top.
QLabel *label(QWidget *parent, const char *name, const QString &text, int left, int top);
// A date picker 105 × 23 with a drop-down calendar, in the short date form.
QDateEdit *datePicker(QWidget *parent, const char *name, int left, int top);

// Places a top-level window, frame included, centred over `over` and wholly
// inside the available area of the screen under that centre. One larger than
// the area is made to fit: a fixed-size form keeps its layout on a page that
// scrolls, a window that can be resized is made smaller. The frame is not
// known before the window is shown: the last frame seen stands in for it, and
// the window is placed again once the window system tells its own.
void placeCentred(QWidget *window, const QRect &over);
// Centred on the available area of the primary screen.
void centreOnScreen(QWidget *window);
// Centred over the window it opens from; on the screen when there is none.
void centreOverOpener(QWidget *window);
// The size a window asks for, made smaller where the screen it opens on
// (its opener's, else the one under the mouse) has less room, frame included.
QSize fittedToScreen(QWidget *window, QSize wanted);

// Fills a box with a text the program gives it, showing the text's
// beginning (setText leaves the cursor, and so the view, at its end).
void fill(QLineEdit *box, const QString &text);
void fill(QComboBox *box, const QString &text);

// Enter presses a focused button (as on Windows) and nothing else; true when
// the key was Enter.
bool pressFocusedButton(QWidget *form, QKeyEvent *event);
// Keys of a form without a cancel button: Esc leaves it open, Enter as
// above. True when used up.
bool formKey(QWidget *form, QKeyEvent *event);

} // namespace FormLook

#pragma once
// The look the administration windows share: fixed frames centred over the
// sign-in window, light buttons with hot tracking, boxes whose frame deepens
// under the mouse.

#include <QString>

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace AdminLook {

// Caption, close box only, fixed client size, 宋体 of the given pixel height.
void setWindowFrame(QDialog *dialog, int clientWidth, int clientHeight, const QString &caption, int fontPixels);

QPushButton *button(QWidget *parent, const char *name, const QString &caption, int left, int top);
QLabel *label(QWidget *parent, const char *name, const QString &text, int left, int top, int width, int height);
QLineEdit *edit(QWidget *parent, const char *name, int left, int top, int width, int height);
// A drop-down list: choice only, no typing.
QComboBox *choice(QWidget *parent, const char *name, int left, int top, int width, int height);

} // namespace AdminLook

#pragma once
// Settings every run of the program and of the tests shares: Chinese locale,
// font names of the original layouts mapped to the installed CJK fonts.

#include <QFont>
#include <QString>

class QApplication;

void setupApplication(QApplication &app, const QString &title);

// A font of the original layouts, given by its character height in pixels.
QFont pixelFont(const QString &family, int pixels);
inline QFont songti(int pixels) { return pixelFont(QStringLiteral("宋体"), pixels); }

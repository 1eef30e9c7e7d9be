#pragma once
// Settings every run of the program and of the tests shares: Chinese locale,
// font names of the original layouts mapped to the installed CJK fonts.

class QApplication;
class QString;

void setupApplication(QApplication &app, const QString &title);

#pragma once
// Errors that a handler does not catch end up in the application's default
// error box; the rest of the handler is skipped and the program goes on.

#include <QApplication>
#include <functional>

// Runs one handler body; an error it raises is shown in the default error
// box. Returns false when the body ended in an error.
bool guarded(const std::function<void()> &body);

// The message text of the exception being handled (inside a catch block).
QString currentErrorText();

// The application object: the one place where an error that escaped a
// handler is caught during event dispatch.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

/*
 * Turns an exception that escapes a handler body or event dispatch into the default error box,
 * while Cancelled ends the work silently; currentErrorText picks the message from the exception
 * being handled.
 */
#include "platform/handlers.h"

#include "platform/dialogs.h"
#include "platform/errors.h"

#include <exception>

QString currentErrorText()
{
    try {
        // Rethrows the exception being handled, so this must run inside a catch block; with none,
        // the program terminates.
        throw;
    } catch (const AppError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

bool guarded(const std::function<void()> &body)
{
    try {
        body();
        return true;
    } catch (const Cancelled &) {
        return false;
    } catch (...) {
        Dialogs::errorBox(currentErrorText());
        return false;
    }
}

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const Cancelled &) {
        return false;
    } catch (...) {
        Dialogs::errorBox(currentErrorText());
        return false;
    }
}

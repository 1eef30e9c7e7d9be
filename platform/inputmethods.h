#pragma once
// The installed input methods and per-box switching: a box given an input
// method name switches to it while it has the focus and back on leaving.

#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

class ImeBackend {
public:
    virtual ~ImeBackend() = default;
    virtual QStringList list() = 0;          // display names
    virtual QString current() = 0;           // display name of the active one
    virtual void activate(const QString &displayName) = 0;
};

namespace InputMethods {

// Display names, sorted, each once; empty when no framework is running.
QStringList installed();
// Finds name in the installed list ignoring letter case; empty when absent.
QString find(const QString &name);

// Gives the box an input method; an empty name switches nothing.
void assign(QWidget *box, const QString &name);
QString assigned(const QWidget *box);

// Tests put a fake in place of fcitx5/IBus.
void setBackend(std::unique_ptr<ImeBackend> backend);
ImeBackend *backend();

} // namespace InputMethods

#pragma once
// The installed input methods and per-box switching: a box given an input
// method name switches to it while it has the focus and back on leaving.

#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

struct ImeMethod {
    QString uniqueName;       // what the framework switches by ("pinyin")
    QStringList displayNames; // first in the framework's language ("Pinyin"), then its other languages ("拼音")
};

class ImeBackend {
public:
    virtual ~ImeBackend() = default;
    // The installed ones, in the framework's own order (its keyboard layout first).
    virtual QList<ImeMethod> methods() = 0;
    // Unique name of the method of the focused input box; empty while no
    // input box of any program has the framework's focus.
    virtual QString current() = 0;
    virtual void activate(const QString &uniqueName) = 0;
};

namespace InputMethods {

// Reads the input method active now as the one boxes switch back to; the
// program calls it once as it starts.
void start();

// Display names, sorted, each once; empty when no framework is running.
QStringList installed();
// The display name of the installed method that name stands for, matched
// ignoring letter case by its unique name or by a display name in any of the
// framework's languages; empty when none.
QString find(const QString &name);

// Gives the box an input method; an empty name switches nothing.
void assign(QWidget *box, const QString &name);
QString assigned(const QWidget *box);

// Tests put a fake in place of fcitx5/IBus; the method it has active counts
// as the one at program start.
void setBackend(std::unique_ptr<ImeBackend> backend);
ImeBackend *backend();

} // namespace InputMethods

#include "platform/inputmethods.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWidget>

namespace {

struct ImeEntry {
    QString uniqueName, displayName;
};

// fcitx5 over the session bus.
class Fcitx5Backend : public ImeBackend {
public:
    static bool available()
    {
        auto bus = QDBusConnection::sessionBus();
        return bus.isConnected() && bus.interface()
               && bus.interface()->isServiceRegistered(QStringLiteral("org.fcitx.Fcitx5")).value();
    }

    // The installed ones are those the user has put into an input-method
    // group; fcitx5 offers hundreds more that nobody has set up.
    QStringList list() override
    {
        const QList<ImeEntry> all = entries();
        QStringList names;
        for (const QString &unique : configuredNames())
            for (const ImeEntry &e : all)
                if (e.uniqueName == unique)
                    names.append(e.displayName);
        return names;
    }

    QString current() override
    {
        QDBusInterface c(service(), path(), iface());
        QDBusReply<QString> r = c.call(QStringLiteral("CurrentInputMethod"));
        QString unique = r.isValid() ? r.value() : QString();
        // No input box has had the focus yet: each one starts with the first
        // method of the group, the keyboard layout.
        if (unique.isEmpty())
            unique = configuredNames().value(0);
        for (const ImeEntry &e : entries())
            if (e.uniqueName == unique)
                return e.displayName;
        return unique;
    }

    void activate(const QString &displayName) override
    {
        for (const ImeEntry &e : entries()) {
            if (e.displayName.compare(displayName, Qt::CaseInsensitive) == 0) {
                QDBusInterface c(service(), path(), iface());
                c.call(QStringLiteral("SetCurrentIM"), e.uniqueName);
                return;
            }
        }
    }

private:
    static QString service() { return QStringLiteral("org.fcitx.Fcitx5"); }
    static QString path() { return QStringLiteral("/controller"); }
    static QString iface() { return QStringLiteral("org.fcitx.Fcitx.Controller1"); }

    static QStringList configuredNames()
    {
        QStringList names;
        QDBusInterface c(service(), path(), iface());
        QDBusReply<QStringList> groups = c.call(QStringLiteral("InputMethodGroups"));
        if (!groups.isValid())
            return names;
        for (const QString &group : groups.value()) {
            // (default layout, [(input method, layout)])
            const QDBusMessage info = c.call(QStringLiteral("InputMethodGroupInfo"), group);
            if (info.type() != QDBusMessage::ReplyMessage || info.arguments().size() < 2)
                continue;
            const QDBusArgument items = info.arguments().at(1).value<QDBusArgument>();
            items.beginArray();
            while (!items.atEnd()) {
                QString im, layout;
                items.beginStructure();
                items >> im >> layout;
                items.endStructure();
                if (!names.contains(im))
                    names.append(im);
            }
            items.endArray();
        }
        return names;
    }

    QList<ImeEntry> entries()
    {
        QList<ImeEntry> result;
        QDBusInterface c(service(), path(), iface());
        QDBusMessage reply = c.call(QStringLiteral("AvailableInputMethods"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return result;
        const QDBusArgument arg = reply.arguments().first().value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            // Each entry starts with the unique name and the display name;
            // the number of fields after them differs between versions.
            QStringList texts;
            arg.beginStructure();
            while (!arg.atEnd()) {
                const QVariant v = arg.asVariant();
                if (v.typeId() == QMetaType::QString)
                    texts.append(v.toString());
            }
            arg.endStructure();
            if (texts.isEmpty())
                continue;
            const QString unique = texts.value(0), display = texts.value(1);
            result.append({unique, display.isEmpty() ? unique : display});
        }
        arg.endArray();
        return result;
    }
};

// IBus through its command-line client.
class IbusBackend : public ImeBackend {
public:
    static bool available()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ibus")).isEmpty())
            return false;
        return !run({QStringLiteral("engine")}).trimmed().isEmpty();
    }

    // The installed engines are the user's preloaded ones (the others are
    // merely available); shown by their long names.
    QStringList list() override
    {
        const QHash<QString, QString> names = longNames();
        QStringList result;
        for (const QString &engine : preloaded())
            result.append(names.value(engine, engine));
        return result;
    }

    QString current() override
    {
        const QString engine = run({QStringLiteral("engine")}).trimmed();
        return longNames().value(engine, engine);
    }

    void activate(const QString &displayName) override
    {
        const QHash<QString, QString> names = longNames();
        for (auto it = names.begin(); it != names.end(); ++it) {
            if (it.value().compare(displayName, Qt::CaseInsensitive) == 0) {
                run({QStringLiteral("engine"), it.key()});
                return;
            }
        }
        run({QStringLiteral("engine"), displayName});
    }

private:
    static QHash<QString, QString> longNames()
    {
        QHash<QString, QString> names;
        static const QRegularExpression line(QStringLiteral("^\\s+(\\S+)\\s+-\\s+(.+)$"));
        for (const QString &l : run({QStringLiteral("list-engine")}).split(QLatin1Char('\n'))) {
            const auto m = line.match(l);
            if (m.hasMatch())
                names.insert(m.captured(1), m.captured(2).trimmed());
        }
        return names;
    }

    static QStringList preloaded()
    {
        // gsettings prints ['xkb:us::eng', 'libpinyin'] (or @as [] when none).
        const QString text = run({QStringLiteral("get"), QStringLiteral("org.freedesktop.ibus.general"),
                                  QStringLiteral("preload-engines")},
                                 QStringLiteral("gsettings"));
        QStringList engines;
        static const QRegularExpression quoted(QStringLiteral("'([^']+)'"));
        for (auto it = quoted.globalMatch(text); it.hasNext();)
            engines.append(it.next().captured(1));
        return engines;
    }

    static QString run(const QStringList &args, const QString &program = QStringLiteral("ibus"))
    {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(2000)) {
            p.kill();
            return QString();
        }
        return QString::fromUtf8(p.readAllStandardOutput());
    }
};

class NoBackend : public ImeBackend {
public:
    QStringList list() override { return {}; }
    QString current() override { return {}; }
    void activate(const QString &) override {}
};

struct State {
    std::unique_ptr<ImeBackend> backend;
    bool startKnown = false;
    QString startIme; // the input method active when the program started
};

State &state()
{
    static State s;
    return s;
}

const char *kProperty = "imeName";

class Switcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            enter(watched);
        else if (event->type() == QEvent::FocusOut)
            leave(watched);
        return false;
    }

private:
    void enter(QObject *box)
    {
        const QString name = box->property(kProperty).toString();
        if (name.isEmpty())
            return;
        const QStringList all = InputMethods::installed();
        if (all.isEmpty())
            return;
        State &s = state();
        if (name.compare(s.startIme, Qt::CaseInsensitive) == 0)
            return;
        QString found;
        for (const QString &n : all)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                found = n;
        InputMethods::backend()->activate(found.isEmpty() ? s.startIme : found);
        m_switched = box;
    }

    void leave(QObject *box)
    {
        if (m_switched != box)
            return;
        m_switched = nullptr;
        InputMethods::backend()->activate(state().startIme);
    }

    QPointer<QObject> m_switched;
};

Switcher *switcher()
{
    static Switcher *s = new Switcher;
    return s;
}

} // namespace

namespace InputMethods {

ImeBackend *backend()
{
    State &s = state();
    if (!s.backend) {
        if (Fcitx5Backend::available())
            s.backend = std::make_unique<Fcitx5Backend>();
        else if (IbusBackend::available())
            s.backend = std::make_unique<IbusBackend>();
        else
            s.backend = std::make_unique<NoBackend>();
    }
    if (!s.startKnown) {
        s.startKnown = true;
        s.startIme = s.backend->current();
    }
    return s.backend.get();
}

void setBackend(std::unique_ptr<ImeBackend> b)
{
    State &s = state();
    s.backend = std::move(b);
    s.startKnown = false;
    backend();
}

QStringList installed()
{
    QStringList names = backend()->list();
    names.removeAll(QString());
    names.sort(Qt::CaseInsensitive);
    QStringList unique;
    for (const QString &n : names)
        if (unique.isEmpty() || unique.last().compare(n, Qt::CaseInsensitive) != 0)
            unique.append(n);
    return unique;
}

QString find(const QString &name)
{
    for (const QString &n : installed())
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    return QString();
}

void assign(QWidget *box, const QString &name)
{
    box->setProperty(kProperty, name);
    box->removeEventFilter(switcher());
    if (!name.isEmpty())
        box->installEventFilter(switcher());
}

QString assigned(const QWidget *box)
{
    return box->property(kProperty).toString();
}

} // namespace InputMethods

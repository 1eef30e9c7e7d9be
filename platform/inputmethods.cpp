#include "platform/inputmethods.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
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
    QList<ImeMethod> methods() override
    {
        const QList<ImeEntry> all = entries();
        QList<ImeMethod> result;
        for (const QString &unique : configuredNames()) {
            for (const ImeEntry &e : all) {
                if (e.uniqueName != unique)
                    continue;
                ImeMethod m{unique, {e.displayName}};
                for (const QString &other : translatedNames(unique))
                    if (!m.displayNames.contains(other, Qt::CaseInsensitive))
                        m.displayNames.append(other);
                result.append(m);
            }
        }
        return result;
    }

    QString current() override
    {
        QDBusInterface c(service(), path(), iface());
        QDBusReply<QString> r = c.call(QStringLiteral("CurrentInputMethod"));
        return r.isValid() ? r.value() : QString();
    }

    // Acts on the input context that has fcitx5's focus.
    void activate(const QString &uniqueName) override
    {
        QDBusInterface c(service(), path(), iface());
        c.call(QStringLiteral("SetCurrentIM"), uniqueName);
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

    // A method's names in every language its description file carries
    // (Name=, Name[zh_CN]=); fcitx5 itself reports only its own language.
    static QStringList translatedNames(const QString &unique)
    {
        static QHash<QString, QStringList> cache;
        auto it = cache.constFind(unique);
        if (it != cache.constEnd())
            return *it;
        QStringList names;
        static const QRegularExpression nameLine(QStringLiteral("^Name(\\[[^\\]]*\\])?\\s*=\\s*(.*)$"));
        const QString relative = QStringLiteral("fcitx5/inputmethod/%1.conf").arg(unique);
        for (const QString &file : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, relative)) {
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            bool inSection = false;
            for (const QString &raw : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
                const QString l = raw.trimmed();
                if (l.startsWith(QLatin1Char('[')) && l.endsWith(QLatin1Char(']')) && !l.contains(QLatin1Char('='))) {
                    inSection = l == QLatin1String("[InputMethod]");
                    continue;
                }
                const auto m = nameLine.match(l);
                if (inSection && m.hasMatch() && !m.captured(2).isEmpty() && !names.contains(m.captured(2)))
                    names.append(m.captured(2));
            }
        }
        cache.insert(unique, names);
        return names;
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
    QList<ImeMethod> methods() override
    {
        const QHash<QString, QString> names = longNames();
        QList<ImeMethod> result;
        for (const QString &engine : preloaded())
            result.append({engine, {names.value(engine, engine)}});
        return result;
    }

    QString current() override { return run({QStringLiteral("engine")}).trimmed(); }

    void activate(const QString &uniqueName) override { run({QStringLiteral("engine"), uniqueName}); }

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
    QList<ImeMethod> methods() override { return {}; }
    QString current() override { return {}; }
    void activate(const QString &) override {}
};

struct State {
    std::unique_ptr<ImeBackend> backend;
    bool started = false;
    QString startIme; // unique name of the input method active when the program started
};

State &state()
{
    static State s;
    return s;
}

const char *kProperty = "imeName";

// The installed method a stored name stands for: its unique name first, then
// its display name in the framework's language, then in another language.
const ImeMethod *lookUp(const QList<ImeMethod> &all, const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    for (const ImeMethod &m : all)
        if (m.uniqueName.compare(name, Qt::CaseInsensitive) == 0)
            return &m;
    for (const ImeMethod &m : all)
        if (m.displayNames.value(0).compare(name, Qt::CaseInsensitive) == 0)
            return &m;
    for (const ImeMethod &m : all)
        if (m.displayNames.contains(name, Qt::CaseInsensitive))
            return &m;
    return nullptr;
}

// Switches on entering a box and back on leaving it. The switch is asked
// for after the focus-in has been handled and then checked until it holds:
// fcitx5 switches only the input context that has its focus, and a window
// that has just opened gets its context from the framework a moment after
// its first focus-in, starting on the keyboard layout.
class Switcher : public QObject {
public:
    Switcher()
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &Switcher::request);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            enter(watched);
        else if (event->type() == QEvent::FocusOut)
            leave(watched);
        return false;
    }

private:
    static constexpr int kCheckMs = 50;
    static constexpr int kChecks = 60; // gives up after 3 s

    void enter(QObject *box)
    {
        const QString name = box->property(kProperty).toString();
        if (name.isEmpty())
            return;
        const QList<ImeMethod> all = InputMethods::backend()->methods();
        if (all.isEmpty())
            return;
        const QString start = state().startIme;
        const ImeMethod *method = lookUp(all, name);
        if (method ? method->uniqueName == start : name.compare(start, Qt::CaseInsensitive) == 0)
            return;
        // A name not installed (such as "--无--") means the layout of the start.
        m_target = method ? method->uniqueName : start;
        m_switched = box;
        m_checks = 0;
        m_held = 0;
        m_asked = false;
        m_timer.start(0);
    }

    void leave(QObject *box)
    {
        if (m_switched != box)
            return;
        m_switched = nullptr;
        m_timer.stop();
        InputMethods::backend()->activate(state().startIme);
    }

    void request()
    {
        auto *box = qobject_cast<QWidget *>(m_switched.data());
        if (!box || !box->hasFocus())
            return;
        ImeBackend *b = InputMethods::backend();
        if (m_asked && b->current() == m_target) {
            if (++m_held >= 2)
                return; // held on two checks in a row
        } else {
            m_held = 0;
            b->activate(m_target);
            m_asked = true;
        }
        if (++m_checks < kChecks)
            m_timer.start(kCheckMs);
    }

    QPointer<QObject> m_switched;
    QString m_target;
    QTimer m_timer;
    int m_checks = 0, m_held = 0;
    bool m_asked = false;
};

Switcher *switcher()
{
    static Switcher *s = new Switcher;
    return s;
}

} // namespace

namespace InputMethods {

void start()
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
    s.started = true;
    s.startIme = s.backend->current();
    // No input box has the framework's focus: each one starts with the first
    // method of the group, the keyboard layout.
    if (s.startIme.isEmpty())
        s.startIme = s.backend->methods().value(0).uniqueName;
}

ImeBackend *backend()
{
    State &s = state();
    if (!s.started || !s.backend)
        start();
    return s.backend.get();
}

void setBackend(std::unique_ptr<ImeBackend> b)
{
    State &s = state();
    s.backend = std::move(b);
    s.started = false;
    start();
}

QStringList installed()
{
    QStringList names;
    for (const ImeMethod &m : backend()->methods())
        names.append(m.displayNames.value(0, m.uniqueName));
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
    const QList<ImeMethod> all = backend()->methods();
    const ImeMethod *m = lookUp(all, name);
    return m ? m->displayNames.value(0, m->uniqueName) : QString();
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

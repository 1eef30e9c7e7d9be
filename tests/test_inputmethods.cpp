// Input-method list and per-box switching, against a fake framework.
#include "tests/support/testsupport.h"

#include <QGuiApplication>
#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// fcitx5 as its Qt front end meets it: each window has an input context of
// its own, made when the window first gets the focus and ready only once the
// framework has answered, a moment after that focus-in; it starts on the
// first method, and a switch asked while no context has the focus is lost.
class ContextIme : public FakeIme {
public:
    // Fills entries with each method's unique name and its display names in two languages, and
    // listens for focus changes with m_guard as the connection's context, so the connection is
    // dropped when the fake is destroyed. The first entry, "keyboard-us", is the method every new
    // context starts on.
    ContextIme()
    {
        entries = {{"keyboard-us", {"Keyboard - English (US)", "键盘 - 英语（美国）"}},
                   {"pinyin", {"Pinyin", "拼音"}},
                   {"wbx", {"Wubi", "五笔字型"}}};
        QObject::connect(qApp, &QGuiApplication::focusObjectChanged, &m_guard, [this] { focusMoved(); });
    }
    // Returns empty until the focused window's context exists, which is why the test below waits
    // for a value with QTRY_COMPARE instead of reading it once.
    QString current() override { return m_focused ? m_contexts.value(m_focused) : QString(); }
    // Every request is recorded in switched, even one that is lost because no context has the
    // focus at that moment.
    void activate(const QString &name) override
    {
        switched.append(name);
        if (m_focused)
            m_contexts[m_focused] = name;
    }

private:
    // A window that already has a context is focused at once, and losing the focus entirely clears
    // m_focused. A new window gets its context only after a delay, and only if it still has the
    // focus then. If the focus leaves within the delay, no context is made, and the next focus-in
    // starts the wait again.
    void focusMoved()
    {
        QWindow *w = QGuiApplication::focusWindow();
        if (!w || m_contexts.contains(w)) {
            m_focused = w;
            return;
        }
        m_focused = nullptr;
        // The QPointer goes null if the window is destroyed before the timer fires, so a closed
        // window never gets a context.
        QTimer::singleShot(30, &m_guard, [this, w = QPointer<QWindow>(w)] {
            if (w && QGuiApplication::focusWindow() == w) {
                m_contexts.insert(w, entries.first().uniqueName);
                m_focused = w;
            }
        });
    }

    // Context object for the focus connection and the timers, so that neither outlives the fake.
    QObject m_guard;
    // The method each window's context is on. A window gets an entry once, and the entry is only
    // overwritten by activate.
    QHash<QWindow *, QString> m_contexts;
    // A guarded pointer, so a window destroyed while it has the focus reads as no focus.
    QPointer<QWindow> m_focused;
};

// Only box gets an assigned method; plain is the neutral box to move the focus to. Both end up
// owned by window through the layout.
struct EntryWindow {
    QWidget window;
    QLineEdit *box = new QLineEdit;
    QLineEdit *plain = new QLineEdit;
    EntryWindow(const QString &ime)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(box);
        layout->addWidget(plain);
        InputMethods::assign(box, ime);
    }
};

} // namespace

class InputMethodsTest : public QObject {
    Q_OBJECT
private slots:
    // The list holds a case-only duplicate and an empty name. Only one "Pinyin" survives, the
    // empty name is dropped, and the rest are sorted. find matches regardless of case, returns the
    // listed spelling, and returns a null string for an unknown name.
    void listIsSortedAndUnique()
    {
        InputMethods::setBackend(std::make_unique<FakeIme>(QStringList{"Pinyin", "Wubi", "pinyin", "", "Array"}));
        QCOMPARE(InputMethods::installed(), QStringList({"Array", "Pinyin", "Wubi"}));
        QCOMPARE(InputMethods::find("WUBI"), QString("Wubi"));
        QCOMPARE(InputMethods::find("--无--"), QString());
    }

    // expected lists the activate requests in order: one on entering box, then one on leaving it.
    // An uninstalled name still switches to the start method both times. An empty name, or the
    // name of the method at start, asks for nothing.
    void boxSwitchesOnEnterAndBackOnLeave_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("installed") << "Pinyin" << QStringList{"Pinyin", "keyboard"};
        QTest::newRow("other case") << "PINYIN" << QStringList{"Pinyin", "keyboard"};
        QTest::newRow("not installed") << "--无--" << QStringList{"keyboard", "keyboard"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("same as at start") << "KEYBOARD" << QStringList{};
    }
    // plain takes the focus first and switched is cleared, so only box's own enter and leave are
    // counted. assigned gives back the name as stored: "PINYIN" stays "PINYIN", not the matched
    // "Pinyin".
    void boxSwitchesOnEnterAndBackOnLeave()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        auto fake = std::make_unique<FakeIme>(QStringList{"Pinyin", "Wubi"}, "keyboard");
        FakeIme *ime = fake.get();
        InputMethods::setBackend(std::move(fake));
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *box = new QLineEdit;
        auto *plain = new QLineEdit;
        layout->addWidget(box);
        layout->addWidget(plain);
        InputMethods::assign(box, name);
        QCOMPARE(InputMethods::assigned(box), name);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        plain->setFocus();
        ime->switched.clear();
        box->setFocus();
        QTest::qWait(20);
        plain->setFocus();
        QCOMPARE(ime->switched, expected);
    }

    // A stored name may be a method's unique name or its display name in
    // either of the framework's languages; the list shows display names.
    void namesMatchInEitherLanguage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("found");
        QTest::addColumn<QStringList>("expected"); // asked on entering, then on leaving
        // toStart is what an unmatched name produces: the start method asked for on entering and
        // again on leaving.
        const QStringList toPinyin{"pinyin", "keyboard-us"}, toStart{"keyboard-us", "keyboard-us"};
        QTest::newRow("unique name") << "pinyin" << "Pinyin" << toPinyin;
        QTest::newRow("English display name") << "Pinyin" << "Pinyin" << toPinyin;
        QTest::newRow("Chinese display name") << "拼音" << "Pinyin" << toPinyin;
        QTest::newRow("letter case") << "PinYin" << "Pinyin" << toPinyin;
        QTest::newRow("other method, Chinese") << "五笔字型" << "Wubi" << QStringList{"wbx", "keyboard-us"};
        QTest::newRow("uninstalled") << "仓颉" << "" << toStart;
        QTest::newRow("--无--") << "--无--" << "" << toStart;
        QTest::newRow("empty") << "" << "" << QStringList{};
        QTest::newRow("start method, Chinese") << "键盘 - 英语（美国）" << "Keyboard - English (US)" << QStringList{};
    }
    void namesMatchInEitherLanguage()
    {
        QFETCH(QString, name);
        QFETCH(QString, found);
        QFETCH(QStringList, expected);
        // No plain list is given, so installed and find work only from entries; the list shows the
        // English display names, sorted.
        auto fake = std::make_unique<FakeIme>(QStringList{}, "keyboard-us");
        fake->entries = {{"keyboard-us", {"Keyboard - English (US)", "键盘 - 英语（美国）"}},
                         {"pinyin", {"Pinyin", "拼音"}},
                         {"wbx", {"Wubi", "五笔字型"}}};
        FakeIme *ime = fake.get();
        InputMethods::setBackend(std::move(fake));
        QCOMPARE(InputMethods::installed(), QStringList({"Keyboard - English (US)", "Pinyin", "Wubi"}));
        QCOMPARE(InputMethods::find(name), found);

        EntryWindow w(name);
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        w.window.activateWindow();
        w.plain->setFocus();
        ime->switched.clear();
        w.box->setFocus();
        QTest::qWait(20);
        w.plain->setFocus();
        QCOMPARE(ime->switched, expected);
    }

    // The box that has the focus as a window opens gets its method once the
    // window's input context is there, in every window opened later too.
    void boxFocusedAsWindowOpensSwitches()
    {
        // box has the focus before the window is shown, so the box is already focused when the
        // window's context is made. The loop opens a second window, which needs a context of its
        // own.
        auto fake = std::make_unique<ContextIme>();
        ContextIme *ime = fake.get();
        InputMethods::setBackend(std::move(fake));
        for (int opening = 1; opening <= 2; ++opening) {
            EntryWindow w("拼音");
            w.box->setFocus();
            w.window.show();
            w.window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w.window));
            QVERIFY(w.box->hasFocus());
            QTRY_COMPARE(ime->current(), QString("pinyin"));
            w.plain->setFocus();
            // The context exists by now, so leaving switches back at once and needs no waiting.
            QCOMPARE(ime->current(), QString("keyboard-us"));
            w.box->setFocus();
            QTRY_COMPARE(ime->current(), QString("pinyin"));
        }
    }

    // With nothing installed, even a box assigned "Pinyin" asks for no switch, on entering or on
    // leaving.
    void nothingSwitchesWithoutInputMethods()
    {
        auto fake = std::make_unique<FakeIme>(QStringList{}, "keyboard");
        FakeIme *ime = fake.get();
        InputMethods::setBackend(std::move(fake));
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *box = new QLineEdit;
        auto *plain = new QLineEdit;
        layout->addWidget(box);
        layout->addWidget(plain);
        InputMethods::assign(box, "Pinyin");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        plain->setFocus();
        box->setFocus();
        plain->setFocus();
        QVERIFY(ime->switched.isEmpty());
    }
};

PERMIT_TEST_MAIN(InputMethodsTest)
#include "test_inputmethods.moc"

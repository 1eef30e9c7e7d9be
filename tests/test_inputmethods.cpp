// Input-method list and per-box switching, against a fake framework.
#include "tests/support/testsupport.h"

#include <QLineEdit>
#include <QVBoxLayout>

class InputMethodsTest : public QObject {
    Q_OBJECT
private slots:
    void listIsSortedAndUnique()
    {
        InputMethods::setBackend(std::make_unique<FakeIme>(QStringList{"Pinyin", "Wubi", "pinyin", "", "Array"}));
        QCOMPARE(InputMethods::installed(), QStringList({"Array", "Pinyin", "Wubi"}));
        QCOMPARE(InputMethods::find("WUBI"), QString("Wubi"));
        QCOMPARE(InputMethods::find("--无--"), QString());
    }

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
        plain->setFocus();
        QCOMPARE(ime->switched, expected);
    }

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

// Number boxes: decimals and display format, whole numbers pulled into range,
// empty or unreadable entries as 0.
#include "platform/decimals.h"
#include "platform/numberbox.h"
#include "tests/support/testsupport.h"

#include <QClipboard>
#include <QTimer>
#include <QVBoxLayout>

// Each slot drives NumericEdit, SpinEdit or Decimals directly or through simulated input, and
// checks the value, the display text or the typed text against fixed expectations.
class NumberBoxTest : public QObject {
    Q_OBJECT
private slots:
    // The box starts at 0 and shows two decimals while unfocused. value() keeps the full double
    // while text() shows the rounded one.
    void numericKeepsDecimalsAndFormats()
    {
        NumericEdit box;
        QCOMPARE(box.text(), QString("0.00"));
        box.setValue(12.345);
        QCOMPARE(box.value(), 12.345);
        QCOMPARE(box.text(), QString("12.35")); // shown in "0.00" without the focus
        box.setValue(-3);
        QCOMPARE(box.text(), QString("-3.00")); // no range unless given one
        box.setValue(123456789.5);
        QCOMPARE(box.text(), QString("123456789.50"));
        box.setRange(0, 100);
        // Narrowing the range pulls the stored 123456789.5 down to the new maximum of 100.
        QCOMPARE(box.value(), 100.0);
    }

    // Every fixed-decimal text rounds the shortest decimal of the value half
    // away from zero, at most 15 significant digits, as a spreadsheet shows
    // a number cell of the same format.
    void fixedDecimalsRoundTheShownDecimal_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("places");
        QTest::addColumn<QString>("text");
        QTest::newRow("2.675") << 2.675 << 2 << "2.68";
        QTest::newRow("1.005") << 1.005 << 2 << "1.01";
        QTest::newRow("10.135") << 10.135 << 2 << "10.14";
        QTest::newRow("large") << 100000008.835 << 2 << "100000008.84";
        QTest::newRow("negative") << -2.675 << 2 << "-2.68";
        QTest::newRow("down") << 2.674 << 2 << "2.67";
        // The carry runs through every digit. 9.995 rounds the last 9 up, and that rounds up 9.99
        // to 10.00.
        QTest::newRow("carry") << 9.995 << 2 << "10.00";
        QTest::newRow("carry negative") << -99.995 << 2 << "-100.00";
        QTest::newRow("half a cent") << 0.005 << 2 << "0.01";
        // The sign is dropped once the rounded digits are all zero, so -0.004 shows as "0.00".
        QTest::newRow("below half a cent") << -0.004 << 2 << "0.00"; // never -0.00
        QTest::newRow("tiny") << 1e-300 << 2 << "0.00";
        QTest::newRow("zero") << 0.0 << 2 << "0.00";
        QTest::newRow("negative zero") << -0.0 << 2 << "0.00";
        QTest::newRow("whole") << 120.0 << 2 << "120.00";
        QTest::newRow("one place") << 0.25 << 1 << "0.3";
        QTest::newRow("no places") << 2.5 << 0 << "3";
        QTest::newRow("no places, negative") << -2.5 << 0 << "-3";
        // A sum a hair off its decimal shows as the 15 digits a spreadsheet keeps.
        QTest::newRow("sum of 0.1 and 0.2") << 0.1 + 0.2 << 2 << "0.30";
        // The double is 1.4049999999999998. Cut to 15 significant digits it becomes
        // 1.40500000000000, which rounds half away from zero to 1.41 rather than 1.40.
        QTest::newRow("sum of 1.4 and 0.005") << 1.4 + 0.005 << 2 << "1.41"; // 1.4049999999999998
        // 1e20 has more than 15 digits but they are exact zeros, so every integer digit is written
        // out.
        QTest::newRow("beyond 15 digits") << 1e20 << 2 << "100000000000000000000.00";
        // Kept to 15 significant digits, 1234567890123456 becomes 123456789012346 followed by one
        // zero.
        QTest::newRow("16 digits") << 1234567890123456.0 << 0 << "1234567890123460";
    }
    void fixedDecimalsRoundTheShownDecimal()
    {
        QFETCH(double, value);
        QFETCH(int, places);
        QFETCH(QString, text);
        QCOMPARE(Decimals::fixed(value, places), text);
        // The format string is built from the column: places 2 gives "0.00" and places 0 gives
        // "0". Decimals::places must read that back, and NumericEdit::format must agree with
        // Decimals::fixed for the same value.
        const QString format = places ? "0." + QString(places, '0') : "0";
        QCOMPARE(Decimals::places(format), places);
        QCOMPARE(NumericEdit::format(value, format), text);
    }

    void numericTypedEntries_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("decimal") << "12.5" << 12.5 << "12.50";
        QTest::newRow("empty") << "" << 0.0 << "0.00";
        QTest::newRow("lone point") << "." << 0.0 << "0.00";
        QTest::newRow("integer") << "7" << 7.0 << "7.00";
        // Rounded for the display only.
        QTest::newRow("three decimals") << "12.345" << 12.345 << "12.35";
        QTest::newRow("below a cent") << "0.004" << 0.004 << "0.00";
        // The decimal typed is rounded, not the double a hair below it.
        QTest::newRow("2.675") << "2.675" << 2.675 << "2.68";
        QTest::newRow("1.005") << "1.005" << 1.005 << "1.01";
        QTest::newRow("negative") << "-2.675" << -2.675 << "-2.68";
        QTest::newRow("below a cent, negative") << "-0.004" << -0.004 << "0.00";
    }
    void numericTypedEntries()
    {
        QFETCH(QString, typed);
        QFETCH(double, value);
        QFETCH(QString, shown);
        QWidget w;
        auto *l = new QVBoxLayout(&w);
        auto *box = new NumericEdit;
        auto *other = new QLineEdit;
        l->addWidget(box);
        l->addWidget(other);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        UserInput::click(box);
        UserInput::type(typed);
        // The value is checked while the box still has focus, before Tab leaves it.
        QCOMPARE(box->value(), value); // read while typing
        UserInput::key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), other);
        QCOMPARE(box->value(), value);
        QCOMPARE(box->text(), shown);
        // Back in the box, the value as typed; letters are not taken.
        UserInput::click(box);
        // When the focus returns, the box shows the text as typed, or nothing when the value is 0.
        // That covers "", "." and "0". "0.004" is not 0, so it comes back as typed.
        QCOMPARE(box->text(), value == 0 ? QString() : typed);
        // The letter is refused and the Tab leaves the box again, so the value and the display
        // text must be unchanged.
        UserInput::type("x\t");
        QCOMPARE(box->value(), value);
        QCOMPARE(box->text(), shown);
    }

    // The box's own right-click menu is no leaving of the box: while it is
    // open the box shows what was typed (not its display text or its value
    // pulled into range), and 粘贴 goes in where the cursor or selection was.
    void ownMenuKeepsTheTypedEntry_data()
    {
        QTest::addColumn<bool>("spin");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("afterPaste");
        QTest::addColumn<QString>("left");
        // In the expected text, "←" moves the cursor one place left. "12←" leaves it between 1 and
        // 2, so pasting "34" gives "1342", and leaving shows "1342.00".
        QTest::newRow("price, at the cursor") << false << "12←" << false << "34" << "1342" << "1342.00";
        QTest::newRow("price, after a whole number") << false << "5" << false << ".25" << "5.25" << "5.25";
        QTest::newRow("price, over the selection") << false << "5" << true << "7.5" << "7.5" << "7.50";
        QTest::newRow("storeys beyond the range") << true << "1500" << true << "150" << "150" << "150";
        // Pasting "0" two places from the end of "1500" gives "15000". Leaving pulls it into the
        // 0..1000 range, so "1000" is shown.
        QTest::newRow("storeys, at the cursor") << true << "1500←←" << false << "0" << "15000" << "1000";
    }
    void ownMenuKeepsTheTypedEntry()
    {
        QFETCH(bool, spin);
        QFETCH(QString, typed);
        QFETCH(bool, selectAll);
        QFETCH(QString, pasted);
        QFETCH(QString, afterPaste);
        QFETCH(QString, left);
        QWidget w;
        auto *l = new QVBoxLayout(&w);
        auto *numeric = new NumericEdit;
        auto *storeys = new SpinEdit;
        storeys->setRange(0, 1000);
        auto *other = new QLineEdit;
        l->addWidget(numeric);
        l->addWidget(storeys);
        l->addWidget(other);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The cast gives both branches of the conditional a common pointer type.
        QWidget *box = spin ? static_cast<QWidget *>(storeys) : numeric;
        QLineEdit *text = spin ? storeys->lineEdit() : numeric;
        // The clipboard is filled before the menu opens, so the menu's paste entry has this text
        // to insert.
        QApplication::clipboard()->setText(pasted);

        UserInput::click(box);
        // Ctrl+A first selects whatever the box held, so the typed text replaces it.
        UserInput::key(Qt::Key_A, Qt::ControlModifier);
        UserInput::type(typed);
        if (selectAll)
            UserInput::key(Qt::Key_A, Qt::ControlModifier);
        // The entry is taken before the menu opens. The box must still show exactly this while the
        // menu is up.
        const QString entry = text->text();
        // The spin box's menu runs a loop of its own: act from inside it.
        QString shownWithMenu;
        bool chosen = false;
        QTimer::singleShot(0, [&] {
            shownWithMenu = text->text();
            chosen = UserInput::chooseFromMenu(QStringLiteral("粘贴"));
            // If the entry is not found, the popup is closed so that the menu's loop returns and
            // the test cannot hang. The QVERIFY on chosen then fails.
            if (!chosen && QApplication::activePopupWidget())
                QApplication::activePopupWidget()->close();
        });
        UserInput::rightClick(box);
        // The popup closes asynchronously, so the check retries until no popup is active.
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(shownWithMenu, entry);
        QVERIFY(chosen);
        // Using the box's own menu must not move the focus away from it.
        QCOMPARE(QApplication::focusWidget(), box);
        QCOMPARE(text->text(), afterPaste);
        UserInput::key(Qt::Key_Tab);
        QCOMPARE(text->text(), left);
    }

    void spinPullsIntoRange()
    {
        SpinEdit box;
        QCOMPARE(box.value(), 0);
        // With no range given, SpinEdit uses 0..100, so 101 is pulled down to 100.
        QCOMPARE(box.maximum(), 100); // default range 0..100
        box.setValue(101);
        QCOMPARE(box.value(), 100);
        box.setRange(0, 1000);
        // Text set directly on the line edit is read as a clamped value: 1500 reads as 1000, "" as
        // 0, and "-5" as the minimum 0.
        box.lineEdit()->setText("1500");
        QCOMPARE(box.value(), 1000);
        box.lineEdit()->setText("");
        QCOMPARE(box.value(), 0);
        box.lineEdit()->setText("-5");
        QCOMPARE(box.value(), 0);
        box.setValue(5);
        box.stepBy(1);
        QCOMPARE(box.value(), 6);
        // 6 - 10 = -4 falls below the minimum, so the step stops at 0.
        box.stepBy(-10);
        QCOMPARE(box.value(), 0);
    }

    void spinTextFixedWhenLeft()
    {
        QWidget w;
        auto *l = new QVBoxLayout(&w);
        auto *box = new SpinEdit;
        auto *other = new QLineEdit;
        l->addWidget(box);
        l->addWidget(other);
        box->setRange(0, 1000);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        box->setFocus();
        box->lineEdit()->selectAll();
        QTest::keyClicks(box, "1500");
        // While focused, an out-of-range entry stays as typed. Only its value is clamped.
        QCOMPARE(box->lineEdit()->text(), QString("1500")); // may be typed
        other->setFocus();
        // Leaving the box rewrites its text to the clamped value.
        QCOMPARE(box->lineEdit()->text(), QString("1000"));
        box->setFocus();
        box->lineEdit()->clear();
        other->setFocus();
        // An emptied box is rewritten as "0" when left.
        QCOMPARE(box->lineEdit()->text(), QString("0"));
    }
};

PERMIT_TEST_MAIN(NumberBoxTest)
#include "test_numberbox.moc"

// Number boxes: decimals and display format, whole numbers pulled into range,
// empty or unreadable entries as 0.
#include "platform/numberbox.h"
#include "tests/support/testsupport.h"

#include <QVBoxLayout>

class NumberBoxTest : public QObject {
    Q_OBJECT
private slots:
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
        QCOMPARE(box.value(), 100.0);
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
        QCOMPARE(box->value(), value); // read while typing
        UserInput::key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), other);
        QCOMPARE(box->value(), value);
        QCOMPARE(box->text(), shown);
        // Back in the box, the value as typed; letters are not taken.
        UserInput::click(box);
        QCOMPARE(box->text(), value == 0 ? QString() : typed);
        UserInput::type("x\t");
        QCOMPARE(box->value(), value);
        QCOMPARE(box->text(), shown);
    }

    void spinPullsIntoRange()
    {
        SpinEdit box;
        QCOMPARE(box.value(), 0);
        QCOMPARE(box.maximum(), 100); // default range 0..100
        box.setValue(101);
        QCOMPARE(box.value(), 100);
        box.setRange(0, 1000);
        box.lineEdit()->setText("1500");
        QCOMPARE(box.value(), 1000);
        box.lineEdit()->setText("");
        QCOMPARE(box.value(), 0);
        box.lineEdit()->setText("-5");
        QCOMPARE(box.value(), 0);
        box.setValue(5);
        box.stepBy(1);
        QCOMPARE(box.value(), 6);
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
        QCOMPARE(box->lineEdit()->text(), QString("1500")); // may be typed
        other->setFocus();
        QCOMPARE(box->lineEdit()->text(), QString("1000"));
        box->setFocus();
        box->lineEdit()->clear();
        other->setFocus();
        QCOMPARE(box->lineEdit()->text(), QString("0"));
    }
};

PERMIT_TEST_MAIN(NumberBoxTest)
#include "test_numberbox.moc"

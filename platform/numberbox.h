#pragma once
// Number boxes of the entry windows. Both read an empty or unreadable entry
// as 0.
//  NumericEdit: decimals, no range unless given one, shows its value in its
//               display format ("0.00") while it has no focus.
//  SpinEdit:    whole numbers, step 1, range 0..100 unless set; pulls its
//               value into the range when set and when it loses the focus.
//               A box too narrow for its widest value beside its arrows
//               drops the arrows (Up, Down and the wheel still step it).
//               A stored value it cannot hold (beyond the range, fractional,
//               empty) is kept until the clerk changes the box.

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QVariant>
#include <optional>

class NumericEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit NumericEdit(QWidget *parent = nullptr);

    double value() const;
    void setValue(double value);
    // Bounds applied when a value is set or the box is left; none by default.
    void setRange(double min, double max);
    void setDisplayFormat(const QString &format); // "0.00", "0.0", "0"
    QString displayFormat() const { return m_format; }
    // The text the box shows when it has no focus, e.g. "12.50".
    QString formattedText() const;
    static QString format(double value, const QString &displayFormat);
    // True when the display format shows the value whole to its decimals
    // (at most 15 significant digits, as a spreadsheet shows it).
    bool exactToDisplay() const { return exactToDisplay(value(), m_format); }
    static bool exactToDisplay(double value, const QString &displayFormat);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    double parse(const QString &text) const;
    double bounded(double v) const;
    void commit();

    double m_value = 0;
    QString m_format = QStringLiteral("0.00");
    std::optional<double> m_min, m_max;
    bool m_editing = false;
};

class SpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget *parent = nullptr);

    using QAbstractSpinBox::lineEdit; // tests and windows type into it
    int value() const;               // the entry as a whole number, pulled into range
    void setValue(int value);
    // Shows a value read from the database, rounded and pulled into range,
    // and keeps it as stored until the box's text changes.
    void setStoredValue(const QVariant &stored);
    // The stored value while the box still shows what setStoredValue() put
    // there, else value().
    QVariant storedOrValue() const;
    void setRange(int min, int max);
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

signals:
    void valueChanged(int value);

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int clamp(qint64 v) const;
    int parse(const QString &text) const;
    void fitButtons();
    int m_min = 0, m_max = 100;
    std::optional<QVariant> m_stored;
};

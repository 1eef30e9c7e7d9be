#pragma once
// The date picker of every window, typed the way clerks type dates on the
// Windows picker: digits fill the selected field (year, month or day), a
// separator ('/', '-', '.') or Right moves to the next field, and a digit the
// field cannot take any more begins the next one, so 2017/2/5, 2017-2-5,
// 2017.2.5 and 20170205 all give the same date. Tab leaves the picker as a
// whole; Up and Down step the selected field; the calendar drops down as
// before. Entering the picker by Tab, Enter or a first click selects the
// first field; a click while it has the focus selects the field clicked.
//
// The picker never holds a date other than the one shown: a typed date that
// cannot exist (2017/2/30) is refused with a message and the field is left
// to be typed again.

#include <QDateEdit>
#include <QList>
#include <QString>

namespace FormLook {

class DatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit DatePicker(QWidget *parent = nullptr);
    explicit DatePicker(QDate date, QWidget *parent = nullptr);

    // The field that typing fills, 0 being the first of the display format.
    int currentField() const { return m_field; }

    void stepBy(int steps) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // When a refusal is shown: at once (inside a key press), or once the
    // event that moved the focus away is over.
    enum class Refusal { Now, Later };
    struct Run {
        int start, length;
    };

    void init();
    QList<Run> runs(const QString &text) const;
    int fieldCount() const;
    int fieldAt(int cursor) const;
    bool fieldFull(const QString &digits) const;

    void typeDigit(QChar digit);
    void typeSeparator(int nextField);
    bool commitTyped(Refusal when);
    bool finishField(Refusal when);
    void refuse(const QString &message, Refusal when);

    QString valueText() const;
    QString typedText() const;
    void showValue();
    void showTyped();
    void selectField(int field);

    int m_field = 0;
    QString m_digits;          // typed into the current field since it was selected
    bool m_dayTyped = false;   // the day was typed since the picker got the focus
    bool m_clickedIn = false;  // the focus came with a click not yet released
};

} // namespace FormLook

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
// to be typed again. When the focus leaves for a button, the refusal stops
// the button: the rest of that click is dropped, however quickly it came.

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

    // Takes what was typed into the current field, as leaving the picker
    // does. False when the picker refuses it (said here, once) or a refusal
    // is still to be shown: an action that reads the date does not run.
    bool takeTyped();
    // The same for every picker of a form.
    static bool takeTypedDates(const QWidget *form);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // When a refusal is shown: at once (inside a key press), once the press
    // on the picker is over, or once the focus has left, the input that
    // follows being dropped until then.
    enum class Refusal { Now, Later, FocusLeft };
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
    bool m_refusalDue = false; // a refusal waits to be shown
    QObject *m_inputHold = nullptr; // drops input while a refusal waits
};

} // namespace FormLook

#include "platform/datepicker.h"

#include "platform/dialogs.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

namespace FormLook {

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.');
}

bool plainKey(const QKeyEvent *event)
{
    return !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// On the application while a refusal waits to be shown after the focus
// left: the rest of the input that moved the focus (a quick click's press
// and release come in one batch, before the refusal) and anything typed
// meanwhile is dropped, so the widget that took the focus does not act on a
// date the picker has not taken.
class InputHold : public QObject {
public:
    explicit InputHold(QObject *parent) : QObject(parent) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!event->spontaneous())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
            event->accept();
            return true;
        default:
            return false;
        }
    }
};

} // namespace

DatePicker::DatePicker(QWidget *parent) : QDateEdit(parent)
{
    init();
}

DatePicker::DatePicker(QDate date, QWidget *parent) : QDateEdit(date, parent)
{
    init();
}

void DatePicker::init()
{
    // Every key is handled here; the text itself is never edited, so
    // neither a paste, an undo nor an input method can change the date
    // behind the fields.
    lineEdit()->setReadOnly(true);
    lineEdit()->installEventFilter(this);
}

// ------------------------------------------------------------------ fields

// The digit runs of a text such as "2017/2/5": one per field.
QList<DatePicker::Run> DatePicker::runs(const QString &text) const
{
    QList<Run> found;
    for (int i = 0; i < text.size(); ++i) {
        if (!text.at(i).isDigit())
            continue;
        int end = i;
        while (end < text.size() && text.at(end).isDigit())
            ++end;
        found.append({i, end - i});
        i = end;
    }
    return found;
}

int DatePicker::fieldCount() const
{
    return sectionCount();
}

int DatePicker::fieldAt(int cursor) const
{
    const QList<Run> r = runs(lineEdit()->text());
    int field = 0;
    for (int i = 0; i < r.size(); ++i)
        if (r[i].start <= cursor)
            field = i;
    return field;
}

// A field is full when no further digit could still make a value of it.
bool DatePicker::fieldFull(const QString &digits) const
{
    switch (sectionAt(m_field)) {
    case YearSection:
        return digits.size() >= 4;
    case MonthSection:
        return digits.size() >= 2 || digits.toInt() * 10 > 12;
    default:
        return digits.size() >= 2 || digits.toInt() * 10 > 31;
    }
}

QString DatePicker::valueText() const
{
    return textFromDateTime(dateTime());
}

// The date as shown while a field is being typed: its digits as typed.
QString DatePicker::typedText() const
{
    QString text = valueText();
    const QList<Run> r = runs(text);
    if (!m_digits.isEmpty() && m_field < r.size())
        text.replace(r[m_field].start, r[m_field].length, m_digits);
    return text;
}

void DatePicker::showValue()
{
    if (lineEdit()->text() != valueText()) {
        const QSignalBlocker quiet(lineEdit());
        lineEdit()->setText(valueText());
    }
    selectField(m_field);
}

void DatePicker::showTyped()
{
    {
        const QSignalBlocker quiet(lineEdit());
        lineEdit()->setText(typedText());
    }
    selectField(m_field);
}

void DatePicker::selectField(int field)
{
    m_field = qBound(0, field, fieldCount() - 1);
    if (lineEdit()->text() == valueText()) {
        // Qt's own section as well, so that Up, Down and the wheel step it.
        setSelectedSection(sectionAt(m_field));
        return;
    }
    const QList<Run> r = runs(lineEdit()->text());
    if (m_field < r.size()) {
        const QSignalBlocker quiet(lineEdit());
        lineEdit()->setSelection(r[m_field].start + r[m_field].length, -r[m_field].length);
    }
}

// ----------------------------------------------------------------- typing

void DatePicker::typeDigit(QChar digit)
{
    if (!m_digits.isEmpty() && fieldFull(m_digits)) {
        // The field is complete: the digit begins the next one, or the last
        // field anew.
        m_digits.clear();
        m_field = qMin(m_field + 1, fieldCount() - 1);
    }
    m_digits += digit;
    if (!fieldFull(m_digits)) {
        showTyped();
        return;
    }
    // Kept after the commit, so that the next digit moves on.
    if (commitTyped(Refusal::Now))
        showValue();
}

void DatePicker::typeSeparator(int nextField)
{
    if (finishField(Refusal::Now))
        selectField(nextField);
}

// Puts the digits typed into the current field into the date. A year needs
// four digits; a date that cannot exist is refused.
bool DatePicker::commitTyped(Refusal when)
{
    if (m_digits.isEmpty())
        return true;
    const Section section = sectionAt(m_field);
    if (section == YearSection && m_digits.size() < 4) {
        refuse(QStringLiteral("年份请输入四位数字！"), when);
        return false;
    }
    const QDate now = date();
    int y = now.year(), m = now.month(), d = now.day();
    const int typed = m_digits.toInt();
    if (section == YearSection)
        y = typed;
    else if (section == MonthSection)
        m = typed;
    else
        d = typed;
    // A day nobody typed follows the month (1/31 becomes 2/28); a typed day
    // is kept or the date refused.
    const QDate first(y, m, 1);
    if (section != DaySection && !m_dayTyped && first.isValid())
        d = qMin(d, first.daysInMonth());
    const QDate candidate(y, m, d);
    if (!candidate.isValid()) {
        refuse(QStringLiteral("日期“%1”不存在，请重新输入！").arg(typedText()), when);
        return false;
    }
    if (candidate < minimumDate() || candidate > maximumDate()) {
        refuse(QStringLiteral("日期“%1”超出范围，请重新输入！").arg(typedText()), when);
        return false;
    }
    if (section == DaySection)
        m_dayTyped = true;
    setDate(candidate);
    return true;
}

// Ends the typing of the current field: what was typed goes into the date,
// or is refused and the field shows the date again.
bool DatePicker::finishField(Refusal when)
{
    const bool ok = commitTyped(when);
    m_digits.clear();
    if (ok)
        showValue();
    return ok;
}

bool DatePicker::takeTyped()
{
    if (m_refusalDue)
        return false;
    if (m_digits.isEmpty())
        return true;
    const int field = m_field;
    if (finishField(Refusal::Now))
        return true;
    setFocus(Qt::OtherFocusReason);
    selectField(field);
    return false;
}

bool DatePicker::takeTypedDates(const QWidget *form)
{
    for (DatePicker *picker : form->findChildren<DatePicker *>())
        if (!picker->takeTyped())
            return false;
    return true;
}

void DatePicker::refuse(const QString &message, Refusal when)
{
    m_digits.clear();
    showValue();
    if (when == Refusal::Now) {
        Dialogs::error(this, message);
        return;
    }
    if (m_refusalDue)
        return; // one message for what was typed
    // Say it once the event under way is over and bring the clerk back to
    // the field; nothing the focus went to acts meanwhile.
    m_refusalDue = true;
    if (when == Refusal::FocusLeft)
        m_inputHold = new InputHold(this);
    const int field = m_field;
    QTimer::singleShot(0, this, [this, message, field] {
        m_refusalDue = false;
        delete m_inputHold;
        m_inputHold = nullptr;
        if (!isVisible())
            return;
        setFocus(Qt::OtherFocusReason);
        selectField(field);
        Dialogs::error(this, message);
    });
}

// ------------------------------------------------------------------ events

void DatePicker::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    const QChar c = text.size() == 1 ? text.at(0) : QChar();
    if (plainKey(event) && c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
        typeDigit(c);
        return;
    }
    if (plainKey(event) && isSeparator(c)) {
        typeSeparator(m_field + 1);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Right:
        typeSeparator(m_field + 1);
        return;
    case Qt::Key_Left:
        typeSeparator(m_field - 1);
        return;
    case Qt::Key_Home:
        typeSeparator(0);
        return;
    case Qt::Key_End:
        typeSeparator(fieldCount() - 1);
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Escape:
        // Takes back what was typed into the field; the date stays.
        m_digits.clear();
        showValue();
        if (event->key() == Qt::Key_Escape)
            break;
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!finishField(Refusal::Now))
            return;
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (!finishField(Refusal::Now))
            return;
        break;
    default:
        // Letters and other characters are no part of a date.
        if (plainKey(event) && c.isPrint())
            return;
        break;
    }
    QDateEdit::keyPressEvent(event);
}

bool DatePicker::focusNextPrevChild(bool next)
{
    // Qt's date edit walks through its fields here; Tab leaves the picker,
    // once what was typed is taken.
    if (!finishField(Refusal::Now))
        return true;
    return QWidget::focusNextPrevChild(next);
}

void DatePicker::stepBy(int steps)
{
    if (!finishField(Refusal::Now))
        return;
    QDateEdit::stepBy(steps);
    showValue();
}

void DatePicker::focusInEvent(QFocusEvent *event)
{
    QDateEdit::focusInEvent(event);
    switch (event->reason()) {
    case Qt::PopupFocusReason:
    case Qt::ActiveWindowFocusReason:
        // Back from the calendar, a menu or a message box.
        showValue();
        return;
    case Qt::MouseFocusReason:
        m_clickedIn = true;
        break;
    default:
        break;
    }
    m_digits.clear();
    m_dayTyped = false;
    m_field = 0;
    showValue();
}

void DatePicker::focusOutEvent(QFocusEvent *event)
{
    finishField(Refusal::FocusLeft);
    QDateEdit::focusOutEvent(event);
}

void DatePicker::mousePressEvent(QMouseEvent *event)
{
    // A press on the picker itself (its calendar button) rather than on its text.
    m_clickedIn = false;
    finishField(Refusal::Later);
    QDateEdit::mousePressEvent(event);
}

bool DatePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit()) {
        if (event->type() == QEvent::MouseButtonPress)
            finishField(Refusal::Later);
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // The click that brought the focus starts at the first field,
            // where a typed date begins; a later click picks a field.
            const int field = m_clickedIn ? 0 : fieldAt(lineEdit()->cursorPosition());
            m_clickedIn = false;
            selectField(field);
        }
    }
    return QDateEdit::eventFilter(watched, event);
}

} // namespace FormLook

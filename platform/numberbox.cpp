/*
 * Two number boxes for the entry windows. NumericEdit keeps its double in m_value and switches
 * texts with the focus: on focus-in it shows the bare value for typing, and on focus-out it
 * parses, bounds and stores what was typed, then shows the value in its display format. While
 * editing, value() reads the typed text live. SpinEdit keeps no number of its own: its value is
 * always parsed from the line edit's text and clamped to its range, and a value read from the
 * database waits in m_stored until that text changes. Both boxes skip their focus-out work while
 * their own context menu holds the focus.
 */
#include "platform/numberbox.h"

#include "platform/decimals.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLocale>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <algorithm>
#include <cmath>

// The box's own context menu takes the focus, but the clerk has not left
// the box: what was typed stays as typed, with its cursor and selection.
static bool ownMenuOpens(const QWidget *box, const QFocusEvent *event)
{
    // Only a popup taking the focus counts; a Tab or a click elsewhere is a real leave.
    if (event->reason() != Qt::PopupFocusReason)
        return false;
    const QWidget *popup = QApplication::activePopupWidget();
    const QWidget *owner = popup ? popup->parentWidget() : nullptr;
    // isAncestorOf covers a menu parented to a child, such as the line edit inside a SpinEdit.
    return owner && (owner == box || box->isAncestorOf(owner));
}

// ----------------------------------------------------------------- NumericEdit

NumericEdit::NumericEdit(QWidget *parent) : QLineEdit(parent)
{
    // Allows an optional sign, digits and at most one point, with no exponent; partial entries
    // such as "-" or "." pass and parse as 0.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-+]?[0-9]*[.]?[0-9]*")), this));
    setText(formattedText());
    // editingFinished on Return stores the typed value without the box being left.
    connect(this, &QLineEdit::editingFinished, this, [this] { commit(); });
}

QString NumericEdit::format(double value, const QString &displayFormat)
{
    return Decimals::format(value, displayFormat);
}

bool NumericEdit::exactToDisplay(double value, const QString &displayFormat)
{
    return Decimals::holds(value, Decimals::places(displayFormat));
}

QString NumericEdit::formattedText() const
{
    return format(value(), m_format);
}

double NumericEdit::parse(const QString &text) const
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Unreadable or non-finite text reads as 0.
    return ok && std::isfinite(v) ? v : 0.0;
}

double NumericEdit::bounded(double v) const
{
    // The minimum is applied before the maximum, so with min 5 and max 3 a value of 4 becomes 5
    // and then 3.
    if (m_min && v < *m_min)
        v = *m_min;
    if (m_max && v > *m_max)
        v = *m_max;
    return v;
}

double NumericEdit::value() const
{
    // While editing, the typed text is the value, so a caller sees it before the box is left.
    return m_editing ? bounded(parse(text())) : m_value;
}

// The value as typed: every digit it holds, no more, no exponent.
static QString editText(double v)
{
    // For example, 12.5 gives "12.5" and 1e20 gives all twenty-one digits.
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

void NumericEdit::setValue(double v)
{
    m_value = bounded(std::isfinite(v) ? v : 0.0);
    setText(m_editing ? editText(m_value) : formattedText());
}

void NumericEdit::setRange(double min, double max)
{
    m_min = min;
    m_max = max;
    // Re-applies the new bounds to the current value; while editing, this rewrites the typed text.
    setValue(value());
}

void NumericEdit::setDisplayFormat(const QString &f)
{
    m_format = f;
    if (!m_editing)
        setText(formattedText());
}

void NumericEdit::commit()
{
    // Only what was typed: once the box is left it shows the rounded display
    // text, which is no value to read back.
    if (m_editing)
        m_value = bounded(parse(text()));
}

void NumericEdit::focusInEvent(QFocusEvent *event)
{
    // At focus-out ownMenuOpens kept m_editing set, so nothing is reset here.
    if (m_editing) { // back from its own menu
        QLineEdit::focusInEvent(event);
        return;
    }
    m_editing = true;
    // Zero shows as an empty box, so the clerk need not delete a 0 before typing.
    setText(m_value == 0 ? QString() : editText(m_value));
    QLineEdit::focusInEvent(event);
    // Selected after the base handler, so typing replaces the whole value whatever the focus
    // reason.
    selectAll();
}

void NumericEdit::focusOutEvent(QFocusEvent *event)
{
    if (ownMenuOpens(this, event)) {
        QLineEdit::focusOutEvent(event);
        return;
    }
    // The value is taken and m_editing cleared before the base handler runs. Its editingFinished
    // then reaches commit() with nothing to read back.
    m_value = bounded(parse(text()));
    m_editing = false;
    setText(formattedText());
    QLineEdit::focusOutEvent(event);
}

// -------------------------------------------------------------------- SpinEdit

SpinEdit::SpinEdit(QWidget *parent) : QAbstractSpinBox(parent)
{
    lineEdit()->setText(QStringLiteral("0"));
    // textEdited fires only on typing; setValue() emits valueChanged itself.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { emit valueChanged(value()); });
    // Typed, stepped or set: the box no longer shows the stored value.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] { m_stored.reset(); });
}

int SpinEdit::clamp(qint64 v) const
{
    // setRange keeps m_max at or above m_min, as std::clamp requires.
    return int(std::clamp<qint64>(v, m_min, m_max));
}

int SpinEdit::parse(const QString &text) const
{
    bool ok = false;
    const QString t = text.trimmed();
    qint64 v = t.toLongLong(&ok);
    if (!ok) {
        const double d = t.toDouble(&ok);
        // Empty or unreadable text gives 0 pulled into range, e.g. 5 for a range of 5..10.
        if (!ok || !std::isfinite(d))
            return clamp(0);
        // Bounded to ±1e15 so that llround stays within qint64.
        v = qint64(std::llround(qBound(-1e15, d, 1e15)));
    }
    return clamp(v);
}

int SpinEdit::value() const
{
    return parse(lineEdit()->text());
}

void SpinEdit::setValue(int v)
{
    const int c = clamp(v);
    const QString t = QString::number(c);
    // No signal when the text already shows this value.
    if (lineEdit()->text() != t) {
        lineEdit()->setText(t);
        emit valueChanged(c);
    }
}

void SpinEdit::setStoredValue(const QVariant &stored)
{
    bool number = false;
    const double v = stored.toDouble(&number);
    // A null or non-numeric variant shows 0 pulled into range; 2.5 rounds away from zero to 3.
    setValue(clamp(number && std::isfinite(v) ? std::llround(qBound(-1e15, v, 1e15)) : 0));
    // Set after setValue(), whose textChanged clears m_stored.
    m_stored = stored;
}

QVariant SpinEdit::storedOrValue() const
{
    // For example, a stored 150 with range 0..100 shows 100 but returns 150 until the text
    // changes.
    return m_stored ? *m_stored : QVariant(value());
}

void SpinEdit::setRange(int min, int max)
{
    m_min = min;
    m_max = qMax(min, max);
    setValue(value());
    fitButtons();
}

// The arrows only where they leave room for every digit of the widest value.
void SpinEdit::fitButtons()
{
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    option.buttonSymbols = UpDownArrows;
    // Measured with the arrows forced on, so the result does not depend on whether arrows are
    // shown now.
    const int field = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, this).width();
    const QString low = QString::number(m_min), high = QString::number(m_max);
    // Chosen by character count, so -100 wins over 99.
    const QString &widest = low.size() > high.size() ? low : high;
    // A line edit keeps two pixels either side of its text and one for the cursor.
    const bool fits = lineEdit()->fontMetrics().horizontalAdvance(widest) + 5 <= field;
    setButtonSymbols(fits ? UpDownArrows : NoButtons);
}

void SpinEdit::resizeEvent(QResizeEvent *event)
{
    QAbstractSpinBox::resizeEvent(event);
    fitButtons();
}

void SpinEdit::changeEvent(QEvent *event)
{
    QAbstractSpinBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitButtons();
}

void SpinEdit::stepBy(int steps)
{
    // The qint64 sum keeps a step past INT_MAX from overflowing before the clamp.
    setValue(clamp(qint64(value()) + steps));
    lineEdit()->selectAll();
}

QValidator::State SpinEdit::validate(QString &input, int &) const
{
    static const QRegularExpression digits(QStringLiteral("^[-+]?[0-9]*$"));
    // The range is not checked here; focus-out pulls an out-of-range entry in.
    return digits.match(input).hasMatch() ? QValidator::Acceptable : QValidator::Invalid;
}

void SpinEdit::fixup(QString &input) const
{
    input = QString::number(parse(input));
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const
{
    const int v = value();
    StepEnabled e = StepNone;
    // Disables the matching arrow and key at each bound.
    if (v > m_min)
        e |= StepDownEnabled;
    if (v < m_max)
        e |= StepUpEnabled;
    return e;
}

void SpinEdit::focusOutEvent(QFocusEvent *event)
{
    if (!ownMenuOpens(this, event))
        setValue(value());
    QAbstractSpinBox::focusOutEvent(event);
}

#pragma once
// Numbers shown with a fixed count of decimals ("0.00"), rounded the way a
// spreadsheet shows the same cell: the value's shortest decimal form (what
// the clerk typed), at most 15 significant digits, rounded half away from
// zero. 2.675 shows 2.68 and 1.005 shows 1.01, where rounding the binary
// double (printf, QString::number(v, 'f', 2)) gives 2.67 and 1.00. Every
// fixed-decimal text of the program goes through here: grid cells and
// footers, printouts, reports, statistics, number boxes and exports.

#include <QString>

namespace Decimals {

// The decimals a display format asks for: "0.00" 2, "0.0" 1, "0" and "" 0.
int places(const QString &format);

// The value with exactly `places` decimals (0 to 15), a full stop and no
// thousands separator; never "-0.00". NaN and infinities as QString::number
// writes them.
QString fixed(double value, int places);

// True when fixed() shows every digit of the value's decimal up to its
// `places` decimals: at most 15 significant digits, so below 10^13 with two
// decimals. A larger value shows rounded, as in a spreadsheet.
bool holds(double value, int places);

// fixed() with the decimals of a display format.
inline QString format(double value, const QString &displayFormat)
{
    return fixed(value, places(displayFormat));
}

} // namespace Decimals

#pragma once
// What one cell of an Excel sheet holds at most, shared by the xlsx writers:
// a longer text is cut with a visible mark rather than left out, which
// libxlsxwriter does to a string over the limit.

#include <QString>

namespace XlsxCell {

constexpr int kMaxChars = 32767; // characters (code points), as Excel counts them

// The mark that ends a text cut to the limit.
QString cutMark();

// The text whole, or cut to the cell's limit and ending in the mark; *cut
// says which.
QString fitted(const QString &text, bool *cut = nullptr);

} // namespace XlsxCell

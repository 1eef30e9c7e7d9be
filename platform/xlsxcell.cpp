#include "platform/xlsxcell.h"

namespace XlsxCell {

QString cutMark()
{
    return QStringLiteral("…(已截断)");
}

// The UTF-16 length of the first `chars` code points of text (all of it
// when it has fewer).
static qsizetype unitsOf(const QString &text, qsizetype chars)
{
    qsizetype at = 0;
    for (qsizetype n = 0; n < chars && at < text.size(); ++n)
        at += text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1;
    return at;
}

QString fitted(const QString &text, bool *cut)
{
    // Fewer UTF-16 units than the limit is fewer characters too.
    const bool tooLong = text.size() > kMaxChars && unitsOf(text, kMaxChars) < text.size();
    if (cut)
        *cut = tooLong;
    if (!tooLong)
        return text;
    const QString mark = cutMark();
    return text.left(unitsOf(text, kMaxChars - mark.size())) + mark;
}

} // namespace XlsxCell

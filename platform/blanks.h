#pragma once
// Required fields and filters are tested after removing the characters with
// codes 0 to 32 at both ends; a full-width blank is text. Values are stored
// as typed.

#include <QString>

inline QString trimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

inline bool isBlank(const QString &s)
{
    return trimBlanks(s).isEmpty();
}

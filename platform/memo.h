#pragma once
// Remarks are stored with CR LF between their lines, as the office's files
// have always held them; the boxes work with plain line feeds.

#include <QPlainTextEdit>
#include <QString>

inline QString memoText(const QPlainTextEdit *box)
{
    QString text = box->toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

inline void setMemoText(QPlainTextEdit *box, QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    box->setPlainText(text);
}

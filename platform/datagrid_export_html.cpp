// Export of the grid as an HTML table, merged titles kept. Spreadsheets
// open it too, so its texts are marked as the csv's are.
#include "platform/datagrid_export_p.h"

namespace {

// A text as a browser should show it: each line break a <br>, and blanks
// that HTML would collapse (at the start or end of a line, or several in a
// row) kept as non-breaking blanks; a single blank between words stays a
// blank, so the cell can still wrap there.
QString htmlText(const QString &text)
{
    QString s = text.toHtmlEscaped();
    s.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    auto blank = [&](qsizetype i) { return i >= 0 && i < s.size() && s[i] == QLatin1Char(' '); };
    auto lineEnd = [&](qsizetype i) { return i < 0 || i >= s.size() || s[i] == QLatin1Char('\n'); };
    QString out;
    out.reserve(s.size() + 16);
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\n'))
            out += QLatin1String("<br>");
        else if (blank(i) && (lineEnd(i - 1) || lineEnd(i + 1) || blank(i - 1) || blank(i + 1)))
            out += QLatin1String("&nbsp;");
        else
            out += s[i];
    }
    return out;
}

} // namespace

void gridexport::writeHtml(const DataGridSheet &sheet, const QString &file)
{
    const int n = sheet.columnCount();
    ExportFile w(file);
    w.write(QStringLiteral("<html>\r\n<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
                           "<title>%1</title></head>\r\n<body>\r\n<table border=\"1\" cellspacing=\"0\" "
                           "cellpadding=\"2\" style=\"border-collapse:collapse\">\r\n")
                .arg(sheet.windowTitle().toHtmlEscaped()));
    for (int level = 0; level < sheet.levels; ++level) {
        QString line = QStringLiteral("<tr>");
        for (const auto &c : sheet.titles) {
            if (c.level != level)
                continue;
            const int span = sheet.position[c.last] - sheet.position[c.first] + 1;
            line += QStringLiteral("<th colspan=\"%1\" rowspan=\"%2\">%3</th>")
                        .arg(span)
                        .arg(c.levels)
                        .arg(htmlText(DataGridSheet::notFormula(c.text)));
        }
        w.write(line + QStringLiteral("</tr>\r\n"));
    }
    for (int r = 0; r < sheet.rowCount(); ++r) {
        sheet.progress(r);
        QString line = QStringLiteral("<tr>");
        for (int p = 0; p < n; ++p)
            line += (sheet.alignRight(r, p) ? QStringLiteral("<td align=\"right\">") : QStringLiteral("<td>"))
                    + htmlText(sheet.sheetText(r, p)) + QStringLiteral("</td>");
        w.write(line + QStringLiteral("</tr>\r\n"));
    }
    if (sheet.footerVisible()) {
        QString line = QStringLiteral("<tr>");
        for (int p = 0; p < n; ++p)
            line += QStringLiteral("<td>") + htmlText(sheet.sheetFooter(p)) + QStringLiteral("</td>");
        w.write(line + QStringLiteral("</tr>\r\n"));
    }
    w.write(QStringLiteral("</table>\r\n</body>\r\n</html>\r\n"));
    w.commit();
}

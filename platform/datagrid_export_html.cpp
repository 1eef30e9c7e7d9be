// Export of the grid as an HTML table, merged titles kept. Spreadsheets
// open it too, so its texts are marked as the csv's are.
#include "platform/datagrid_export_p.h"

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
                        .arg(DataGridSheet::notFormula(c.text).toHtmlEscaped());
        }
        w.write(line + QStringLiteral("</tr>\r\n"));
    }
    for (int r = 0; r < sheet.rowCount(); ++r) {
        QString line = QStringLiteral("<tr>");
        for (int p = 0; p < n; ++p)
            line += (sheet.alignRight(r, p) ? QStringLiteral("<td align=\"right\">") : QStringLiteral("<td>"))
                    + sheet.sheetText(r, p).toHtmlEscaped() + QStringLiteral("</td>");
        w.write(line + QStringLiteral("</tr>\r\n"));
    }
    if (sheet.footerVisible()) {
        QString line = QStringLiteral("<tr>");
        for (int p = 0; p < n; ++p)
            line += QStringLiteral("<td>") + sheet.sheetFooter(p).toHtmlEscaped() + QStringLiteral("</td>");
        w.write(line + QStringLiteral("</tr>\r\n"));
    }
    w.write(QStringLiteral("</table>\r\n</body>\r\n</html>\r\n"));
    w.commit();
}

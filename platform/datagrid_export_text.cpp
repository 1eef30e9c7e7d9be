// Export of the grid as delimited text: csv, or tab-separated txt. A field
// holding the separator, a quote or a line break is quoted, so a line break
// stays inside its field. A text that a spreadsheet would take for a formula
// (beginning with =, +, - or @) gets a leading apostrophe, the mark that
// keeps it text; numbers are written as shown.
#include "platform/datagrid_export_p.h"

namespace {

QString field(QString s, bool number, QChar separator)
{
    static const QString formulaStarts = QStringLiteral("=+-@");
    if (!number && !s.isEmpty() && formulaStarts.contains(s.front()))
        s.prepend(QLatin1Char('\''));
    if (!s.contains(separator) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n'))
        && !s.contains(QLatin1Char('\r')))
        return s;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

} // namespace

void gridexport::writeDelimited(const DataGridSheet &sheet, const QString &file, bool csv)
{
    const QChar sep = csv ? QLatin1Char(',') : QLatin1Char('\t');
    const int n = sheet.columnCount();
    ExportFile w(file);
    w.writeRaw(QByteArray("\xEF\xBB\xBF")); // lets Excel and Notepad see UTF-8
    // One line of fields, each a text and whether it is a number.
    using Field = std::pair<QString, bool>;
    auto line = [&](const std::function<Field(int)> &fieldAt) {
        QString out;
        for (int p = 0; p < n; ++p) {
            const Field f = fieldAt(p);
            if (p)
                out += sep;
            out += field(f.first, f.second, sep);
        }
        w.write(out + QLatin1String("\r\n"));
    };
    for (int level = 0; level < sheet.levels; ++level) {
        const QStringList titles = sheet.titleLine(level);
        line([&](int p) { return Field(titles[p], false); });
    }
    using Cell = DataGridSheet::Cell;
    for (int r = 0; r < sheet.rowCount(); ++r)
        line([&](int p) {
            const Cell c = sheet.cell(r, p);
            return c.kind == Cell::Text ? Field(c.text, false) : Field(sheet.text(r, p), c.kind == Cell::Number);
        });
    if (sheet.footerVisible())
        line([&](int p) { return Field(sheet.footer(p), sheet.footerCell(p).kind == Cell::Number); });
    w.commit();
}

// Export of the grid as delimited text: csv, or tab-separated txt. A field
// holding the separator, a quote or a line break is quoted, so a line break
// stays inside its field.
#include "platform/datagrid_export_p.h"

namespace {

QString field(QString s, QChar separator)
{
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
    auto line = [&](const std::function<QString(int)> &textAt) {
        QString out;
        for (int p = 0; p < n; ++p)
            out += (p ? QString(sep) : QString()) + field(textAt(p), sep);
        w.write(out + QLatin1String("\r\n"));
    };
    for (int level = 0; level < sheet.levels; ++level) {
        const QStringList titles = sheet.titleLine(level);
        line([&](int p) { return DataGridSheet::notFormula(titles[p]); });
    }
    for (int r = 0; r < sheet.rowCount(); ++r)
        line([&](int p) { return sheet.sheetText(r, p); });
    if (sheet.footerVisible())
        line([&](int p) { return sheet.sheetFooter(p); });
    w.commit();
}

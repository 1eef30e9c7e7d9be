// Export of the grid as delimited text: csv, or tab-separated txt. A field
// holding the separator, a quote or a line break is quoted, so a line break
// stays inside its field.
#include "platform/datagrid_export_p.h"

namespace {

void writeField(ExportFile &w, const QString &s, QChar separator)
{
    bool quoted = false;
    for (const QChar ch : s)
        if (ch == separator || ch == QLatin1Char('"') || ch == QLatin1Char('\n') || ch == QLatin1Char('\r')) {
            quoted = true;
            break;
        }
    if (!quoted) {
        w.write(s);
        return;
    }
    QString q = s;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    w.write(u"\"");
    w.write(q);
    w.write(u"\"");
}

template <class TextAt>
void writeLine(ExportFile &w, int fields, QChar separator, TextAt textAt)
{
    for (int p = 0; p < fields; ++p) {
        if (p)
            w.write(QStringView(&separator, 1));
        writeField(w, textAt(p), separator);
    }
    w.write(u"\r\n");
}

} // namespace

void gridexport::writeDelimited(const DataGridSheet &sheet, const QString &file, bool csv)
{
    const QChar sep = csv ? QLatin1Char(',') : QLatin1Char('\t');
    const int n = sheet.columnCount();
    ExportFile w(file);
    w.writeRaw(QByteArray("\xEF\xBB\xBF")); // lets Excel and Notepad see UTF-8
    for (int level = 0; level < sheet.levels; ++level) {
        const QStringList titles = sheet.titleLine(level);
        writeLine(w, n, sep, [&](int p) { return DataGridSheet::notFormula(titles[p]); });
    }
    for (int r = 0; r < sheet.rowCount(); ++r) {
        sheet.progress(r);
        writeLine(w, n, sep, [&](int p) { return sheet.sheetText(r, p); });
    }
    if (sheet.footerVisible())
        writeLine(w, n, sep, [&](int p) { return sheet.sheetFooter(p); });
    w.commit();
}

// Export of the grid as delimited text: csv, or tab-separated txt.
#include "platform/datagrid_export_p.h"

namespace {

QString csvField(const QString &s)
{
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n'))
        && !s.contains(QLatin1Char('\r')))
        return s;
    QString q = s;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString txtField(QString s)
{
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return s;
}

} // namespace

void gridexport::writeDelimited(const DataGridSheet &sheet, const QString &file, bool csv)
{
    const QString sep = csv ? QStringLiteral(",") : QStringLiteral("\t");
    auto field = [&](const QString &s) { return csv ? csvField(s) : txtField(s); };
    const int n = sheet.columnCount();
    ExportFile w(file);
    w.writeRaw(QByteArray("\xEF\xBB\xBF")); // lets Excel and Notepad see UTF-8
    auto line = [&](const std::function<QString(int)> &textAt) {
        QString out;
        for (int p = 0; p < n; ++p)
            out += (p ? sep : QString()) + field(textAt(p));
        w.write(out + QLatin1String("\r\n"));
    };
    for (int level = 0; level < sheet.levels; ++level) {
        const QStringList titles = sheet.titleLine(level);
        line([&](int p) { return titles[p]; });
    }
    for (int r = 0; r < sheet.rowCount(); ++r)
        line([&](int p) { return sheet.text(r, p); });
    if (sheet.footerVisible())
        line([&](int p) { return sheet.footer(p); });
    w.commit();
}

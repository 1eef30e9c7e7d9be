// Export of the grid as an RTF table (the "doc" choice), merged titles kept.
#include "platform/datagrid_export_p.h"

namespace {

QString rtfText(const QString &s)
{
    QString out;
    for (const QChar ch : s) {
        const ushort u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}')
            out += QLatin1Char('\\') + ch;
        else if (u == '\n')
            out += QLatin1String("\\line ");
        else if (u == '\r')
            continue;
        else if (u < 128)
            out += ch;
        else
            out += QStringLiteral("\\u%1?").arg(short(u));
    }
    return out;
}

// The cell definitions of one table row, with the merge marks of the titles.
QString rowDefinition(const DataGridSheet &sheet, const QStringList &merges)
{
    QString line = QStringLiteral("\\trowd\\trgaph60");
    int cx = 0;
    for (int p = 0; p < sheet.columnCount(); ++p) {
        // At 15 twips per pixel, \cellx is each column's cumulative right edge: widths 100 and 80
        // give cellx1500 and cellx2700.
        cx += sheet.width(p) * 15; // pixels to twips
        line += merges.value(p)
                + QStringLiteral("\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx%1").arg(cx);
    }
    return line + QStringLiteral("\r\n");
}

// Per position, \clmgf opens a horizontal merge and \clmrg continues it; \clvmgf marks a title's
// top level and \clvmrg the levels under it; positions without a merged title get an empty string.
QStringList titleMerges(const DataGridSheet &sheet, int level)
{
    QStringList merges;
    for (int p = 0; p < sheet.columnCount(); ++p) {
        const DataGrid::TitleCell *c = sheet.cellAt(level, p);
        QString m;
        if (c) {
            const int first = sheet.position[c->first], last = sheet.position[c->last];
            if (first != last)
                m += p == first ? QStringLiteral("\\clmgf") : QStringLiteral("\\clmrg");
            if (c->levels > 1)
                m += level == c->level ? QStringLiteral("\\clvmgf") : QStringLiteral("\\clvmrg");
        }
        merges << m;
    }
    return merges;
}

} // namespace

void gridexport::writeRtf(const DataGridSheet &sheet, const QString &file)
{
    const int n = sheet.columnCount();
    ExportFile w(file);
    w.write(QStringLiteral("{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 %1;}}"
                           "\\uc1\\f0\\fs20\r\n")
                .arg(rtfText(QStringLiteral("宋体"))));
    // Data and footer rows pass no merges, so merges.value(p) yields empty strings there.
    auto row = [&](const std::function<QString(int)> &textAt, const QStringList &merges) {
        QString line = rowDefinition(sheet, merges);
        for (int p = 0; p < n; ++p)
            line += QStringLiteral("\\pard\\intbl ") + rtfText(textAt(p)) + QStringLiteral("\\cell ");
        w.write(line + QStringLiteral("\\row\r\n"));
    };
    for (int level = 0; level < sheet.levels; ++level) {
        // A merged heading's text sits only in its first cell; the merge marks hide the empty
        // rest.
        const QStringList titles = sheet.titleLine(level);
        row([&](int p) { return titles[p]; }, titleMerges(sheet, level));
    }
    for (int r = 0; r < sheet.rowCount(); ++r) {
        // A cancel throws here before commit(), so the target file is left as it was.
        sheet.progress(r);
        row([&](int p) { return sheet.text(r, p); }, {});
    }
    if (sheet.footerVisible())
        row([&](int p) { return sheet.footer(p); }, {});
    w.write(QStringLiteral("}\r\n"));
    w.commit();
}

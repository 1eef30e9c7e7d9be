// Export and printing of a DataGrid: titles, rows and footer as shown.
#include "platform/datagrid.h"
#include "platform/datagrid_p.h"

#include "platform/dialogs.h"
#include "platform/handlers.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <xlsxwriter.h>

namespace {

// The shown columns and where each title cell sits among them.
struct Sheet {
    QList<int> columns;                 // grid columns, in screen order
    QHash<int, int> position;           // grid column -> position
    QList<DataGrid::TitleCell> titles;
    int levels = 1;

    // The title cell covering (level, position), or nullptr.
    const DataGrid::TitleCell *cellAt(int level, int pos) const
    {
        for (const auto &c : titles)
            if (level >= c.level && level < c.level + c.levels && pos >= position[c.first]
                && pos <= position[c.last])
                return &c;
        return nullptr;
    }
    // The texts of one title line; a merged heading in its first cell.
    QStringList titleLine(int level) const
    {
        QStringList line;
        for (int p = 0; p < columns.size(); ++p) {
            const DataGrid::TitleCell *c = cellAt(level, p);
            line << (c && c->level == level && position[c->first] == p ? c->text : QString());
        }
        return line;
    }
};

class Writer {
public:
    explicit Writer(const QString &file) : m_file(file) {}
    void open()
    {
        if (!m_file.open(QIODevice::WriteOnly))
            throw DbError(QStringLiteral("无法写入文件：%1").arg(m_file.fileName()));
    }
    void write(const QString &text)
    {
        m_buffer += text.toUtf8();
        if (m_buffer.size() > (1 << 20))
            flush();
    }
    void writeRaw(const QByteArray &bytes) { m_buffer += bytes; }
    void commit()
    {
        flush();
        if (!m_file.commit())
            throw DbError(QStringLiteral("无法写入文件：%1").arg(m_file.fileName()));
    }

private:
    void flush()
    {
        if (m_file.write(m_buffer) != m_buffer.size())
            throw DbError(QStringLiteral("无法写入文件：%1").arg(m_file.fileName()));
        m_buffer.clear();
    }
    QSaveFile m_file;
    QByteArray m_buffer;
};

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

} // namespace

static Sheet makeSheet(const DataGrid *grid, const QList<int> &columns)
{
    Sheet s;
    s.columns = columns;
    for (int p = 0; p < columns.size(); ++p)
        s.position.insert(columns[p], p);
    s.titles = grid->titleCells();
    for (const auto &c : s.titles)
        s.levels = std::max(s.levels, c.level + c.levels);
    return s;
}

void DataGrid::exportTo(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    const Sheet sheet = makeSheet(this, shownColumns());
    const int rows = d->model->shownCount();
    const int n = int(sheet.columns.size());
    auto text = [&](int shown, int c) { return d->display(d->model->resultRow(shown), c); };

    if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt")) {
        const bool csv = suffix == QLatin1String("csv");
        const QString sep = csv ? QStringLiteral(",") : QStringLiteral("\t");
        auto field = [&](const QString &s) { return csv ? csvField(s) : txtField(s); };
        Writer w(file);
        w.open();
        w.writeRaw(QByteArray("\xEF\xBB\xBF")); // lets Excel and Notepad see UTF-8
        QString line;
        auto endLine = [&] {
            line += QLatin1String("\r\n");
            w.write(line);
            line.clear();
        };
        for (int level = 0; level < sheet.levels; ++level) {
            const QStringList titles = sheet.titleLine(level);
            for (int p = 0; p < n; ++p)
                line += (p ? sep : QString()) + field(titles[p]);
            endLine();
        }
        for (int r = 0; r < rows; ++r) {
            for (int p = 0; p < n; ++p)
                line += (p ? sep : QString()) + field(text(r, sheet.columns[p]));
            endLine();
        }
        if (d->footerVisible) {
            for (int p = 0; p < n; ++p)
                line += (p ? sep : QString()) + field(footerText(sheet.columns[p]));
            endLine();
        }
        w.commit();
        return;
    }

    if (suffix == QLatin1String("htm") || suffix == QLatin1String("html")) {
        Writer w(file);
        w.open();
        w.write(QStringLiteral("<html>\r\n<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
                               "<title>%1</title></head>\r\n<body>\r\n<table border=\"1\" cellspacing=\"0\" "
                               "cellpadding=\"2\" style=\"border-collapse:collapse\">\r\n")
                    .arg(window()->windowTitle().toHtmlEscaped()));
        for (int level = 0; level < sheet.levels; ++level) {
            QString line = QStringLiteral("<tr>");
            for (const auto &c : sheet.titles) {
                if (c.level != level)
                    continue;
                const int span = sheet.position[c.last] - sheet.position[c.first] + 1;
                line += QStringLiteral("<th colspan=\"%1\" rowspan=\"%2\">%3</th>")
                            .arg(span)
                            .arg(c.levels)
                            .arg(c.text.toHtmlEscaped());
            }
            w.write(line + QStringLiteral("</tr>\r\n"));
        }
        for (int r = 0; r < rows; ++r) {
            QString line = QStringLiteral("<tr>");
            for (int c : sheet.columns) {
                const bool right = d->alignment(d->model->resultRow(r), c) & Qt::AlignRight;
                line += (right ? QStringLiteral("<td align=\"right\">") : QStringLiteral("<td>"))
                        + text(r, c).toHtmlEscaped() + QStringLiteral("</td>");
            }
            w.write(line + QStringLiteral("</tr>\r\n"));
        }
        if (d->footerVisible) {
            QString line = QStringLiteral("<tr>");
            for (int c : sheet.columns)
                line += QStringLiteral("<td>") + footerText(c).toHtmlEscaped() + QStringLiteral("</td>");
            w.write(line + QStringLiteral("</tr>\r\n"));
        }
        w.write(QStringLiteral("</table>\r\n</body>\r\n</html>\r\n"));
        w.commit();
        return;
    }

    if (suffix == QLatin1String("doc") || suffix == QLatin1String("rtf")) {
        Writer w(file);
        w.open();
        w.write(QStringLiteral("{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 %1;}}"
                               "\\uc1\\f0\\fs20\r\n")
                    .arg(rtfText(QStringLiteral("宋体"))));
        QString cellx;
        int x = 0;
        for (int c : sheet.columns) {
            x += columnWidth(c) * 15; // pixels to twips
            cellx += QStringLiteral("\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx%1").arg(x);
        }
        auto row = [&](const QStringList &texts, const QStringList &merges) {
            QString line = QStringLiteral("\\trowd\\trgaph60");
            // Cell definitions carry the merge marks of the title lines.
            int cx = 0;
            for (int p = 0; p < n; ++p) {
                cx += columnWidth(sheet.columns[p]) * 15;
                line += merges.value(p)
                        + QStringLiteral("\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx%1")
                              .arg(cx);
            }
            line += QStringLiteral("\r\n");
            for (int p = 0; p < n; ++p)
                line += QStringLiteral("\\pard\\intbl ") + rtfText(texts.value(p)) + QStringLiteral("\\cell ");
            line += QStringLiteral("\\row\r\n");
            w.write(line);
        };
        for (int level = 0; level < sheet.levels; ++level) {
            QStringList merges;
            for (int p = 0; p < n; ++p) {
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
            row(sheet.titleLine(level), merges);
        }
        for (int r = 0; r < rows; ++r) {
            QStringList texts;
            for (int c : sheet.columns)
                texts << text(r, c);
            row(texts, {});
        }
        if (d->footerVisible) {
            QStringList texts;
            for (int c : sheet.columns)
                texts << footerText(c);
            row(texts, {});
        }
        Q_UNUSED(cellx);
        w.write(QStringLiteral("}\r\n"));
        w.commit();
        return;
    }

    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xls")) {
        QString path = file;
        if (suffix == QLatin1String("xls"))
            path += QLatin1Char('x'); // libxlsxwriter writes the xlsx format only
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE; // rows go out as they are written
        const QByteArray name = QFile::encodeName(path);
        lxw_workbook *book = workbook_new_opt(name.constData(), &options);
        if (!book)
            throw DbError(QStringLiteral("无法写入文件：%1").arg(path));
        lxw_worksheet *ws = workbook_add_worksheet(book, nullptr);
        lxw_format *title = workbook_add_format(book);
        format_set_bold(title);
        format_set_align(title, LXW_ALIGN_CENTER);
        format_set_align(title, LXW_ALIGN_VERTICAL_CENTER);
        format_set_border(title, LXW_BORDER_THIN);
        format_set_text_wrap(title);
        QHash<QString, lxw_format *> numberFormats;
        auto numberFormat = [&](const QString &f) -> lxw_format * {
            if (f.isEmpty())
                return nullptr;
            if (!numberFormats.contains(f)) {
                lxw_format *nf = workbook_add_format(book);
                format_set_num_format(nf, f.toUtf8().constData());
                numberFormats.insert(f, nf);
            }
            return numberFormats.value(f);
        };
        for (int p = 0; p < n; ++p)
            worksheet_set_column(ws, lxw_col_t(p), lxw_col_t(p), columnWidth(sheet.columns[p]) / 7.0, nullptr);
        for (int level = 0; level < sheet.levels; ++level) {
            for (int p = 0; p < n; ++p) {
                const DataGrid::TitleCell *c = sheet.cellAt(level, p);
                if (!c) {
                    worksheet_write_blank(ws, lxw_row_t(level), lxw_col_t(p), title);
                    continue;
                }
                const int first = sheet.position[c->first], last = sheet.position[c->last];
                if (p != first)
                    continue;
                const QByteArray t = c->level == level ? c->text.toUtf8() : QByteArray();
                if (last > first)
                    worksheet_merge_range(ws, lxw_row_t(level), lxw_col_t(first), lxw_row_t(level), lxw_col_t(last),
                                          t.constData(), title);
                else if (t.isEmpty())
                    worksheet_write_blank(ws, lxw_row_t(level), lxw_col_t(p), title);
                else
                    worksheet_write_string(ws, lxw_row_t(level), lxw_col_t(p), t.constData(), title);
            }
        }
        const ResultSet &rs = *d->rs();
        for (int r = 0; r < rows; ++r) {
            const int row = d->model->resultRow(r);
            const lxw_row_t xr = lxw_row_t(sheet.levels + r);
            for (int p = 0; p < n; ++p) {
                const int c = sheet.columns[p];
                const int rc = d->resultCol[std::size_t(c)];
                if (rc < 0 || rs.isNull(row, rc))
                    continue;
                const Column &col = d->columns[c];
                const ResultSet::CellType t = rs.type(row, rc);
                if ((t == ResultSet::Integer || t == ResultSet::Real) && !col.isoDate && !d->isPasswordColumn(c))
                    worksheet_write_number(ws, xr, lxw_col_t(p), rs.number(row, rc), numberFormat(col.displayFormat));
                else
                    worksheet_write_string(ws, xr, lxw_col_t(p), text(r, c).toUtf8().constData(), nullptr);
            }
        }
        if (d->footerVisible) {
            const lxw_row_t xr = lxw_row_t(sheet.levels + rows);
            for (int p = 0; p < n; ++p) {
                const int c = sheet.columns[p];
                const Column &col = d->columns[c];
                const QString f = footerText(c);
                if (f.isEmpty())
                    continue;
                if (col.footer == Footer::Sum || col.footer == Footer::Count)
                    worksheet_write_number(ws, xr, lxw_col_t(p), f.toDouble(), numberFormat(col.footerFormat));
                else
                    worksheet_write_string(ws, xr, lxw_col_t(p), f.toUtf8().constData(), nullptr);
            }
        }
        if (workbook_close(book) != LXW_NO_ERROR)
            throw DbError(QStringLiteral("无法写入文件：%1").arg(path));
        return;
    }
    throw DbError(QStringLiteral("不支持的导出格式：%1").arg(suffix));
}

void DataGrid::exportData()
{
    const QString file = Dialogs::saveFileName(
        this, QStringLiteral("数据导出"),
        QStringLiteral("Excel 文件 (*.xlsx);;CSV 文件 (*.csv);;网页文件 (*.htm);;Word 文件 (*.doc);;文本文件 (*.txt)"),
        QStringLiteral("xlsx"));
    if (file.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = guarded([&] { exportTo(file); });
    QApplication::restoreOverrideCursor();
    Q_UNUSED(ok);
}

void DataGrid::print()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("打印预览"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter *p) { guarded([&] { printTo(p); }); });
    preview.exec();
}

void DataGrid::printTo(QPrinter *printer)
{
    const Sheet sheet = makeSheet(this, shownColumns());
    QPainter p(printer);
    if (!p.isActive())
        throw DbError(QStringLiteral("无法打印"));
    const QRectF page = printer->pageRect(QPrinter::DevicePixel);
    QList<int> xs{0};
    for (int c : sheet.columns)
        xs << xs.last() + columnWidth(c);
    const double total = std::max(1, xs.last() + 1);
    const double scale = std::min(page.width() / total, printer->resolution() / 96.0);
    p.scale(scale, scale);
    const double pageH = page.height() / scale;
    const int lineH = d->titleLineHeight(), rowH = d->rowHeight();
    const int footH = QFontMetrics(d->footerFont).height() + 6;
    const int headerH = sheet.levels * lineH;
    const QColor grid(0x80, 0x80, 0x80);

    auto drawTitles = [&] {
        p.setFont(d->titleFont);
        for (const auto &c : sheet.titles) {
            const int x1 = xs[sheet.position[c.first]], x2 = xs[sheet.position[c.last] + 1];
            const QRect r(x1, c.level * lineH, x2 - x1, c.levels * lineH);
            p.fillRect(r, QColor(0xF0, 0xF0, 0xF0));
            p.setPen(grid);
            p.drawRect(r);
            p.setPen(Qt::black);
            p.drawText(r.adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextWordWrap, c.text);
        }
    };
    auto drawRow = [&](int y, int height, const std::function<QString(int)> &textOf,
                       const std::function<Qt::Alignment(int)> &alignOf, const QFont &font, const QColor &color) {
        p.setFont(font);
        for (int i = 0; i < sheet.columns.size(); ++i) {
            const QRect r(xs[i], y, xs[i + 1] - xs[i], height);
            p.setPen(grid);
            p.drawRect(r);
            p.setPen(color);
            p.drawText(r.adjusted(2, 0, -3, 0), int(alignOf(sheet.columns[i]) | Qt::AlignVCenter),
                       textOf(sheet.columns[i]));
        }
    };

    drawTitles();
    int y = headerH;
    const int rows = d->model->shownCount();
    for (int r = 0; r < rows; ++r) {
        if (y + rowH > pageH) {
            printer->newPage();
            drawTitles();
            y = headerH;
        }
        const int row = d->model->resultRow(r);
        drawRow(
            y, rowH, [&](int c) { return d->display(row, c); }, [&](int c) { return d->alignment(row, c); }, font(),
            Qt::black);
        y += rowH;
    }
    if (d->footerVisible) {
        if (y + footH > pageH) {
            printer->newPage();
            drawTitles();
            y = headerH;
        }
        drawRow(
            y, footH, [&](int c) { return footerText(c); },
            [&](int c) {
                const Column &col = d->columns[c];
                if (col.footerAlignment)
                    return col.footerAlignment;
                return col.footer == Footer::Sum ? Qt::Alignment(Qt::AlignRight) : Qt::Alignment(Qt::AlignLeft);
            },
            d->footerFont, d->footerTextColor);
    }
}

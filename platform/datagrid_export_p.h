#pragma once
// What the grid's exports and printing read: the shown columns with their
// title cells, the shown rows' texts and the footer, and one writer per
// export format.

#include "platform/datagrid.h"
#include "platform/datagrid_p.h"
#include "platform/progress.h"

#include <QByteArray>
#include <QHash>
#include <QSaveFile>
#include <QStringEncoder>

class DataGridSheet {
public:
    explicit DataGridSheet(const DataGrid *grid, LongWork *work = nullptr);

    // Tells the export's work how far the rows are and lets the windows
    // repaint; throws Cancelled once the clerk has cancelled.
    void progress(int row) const;
    LongWork *work() const { return m_work; }

    QList<int> columns;       // grid columns, in screen order
    QHash<int, int> position; // grid column -> position
    QList<DataGrid::TitleCell> titles;
    int levels = 1;

    // The title cell covering (level, position), or nullptr.
    const DataGrid::TitleCell *cellAt(int level, int pos) const;
    // The texts of one title line; a merged heading in its first cell.
    QStringList titleLine(int level) const;

    int columnCount() const { return int(columns.size()); }
    int rowCount() const;                  // shown rows
    QString text(int row, int pos) const;  // as shown
    bool alignRight(int row, int pos) const;
    int width(int pos) const;              // pixels on screen

    // A cell of a spreadsheet: a number with its display format (a date as
    // its day number with a date format), or a text. A text may point into
    // the grid's rows: it is good only until they change.
    struct Cell {
        enum Kind { Empty, Number, Text } kind = Empty;
        double number = 0;
        QString text;
        QString format;
    };
    Cell cell(int row, int pos) const;

    bool footerVisible() const;
    QString footer(int pos) const;
    Cell footerCell(int pos) const;

    // Texts for a file a spreadsheet opens (csv, txt, htm): as shown, but a
    // text it would run as a formula (beginning with =, +, - or @) gets a
    // leading apostrophe, the usual mark that keeps it text. Numbers, such
    // as -20.00, are left as shown.
    static QString notFormula(const QString &text);
    QString sheetText(int row, int pos) const;
    QString sheetFooter(int pos) const;
    QString windowTitle() const;

private:
    LongWork *m_work;
    // A number cell shown as a number (not a date, a mask or infinity).
    bool numberShown(int resultRow, int column, ResultSet::CellType type) const;
    const DataGrid *m_grid;
    const DataGrid::Private *m_d;
};

// A text file in UTF-8, written whole or not at all; every write is
// checked. Texts are encoded straight into one buffer that goes to the
// disk a megabyte at a time.
class ExportFile {
public:
    explicit ExportFile(const QString &file);
    void write(QStringView text)
    {
        const qsizetype at = m_buffer.size();
        m_buffer.resize(at + m_utf8.requiredSpace(text.size()));
        m_buffer.truncate(m_utf8.appendToBuffer(m_buffer.data() + at, text) - m_buffer.constData());
        if (m_buffer.size() > kChunk)
            flush();
    }
    void writeRaw(const QByteArray &bytes) { m_buffer += bytes; }
    void commit();

private:
    static constexpr qsizetype kChunk = 1 << 20;
    void flush();
    QSaveFile m_file;
    QByteArray m_buffer;
    // Each piece written is whole: nothing carries over from one to the next.
    QStringEncoder m_utf8{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
};

namespace gridexport {
void writeDelimited(const DataGridSheet &sheet, const QString &file, bool csv); // csv, or tab-separated txt
void writeHtml(const DataGridSheet &sheet, const QString &file);
void writeRtf(const DataGridSheet &sheet, const QString &file);
// Returns what the format could not hold (cut cells, rows past the last
// row of a sheet); empty when everything was written.
QString writeXlsx(const DataGridSheet &sheet, const QString &file);
} // namespace gridexport

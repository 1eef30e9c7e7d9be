#pragma once
// What the grid's exports and printing read: the shown columns with their
// title cells, the shown rows' texts and the footer, and one writer per
// export format.

#include "platform/datagrid.h"
#include "platform/datagrid_p.h"

#include <QByteArray>
#include <QHash>
#include <QSaveFile>

class DataGridSheet {
public:
    explicit DataGridSheet(const DataGrid *grid);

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
    // its day number with a date format), or a text.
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
    const DataGrid *m_grid;
    const DataGrid::Private *m_d;
};

// A text file written whole or not at all; every write is checked.
class ExportFile {
public:
    explicit ExportFile(const QString &file);
    void write(const QString &text);
    void writeRaw(const QByteArray &bytes) { m_buffer += bytes; }
    void commit();

private:
    void flush();
    QSaveFile m_file;
    QByteArray m_buffer;
};

namespace gridexport {
void writeDelimited(const DataGridSheet &sheet, const QString &file, bool csv); // csv, or tab-separated txt
void writeHtml(const DataGridSheet &sheet, const QString &file);
void writeRtf(const DataGridSheet &sheet, const QString &file);
// Returns what the format could not hold (cut cells, rows past the last
// row of a sheet); empty when everything was written.
QString writeXlsx(const DataGridSheet &sheet, const QString &file);
} // namespace gridexport

#pragma once
// The data grid of the list windows: shows the rows of one Query without
// copying them, with stacked titles, one footer row, frozen leading columns,
// a filter row, sorting by title click, its own context menu (print, layout,
// columns, filter, export) and three editing modes.

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>

#include "platform/dialogs.h"

class Query;
class QMenu;
class QPrinter;
class QTableView;
class DataGridModel;
class DataGridView;

class DataGrid : public QWidget {
    Q_OBJECT
public:
    enum class Footer { None, Count, Sum, Text };
    // ReadOnly: no editing, Ctrl+Del deletes the current row after a question.
    // Editable: cells are edited, rows appended and deleted in the table set
    // by setEditTable(). Locked: no change at all.
    enum class EditMode { ReadOnly, Editable, Locked };

    // Turns what was typed into a masked column into what is stored (a
    // password into its hash).
    using StoreTransform = std::function<QVariant(const QString &typed)>;

    struct Column {
        QString field;
        QString title;          // levels separated by "|"
        int width = 64;
        QString displayFormat;  // "0.00": two decimals; empty: the value's own form
        bool isoDate = false;   // ISO date text shown in the short date form
        Qt::Alignment alignment = {}; // default: numbers right, text left
        Footer footer = Footer::None;
        QString footerText;     // Footer::Text
        QString footerFormat;   // Footer::Sum, like displayFormat
        Qt::Alignment footerAlignment = {}; // default: the column's alignment
        // Editable mode: false for a computed or joined column, shown but
        // never written.
        bool stored = true;
        // Shown instead of a non-empty value, e.g. "******"; such a cell is
        // edited from an empty box and an empty entry keeps the stored value.
        QString mask;
        StoreTransform toStored; // typed text -> stored value; none: as typed
    };

    // Colours of one data cell; a draw hook may change them.
    struct CellStyle {
        QColor background;
        QColor foreground;
        bool selected = false;
    };
    // row: row of query()->result(); column: index into columns().
    using DrawHook = std::function<void(int row, int column, CellStyle &style)>;
    // A row check's answer: a text refuses the row and is shown with the
    // icon; the empty text accepts it. A QString converts to it.
    struct Refusal {
        Refusal(const QString &text = QString(), Dialogs::Icon icon = Dialogs::Icon::Error)
            : text(text), icon(icon) {}
        QString text;
        Dialogs::Icon icon;
    };
    // Runs before the editable mode writes an appended (isNew) or changed
    // row. row: every column of the query by name, with the values as they
    // will be stored. A refusal is shown, nothing is written and the row
    // stays as typed.
    using RowCheck = std::function<Refusal(const QVariantMap &row, bool isNew)>;
    // Deletes one row of query()->result() in the database; throws DbError.
    using DeleteHandler = std::function<void(int row)>;

    // One heading cell of the stacked titles, in visible column order.
    struct TitleCell {
        int level = 0;     // 0 is the top line
        int levels = 1;    // lines it covers downwards
        int first = 0;     // first and last column (indexes into columns())
        int last = 0;
        QString text;
    };

    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    void setQuery(Query *query);
    Query *query() const;

    void setColumns(const QList<Column> &columns);
    const QList<Column> &columns() const;
    int columnOf(const QString &field) const; // -1 when absent

    // Looks.
    void setTitleFont(const QFont &font);
    void setFooterFont(const QFont &font, const QColor &color = Qt::black);
    void setFooterColor(const QColor &background);
    void setFooterVisible(bool visible);
    void setRowTwoColor(const QColor &color); // alternate rows; default clCream
    void setFrozenColumns(int count);
    void setSortOnColumnClick(bool on);
    void setDrawHook(DrawHook hook);

    // Editing.
    void setEditMode(EditMode mode);
    EditMode editMode() const;
    // The table behind the rows. With a key column, rows are updated and
    // deleted by their key, and an appended row reads its key back; without
    // one (Editable mode) rows are found by all their stored values. Either
    // way a write must change exactly one row, or it is undone and reported.
    // Only the table's own columns are written, never one marked not stored.
    void setEditTable(const QString &table, const QString &keyColumn = QString());
    void setDeleteHandler(DeleteHandler handler);
    // Ctrl+Del runs this instead of the grid's question and delete: for a
    // window that asks, checks rights or refuses rows itself. It may call
    // deleteCurrentRow() for the grid's own path.
    void setDeleteCommand(std::function<void()> command);
    void setRowCheck(RowCheck check);
    // The column of that field shown as "******", typed values stored as
    // password hashes, an empty entry keeping the stored hash; an appended
    // row left empty there stores the hash of the empty password.
    void setPasswordColumn(const QString &field);
    void setDeleteQuestion(const QString &text);
    // Stores what is being typed: the open cell box's text and the appended
    // row, through the row check. Leaving the grid for another widget of its
    // window does this by itself; a window runs it before a button's work
    // and before it closes. False when refused: the reason has been shown
    // once and the row stays as typed, with the focus back on it.
    bool postEdits();

    // Shown rows and texts (after filter and sort).
    int rowCount() const;
    int resultRow(int shownRow) const;
    QString cellText(int shownRow, int column) const;
    QString footerText(int column) const;
    QList<TitleCell> titleCells() const;
    // Shown row, -1 for none. The query's current row is this row (but for
    // an appended row not stored yet): a filter that hides it makes the
    // first shown row current, and with no row shown the query stands after
    // its last row (eof).
    int currentRow() const;

    // Filter row.
    void setFilterRowVisible(bool visible);
    bool filterRowVisible() const;
    void setFilterText(int column, const QString &text);
    QString filterText(int column) const;
    void clearFilters();

    // Column layout kept in the user's settings, keyed by window and grid name.
    void saveLayout();
    void restoreLayout(); // the saved layout, or the declared one when none is saved
    void setColumnVisible(int column, bool visible);
    bool isColumnVisible(int column) const;
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);

    // Context-menu commands.
    void deleteCurrentRow();             // Ctrl+Del
    // Format by suffix: xlsx (xls writes name.xlsx, asking before it replaces
    // an existing one), csv, htm, doc, txt; throws DbError. Returns what could
    // not be written as it stands (a limit of the format), empty when all was.
    QString exportTo(const QString &file);
    void exportData();                   // asks for the file name and its kind
    void print();                        // print preview
    void printTo(QPrinter *printer);
    QMenu *contextMenu() const;

    QTableView *view() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class DataGridView;
    friend class DataGridModel;
    friend class TitleHeader;
    friend class FooterBar;
    friend class IndicatorHeader;
    friend class CellDelegate;
    friend class DataGridSheet;
    struct Private;
    Private *d;

    // Set-up, in the order the constructor runs them.
    void createParts();
    void linkScrolling();
    void linkColumnWidths();
    void linkTitleClicks();
    void linkCurrentRow();
    void linkLeaving();
    void linkContextMenus();
    void buildMenu();

    void sortByColumn(int column);
    void rebuild();
    void updateFrozen();
    void computeFooters();
    void syncCurrentFromQuery(int row);
    bool settlePending();
    bool postPendingRow();
    void showContextMenu(const QPoint &globalPos);
    QString layoutKey() const;
    QList<int> shownColumns() const;
};

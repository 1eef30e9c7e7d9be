#pragma once
// Inner parts of DataGrid: the model over the query's rows, the views, the
// stacked-title header, the row indicator and the footer bar.

#include "platform/datagrid.h"
#include "platform/database.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QDateTime>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <vector>

// Texts shared by the grid's parts.
namespace gridtext {
QString plainNumber(double v);             // no exponent, no needless zeros
inline bool isNumberCell(ResultSet::CellType t)
{
    return t == ResultSet::Integer || t == ResultSet::Real;
}
// The room for a cell's text and the text as it fits there: a text too wide
// is cut with an ellipsis on the side its alignment lets it overflow.
QRect textRect(const QRect &cell);
QString fitted(const QFontMetrics &fm, const QString &text, int width, Qt::Alignment align);
// The lines of a title in its room, measured on `device` (the screen when
// null): wrapped where the room is high enough for several, the last one
// shown ending in an ellipsis when the text does not fit. `whole` tells
// whether all of it is there.
QStringList titleLines(const QFont &font, const QPaintDevice *device, const QString &text, const QSize &room,
                       bool *whole = nullptr);
} // namespace gridtext

class DataGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataGridModel(DataGrid::Private *d) : m_d(d) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int shownCount() const;
    int resultRow(int shown) const; // -1 for the appended row
    int shownRowOf(int resultRow) const; // -1 when filtered out
    bool isPendingRow(int shown) const { return m_pending && shown == shownCount(); }

    // Filter and sort into the view index; the rows themselves stay put.
    void rebuildIndex();
    void resetAll();
    void removeShown(int shown, int resultRow);

    // The appended, not yet stored row of the editable mode.
    bool hasPending() const { return m_pending; }
    bool pendingModified() const { return m_pendingModified; }
    void startPending();
    void dropPending();
    bool postPending(); // false: stays pending (error shown)
    // The last setData() was refused by the row check or the database.
    bool lastWriteRefused() const { return m_refused; }

private:
    bool matches(int row) const;
    DataGrid::Private *m_d;
    std::vector<int> m_rows;
    bool m_identity = true;
    bool m_pending = false;
    bool m_pendingModified = false;
    QVariantList m_pendingValues;
    bool m_refused = false;
};

class TitleHeader : public QHeaderView {
    Q_OBJECT
public:
    TitleHeader(DataGrid::Private *d, QWidget *parent);
    QSize sizeHint() const override;
    void placeEditors();
    void syncEditors();
    void rebuildEditors();

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    DataGrid::Private *m_d;
    QList<QLineEdit *> m_editors;
};

class IndicatorHeader : public QHeaderView {
    Q_OBJECT
public:
    IndicatorHeader(DataGrid::Private *d, QWidget *parent);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    DataGrid::Private *m_d;
};

class DataGridView : public QTableView {
    Q_OBJECT
public:
    DataGridView(DataGrid::Private *d, QWidget *parent);
    bool editing() const { return state() == EditingState; }
    void commitOpenEditor();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    DataGrid::Private *m_d;
};

class FooterBar : public QWidget {
    Q_OBJECT
public:
    FooterBar(DataGrid::Private *d, QWidget *parent);
    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // One footer cell: its column, where it lies and the part of it shown
    // (scrolled cells pass under the frozen ones). In painting order.
    struct Cell {
        int column;
        QRect rect;
        QRect clip;
    };
    QList<Cell> cells() const;
    Qt::Alignment alignment(int column) const;
    DataGrid::Private *m_d;
};

class CellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CellDelegate(DataGrid::Private *d, QObject *parent) : QStyledItemDelegate(parent), m_d(d) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    // Leaving the cell box for another widget of the window: kept open for
    // the grid to store once the click is over.
    bool eventFilter(QObject *object, QEvent *event) override;
    // A cut text shows whole as the cell's tool tip.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    DataGrid::Private *m_d;
};

struct DataGrid::Private {
    DataGrid *q = nullptr;
    QPointer<Query> query;
    QList<Column> columns;
    std::vector<int> resultCol; // result column per grid column, -1 when absent
    QList<QStringList> titleParts;
    int titleLevels = 1;

    DataGridModel *model = nullptr;
    DataGridView *view = nullptr;
    DataGridView *frozen = nullptr;
    TitleHeader *header = nullptr;
    TitleHeader *frozenHeader = nullptr;
    IndicatorHeader *indicator = nullptr;
    FooterBar *footer = nullptr;
    QScrollBar *hscroll = nullptr;
    CellDelegate *delegate = nullptr;
    QMenu *menu = nullptr;

    QFont titleFont;
    QFont footerFont;
    bool titleFontSet = false;  // otherwise both follow the grid's font
    bool footerFontSet = false;
    QColor footerTextColor = Qt::black;
    QColor footerBackground;
    bool footerVisible = false;
    QColor rowTwoColor = QColor(0xFF, 0xFB, 0xF0); // clCream
    QColor lineColor = QColor(0x80, 0x80, 0x80);   // clGray
    int frozenCount = 0;
    bool sortOnClick = true;
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    DrawHook drawHook;

    EditMode mode = EditMode::ReadOnly;
    QString table;
    QString key;
    DeleteHandler deleteHandler;
    std::function<void()> deleteCommand;
    QString passwordField;
    RowCheck rowCheck;
    // The table's own columns, asked of the database once per table.
    struct TableColumns {
        bool loaded = false;
        QStringList names;
        QString rowidAlias; // its INTEGER PRIMARY KEY, given by the database
        bool hasRowid = false;
    };
    mutable TableColumns tableColumns;
    // A refused entry offered again in its cell as typed.
    QPersistentModelIndex retypeIndex;
    QString retypeText;
    QString deleteQuestion = QStringLiteral("删除当前记录吗？");

    QStringList filters;
    bool filterRowVisible = false;
    QStringList footerTexts;

    bool ownChange = false;
    bool posting = false; // a row is being stored: its message may be up
    bool syncing = false;
    bool justOpened = false;

    QCollator collator;

    const ResultSet *rs() const;
    bool isMasked(int column) const { return !columns[column].mask.isEmpty(); }
    void applyPasswordField();

    // Writes (datagrid_write.cpp).
    const TableColumns &tableInfo() const;
    bool writable(int resultColumn) const; // a column of the table not marked as not stored
    bool editable(int column) const;       // a grid column the user may change
    bool keepsOnEmpty(int column) const;   // an empty entry keeps the stored value
    QVariantList rowValues(int row) const;
    // The row check and the write in one transaction; shows a refusal (the
    // check's or the write's) or an error, and is false then.
    bool checkedWrite(const QVariantList &values, bool isNew, const std::function<Refusal()> &write);
    QString rowCondition(Query &q, int row) const;
    void expectOneRow(int changed, bool deleting) const;
    // Inside checkedWrite; refused when another copy changed the cell since
    // the rows were read.
    Refusal updateCell(int row, int resultColumn, const QVariant &value);
    QString changedRowText(int row) const;
    void deleteRow(int row);
    void insertRow(QVariantList &values); // inside checkedWrite; values become the stored row
    QString display(int row, int column) const; // row of the result
    // An ISO date column's date and time (invalid when the text has none);
    // false when the cell holds no such date.
    bool isoDateTime(int row, int column, QDate &date, QTime &time) const;
    mutable QString lastIsoDate; // the ISO date display() formatted last, and its text
    mutable QString lastIsoDateShown;
    Qt::Alignment alignment(int row, int column) const;
    int titleLineHeight() const;
    int filterRowHeight() const;
    int headerHeight() const;
    int rowHeight() const;
    void mapColumns();
    void splitTitles();
    void applyFrozenGeometry();
    void updateFooterGeometry();
    bool columnShown(int column) const;
    QList<int> visualColumns() const; // shown columns, in screen order
};

#pragma once
// The design shared by the three permit search windows (alter, delete and
// query): the panel with the issue-date range and the four text filters,
// "查找" and "退出", and the grid of the permits found, with the delete of the
// current permit. Each window adds its caption, action control, source
// (table or view) and grid columns.

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "platform/datagrid.h"
#include "records/permitstore.h"

class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class Query;

class PermitSearchWindow : public QDialog {
    Q_OBJECT
public:
    // What a window adds to the shared design.
    struct Face {
        QString objectName;
        QString caption;
        PermitStore::Source source = PermitStore::Source::Table;
        QString queryName;      // the window's query, shown in the grid
        int findLeft = 616;     // left of "查找"
        QList<DataGrid::Column> columns;
        // A window not opened through the delete command deletes only for
        // an operator who holds it.
        bool deleteNeedsRight = true;
    };

    // One column with its title, width and footer.
    static DataGrid::Column column(const QString &field, const QString &title, int width,
                                   DataGrid::Footer footer = DataGrid::Footer::None);
    // The 19 columns of the alter and delete windows.
    static QList<DataGrid::Column> tableColumns();

    QFrame *RzPanel1;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6;
    QDateEdit *dtp_rq1;
    QDateEdit *dtp_rq2;
    QLineEdit *edt_bh;
    QLineEdit *edt_zjbh;
    QLineEdit *edt_jsdw;
    QLineEdit *edt_gcmc;
    QPushButton *btnfind;
    QPushButton *btnclose;
    DataGrid *DBGridEh1;

    void FormCreate();
    void btnfindClick();
    void btncloseClick();

    // The dates and filters as the panel holds them.
    PermitFilter filter() const;
    // The permit of the current row, if any.
    std::optional<qint64> currentCid() const;

    // "删除" and Ctrl+Del: after the right (where the window needs it) and
    // the question, removes the permit with its annex lines and searches
    // again.
    void deleteCurrentPermit();

protected:
    PermitSearchWindow(const Face &face, QWidget *parent);

    Query *searchQuery() const { return m_query; }
    // A standard button of the panel (common colours, no default button).
    QPushButton *panelButton(const char *name, const QString &caption, int left, int width = 75);
    // Puts the window's action control into the panel's tab order at
    // position (0 is the first control of the panel).
    void addActionControl(QWidget *control, int position);
    // Searches again with the same dates and filters; makes the permit cid
    // current when it is still listed, otherwise the row shown at shownRow.
    void searchAgain(std::optional<qint64> cid, int shownRow);

    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildPanel();
    void buildGrid();
    void applyTabOrder();

    Face m_face;
    Query *m_query;
    QList<QWidget *> m_panelOrder;
    bool m_placed = false;
};

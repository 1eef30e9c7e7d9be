#pragma once
// Business statistics: the permits of an issue-date range totalled by one of
// six categories, with the groups added up in the grid's footer.

#include <QDialog>
#include <QPointer>

class DataGrid;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QPushButton;
class Query;

class Tfrmpaperaccount : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmpaperaccount(QWidget *parent = nullptr);

    QFrame *RzPanel1;
    QLabel *Label1, *Label2, *Label5;
    QDateEdit *dtp_rq1;
    QDateEdit *dtp_rq2;
    QComboBox *cmb_categ;
    QPushButton *btnfind;
    QPushButton *btnclose;
    DataGrid *DBGridEh1;
    Query *ADOQuery1;

    void FormCreate();
    void btnfindClick();
    void btncloseClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPanel();
    void setupGrid();
    // Completes typed text to the first category that begins with it and
    // chooses that item; other text leaves no item chosen.
    void completeCategory(const QString &typed);
    bool m_deleting = false;
    bool m_placed = false;
};

// The newest statistics window.
extern QPointer<Tfrmpaperaccount> frmpaperaccount;

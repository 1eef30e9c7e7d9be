#pragma once
// The sign-in window: the first window of the program. It runs the main
// window modally from inside its sign-in handler.

#include <QDialog>
#include <QPoint>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class Tfrmlogin : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmlogin(QWidget *parent = nullptr);
    ~Tfrmlogin() override;

    QLabel *Image1;
    QLabel *Label4;
    QLabel *Label1;
    QLabel *Label2;
    QLineEdit *edtxm;
    QLabel *Label3;
    QLineEdit *edtpwd;
    QPushButton *btnlogin;
    QPushButton *btnclose;
    QLabel *imgclose;
    QComboBox *cmbuid;

    void loaduserlist();
    // One column of the account's row of usr; empty when there is no row.
    QString getuserxm(const QString &account);
    QString getuserpwd(const QString &account);
    QString getuserime(const QString &account);
    QString getuserqx(const QString &account);

    void FormCreate();
    void cmbuidChange();
    void cmbuidExit();
    void btnloginClick();
    void btncloseClick();
    void imgcloseClick();
    void Image1MouseMove(Qt::MouseButtons buttons, const QPoint &globalPos);

    void reject() override;

signals:
    // The program ends now (closed here, or the main window has closed).
    // Start-up connects it to the application's quit.
    void programEnds();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QString lookup(const QString &account, const QString &column);
    void showName(const QString &account);
    void runMainWindow();

    QPoint m_dragOffset;
    bool m_firstShow = true;
};

extern Tfrmlogin *frmlogin;

// Windows open centred where the sign-in window, the program's main form,
// was last shown.
void centreOverMainForm(QWidget *window);

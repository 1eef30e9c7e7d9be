#pragma once
// Backup and restore: shows the last backup file, writes a consistent copy
// of the live database to a chosen file and restores the live database from
// a chosen copy after checking it.

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;

class Tfrmdatabak : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmdatabak(QWidget *parent = nullptr);

    // The settings of the two file dialogs.
    struct FileDialogSettings {
        QString title;
        QString defaultExt;
        QString filter;
    };

    QPushButton *btnbak;
    QPushButton *btnclose;
    QPushButton *btnrestore;
    FileDialogSettings OpenDialog1;
    FileDialogSettings SaveDialog1;
    QLabel *Label1;
    QLineEdit *edt_lastbkfile;

    void FormCreate();
    void btnbakClick();
    void btnrestoreClick();
    void btncloseClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Records a finished backup in kvxcfg.ini and the box; the empty text
    // when that worked, else why not.
    QString rememberBackup(const QString &file);
};

// The tables a database of this program has; a file without them is not
// restored.
extern const QStringList kOwnTables;

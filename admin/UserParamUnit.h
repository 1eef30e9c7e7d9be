#pragma once
// The signed-in operator's own password and input method.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TUserParamFrm : public QDialog {
    Q_OBJECT
public:
    explicit TUserParamFrm(QWidget *parent = nullptr);

    QLabel *img2;
    QLabel *Stxt1;
    QLabel *img1;
    QLabel *Stxt2;
    QLabel *Stxt3;
    QLabel *Stxt4;
    QComboBox *CmbIme;
    QLineEdit *EdtOldpass;
    QLineEdit *EdtNewpass;
    QLineEdit *EdtOkpass;
    QPushButton *BtnSave;
    QPushButton *BtnExit;

    void FormCreate();
    void BtnSaveClick();
    void BtnExitClick();

    // The pictures beside the choice and the password boxes.
    static QPixmap writingPicture(); // 32 x 32
    static QPixmap keysPicture();    // 48 x 48

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

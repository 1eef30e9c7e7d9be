#pragma once
// System initialisation: clears every permit and its annex lines after the
// operator has confirmed and typed his password again; operators and the
// dictionary stay. A safety copy of the database is written first.

#include <QDialog>

class QPushButton;

class Tfrminitia : public QDialog {
    Q_OBJECT
public:
    explicit Tfrminitia(QWidget *parent = nullptr);

    QPushButton *btninitialize;
    QPushButton *btnclose;

    void btninitializeClick();
    void btncloseClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

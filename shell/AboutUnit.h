#pragma once
// The about box: a borderless box that closes when clicked.

#include <QDialog>
#include <QLabel>

class QFrame;

// A label that opens its target through the desktop's URL handler.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    TLinkLabel(const QString &text, const QString &target, QWidget *parent);
    QString target() const { return m_target; }
    // Tall enough for the underline, which lies below the glyphs.
    QSize sizeHint() const override;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_target;
};

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);
    ~TAboutBox() override;

    QLabel *Image2;
    QLabel *ProductName;
    QLabel *Version;
    QLabel *Lbl2;
    QLabel *Lblusercorp;
    QLabel *Lblversion;
    QFrame *Bevel1;
    QFrame *Bevel2;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QLabel *Label5;
    TLinkLabel *LblHomeLink;
    TLinkLabel *bsSkinLinkLabel1;
    TLinkLabel *bsSkinLinkLabel2;
    QLabel *Label1;
    QLabel *Label6;

    void FormCreate();
    void FormClick();
    void Panel1Click();
    void Label2Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QList<QWidget *> m_closers; // controls bound to Label2Click
};

extern TAboutBox *AboutBox;

#pragma once
// The main window: background picture, the menu through which every window
// is reached, and the status line naming the operator.

#include <QDialog>
#include <QList>
#include <QPointer>
#include <functional>

#include "shell/permissions.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;

class Tfrmmain : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmmain(QWidget *parent = nullptr);
    ~Tfrmmain() override;

    // The menu. Every entry's QAction carries its permission key as
    // objectName (A10 ... N4); the three drop-down menus A10, A20 and A30
    // are reached through their QMenu::menuAction(), which carries the key.
    QMenuBar *MainMenu1;
    QMenu *A10;
    QAction *A11, *A12, *A13, *A14, *A15;
    QMenu *A20;
    QAction *A21, *A22, *A23;
    QMenu *A30;
    QAction *A31, *A32;
    QAction *N13, *N14, *N4;

    QLabel *Image1;
    QWidget *RzStatusBar1;
    QLabel *RzStatusPane1;
    QLabel *RzStatusPane2;
    QLabel *stpnl_optor;
    QLabel *RzStatusPane3;
    QLabel *RzStatusPane4;
    QLabel *RzStatusPane5;

    // Every menu entry in menu order: each menu-bar entry, then its items.
    QList<QAction *> menuEntries() const;

    void FormCreate();
    // Enables the commands the operator is granted; "退出系统" always.
    void applyPermissions();
    // The exit question; true when the window may close.
    bool FormCloseQuery();

    void reject() override;

protected:
    // One handler per command: each creates its window and shows it modally.
    void A11Click();
    void A12Click();
    void A13Click();
    void A14Click();
    void A15Click();
    void A21Click();
    void A22Click();
    void A23Click();
    void A31Click();
    void A32Click();
    void N13Click();
    void N14Click();
    void N4Click();

    // Creates a new instance of a window opened from the menu, runs
    // `beforeShow` (modes, hand-over values), shows it modally and frees it
    // once it has closed.
    template <class Window>
    void openWindow(const std::function<void(Window *)> &beforeShow = {})
    {
        QPointer<Window> window = new Window(this);
        if (beforeShow)
            beforeShow(window);
        if (window)
            window->exec();
        delete window.data();
    }

    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void bind(QAction *action, void (Tfrmmain::*handler)());
};

extern Tfrmmain *frmmain;

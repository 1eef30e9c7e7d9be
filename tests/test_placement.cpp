// Where windows open on a small screen: centred over the sign-in window's
// last place (the about box and the sign-in window on the screen), and
// always with their frame inside the available area.

#include "support/testsupport.h"

#include "records/unitPaperAppend.h"
#include "records/unitsgxkz_fj.h"
#include "shell/unitlogin.h"
#include "shell/unitmain.h"

#include <QCheckBox>
#include <QDate>
#include <QPushButton>
#include <QScreen>

namespace {

// The one screen the tests run on (see main below).
const QRect kArea(0, 0, 1024, 768);

struct Opened {
    QString caption;
    QRect frame;
};

// Runs `open`; once the window it opens runs modally, records its frame,
// runs `inside` on it and closes it.
void recordWindow(QList<Opened> &opened, const std::function<void()> &open,
                  const std::function<void(QWidget *)> &inside = {})
{
    QTimer::singleShot(0, [&opened, inside] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w)
            return;
        opened << Opened{w->windowTitle(), w->frameGeometry()};
        if (inside)
            inside(w);
        w->close();
    });
    open();
}

void click(QWidget *window, const char *button)
{
    if (auto *b = child<QPushButton>(window, QLatin1String(button)))
        QTest::mouseClick(b, Qt::LeftButton);
}

// Along one axis: a frame from `start` of `size` pixels around `centre`
// within [lo, hi]. Empty when it is where the rule puts it.
QString axisFault(int start, int size, int centre, int lo, int hi)
{
    const int end = start + size - 1;
    if (size > hi - lo + 1)
        return start == lo ? QString() : QString("larger than the area, starts at %1").arg(start);
    if (start < lo || end > hi)
        return QString("%1..%2 leaves %3..%4").arg(start).arg(end).arg(lo).arg(hi);
    const int wanted = centre - size / 2;
    if (wanted < lo)
        return start == lo ? QString() : QString("not moved in to the edge but to %1").arg(start);
    if (wanted + size - 1 > hi)
        return end == hi ? QString() : QString("not moved in to the edge but ends at %1").arg(end);
    return qAbs((start + end) / 2 - centre) <= 1 ? QString()
                                                  : QString("centred on %1, not %2").arg((start + end) / 2).arg(centre);
}

QString placementFault(const QRect &frame, const QPoint &centre)
{
    const QString x = axisFault(frame.left(), frame.width(), centre.x(), kArea.left(), kArea.right());
    const QString y = axisFault(frame.top(), frame.height(), centre.y(), kArea.top(), kArea.bottom());
    return x.isEmpty() && y.isEmpty() ? QString() : QString("across: %1; down: %2").arg(x, y);
}

} // namespace

class PlacementTest : public QObject {
    Q_OBJECT
private slots:
    void screenIsSmall()
    {
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), kArea);
    }

    void everyWindowOpensWhereItsRuleSays_data()
    {
        QTest::addColumn<QPoint>("signIn");
        QTest::newRow("top-left corner") << QPoint(0, 0);
        QTest::newRow("bottom-right corner") << QPoint(1024 - 324, 768 - 283);
        QTest::newRow("dragged half off the left edge") << QPoint(-160, 300);
        QTest::newRow("where everything fits") << QPoint(360, 250);
    }
    void everyWindowOpensWhereItsRuleSays()
    {
        QFETCH(QPoint, signIn);
        TestDatabase db(true);
        db.exec("insert into sgxkz(bh,fzrq,jsdw,gcmc,czy) values('P-1',?,'建设单位','工程','张三')",
                {QDate::currentDate().toString(Qt::ISODate)});
        DialogRecorder dialogs;
        cur_uid = "admin";
        cur_xm = "管理员";
        Tfrmlogin login;
        QCOMPARE(placementFault(login.frameGeometry(), kArea.center()), QString());
        login.move(signIn);
        const QPoint centre = login.frameGeometry().center();
        Tfrmmain main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        QList<Opened> opened;
        for (QAction *command : {main.A11, main.A12, main.A14, main.A15, main.A21, main.A23, main.A31, main.A32,
                                 main.N13, main.N14})
            recordWindow(opened, [command] { command->trigger(); });
        recordWindow(opened, [&] { main.A13->trigger(); },
                     [&](QWidget *list) { recordWindow(opened, [list] { click(list, "BtnNew"); }); });
        // 修改 in the alter window opens the entry window, its 附件 (once
        // saved) the annex window, whose 新增 opens the line editor.
        recordWindow(opened, [&] { main.A22->trigger(); }, [&](QWidget *search) {
            click(search, "btnfind");
            recordWindow(opened, [search] { click(search, "btnalter"); }, [&](QWidget *entry) {
                click(entry, "btnsave");
                // The preview and the designer open over the entry window.
                child<QCheckBox>(entry, "cbox_disppreview")->setChecked(true);
                recordWindow(opened, [entry] { click(entry, "btnprint"); });
                recordWindow(opened, [entry] { click(entry, "btndesign"); });
                recordWindow(opened, [entry] { click(entry, "btneditattach"); }, [&](QWidget *annex) {
                    recordWindow(opened, [annex] { click(annex, "btnadd"); });
                });
            });
        });

        QStringList captions, faults;
        for (const Opened &o : opened) {
            captions << o.caption;
            const bool onScreen = o.caption == "关于软件";
            const bool overOpener = o.caption.startsWith("打印预览") || o.caption.startsWith("设计报表");
            if (overOpener) {
                if (!kArea.contains(o.frame))
                    faults << QString("%1 leaves the screen: %2,%3 %4x%5").arg(o.caption).arg(o.frame.x()).arg(o.frame.y()).arg(o.frame.width()).arg(o.frame.height());
            } else if (const QString fault = placementFault(o.frame, onScreen ? kArea.center() : centre);
                       !fault.isEmpty())
                faults << QString("%1 at %2,%3 %4x%5: %6")
                              .arg(o.caption)
                              .arg(o.frame.x())
                              .arg(o.frame.y())
                              .arg(o.frame.width())
                              .arg(o.frame.height())
                              .arg(fault);
        }
        QCOMPARE(captions, (QStringList{"用户设置", "权限设置", "系统初始化", "数据备份还原", "新增缮证", "删除缮证",
                                        "缮证查询", "业务统计", "修改口令", "关于软件", "字典设置", "字典设置-编辑...",
                                        "修改缮证", "新增缮证", "打印预览 - 建筑工程施工许可证", "设计报表 - 建筑工程施工许可证",
                                        "建筑工程施工许可证附件", "附件信息编辑..."}));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }
};

int main(int argc, char **argv)
{
    // One 1024 × 768 screen with window frames.
    PlacementTest tc;
    return runTestsOnScreen(argc, argv, &tc, QSize(1024, 768));
}
#include "test_placement.moc"

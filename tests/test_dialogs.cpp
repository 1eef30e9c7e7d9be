// The message boxes themselves, as they open on the screen.
#include "tests/support/testsupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

class DialogsTest : public QObject {
    Q_OBJECT

    struct Seen {
        bool opened = false;
        Qt::TextFormat format = Qt::AutoText;
        QString labelText;
    };

    // Reads the box that the next modal run opens, then closes it.
    static void inspectNextBox(Seen *seen)
    {
        QTimer::singleShot(0, [seen] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen->opened = true;
            seen->format = box->textFormat();
            if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
                seen->labelText = label->text();
            box->reject();
        });
    }

private slots:
    // A project name or a database message that holds markup is shown as
    // the characters it is made of.
    void textIsShownPlain_data()
    {
        QTest::addColumn<bool>("errorBox");
        QTest::newRow("message") << false;
        QTest::newRow("default error box") << true;
    }
    void textIsShownPlain()
    {
        QFETCH(bool, errorBox);
        const QString text = QStringLiteral("工程 <b>一号楼</b> <img src=\"x.png\"> 已保存");
        Seen seen;
        inspectNextBox(&seen);
        if (errorBox)
            Dialogs::errorBox(text);
        else
            Dialogs::message(nullptr, text, Dialogs::Icon::Information);
        QVERIFY(seen.opened);
        QCOMPARE(seen.format, Qt::PlainText);
        QCOMPARE(seen.labelText, text);
    }

    // The question about unsaved changes: 保存 first and the default, then
    // 不保存 and 取消; Esc and the close box cancel.
    void saveQuestionAnswers_data()
    {
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<int>("answer");
        QTest::newRow("保存") << "保存" << int(Dialogs::Answer::Ok);
        QTest::newRow("不保存") << "不保存" << int(Dialogs::Answer::Discard);
        QTest::newRow("取消") << "取消" << int(Dialogs::Answer::Cancel);
        QTest::newRow("Enter") << "Enter" << int(Dialogs::Answer::Ok);
        QTest::newRow("Esc") << "Esc" << int(Dialogs::Answer::Cancel);
        QTest::newRow("close box") << "close box" << int(Dialogs::Answer::Cancel);
    }
    void saveQuestionAnswers()
    {
        QFETCH(QString, pressed);
        QFETCH(int, answer);
        QStringList captions;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            QApplication::setActiveWindow(box);
            if (!QTest::qWaitForWindowActive(box))
                qWarning("message box not active");
            for (QAbstractButton *b : box->buttons())
                captions << b->text();
            if (pressed == "Enter" || pressed == "Esc")
                UserInput::key(pressed == "Enter" ? Qt::Key_Return : Qt::Key_Escape);
            else if (pressed == "close box")
                box->close();
            else
                for (QAbstractButton *b : box->buttons())
                    if (b->text() == pressed)
                        UserInput::click(b);
            if (box->isVisible())
                box->done(-1);
        });
        const Dialogs::Answer got = Dialogs::askSave(nullptr, QStringLiteral("报表格式已修改，是否保存？"));
        captions.sort();
        QCOMPARE(captions, (QStringList{"不保存", "保存", "取消"}));
        QCOMPARE(int(got), answer);
    }

    // Qt's own dialogs speak Chinese like the rest of the program.
    void fileDialogInChinese()
    {
        QStringList labels;
        QTimer::singleShot(0, [&labels] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            for (QLabel *l : dialog->findChildren<QLabel *>())
                labels << l->text();
            dialog->reject();
        });
        QVERIFY(Dialogs::saveFileName(nullptr, QStringLiteral("数据备份"), QStringLiteral("*.mdb (*.mdb)"),
                                      QStringLiteral("mdb"))
                    .isEmpty());
        QVERIFY2(labels.join(' ').contains(QStringLiteral("文件名")), qPrintable(labels.join(" | ")));
    }

    // Picking another kind of file in the real dialog gives a name typed
    // without a suffix that kind's suffix, and tells which kind was picked.
    void pickedKindGivesItsSuffix()
    {
        QTemporaryDir dir;
        onModal<QFileDialog>([&](QFileDialog *dialog) {
            dialog->setDirectory(dir.path());
            auto *kinds = child<QComboBox>(dialog, "fileTypeCombo");
            kinds->setFocus();
            UserInput::key(Qt::Key_Down); // the second kind, as a user picks it
            UserInput::click(child<QLineEdit>(dialog, "fileNameEdit"));
            UserInput::type("list\n");
        });
        QString chosen = QStringLiteral("Excel 文件 (*.xlsx)");
        const QString name = Dialogs::saveFileName(nullptr, QStringLiteral("数据导出"),
                                                   QStringLiteral("Excel 文件 (*.xlsx);;CSV 文件 (*.csv)"), &chosen);
        QCOMPARE(chosen, QStringLiteral("CSV 文件 (*.csv)"));
        QCOMPARE(name, QDir(dir.path()).filePath("list.csv"));
    }
};

PERMIT_TEST_MAIN(DialogsTest)
#include "test_dialogs.moc"

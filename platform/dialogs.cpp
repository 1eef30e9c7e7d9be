/*
 * Each function fills a Shown record with the caption, text, icon, buttons or filters it would
 * show, then either hands it to the Script set through setScript, which answers in place of the
 * user, or builds the real Qt dialog. The real dialogs use Chinese button texts and plain text, so
 * a "<" in a message is never read as markup. Every file dialog goes through fileDialog, which
 * also appends the suffix of the chosen or default filter to a name typed without one.
 */
#include "platform/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace Dialogs {

// Shared by every function here: while it is set, no dialog is shown and the script's answers are
// returned instead; null shows the real dialogs.
static Script *g_script = nullptr;

void setScript(Script *s) { g_script = s; }
Script *script() { return g_script; }

static QMessageBox::Icon qtIcon(Icon icon)
{
    switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: break;
    }
    // Icon::None and any value not listed give a box without an icon.
    return QMessageBox::NoIcon;
}

// 保存 / 不保存 / 取消; Esc and the close box cancel.
static Answer saveQuestion(QMessageBox &box)
{
    QPushButton *save = box.addButton(QStringLiteral("保存"), QMessageBox::AcceptRole);
    QPushButton *discard = box.addButton(QStringLiteral("不保存"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    // Esc and the close box count as a click on the escape button, so they fall through to Cancel
    // like 取消 does.
    if (box.clickedButton() == save)
        return Answer::Ok;
    return box.clickedButton() == discard ? Answer::Discard : Answer::Cancel;
}

Answer message(QWidget *parent, const QString &text, Icon icon, Buttons buttons, const QString &caption)
{
    Shown shown;
    shown.kind = Kind::Message;
    shown.caption = caption;
    shown.text = text;
    shown.icon = icon;
    shown.buttons = buttons;
    // The record is filled before this check, so a script sees the same caption, text, icon and
    // buttons the box would have.
    if (g_script)
        return g_script->answer(shown);

    QMessageBox box(qtIcon(icon), caption, text, QMessageBox::NoButton, parent);
    // Names and database messages may hold "<": never markup.
    box.setTextFormat(Qt::PlainText);
    if (buttons == Buttons::SaveDiscardCancel)
        return saveQuestion(box);
    const bool yesNo = buttons == Buttons::YesNo;
    QPushButton *ok = box.addButton(yesNo ? QStringLiteral("是(&Y)") : QStringLiteral("确定"),
                                    QMessageBox::AcceptRole);
    if (buttons == Buttons::Ok) {
        box.setEscapeButton(ok);
        box.setDefaultButton(ok);
    } else {
        QPushButton *cancel = box.addButton(yesNo ? QStringLiteral("否(&N)") : QStringLiteral("取消"),
                                            QMessageBox::RejectRole);
        box.setEscapeButton(cancel);
        // With YesNo, Enter picks 否, so a stray Enter does not confirm; with OkCancel, Enter picks
        // 确定.
        box.setDefaultButton(yesNo ? cancel : ok);
    }
    box.exec();
    // Only the accept button answers Ok; the cancel button, Esc and the close box all answer
    // Cancel.
    return box.clickedButton() == ok ? Answer::Ok : Answer::Cancel;
}

bool password(QWidget *parent, const QString &text, QString &typed, const QString &caption)
{
    // Cleared first, so after a cancelled box the caller reads an empty text.
    typed.clear();
    Shown shown;
    shown.kind = Kind::Password;
    shown.caption = caption;
    shown.text = text;
    shown.buttons = Buttons::OkCancel;
    if (g_script)
        return g_script->password(shown, typed);

    QInputDialog box(parent);
    box.setWindowTitle(caption);
    box.setLabelText(text);
    // The dialog's own label is reached by search; when none is found, its text format is left as
    // it is.
    if (auto *label = box.findChild<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    box.setTextEchoMode(QLineEdit::Password);
    box.setOkButtonText(QStringLiteral("确定"));
    box.setCancelButtonText(QStringLiteral("取消"));
    if (box.exec() != QDialog::Accepted)
        return false;
    typed = box.textValue();
    return true;
}

void errorBox(const QString &text)
{
    // The caption is the application's productTitle property, or the application name when that is
    // empty or no application exists yet.
    QString title = qApp ? qApp->property("productTitle").toString() : QString();
    if (title.isEmpty())
        title = QApplication::applicationName();
    Shown shown;
    shown.kind = Kind::ErrorBox;
    shown.caption = title;
    shown.text = text;
    shown.icon = Icon::Error;
    if (g_script) {
        g_script->answer(shown);
        return;
    }
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::NoButton, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    QPushButton *ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

// The suffix of a filter's first pattern: "xlsx" for "Excel 文件 (*.xlsx)".
static QString filterSuffix(const QString &filter)
{
    // The first "*.word" in the filter gives the suffix; "全部文件 (*.*)" has none and gives an empty
    // suffix, so nothing is appended to the name.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    return pattern.match(filter).captured(1);
}

static QString fileDialog(Kind kind, QWidget *parent, const QString &title, const QString &filter,
                          QString defaultSuffix, const QString &startPath, QString *chosen = nullptr)
{
    Shown shown;
    shown.kind = kind;
    shown.caption = title;
    shown.text = title;
    shown.filter = filter;
    shown.defaultSuffix = defaultSuffix;
    if (chosen)
        shown.selectedFilter = *chosen;
    // Stays empty when the script gives no name or the dialog is cancelled; callers read an empty
    // name as nothing chosen.
    QString name;
    if (g_script) {
        name = g_script->fileName(shown);
        if (chosen)
            *chosen = g_script->chosenFilter(shown);
    } else {
        QFileDialog dialog(parent, title, startPath, filter);
        dialog.setAcceptMode(kind == Kind::SaveFile ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(kind == Kind::SaveFile ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (chosen) {
            // The suffix follows the kind of file picked, so the dialog's own
            // question about replacing a file asks about the right name.
            dialog.selectNameFilter(*chosen);
            // With a chosen filter, the suffix of the filter selected at the start replaces the
            // defaultSuffix that was passed in.
            defaultSuffix = filterSuffix(dialog.selectedNameFilter());
            QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                             [&dialog](const QString &f) { dialog.setDefaultSuffix(filterSuffix(f)); });
        }
        dialog.setDefaultSuffix(defaultSuffix);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            name = dialog.selectedFiles().first();
        if (chosen)
            *chosen = dialog.selectedNameFilter();
    }
    // On both paths, the suffix is taken again from the filter chosen in the end, so it matches
    // the kind of file picked.
    if (chosen)
        defaultSuffix = filterSuffix(*chosen);
    // "报表" with "*.xlsx" chosen becomes "报表.xlsx"; "报表.csv" keeps its own suffix.
    if (!name.isEmpty() && !defaultSuffix.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + defaultSuffix;
    return name;
}

QString saveFileName(QWidget *parent, const QString &title, const QString &filter,
                     const QString &defaultSuffix, const QString &startPath)
{
    return fileDialog(Kind::SaveFile, parent, title, filter, defaultSuffix, startPath);
}

QString saveFileName(QWidget *parent, const QString &title, const QString &filter, QString *chosen,
                     const QString &startPath)
{
    // No default suffix is passed here; it comes from the chosen filter alone.
    return fileDialog(Kind::SaveFile, parent, title, filter, QString(), startPath, chosen);
}

QString openFileName(QWidget *parent, const QString &title, const QString &filter,
                     const QString &defaultSuffix, const QString &startPath)
{
    return fileDialog(Kind::OpenFile, parent, title, filter, defaultSuffix, startPath);
}

} // namespace Dialogs

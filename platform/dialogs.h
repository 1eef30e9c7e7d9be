#pragma once
// Every message box and file dialog of the program goes through here, so a
// test can script the answers and see what was shown.

#include <QString>
#include <QStringList>

class QWidget;

namespace Dialogs {

enum class Icon { None, Information, Warning, Error, Question };
// YesNo: 是/否 with 否 the default; its answers are Ok for 是, Cancel for 否.
// SaveDiscardCancel: 保存/不保存/取消 with 保存 the default; its answers are
// Ok, Discard and Cancel (also Esc and the close box).
enum class Buttons { Ok, OkCancel, YesNo, SaveDiscardCancel };
enum class Answer { Ok, Cancel, Discard };
enum class Kind { Message, ErrorBox, SaveFile, OpenFile, Password };

struct Shown {
    Kind kind = Kind::Message;
    QString caption;
    QString text;       // message text, or the file dialog's title
    Icon icon = Icon::None;
    Buttons buttons = Buttons::Ok;
    QString filter;     // file dialogs
    QString defaultSuffix;
    QString selectedFilter; // the filter selected when the dialog opens
};

// A test installs one; while it is installed nothing modal is shown.
class Script {
public:
    virtual ~Script() = default;
    virtual Answer answer(const Shown &shown) = 0;
    virtual QString fileName(const Shown &shown) = 0; // empty: cancelled
    // The filter picked in a dialog that offers several kinds of file,
    // asked after fileName(); by default the one selected at the start.
    virtual QString chosenFilter(const Shown &shown) { return shown.selectedFilter; }
    // The text typed into a password prompt; false: cancelled.
    virtual bool password(const Shown &shown, QString &typed)
    {
        Q_UNUSED(shown);
        Q_UNUSED(typed);
        return false;
    }
};
void setScript(Script *script);
Script *script();

inline const QString kCaption = QStringLiteral("提示");

// A modal message box with the caption "提示" unless another is given.
Answer message(QWidget *parent, const QString &text, Icon icon, Buttons buttons = Buttons::Ok,
               const QString &caption = kCaption);
inline void info(QWidget *parent, const QString &text) { message(parent, text, Icon::Information); }
inline void error(QWidget *parent, const QString &text) { message(parent, text, Icon::Error); }
inline bool ask(QWidget *parent, const QString &text)
{
    return message(parent, text, Icon::Question, Buttons::OkCancel) == Answer::Ok;
}
// A question whose safe answer, 否, is the default (deletions).
inline bool askYesNo(QWidget *parent, const QString &text)
{
    return message(parent, text, Icon::Question, Buttons::YesNo) == Answer::Ok;
}

// Unsaved changes when a window closes: 保存 (Ok), 不保存 (Discard) or 取消
// (Cancel: the window stays open with them).
inline Answer askSave(QWidget *parent, const QString &text)
{
    return message(parent, text, Icon::Question, Buttons::SaveDiscardCancel);
}

// A prompt for a password, typed masked, with 确定 and 取消. False when
// cancelled; `typed` is then left empty.
bool password(QWidget *parent, const QString &text, QString &typed, const QString &caption = kCaption);

// The application's default error box: the message, the error icon, OK and
// the application's title as caption.
void errorBox(const QString &text);

// filter in Qt's form ("*.mdb (*.mdb)"); defaultSuffix added to a name typed
// without one. Returns the empty text when cancelled.
QString saveFileName(QWidget *parent, const QString &title, const QString &filter,
                     const QString &defaultSuffix, const QString &startPath = QString());
// The same where the filter picks the kind of file: `chosen` gives the
// filter selected at the start and receives the one picked; a name typed
// without a suffix gets that filter's.
QString saveFileName(QWidget *parent, const QString &title, const QString &filter, QString *chosen,
                     const QString &startPath = QString());
QString openFileName(QWidget *parent, const QString &title, const QString &filter,
                     const QString &defaultSuffix, const QString &startPath = QString());

} // namespace Dialogs

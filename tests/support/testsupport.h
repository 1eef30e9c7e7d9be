#pragma once
// Shared helpers of the tests: a scripted message-box seam, a fresh database
// per test, a fake input-method list, and the test program's main().

#include "platform/dialogs.h"
#include "platform/handlers.h"
#include "platform/inputmethods.h"
#include "shell/dataunit.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QTimer>
#include <functional>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// Records every message box and file dialog, answers from a queue (OK and
// an empty file name when the queue is empty).
class DialogRecorder : public Dialogs::Script {
public:
    DialogRecorder() { Dialogs::setScript(this); }
    ~DialogRecorder() override { Dialogs::setScript(nullptr); }

    Dialogs::Answer answer(const Dialogs::Shown &shown) override;
    QString fileName(const Dialogs::Shown &shown) override;
    QString chosenFilter(const Dialogs::Shown &shown) override;
    bool password(const Dialogs::Shown &shown, QString &typed) override;

    QList<Dialogs::Shown> shown;
    QList<Dialogs::Answer> answers;
    QStringList files;
    // The filters picked in dialogs that offer several kinds of file, in
    // turn; the one selected at the start when the queue is empty.
    QStringList filters;
    // Typed into password prompts, in turn; a null QString cancels, as does
    // an empty queue.
    QStringList passwords;

    QStringList texts() const;
    QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }
    void clear() { shown.clear(); }

    // Each message then takes the focus as a real box does: a modal window
    // is active until it is answered.
    bool takesFocus = false;
};

class FakeIme : public ImeBackend {
public:
    explicit FakeIme(QStringList names = {}, QString current = {}) : names(std::move(names)), active(std::move(current)) {}
    // Each name is its method's unique and display name, unless entries are given.
    QList<ImeMethod> methods() override
    {
        if (!entries.isEmpty())
            return entries;
        QList<ImeMethod> all;
        for (const QString &n : names)
            all.append({n, {n}});
        return all;
    }
    QString current() override { return active; }
    void activate(const QString &name) override { active = name; switched.append(name); }
    QStringList names;
    QList<ImeMethod> entries;
    QString active;
    QStringList switched;
};

// A new database file in a temporary folder, with the data module open on it
// and the program folder (for kvxcfg.ini) pointing at the same folder.
class TestDatabase {
public:
    explicit TestDatabase(bool demo = false, const QString &adminPassword = QString());
    ~TestDatabase();
    QString folder() const { return m_dir.path(); }
    QString path() const { return m_path; }
    Tdatam *module() const { return m_module.get(); }
    // Runs a statement with positional values; for fixtures and checks.
    void exec(const QString &sql, const QVariantList &values = {}) const;
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const;
    QList<QVariantList> rows(const QString &sql, const QVariantList &values = {}) const;
    // Runs a statement with named values on a connection of its own, as
    // another copy of the program does: a change made between a window's
    // read and its save.
    void execElsewhere(const QString &sql, const QVariantMap &params = {}) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<Tdatam> m_module;
};

// While it lives, no file of this process can grow past `bytes`: a write
// there fails with EFBIG (SIGXFSZ is ignored meanwhile), as on a full disk.
// A limit that is not a multiple of the page size lets SQLite see a short
// write, which it reports as a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    qint64 m_oldLimit;
    void (*m_oldHandler)(int);
};

// Finds a child widget by object name and type; fails the test when absent.
template <class T>
T *child(QObject *parent, const QString &name)
{
    T *w = parent->findChild<T *>(name);
    if (!w)
        qWarning("no child %s", qPrintable(name));
    return w;
}

// The rows of a statement on a database file opened read-only on a
// connection of its own, as another program reads them: each row's
// columns as text joined by "|"; "<cannot open>" or "<error: …>" in their
// place when the file or the statement fails.
QStringList fileRows(const QString &path, const QString &sql);

// The size a fixed window's layout has: the window's own, or, on a screen
// too small for it, that of the page its boxes scroll on.
QSize formSize(QWidget *window);

// Input as the window system delivers it: a click or the wheel reaches the
// widget under the pointer (a box's inner line edit, say), keys reach the
// widget that has the focus, all as spontaneous events through
// QApplication, which moves the focus and propagates them as it does for
// real input.
namespace UserInput {
// The widget under the pointer at pos (in w's coordinates).
QWidget *widgetAt(QWidget *w, QPoint pos);
// A left click at pos inside w (its middle by default); the window becomes
// the active one first, as a click makes it.
void click(QWidget *w, QPoint pos = QPoint(-1, -1));
// A right click at pos inside w (its middle by default), sent through the
// window as the platform sends it, so that the press also raises the
// widget's context menu (X11 raises it at the press).
void rightClick(QWidget *w, QPoint pos = QPoint(-1, -1));
// A click on the entry of the open popup menu whose text, without its
// accelerator marks, begins with `text`; false when no such enabled entry
// is shown.
bool chooseFromMenu(const QString &text);
// One key to the focus widget.
void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Text typed key by key, each to the focus widget of that moment; \t is Tab,
// \n Enter, \b Backspace, \x7f Delete, → Right and ← Left.
void type(const QString &text);
// One notch of the wheel (up for a positive count) at pos inside w.
void wheel(QWidget *w, QPoint pos, int notches = 1);
} // namespace UserInput

// The texts a widget paints that begin within an area of it, in the order
// drawn; a text drawn in two fonts comes as two pieces.
QStringList paintedTexts(QWidget *widget, const QRect &area);

// A grid's filter row as the clerk works it: shown from the grid's context
// menu, then a click where a column's filter box shows on the window (the
// box on top, over frozen columns too), its text selected and typed over.
class DataGrid;
class QLineEdit;
QLineEdit *showFilterRow(DataGrid *grid, const QString &field);
void typeFilter(QLineEdit *box, const QString &text);

// The progress dialog of long work (LongWork) that is shown, if any.
class QProgressDialog;
QProgressDialog *visibleProgress();

// The text of a PDF as poppler's pdftotext reads it, in the order drawn,
// blanks and line ends removed.
QString pdfText(const QString &path);
// The words of a PDF with their boxes in points, as pdftotext finds them.
struct PdfWord {
    QRectF box;
    QString text;
    int page = 1; // 1 is the first
};
QList<PdfWord> pdfWords(const QString &path);
// One page (1 is the first) of a PDF as poppler's pdftoppm draws it, in
// grey, at the given dots per inch; null when it cannot be drawn.
QImage pdfPageImage(const QString &path, int page, double dpi);

// One cell of an xlsx worksheet as another program reads it.
struct XlsxCell {
    QString type;   // the cell's t: "s", "inlineStr", "str", or empty for a number
    QString value;  // the text (shared strings looked up), or the number as written
    QString format; // number format code; empty for General
    bool wrap = false;
};
// The cells of a worksheet (1 is the first) by reference ("B3"), read by
// unzipping the file; empty when it cannot be read.
QHash<QString, XlsxCell> readXlsxSheet(const QString &path, int sheet = 1);

// A worksheet as a spreadsheet program reads it: python3's zipfile and
// xml.etree, not our code. A number cell whose format is a date format is a
// date, read as the day it counts from 1899-12-30.
struct SheetRead {
    struct Cell {
        QString kind;   // "text", "number", "date" or "blank"
        QString value;  // a text; a number as python writes it; a date as
                        // "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss"
        QString format; // number format code, "General" when none
    };
    QHash<QString, Cell> cells; // by reference, "B3"
    QStringList merges;         // merged ranges, "A1:A2"
};
SheetRead readSheetWithPython(const QString &xlsx, int sheet = 1);

// The rows of the first table of an HTML file as python3's html.parser reads
// them and a browser shows them: blanks and line ends in the text collapse
// to one blank and vanish at a line's ends, <br> breaks the line, &nbsp; is
// a blank that stays.
struct HtmlCell {
    QString tag; // "th" or "td"
    QString text;
    int colspan = 1;
    int rowspan = 1;
};
QList<QList<HtmlCell>> readHtmlTable(const QString &path);

int runTests(int argc, char **argv, QObject *testObject);
// The same on the offscreen platform with one screen of the given size, on
// which framed windows get the platform's thin frame.
int runTestsOnScreen(int argc, char **argv, QObject *testObject, QSize screen);

#define PERMIT_TEST_MAIN(TestClass)                                                                        \
    int main(int argc, char **argv)                                                                        \
    {                                                                                                      \
        TestClass tc;                                                                                      \
        return runTests(argc, argv, &tc);                                                                  \
    }

// Watches long work while it lets events through, its progress dialog due
// at once while the watch lives. `seen`: what the dialog said the first
// time it showed and whether the wait cursor was up then ("正在查找……
// wait"); `steps`: each text it showed in turn, with "%" while it counts
// and "取消" while it has the button; `waitCursorThroughout`: whether the
// wait cursor was up at every look; `paints`: how often `window` (when
// given, and asked to repaint at every look) was painted while the dialog
// showed. With `cancel` it clicks the dialog's 取消, at once or once the
// dialog says `cancelOn` when that is given; `cancelled` tells it did.
class ProgressWatch : public QObject {
public:
    explicit ProgressWatch(bool cancel = false, const QString &cancelOn = QString(), QWidget *window = nullptr);
    ~ProgressWatch() override;
    ProgressWatch(const ProgressWatch &) = delete;
    ProgressWatch &operator=(const ProgressWatch &) = delete;
    QString seen; // empty while the dialog has not shown
    QStringList steps;
    bool waitCursorThroughout = true;
    int paints = 0;
    bool cancelled = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void look();
    bool m_cancel;
    QString m_cancelOn;
    QWidget *m_window;
    QTimer m_poll;
};

// Acts on a modal window of type W once its modal loop runs; closes it with
// reject() if the action left it open, so a failing test cannot hang.
template<class W>
void onModal(std::function<void(W *)> act, bool *seen = nullptr)
{
    QTimer::singleShot(0, [act, seen] {
        auto *w = qobject_cast<W *>(QApplication::activeModalWidget());
        if (seen)
            *seen = w != nullptr;
        if (!w)
            return;
        QApplication::setActiveWindow(w); // typing needs the focus
        if (!QTest::qWaitForWindowActive(w))
            qWarning("modal window not active");
        act(w);
        if (w->isVisible())
            w->reject();
    });
}

// Saves through the stores a new permit numbered bh (its four required
// fields filled), a line of it and a dictionary entry, and gives the
// numbers they got (0 for one refused).
class Connection;
QList<qint64> saveOneOfEach(Connection *connection, const QString &bh);

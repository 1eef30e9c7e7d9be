/*
 * Test helpers that stand in for the user, the dialogs and the outside tools around the licence
 * program's windows. DialogRecorder logs each dialog it is shown and returns queued answers, file
 * names, filters and passwords. TestDatabase builds a fresh database in its own temporary folder,
 * and the module it creates keeps that folder as the program folder until it is destroyed.
 * UserInput drives widgets with synthetic clicks, keys, text and wheel turns. The remaining
 * functions check output by reading painted texts, PDFs (through poppler's tools), xlsx sheets (by
 * unzip, or by an independent python3 reader), HTML tables and SQLite files, and ProgressWatch
 * samples any visible progress dialog from a zero-interval timer while long work runs.
 */
#include "tests/support/testsupport.h"

#include "platform/appsetup.h"
#include "platform/datagrid.h"
#include "platform/progress.h"
#include "records/annexstore.h"
#include "records/permitstore.h"
#include "shell/dictionarystore.h"
#include "shell/newdatabase.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QWindow>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPointer>
#include <QProgressDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QPushButton>
#include <QScreen>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>
#include <climits>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QUuid>

#include <csignal>
#include <sqlite3.h>
#include <sys/resource.h>

Dialogs::Answer DialogRecorder::answer(const Dialogs::Shown &s)
{
    // Every dialog is logged before it is answered, so texts() lists them in the order they
    // appeared, whichever branch runs below.
    shown.append(s);
    if (takesFocus) {
        QPointer<QWidget> under = QApplication::activeWindow();
        QDialog box(under);
        // The box gets the focus some moments after it shows (the window
        // manager's round trip): what is due runs in its loop before.
        box.setAttribute(Qt::WA_ShowWithoutActivating);
        // With takesFocus set, a real dialog stands in for the message box so the focus changes a
        // user would see also happen in the test: the box takes the focus, and the window under it
        // gets it back afterwards.
        box.setWindowTitle(s.caption);
        auto *ok = new QPushButton(QStringLiteral("确定"), &box);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
        // A zero-delay timer runs only once exec() has started the box's own event loop, so the
        // activation and the click on 确定 happen while the box is modal. Without it, exec() would
        // block and nothing would close the box.
        QTimer::singleShot(0, &box, [&box, ok] {
            box.activateWindow();
            if (!QTest::qWaitForWindowActive(&box))
                qWarning("message box not active");
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        box.exec();
        // The window manager gives the focus back to the window under it.
        if (under && under->isVisible()) {
            under->activateWindow();
            if (!QTest::qWaitForWindowActive(under))
                qWarning("window under the message box not active again");
        }
    }
    // With no answers queued, every message box is answered Ok. Queued answers are used first in,
    // first out.
    if (answers.isEmpty())
        return Dialogs::Answer::Ok;
    return answers.takeFirst();
}

QString DialogRecorder::fileName(const Dialogs::Shown &s)
{
    shown.append(s);
    // An empty queue yields a null string, which stands for a cancelled file dialog.
    return files.isEmpty() ? QString() : files.takeFirst();
}

QString DialogRecorder::chosenFilter(const Dialogs::Shown &s)
{
    // This is not logged in shown. With nothing queued, the filter the dialog preselected is kept.
    return filters.isEmpty() ? s.selectedFilter : filters.takeFirst();
}

bool DialogRecorder::password(const Dialogs::Shown &s, QString &typed)
{
    shown.append(s);
    // Returns false, meaning cancelled, when the queue is empty or when the queued entry is a null
    // QString. Any other queued string is handed back through typed as the password entered.
    if (passwords.isEmpty())
        return false;
    typed = passwords.takeFirst();
    if (typed.isNull())
        return false;
    return true;
}

QStringList DialogRecorder::texts() const
{
    QStringList t;
    // The text of each recorded dialog, in the order shown.
    for (const auto &s : shown)
        t.append(s.text);
    return t;
}

TestDatabase::TestDatabase(bool demo, const QString &adminPassword)
{
    // The database file lives in the object's own temporary folder, which is also set below as the
    // program folder, so the module looks for its files only there.
    m_path = m_dir.filePath(QStringLiteral("licensedb.dll"));
    createDatabase(m_path, adminPassword, demo);
    // createDatabase comes before the sign-in reset and the module, which is constructed last on
    // the finished file.
    resetSignInState();
    Tdatam::setProgramFolderOverride(m_dir.path());
    m_module = std::make_unique<Tdatam>(nullptr, m_path);
}

TestDatabase::~TestDatabase()
{
    // The module is destroyed while the folder override is still in force, and only then is the
    // override cleared.
    m_module.reset();
    Tdatam::setProgramFolderOverride(QString());
}

static QSqlQuery runSql(const Connection *c, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(c->database());
    // Any prepare or exec failure ends the whole test run through qFatal, reporting the SQL and
    // the driver's error. Values are bound by position, in list order.
    if (!q.prepare(sql))
        qFatal("prepare failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec())
        qFatal("exec failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return q;
}

void TestDatabase::exec(const QString &sql, const QVariantList &values) const
{
    // Opens the module's connection lazily, because the module may have closed it between steps.
    if (!m_module->kvxDB->connected())
        m_module->kvxDB->open();
    runSql(m_module->kvxDB, sql, values);
}

void TestDatabase::execElsewhere(const QString &sql, const QVariantMap &params) const
{
    // A second Connection to the same file, separate from the module's own, runs the statement
    // with named parameters through execStatement. It closes when this function returns.
    Connection other(m_path);
    other.open();
    execStatement(&other, sql, params);
}

QVariant TestDatabase::scalar(const QString &sql, const QVariantList &values) const
{
    const auto r = rows(sql, values);
    // Returns the first column of the first row. The result is a null QVariant when there are no
    // rows or the row has no columns.
    return r.isEmpty() || r.first().isEmpty() ? QVariant() : r.first().first();
}

QList<QVariantList> TestDatabase::rows(const QString &sql, const QVariantList &values) const
{
    if (!m_module->kvxDB->connected())
        m_module->kvxDB->open();
    QSqlQuery q = runSql(m_module->kvxDB, sql, values);
    QList<QVariantList> result;
    while (q.next()) {
        QVariantList row;
        // Each row is copied as a list of values in column order.
        for (int i = 0; i < q.record().count(); ++i)
            row.append(q.value(i));
        result.append(row);
    }
    return result;
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    // SIGXFSZ is ignored, so a write past the limit fails with an error instead of killing the
    // test process. The previous handler is kept for the destructor.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    m_oldLimit = qint64(limit.rlim_cur);
    // Only the soft limit changes, and the hard limit stays as it was. A request above the hard
    // limit makes setrlimit fail, which aborts the run.
    limit.rlim_cur = rlim_t(bytes);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        qFatal("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    // Restores the soft limit saved at construction, then the signal handler, in reverse order of
    // setting them.
    limit.rlim_cur = rlim_t(m_oldLimit);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_oldHandler);
}

namespace UserInput {

QWidget *widgetAt(QWidget *w, QPoint pos)
{
    // Returns the deepest child under pos, in w's coordinates, or w itself when no child is there.
    QWidget *under = w->childAt(pos);
    return under ? under : w;
}

// A click makes its window the active one first.
static void activateWindowOf(QWidget *w)
{
    QWidget *window = w->window();
    // Activation is waited for so the click lands in an active window. A failed wait only warns,
    // and the click still goes ahead.
    if (QApplication::activeWindow() != window) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            qWarning("window not active");
    }
}

void click(QWidget *w, QPoint pos)
{
    // QPoint(-1, -1) is the default meaning "no position", which picks the centre of w. For
    // example, a 100×30 button is clicked at (49, 14), the centre as QRect computes it.
    if (pos == QPoint(-1, -1))
        pos = w->rect().center();
    activateWindowOf(w);
    QWidget *target = widgetAt(w, pos);
    // The press is delivered to the child actually under the point, with the point mapped into
    // that child's coordinates.
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(w, pos));
}

void rightClick(QWidget *w, QPoint pos)
{
    if (pos == QPoint(-1, -1))
        pos = w->rect().center();
    activateWindowOf(w);
    // The right click goes to the top-level QWindow at the point mapped into that window's
    // coordinates. It therefore passes through the window-level event path, the same way a
    // platform click is delivered, rather than being sent straight to the widget.
    QWindow *handle = w->window()->windowHandle();
    const QPoint at = handle->mapFromGlobal(w->mapToGlobal(pos));
    QTest::mouseClick(handle, Qt::RightButton, Qt::NoModifier, at);
}

bool chooseFromMenu(const QString &text)
{
    // The offscreen platform activates a popup as a window. Handled while
    // the popup is open, Qt ignores that, as it never comes under a window
    // manager; handled after it closed it would take the focus away.
    QCoreApplication::processEvents();
    // Only the popup that is open right now is searched. Returns false when no menu is open.
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return false;
    for (QAction *action : menu->actions()) {
        QString shown = action->text();
        // Mnemonic markers are removed before matching, and the text given only needs to be a
        // prefix. For example, "显示/隐藏过滤行" matches "&显示/隐藏过滤行(F)". Hidden and disabled entries are
        // never chosen.
        shown.remove(QLatin1Char('&'));
        if (!action->isVisible() || !action->isEnabled() || !shown.startsWith(text))
            continue;
        const QPoint at = menu->actionGeometry(action).center();
        // Clicks the centre of the entry's geometry on the popup's own window, as a mouse click on
        // the menu would.
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        return true;
    }
    return false;
}

void key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget *focus = QApplication::focusWidget();
    // Without a focus widget the key is dropped with a warning instead of being sent anywhere.
    if (!focus) {
        qWarning("no widget has the focus");
        return;
    }
    QTest::keyClick(focus, key, modifiers);
}

// A character without a key of its own on a Latin keyboard (一 字), sent as a
// key press that carries its text.
static void typeCharacter(QChar c)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus) {
        qWarning("no widget has the focus");
        return;
    }
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        // A key press and a key release carrying the character as text, with Key_unknown as the
        // key. They are marked spontaneous and passed through notify, so the usual shortcut and
        // focus handling applies.
        QKeyEvent event(type, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QSpontaneKeyEvent::setSpontaneous(&event);
        QApplication::instance()->notify(focus, &event);
    }
}

void type(const QString &text)
{
    for (const QChar c : text) {
        // Control characters and the arrows → and ← map to their keys. For example, "ab←\b" types
        // a, b, then Left, then Backspace, which deletes the a.
        switch (c.unicode()) {
        case '\t': key(Qt::Key_Tab); break;
        case '\n': key(Qt::Key_Return); break;
        case '\b': key(Qt::Key_Backspace); break;
        case 0x7f: key(Qt::Key_Delete); break;
        case 0x2192: key(Qt::Key_Right); break;
        case 0x2190: key(Qt::Key_Left); break;
        default:
            // Printable ASCII goes through QTest::keyClick, which derives the key from the
            // character. Such a character is skipped without a warning when nothing has the focus.
            if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
                if (QWidget *focus = QApplication::focusWidget())
                    QTest::keyClick(focus, char(c.unicode()));
            } else {
                typeCharacter(c);
            }
        }
    }
}

void wheel(QWidget *w, QPoint pos, int notches)
{
    QWidget *target = widgetAt(w, pos);
    const QPoint local = target->mapFrom(w, pos);
    // One notch is an angle delta of 120 units. For example, notches = -3 sends a vertical delta
    // of -360, where a negative value turns the wheel towards the user. The pixel delta is left
    // empty.
    QWheelEvent event(local, target->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Spontaneous, so QApplication hands out the focus and propagates the
    // wheel to the parents as for a real one.
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(target, &event);
}

} // namespace UserInput

namespace {

// Takes note of the texts drawn on it and draws nothing.
class TextEngine : public QPaintEngine {
public:
    // Reports every feature, so QPainter never falls back to other drawing paths. The drawing
    // calls below do nothing, and only text items are kept.
    TextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath &) override {}
    void drawTextItem(const QPointF &at, const QTextItem &item) override
    {
        // The position is mapped through the painter's current transform, so each text is recorded
        // in device coordinates: the start of its baseline.
        texts.append({state->transform().map(at), item.text()});
    }
    Type type() const override { return QPaintEngine::User; }
    QList<QPair<QPointF, QString>> texts; // where each begins, on its baseline
};

class TextDevice : public QPaintDevice {
public:
    explicit TextDevice(const QSize &size) : m_size(size) {}
    // paintEngine() is const, which is why the engine is mutable. Every painter on this device
    // writes into the same engine and list.
    QPaintEngine *paintEngine() const override { return &engine; }
    mutable TextEngine engine;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        // Millimetres assume 96 pixels per inch: 254/960 equals 25.4/96. For example, a width of
        // 960 pixels reports 254 mm.
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmDpiX:
        // Logical and physical resolutions come from the primary screen, so fonts are laid out at
        // the same sizes as on screen.
        case PdmDpiY: return int(screen->logicalDotsPerInch());
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return int(screen->physicalDotsPerInch());
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
};

} // namespace

QStringList paintedTexts(QWidget *widget, const QRect &area)
{
    TextDevice device(widget->size());
    // Renders the widget and its children onto the recording device. Nothing is drawn anywhere.
    widget->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    QStringList inside;
    for (const auto &[at, text] : device.engine.texts)
        if (QRectF(area).contains(at))
            inside << text;
    return inside;
}

QString pdfText(const QString &path)
{
    QProcess p;
    // -raw keeps the content stream order, and "-" sends the text to standard output.
    p.start(QStringLiteral("pdftotext"), {"-raw", "-enc", "UTF-8", path, "-"});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("pdftotext failed (poppler-utils, see scripts/install-deps.sh): %s",
                 qPrintable(p.errorString() + QString::fromUtf8(p.readAllStandardError())));
        // On failure or after 30 seconds the function returns a marker string, so a comparison
        // against the expected text fails visibly instead of passing on an empty result.
        return QStringLiteral("<pdftotext failed>");
    }
    // Every whitespace character is removed, so the comparison does not depend on how the tool
    // breaks lines or spaces words.
    return QString::fromUtf8(p.readAllStandardOutput()).remove(QRegularExpression(QStringLiteral("\\s")));
}

QList<PdfWord> pdfWords(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {"-bbox", "-enc", "UTF-8", path, "-"});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        qWarning("pdftotext -bbox failed");
    // The pattern matches either a page start or one word with its box. Numbers are digits and
    // dots only, and the word text may contain no '<'.
    static const QRegularExpression word(QStringLiteral(
        "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<PdfWord> words;
    int page = 0;
    for (auto it = word.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0) == QLatin1String("<page ")) {
            // The page count starts at 0 and rises at each page marker, so words on the first page
            // are numbered 1.
            ++page;
            continue;
        }
        // Each box runs from its minimum corner to its maximum corner, in the tool's page
        // coordinates.
        words.append({QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                             QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                      m.captured(5), page});
    }
    return words;
}

QStringList fileRows(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    QStringList rows;
    // Reads the file read-only through SQLite itself, independent of the Qt connection under test.
    // The handle is closed even when opening fails, because SQLite can allocate one on failure.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {"<cannot open>"};
    }
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
        // A statement that does not compile gives a single row holding the error message.
        rows << QString("<error: %1>").arg(sqlite3_errmsg(db));
    } else {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList cells;
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                cells << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)));
            rows << cells.join('|');
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

QSize formSize(QWidget *window)
{
    // Uses the size of a child named formPage when the window has one, and otherwise the whole
    // window's size.
    if (const auto *page = window->findChild<QWidget *>(QStringLiteral("formPage")))
        return page->size();
    return window->size();
}

QImage pdfPageImage(const QString &path, int page, double dpi)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("page"));
    QProcess p;
    // -f and -l both name the same page, and -singlefile makes the output file exactly root plus
    // ".png" with no page suffix.
    p.start(QStringLiteral("pdftoppm"), {"-gray", "-png", "-r", QString::number(dpi), "-f", QString::number(page),
                                         "-l", QString::number(page), "-singlefile", path, root});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("pdftoppm failed (poppler-utils, see scripts/install-deps.sh): %s",
                 qPrintable(p.errorString() + QString::fromUtf8(p.readAllStandardError())));
        return QImage();
    }
    // The file is loaded before the temporary folder is removed on return. A failure returns a
    // null QImage.
    return QImage(root + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
}

static QByteArray zipMember(const QString &zip, const QString &member)
{
    QProcess unzip;
    // -p writes the member's bytes to standard output. A timeout only warns, and whatever has been
    // printed so far is returned.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, member});
    if (!unzip.waitForFinished(60000))
        qWarning("unzip did not finish");
    return unzip.readAllStandardOutput();
}

// The text of the element just started (a shared string, an inline
// string): its <t> pieces joined.
static QString runText(QXmlStreamReader &xml)
{
    // The end tag to stop at is the name of the element just started, so the <t> pieces of
    // rich-text runs nested inside are joined too. The reader is left on that end tag.
    const QString end = xml.name().toString();
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("t"))
            text += xml.readElementText();
        else if (xml.isEndElement() && xml.name() == end)
            break;
    }
    return text;
}

// Number format and wrapping of each cell style (cellXfs), by index.
static QList<std::pair<QString, bool>> cellStyles(const QByteArray &stylesXml)
{
    // Built-in number formats that a file may use without defining them. numFmt entries in the
    // file are added on top and may replace these.
    QHash<int, QString> formats{{0, QString()}, {1, "0"}, {2, "0.00"}, {3, "#,##0"}, {4, "#,##0.00"}, {49, "@"}};
    QList<std::pair<QString, bool>> styles;
    QXmlStreamReader xml(stylesXml);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        const auto a = xml.attributes();
        if (xml.isStartElement() && xml.name() == QLatin1String("numFmt"))
            formats.insert(a.value("numFmtId").toInt(), a.value("formatCode").toString());
        else if (xml.name() == QLatin1String("cellXfs"))
            inCellXfs = xml.isStartElement();
        else if (inCellXfs && xml.isStartElement() && xml.name() == QLatin1String("xf"))
            styles.append({formats.value(a.value("numFmtId").toInt()), false});
        else if (inCellXfs && xml.isStartElement() && xml.name() == QLatin1String("alignment") && !styles.isEmpty())
            styles.last().second = a.value("wrapText") == QLatin1String("1");
    }
    return styles;
}

QHash<QString, XlsxCell> readXlsxSheet(const QString &path, int sheet)
{
    QStringList strings;
    // Shared strings are read first, because sheet cells of type "s" refer to them by position.
    QXmlStreamReader shared(zipMember(path, QStringLiteral("xl/sharedStrings.xml")));
    while (!shared.atEnd())
        if (shared.readNext() == QXmlStreamReader::StartElement && shared.name() == QLatin1String("si"))
            strings << runText(shared);
    const auto styles = cellStyles(zipMember(path, QStringLiteral("xl/styles.xml")));
    QHash<QString, XlsxCell> cells;
    QXmlStreamReader xml(zipMember(path, QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet)));
    QString ref;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("c")) {
            ref = xml.attributes().value("r").toString();
            // Cells are keyed by their reference, such as "B3". A style index out of range gives
            // an empty format and no wrapping.
            XlsxCell &c = cells[ref];
            c.type = xml.attributes().value("t").toString();
            const auto style = styles.value(xml.attributes().value("s").toInt());
            c.format = style.first;
            c.wrap = style.second;
        } else if (xml.name() == QLatin1String("v")) {
            XlsxCell &c = cells[ref];
            const QString v = xml.readElementText();
            // For type "s" the value is an index into the shared strings. For example, <v>3</v>
            // takes the fourth string. Any other type keeps the text as written.
            c.value = c.type == QLatin1String("s") ? strings.value(v.toInt()) : v;
        } else if (xml.name() == QLatin1String("is")) {
            // Inline strings use the last reference seen, because <is> sits inside its <c>.
            cells[ref].value = runText(xml);
        }
    }
    return cells;
}

ProgressWatch::ProgressWatch(bool cancel, const QString &cancelOn, QWidget *window)
    : m_cancel(cancel), m_cancelOn(cancelOn), m_window(window)
{
    // A show delay of 0 makes progress dialogs appear at once, so even short work can be watched.
    // The destructor restores 1000.
    LongWork::setShowDelay(0);
    if (m_window)
        m_window->installEventFilter(this);
    QObject::connect(&m_poll, &QTimer::timeout, [this] { look(); });
    // The zero-interval timer fires whenever the running work processes events, so look() samples
    // the dialog at each of those points.
    m_poll.start(0); // runs whenever the work lets events through
}

ProgressWatch::~ProgressWatch()
{
    LongWork::setShowDelay(1000);
}

bool ProgressWatch::eventFilter(QObject *, QEvent *event)
{
    // Paints of the watched window are counted only while a progress dialog is visible. The event
    // is never consumed.
    if (event->type() == QEvent::Paint && visibleProgress())
        ++paints;
    return false;
}

void ProgressWatch::look()
{
    QProgressDialog *progress = visibleProgress();
    if (!progress)
        return;
    const QCursor *cursor = QApplication::overrideCursor();
    const bool waiting = cursor && cursor->shape() == Qt::WaitCursor;
    // Stays true only while every sample has seen the wait cursor. One sample without it clears
    // the flag for good.
    waitCursorThroughout = waitCursorThroughout && waiting;
    if (seen.isEmpty())
        seen = progress->labelText() + (waiting ? " wait" : " no wait");
    auto *cancelButton = progress->findChild<QPushButton *>(QStringLiteral("progressCancel"));
    // Each step is the label, plus "%" when the dialog has a maximum above 0, plus "取消" when a
    // cancel button exists. For example, "导出" with a maximum of 100 and a cancel button gives
    // "导出%取消". A step equal to the previous one is not added again.
    const QString step = progress->labelText() + (progress->maximum() > 0 ? "%" : "") + (cancelButton ? "取消" : "");
    if (steps.isEmpty() || steps.last() != step)
        steps << step;
    // Asks the watched window to repaint, so the paint count shows whether it still paints during
    // the work.
    if (m_window)
        m_window->update();
    // Cancels at most once: at the first sample when m_cancelOn is empty, otherwise at the first
    // sample whose label equals it.
    if (m_cancel && !cancelled && (m_cancelOn.isEmpty() || progress->labelText() == m_cancelOn)) {
        cancelled = true;
        UserInput::click(child<QPushButton>(progress, QStringLiteral("progressCancel")));
    }
}

// Runs a python3 script with its arguments and returns what it prints as JSON.
static QJsonDocument pythonJson(const char *script, const QStringList &arguments)
{
    QProcess p;
    // The script is passed with -c, so in the script sys.argv[1] is the first of the given
    // arguments.
    p.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("python3 failed (see scripts/install-deps.sh): %s",
                 qPrintable(p.errorString() + QString::fromUtf8(p.readAllStandardError())));
        // On failure or timeout a null document is returned, and callers then read an empty object
        // or array.
        return QJsonDocument();
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput());
}

SheetRead readSheetWithPython(const QString &xlsx, int sheet)
{
    // An independent reader used to check the xlsx output. It decides which cells are dates from
    // their number formats, counts days from its 1899-12-30 base and rounds to the nearest second.
    // Quoted text, bracketed parts and escaped characters are removed before looking for y, m, d,
    // h or s, so "[Red]0.00" counts as a number and "yyyy-mm-dd" as a date. Numbers come back as
    // Python float text, so 3 reads "3.0".
    static const char script[] = R"py(
import sys, json, re, zipfile, datetime
import xml.etree.ElementTree as ET
M = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
book = zipfile.ZipFile(sys.argv[1])
def part(name):
    try:
        return ET.fromstring(book.read(name))
    except KeyError:
        return None
def joined(node):
    return ''.join(t.text or '' for t in node.iter(M + 't'))
shared = []
sst = part('xl/sharedStrings.xml')
if sst is not None:
    shared = [joined(si) for si in sst.findall(M + 'si')]
formats = {0: 'General', 1: '0', 2: '0.00', 14: 'mm-dd-yy', 22: 'm/d/yy h:mm', 49: '@'}
styles = part('xl/styles.xml')
for f in styles.iter(M + 'numFmt'):
    formats[int(f.get('numFmtId'))] = f.get('formatCode')
xfs = [int(x.get('numFmtId', '0')) for x in styles.find(M + 'cellXfs').findall(M + 'xf')]
def is_date(code):
    code = re.sub(r'"[^"]*"|\[[^\]]*\]|\\.', '', code)
    return code != 'General' and re.search('[ymdhs]', code, re.I) is not None
ws = part('xl/worksheets/sheet%s.xml' % sys.argv[2])
cells = {}
for c in ws.iter(M + 'c'):
    t = c.get('t', 'n')
    style = int(c.get('s', '0'))
    fmt = formats.get(xfs[style] if style < len(xfs) else 0, '')
    v = c.find(M + 'v')
    if t == 's':
        kind, value = 'text', shared[int(v.text)]
    elif t == 'inlineStr':
        kind, value = 'text', joined(c.find(M + 'is'))
    elif t == 'str':
        kind, value = 'text', v.text or ''
    elif v is None:
        kind, value = 'blank', ''
    elif is_date(fmt):
        day = datetime.datetime(1899, 12, 30) + datetime.timedelta(days=float(v.text))
        day = (day + datetime.timedelta(milliseconds=500)).replace(microsecond=0)
        kind = 'date'
        value = day.strftime('%Y-%m-%d %H:%M:%S' if re.search('[hs]', fmt) else '%Y-%m-%d')
    else:
        kind, value = 'number', repr(float(v.text))
    cells[c.get('r')] = {'kind': kind, 'value': value, 'format': fmt}
merges = [m.get('ref') for m in ws.iter(M + 'mergeCell')]
print(json.dumps({'cells': cells, 'merges': merges}))
)py";
    SheetRead out;
    const QJsonObject o = pythonJson(script, {xlsx, QString::number(sheet)}).object();
    const QJsonObject cells = o.value("cells").toObject();
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        const QJsonObject c = it.value().toObject();
        // Each cell keeps its kind, its value and its format under its reference.
        out.cells.insert(it.key(), {c.value("kind").toString(), c.value("value").toString(), c.value("format").toString()});
    }
    for (const QJsonValue &m : o.value("merges").toArray())
        out.merges << m.toString();
    return out;
}

QList<QList<HtmlCell>> readHtmlTable(const QString &path)
{
    // Reads only the first table, since everything after its closing tag is ignored. Whitespace
    // runs become single spaces, <br> becomes a line break, each line is trimmed of spaces, and
    // no-break spaces become spaces. Cells without colspan or rowspan count as 1.
    static const char script[] = R"py(
import sys, json, re
from html.parser import HTMLParser
class Table(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell, self.done = [], None, False
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if self.done:
            return
        if tag == 'tr':
            self.rows.append([])
        elif tag in ('td', 'th'):
            self.cell = {'tag': tag, 'text': '', 'colspan': int(a.get('colspan', 1)), 'rowspan': int(a.get('rowspan', 1))}
            self.rows[-1].append(self.cell)
        elif tag == 'br' and self.cell is not None:
            self.cell['text'] += '\n'
    def handle_endtag(self, tag):
        if tag in ('td', 'th') and self.cell is not None:
            lines = self.cell['text'].split('\n')
            self.cell['text'] = '\n'.join(l.strip(' ').replace('\xa0', ' ') for l in lines)
            self.cell = None
        elif tag == 'table':
            self.done = True
    def handle_data(self, data):
        if self.cell is not None:
            self.cell['text'] += re.sub('[ \t\r\n\f]+', ' ', data)
t = Table()
t.feed(open(sys.argv[1], encoding='utf-8').read())
print(json.dumps(t.rows))
)py";
    QList<QList<HtmlCell>> rows;
    for (const QJsonValue &r : pythonJson(script, {path}).array()) {
        QList<HtmlCell> row;
        for (const QJsonValue &v : r.toArray()) {
            const QJsonObject c = v.toObject();
            // Cells carry their tag, their text and their spans. Rows keep the order of the <tr>
            // elements.
            row.append({c.value("tag").toString(), c.value("text").toString(), c.value("colspan").toInt(),
                        c.value("rowspan").toInt()});
        }
        rows.append(row);
    }
    return rows;
}

int runTests(int argc, char **argv, QObject *testObject)
{
    // Set before the application object exists, as Qt requires for this attribute. File and
    // message dialogs are then Qt widgets the tests can reach.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    Application app(argc, argv);
    setupApplication(app, QStringLiteral("施工许可证管理系统"));
    // Input goes through FakeIme, the input-method backend for the whole run.
    InputMethods::setBackend(std::make_unique<FakeIme>());
    return QTest::qExec(testObject, argc, argv);
}

int runTestsOnScreen(int argc, char **argv, QObject *testObject, QSize screen)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    // Describes a single offscreen screen of the given size at the origin, with window frame
    // margins.
    file.write(QStringLiteral(R"({"windowFrameMargins": true, "screens": [{"name": "small", "x": 0, "y": 0, )"
                              R"("width": %1, "height": %2}]})")
                   .arg(screen.width())
                   .arg(screen.height())
                   .toUtf8());
    file.close();
    // Must be set before runTests creates the application, because the platform is chosen then.
    // The temporary folder and its file last until runTests returns.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QDir::toNativeSeparators(config).toLocal8Bit());
    return runTests(argc, argv, testObject);
}

QLineEdit *showFilterRow(DataGrid *grid, const QString &field)
{
    // A right click on the titles, which opens the grid's menu and, unlike
    // one on a row, moves no current row.
    if (!grid->filterRowVisible()) {
        QHeaderView *titles = grid->view()->horizontalHeader();
        UserInput::rightClick(titles, QPoint(titles->width() / 2, 3));
        if (!UserInput::chooseFromMenu(QStringLiteral("显示/隐藏过滤行")))
            qWarning("no filter row item in the grid's menu");
    }
    auto *box = child<QLineEdit>(grid, QStringLiteral("filter_") + field);
    // Waits for the box named filter_ plus the field to become visible. Returns null when the grid
    // has no such box.
    if (box && !QTest::qWaitFor([box] { return box->isVisible(); }))
        qWarning("filter box not shown");
    return box;
}

void typeFilter(QLineEdit *box, const QString &text)
{
    QWidget *window = box->window();
    // Clicks the box's centre through its window, so it takes the focus as a user's click would.
    // Ctrl+A then selects any old text, so the typed text replaces it.
    UserInput::click(window, box->mapTo(window, box->rect().center()));
    UserInput::key(Qt::Key_A, Qt::ControlModifier);
    UserInput::type(text);
}

QProgressDialog *visibleProgress()
{
    // Returns the first visible top-level progress dialog, or null when none is visible.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QProgressDialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

QList<qint64> saveOneOfEach(Connection *connection, const QString &bh)
{
    Permit p;
    p.bh = bh;
    p.jsdw = QStringLiteral("单位");
    p.gcmc = QStringLiteral("工程");
    p.jsdz = QStringLiteral("地址");
    // Returns the ids of the permit, the annex line and the dictionary entry, in that order, all
    // tied to bh. An id is 0 when its save fails.
    qint64 permit = 0;
    if (PermitStore(connection).saveNew(p, &permit) != PermitStore::Outcome::Saved)
        permit = 0;
    AnnexLine line;
    line.bh = bh;
    line.xh = 1;
    const qint64 annex = AnnexStore(connection).insertForPermit(line).value_or(0);
    const qint64 entry = DictionaryStore(connection).insert({0, QStringLiteral("建设单位"), 1, bh});
    return {permit, annex, entry};
}

// Reports: layouts, the rendered pages of the certificate and the annex,
// designed layouts, find, PDF and xlsx output, printing without a printer,
// the preview and the designer.
#include "tests/support/testsupport.h"

#include "platform/reportdesigner.h"
#include "platform/reports.h"
#include "platform/numberbox.h"
#include "records/unitPaperAppend.h"
#include "records/unitsgxkz_fj.h"

#include <QAction>
#include <QCheckBox>
#include <QRegularExpression>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Report;

// One full permit record keyed by field name, holding nineteen values. The issue date is a QDate,
// the price is a double and the remark has a CRLF break, so rendering it covers date formatting,
// number formatting and line splitting at once. everyPermitValueLandsInItsBox relies on there
// being exactly these nineteen keys.
static QVariantMap samplePermit()
{
    return {{"bh", "2026-0042"},
            {"fzrq", QDate(2026, 12, 12)},
            {"jsdw", "某市城市建设投资有限公司"},
            {"gcmc", "滨江花园二期"},
            {"jsdz", "滨江路18号"},
            {"jsgm", "12000平方米"},
            {"htjg", 1234.5},
            {"kcdw", "某勘察院"},
            {"sjdw", "某建筑设计院"},
            {"sgdw", "某建工集团"},
            {"jldw", "某监理公司"},
            {"kcdwxmfzr", "张三"},
            {"sjdwxmfzr", "李四"},
            {"sgdwxmfzr", "王五"},
            {"zjlgcs", "赵六"},
            {"kgrq", "2026年1月"},
            {"jgrq", "2027年6月"},
            {"bz", "第一行\r\n第二行"},
            {"zjbh", "ZJ-7788"}};
}

// The text of one item as drawn, its lines joined.
static QString drawnText(const Page &page, const QString &item, QList<Text> *lines = nullptr)
{
    // Walks the page's texts in drawing order and joins every piece whose item matches, with no
    // separator. A wrapped value therefore comes back as one string without its breaks, and an
    // item that drew nothing gives an empty string. When lines is given, each matching Text is
    // also appended to it, so callers can check boxes, fonts and alignment.
    QString s;
    for (const auto &t : page.texts)
        if (t.item == item) {
            s += t.text;
            if (lines)
                lines->append(t);
        }
    return s;
}

// True when inner lies within outer on all four sides. Each side allows 0.01 of slack, so rounding
// in the millimetre arithmetic does not fail a box that exactly touches its item's edge.
static bool inside(const QRectF &inner, const QRectF &outer)
{
    return inner.left() >= outer.left() - 0.01 && inner.right() <= outer.right() + 0.01 &&
           inner.top() >= outer.top() - 0.01 && inner.bottom() <= outer.bottom() + 0.01;
}

static QList<QVariantMap> annexLines(int n)
{
    QList<QVariantMap> rows;
    for (int i = 1; i <= n; ++i)
        rows.append({{"xh", double(i)},
                     {"xmmc", QStringLiteral("%1号楼").arg(i)},
                     {"jjmj", 12.5 * i + 3.25},
                     {"jjmj_up", 12.5 * i},
                     {"jjmj_dn", 3.25},
                     {"cs_up", 5},
                     {"cs_dn", 1}});
    return rows;
}

// The annex header values. The issue date is a slash-separated string rather than a QDate, so the
// pagination test also checks that it is reformatted as 2026年12月12日 on every page.
static QVariantMap annexHeader()
{
    return {{"bh", "2026-0042"}, {"jsdw", "某市城市建设投资有限公司"}, {"jsdwxmfzr", "孙七"},
            {"fzrq", "2026/12/12"}, {"gcmc", "滨江花园二期"}, {"jsdz", "滨江路18号"},
            {"bz", "附件备注"}};
}

// Each private slot is one QtTest test function, and a slot ending in _data supplies the rows for
// the slot of the same name. m_userDir is a temporary folder that lives as long as the test object
// and receives every layout the tests design.
class ReportsTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_userDir;

private slots:
    // QtTest calls this before every test function and every data row. Each test therefore starts
    // from the shipped certificate and annex layouts, with no test printer file and no preview
    // hook. Without it, a layout saved or a hook set by one test would change what the next one
    // renders.
    void init()
    {
        // Designed layouts are read from and written to the temporary folder. The two resets then
        // drop whatever a previous test saved there, without ever touching a real user folder.
        Layouts::setUserFolderOverride(m_userDir.path() + "/reports");
        Layouts::reset(Reports::kCertificate);
        Layouts::reset(Reports::kAnnex);
        setTestPrinterFile(QString());
        Reports::setPreviewHook(nullptr);
    }

    void shippedCertificateFollowsTheEntryWindow()
    {
        const Layout l = Layouts::shipped(Reports::kCertificate);
        // The page size is compared exactly, in millimetres. Printing the background picture is
        // off in the shipped certificate.
        QCOMPARE(l.pageSize(), QSizeF(338.5, 227.1));
        QVERIFY(l.landscape);
        QVERIFY(!l.printBackground);
        // Entry-window boxes (px over the picture stretched to 1104 x 657).
        const QList<std::tuple<QString, QRect>> boxes = {
            {"bh", {280, 240, 169, 23}},   {"jsdw", {742, 51, 331, 23}},  {"htjg", {959, 136, 76, 23}},
            {"jldw", {742, 250, 331, 23}}, {"bz", {672, 366, 401, 99}},   {"fzrq", {304, 576, 105, 23}},
            {"zjbh", {920, 632, 169, 23}}, {"jgrq", {963, 334, 107, 23}}};
        // Each item box, in millimetres, must equal its pixel box scaled by 338.5 / 1104 across
        // and 227.1 / 657 down. For bh, 280 px gives 280 × 338.5 / 1104 ≈ 85.85 mm and 240 px
        // gives 240 × 227.1 / 657 ≈ 82.96 mm. These are the values the designer test later reads
        // back for the same item.
        for (const auto &[field, px] : boxes) {
            const Item *it = l.item(field);
            QVERIFY2(it, qPrintable(field));
            QVERIFY(std::fabs(it->box.x() - px.x() * 338.5 / 1104) < 0.01);
            QVERIFY(std::fabs(it->box.y() - px.y() * 227.1 / 657) < 0.01);
            QVERIFY(std::fabs(it->box.width() - px.width() * 338.5 / 1104) < 0.01);
            QVERIFY(std::fabs(it->box.height() - px.height() * 227.1 / 657) < 0.01);
        }
    }

    void everyPermitValueLandsInItsBox()
    {
        const Layout l = Layouts::shipped(Reports::kCertificate);
        // The second member of the data pair is the list of table rows, which is empty for the
        // certificate. A certificate renders to exactly one page.
        const Document doc = render(l, {samplePermit(), {}});
        QCOMPARE(doc.pages.size(), 1);
        // The text each field must show once drawn. The QDate becomes 2026年12月12日 and the price
        // 1234.5 gets two decimals. The remark's CRLF disappears because drawnText joins the two
        // lines without a separator.
        const QMap<QString, QString> expected = {
            {"bh", "2026-0042"}, {"fzrq", "2026年12月12日"}, {"jsdw", "某市城市建设投资有限公司"},
            {"gcmc", "滨江花园二期"}, {"jsdz", "滨江路18号"}, {"jsgm", "12000平方米"}, {"htjg", "1234.50"},
            {"kcdw", "某勘察院"}, {"sjdw", "某建筑设计院"}, {"sgdw", "某建工集团"}, {"jldw", "某监理公司"},
            {"kcdwxmfzr", "张三"}, {"sjdwxmfzr", "李四"}, {"sgdwxmfzr", "王五"}, {"zjlgcs", "赵六"},
            {"kgrq", "2026年1月"}, {"jgrq", "2027年6月"}, {"bz", "第一行第二行"}, {"zjbh", "ZJ-7788"}};
        // Guards that every one of the nineteen sample fields has an expectation, so a field added
        // to samplePermit without one fails here.
        QCOMPARE(expected.size(), 19);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            QList<Text> lines;
            QCOMPARE(drawnText(doc.pages[0], it.key(), &lines), it.value());
            // Every drawn piece records its item's box exactly as the layout holds it, and the
            // piece itself must lie inside that box.
            for (const auto &t : lines) {
                QCOMPARE(t.itemBox, l.item(it.key())->box);
                QVERIFY2(inside(t.box, t.itemBox), qPrintable(it.key()));
            }
        }
        QList<Text> bz;
        drawnText(doc.pages[0], "bz", &bz);
        QCOMPARE(bz.size(), 2); // the remark keeps its line break
        // The second remark line sits lower on the page than the first.
        QVERIFY(bz[0].box.top() < bz[1].box.top());
        // The price sits against the right edge of its box, as in the window.
        QList<Text> price;
        drawnText(doc.pages[0], "htjg", &price);
        QCOMPARE(price.first().align, HAlign::Right);
    }

    // Rows for formatValue: a value, the format of its layout field and the expected text. Numeric
    // text is parsed and rounded, so 7.456 with 0.00 gives 7.46. Both ISO and slash-separated date
    // strings are read. An empty format prints a whole double without decimals, and an empty
    // string or a null QVariant prints as nothing even with a number format.
    void valuesAreFormatted_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::newRow("price") << QVariant(12.0) << "0.00" << "12.00";
        QTest::newRow("price text") << QVariant("7.456") << "0.00" << "7.46";
        QTest::newRow("empty price") << QVariant("") << "0.00" << "";
        QTest::newRow("iso date") << QVariant("2026-03-05") << "yyyy年M月d日" << "2026年3月5日";
        QTest::newRow("short date") << QVariant("2026/12/12") << "yyyy年M月d日" << "2026年12月12日";
        QTest::newRow("date") << QVariant(QDate(2026, 1, 2)) << "yyyy年M月d日" << "2026年1月2日";
        QTest::newRow("whole real") << QVariant(3.0) << "" << "3";
        QTest::newRow("null") << QVariant() << "0.00" << "";
    }
    void valuesAreFormatted()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, format);
        QFETCH(QString, text);
        QCOMPARE(formatValue(value, format), text);
    }

    void longTextsWrapInsideTheirBox()
    {
        const Layout l = Layouts::shipped(Reports::kCertificate);
        QVariantMap permit = samplePermit();
        // A unit name long enough that no font size fits it on one line of the jsdw box. The
        // remark built below has twelve paragraphs, each ended by CRLF.
        const QString unit = QString("某某省某某市某某区城市建设综合开发投资集团有限责任公司第三分公司").repeated(2);
        QString remark;
        for (int i = 0; i < 12; ++i)
            remark += QString("备注第%1段：本工程须按批准的图纸施工，不得擅自变更设计。\r\n").arg(i + 1);
        permit["jsdw"] = unit;
        permit["bz"] = remark;
        const Document doc = render(l, {permit, {}});
        // For both fields the text must wrap onto several lines and lose no character; the remark
        // loses only its CRLFs. Every line must stay inside the layout box and within the box
        // width as measured with the drawing font. Every line must also be drawn below size 12.
        for (const QString field : {"jsdw", "bz"}) {
            QList<Text> lines;
            const QString drawn = drawnText(doc.pages[0], field, &lines);
            QVERIFY2(lines.size() > 1, qPrintable(field));
            QCOMPARE(drawn, field == "bz" ? QString(remark).remove("\r\n") : unit); // nothing lost
            for (const auto &t : lines) {
                QVERIFY2(inside(t.box, l.item(field)->box), qPrintable(field));
                // The measured advance is divided by 100 before being compared with the box width,
                // with 0.05 of slack.
                QVERIFY(QFontMetricsF(drawingFont(t.font)).horizontalAdvance(t.text) / 100.0 <= t.box.width() + 0.05);
                QVERIFY(t.font.size < 12); // shrunk to fit
            }
        }

        // Far more than the box holds: its first lines at the smallest size
        // fill it, the last one ending in "…" where the text is cut.
        const QString huge = QString("开头") + QString(20000, QChar(0x697C));
        permit["bz"] = huge;
        QList<Text> lines;
        const Document cut = render(l, {permit, {}});
        const QString drawn = drawnText(cut.pages[0], "bz", &lines);
        const QRectF box = l.item("bz")->box;
        // At the smallest size, 5, a line is 5 × 25.4 / 72 × 1.25 ≈ 2.205 mm high. The bz box is
        // 99 × 227.1 / 657 ≈ 34.22 mm high, which gives int(34.23 / 2.205) = 15 lines. The added
        // 0.01 keeps a box that holds exactly n lines from rounding down to n - 1.
        QCOMPARE(lines.size(), int((box.height() + 0.01) / (5.0 * 25.4 / 72.0 * 1.25)));
        QVERIFY(drawn.endsWith(QChar(0x2026)));
        // The drawn text without its final mark must be a prefix of the input. Text is only cut at
        // the end, never skipped in the middle.
        QVERIFY(huge.startsWith(drawn.chopped(1)));
        // The render reports cut fields by their label, not by their field name.
        QCOMPARE(cut.cutFields, QStringList{"备注"});
        for (const auto &t : lines) {
            QVERIFY(inside(t.box, box));
            QCOMPARE(t.font.size, 5.0);
            // More than ten characters on every line shows that the lines are filled rather than
            // broken after a character or two.
            QVERIFY2(t.text.size() > 10, qPrintable(t.text));
        }
    }

    // A value too long for its place is printed cut with "…" where it is
    // cut, and only after the clerk has been told which fields and said 是:
    // before the preview opens, before printing, and before the preview's
    // 打印 and 存为PDF. 否 prints and writes nothing.
    void cutValuesAreMarkedAndAskedAbout()
    {
        QTemporaryDir dir;
        const QString scale = "新建住宅楼3栋及地下车库，总建筑面积25680.5平方米，地上18层地下2层，"
                              "框架剪力墙结构，配套建设幼儿园一所及社区用房";
        // The length is pinned at 61 characters, so the check that jsgm gets cut stays tied to
        // this exact text.
        QCOMPARE(scale.size(), 61);
        QVariantMap permit = samplePermit();
        permit["jsgm"] = scale;
        permit["jsdw"] = QString("某某省某某市某某区城市建设综合开发投资集团有限责任公司").repeated(8);
        const QString question = "以下内容超出打印位置，将以“…”截断：建设单位、建设规模。是否继续打印？";
        // The recorder logs every message and answers from its answers list in order. Once the
        // list is used up it answers OK, which the later call marked 是 relies on. Its files list
        // supplies the names returned by file dialogs.
        DialogRecorder dialogs;
        int previews = 0;
        Document shown;
        bool savedInPreview = false;
        // The hook runs with the built preview. It keeps a copy of the shown document and calls
        // saveAsPdf, which asks the cut question again before the file dialog. savedInPreview is
        // set only after saveAsPdf returns.
        Reports::setPreviewHook([&](PreviewDialog &p) {
            ++previews;
            shown = p.document();
            p.saveAsPdf();
            savedInPreview = true;
        });

        // 否 before the preview: nothing opens.
        dialogs.answers = {Dialogs::Answer::Cancel};
        Reports::printCertificate(nullptr, permit, true);
        QCOMPARE(dialogs.texts(), QStringList{question});
        QCOMPARE(dialogs.shown[0].buttons, Dialogs::Buttons::YesNo);
        QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Question);
        QCOMPARE(previews, 0);

        // 是, then 否 before 存为PDF: the preview opened, no file written.
        dialogs.clear();
        const QString pdf = dir.filePath("certificate.pdf");
        // The first answer goes to the question asked before the preview, the second to the same
        // question asked by saveAsPdf. The preview therefore opens, but its 存为PDF stops before any
        // file dialog.
        dialogs.answers = {Dialogs::Answer::Ok, Dialogs::Answer::Cancel};
        dialogs.files = {pdf};
        Reports::printCertificate(nullptr, permit, true);
        QCOMPARE(dialogs.texts(), (QStringList{question, question}));
        QCOMPARE(previews, 1);
        QVERIFY(!QFile::exists(pdf));

        // 是 twice: the PDF holds each cut value up to the mark.
        dialogs.clear();
        dialogs.answers = {Dialogs::Answer::Ok, Dialogs::Answer::Ok};
        Reports::printCertificate(nullptr, permit, true);
        QCOMPARE(dialogs.shown.size(), 3); // the file dialog last
        QVERIFY(savedInPreview);
        // The PDF saved in the preview must contain each cut value exactly as the preview drew it,
        // mark included, so the file and the preview agree.
        const QString text = pdfText(pdf);
        for (const QString field : {"jsgm", "jsdw"}) {
            const QString drawn = drawnText(shown.pages[0], field);
            QVERIFY2(drawn.endsWith("…") && drawn.size() > 10, qPrintable(drawn));
            // The drawn value without its mark is a leading part of the stored value.
            QVERIFY2(permit[field].toString().startsWith(drawn.chopped(1)), qPrintable(drawn));
            QVERIFY2(text.contains(drawn), qPrintable(text));
        }

        // Straight to the printer: 否 prints nothing, 是 prints it marked.
        const QString printed = dir.filePath("printed.pdf");
        // From here on, printing writes to this file, so whether the file exists shows whether
        // anything was printed.
        setTestPrinterFile(printed);
        dialogs.clear();
        dialogs.answers = {Dialogs::Answer::Cancel};
        Reports::printCertificate(nullptr, permit, false);
        QCOMPARE(dialogs.texts(), QStringList{question});
        QVERIFY(!QFile::exists(printed));
        Reports::printCertificate(nullptr, permit, false); // answered 是
        // Printing straight to the printer cuts the value at the same place the preview did.
        QVERIFY(pdfText(printed).contains(drawnText(shown.pages[0], "jsgm")));

        // The annex window's 打印: a long 项目名称 of a line, as stored.
        TestDatabase db;
        // Four copies of a project name make an xmmc value too long for its cell; it is passed as
        // a bound parameter. A permit row for B-1 is inserted as well, because the annex window
        // refuses to print an annex whose permit is gone.
        const QString item = QString("第一期住宅楼及配套商业用房、地下车库、人防工程和室外管网").repeated(4);
        db.exec("insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz) values('B-1','2024-03-05','城建公司','幸福小区','北环路8号')");
        db.exec("insert into sgxkz_fj(bh,jsdw,gcmc,jsdz,xh,xmmc,jjmj,jjmj_up,jjmj_dn,cs,cs_up,cs_dn)"
                " values('B-1','城建公司','幸福小区','北环路8号',1,?,10,8,2,3,2,1)", {item});
        // The window is pointed at permit B-1. Its btnprint goes to the test printer file here, as
        // the check on printed below shows.
        Tfrmsgxkz_fj w;
        w.edt_bh->setText("B-1");
        w.show();
        // The earlier straight print left this file behind. Removing it lets the next check prove
        // that 否 printed nothing.
        QFile::remove(printed);
        dialogs.clear();
        dialogs.answers = {Dialogs::Answer::Cancel};
        w.btnprint->click();
        QCOMPARE(dialogs.texts(), QStringList{"以下内容超出打印位置，将以“…”截断：项目名称。是否继续打印？"});
        QVERIFY(!QFile::exists(printed));
        w.btnprint->click(); // 是
        const QString annexText = pdfText(printed);
        // Finds the project name by its first 20 characters, then takes everything up to the next
        // mark. That piece must be longer than 20, a prefix of the stored name and shorter than
        // it: cut, but not emptied.
        const qsizetype at = annexText.indexOf(item.left(20));
        QVERIFY2(at >= 0, qPrintable(annexText));
        const QString cutItem = annexText.mid(at, annexText.indexOf("…", at) - at);
        QVERIFY2(cutItem.size() > 20 && item.startsWith(cutItem) && cutItem.size() < item.size(), qPrintable(cutItem));
    }

    void pageOffsetMovesWhatIsPrinted()
    {
        Layout l = Layouts::shipped(Reports::kCertificate);
        // Both renders draw the same texts in the same order, so they can be compared index by
        // index. Each box must move by exactly the offset in millimetres.
        const Document plain = render(l, {samplePermit(), {}});
        l.offset = QPointF(3, -2);
        const Document moved = render(l, {samplePermit(), {}});
        QCOMPARE(moved.pages[0].texts.size(), plain.pages[0].texts.size());
        for (int i = 0; i < plain.pages[0].texts.size(); ++i)
            QCOMPARE(moved.pages[0].texts[i].box, plain.pages[0].texts[i].box.translated(3, -2));
    }

    // 打印底图 with a page offset, saved to PDF from the preview: the page as
    // pdftoppm draws it is the page without the offset moved by 10 mm right
    // and down, the certificate's picture and the values alike.
    void pageOffsetMovesThePictureWithTheValues()
    {
        QTemporaryDir dir;
        DialogRecorder dialogs;
        // The hook checks that the preview's 打印底图 box starts ticked from the layout, then triggers
        // the save-as-PDF action. The file name comes from the recorder's files for that round.
        Reports::setPreviewHook([](PreviewDialog &p) {
            QVERIFY(child<QCheckBox>(&p, "chkPrintBackground")->isChecked());
            p.findChild<QAction *>("actSavePdf")->trigger();
        });
        Layout l = Layouts::load(Reports::kCertificate);
        l.printBackground = true;
        QImage pages[2];
        for (int i = 0; i < 2; ++i) {
            // Round 0 has no offset and round 1 moves 10 mm right and down. Each is saved as the
            // designed layout so that printCertificate loads it.
            l.offset = i ? QPointF(10, 10) : QPointF();
            Layouts::save(l);
            const QString pdf = dir.filePath(QString("offset%1.pdf").arg(i));
            dialogs.files = {pdf};
            Reports::printCertificate(nullptr, samplePermit(), true);
            pages[i] = pdfPageImage(pdf, 1, 50.8); // 2 pixels a millimetre
            // A null image means no PDF was written; the dialog texts are printed to show why.
            QVERIFY2(!pages[i].isNull(), qPrintable(dialogs.texts().join('\n')));
        }
        // Blurred to 1 pixel per 2 mm, where a thin line a pixel apart weighs
        // little; 10 mm is then 5 pixels.
        const QImage plain = pages[0].scaled(pages[0].size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage moved = pages[1].scaled(pages[1].size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QCOMPARE(moved.size(), plain.size());
        // The mean difference of grey, comparing the moved page at (x, y)
        // with the plain one at (x - d, y - d).
        auto difference = [&](int d) {
            double sum = 0;
            int n = 0;
            // Starting both loops at 5 keeps y - d and x - d inside the image for every d up to 5.
            for (int y = 5; y < moved.height(); ++y) {
                const uchar *a = moved.constScanLine(y), *b = plain.constScanLine(y - d);
                for (int x = 5; x < moved.width(); ++x, ++n)
                    sum += std::abs(int(a[x]) - int(b[x - d]));
            }
            return sum / n;
        };
        // difference(5) compares the pages with the 5-pixel offset undone, and difference(0)
        // compares them as they are. Undoing the offset must cut the mean grey difference below a
        // fifth. That only happens if the picture moved together with the values.
        const double together = difference(5), apart = difference(0);
        QVERIFY2(together < apart / 5, qPrintable(QString("%1 / %2").arg(together).arg(apart)));
    }

    void designedLayoutOverridesShippedAndResetRestores()
    {
        // init dropped any designed layout, so the certificate starts as shipped.
        QVERIFY(!Layouts::isDesigned(Reports::kCertificate));
        Layout l = Layouts::load(Reports::kCertificate);
        const QRectF shippedBox = l.item("jsdw")->box;
        l.item("jsdw")->box.translate(10, 5);
        l.item("jsdw")->font.size = 14;
        l.offset = QPointF(1.5, 2);
        // The save writes the whole layout as certificate.json in the temporary folder, after
        // which isDesigned reports true.
        Layouts::save(l);
        QVERIFY(Layouts::isDesigned(Reports::kCertificate));
        QVERIFY(QFile::exists(m_userDir.path() + "/reports/certificate.json"));

        const Layout again = Layouts::load(Reports::kCertificate);
        QCOMPARE(again.item("jsdw")->box, shippedBox.translated(10, 5));
        QCOMPARE(again.item("jsdw")->font.size, 14.0);
        QList<Text> lines;
        drawnText(render(again, {samplePermit(), {}}).pages[0], "jsdw", &lines);
        // The rendered item box adds the layout offset to the moved box: (10, 5) + (1.5, 2) =
        // (11.5, 7).
        QCOMPARE(lines.first().itemBox, shippedBox.translated(11.5, 7));

        Layouts::reset(Reports::kCertificate);
        QVERIFY(!Layouts::isDesigned(Reports::kCertificate));
        QCOMPARE(Layouts::load(Reports::kCertificate).item("jsdw")->box, shippedBox);

        // A damaged designed layout is reported and the shipped one is used.
        QFile f(Layouts::userFile(Reports::kCertificate));
        // A file that is not JSON is written at the designed-layout path. Loading must then return
        // the shipped layout and fill problem instead of failing.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
        f.close();
        QString problem;
        QCOMPARE(Layouts::load(Reports::kCertificate, &problem).item("jsdw")->box, shippedBox);
        QVERIFY(!problem.isEmpty());

        // So is one that parses but would print a blank or wrongly sized page.
        const QList<QPair<QString, QByteArray>> parsedButDamaged = {
            {Reports::kCertificate, "{}"},
            {Reports::kCertificate, "{\"items\": 5}"},
            {Reports::kCertificate, "{\"paper\": {\"width\": 0, \"height\": 0}, \"items\": []}"},
            {Reports::kAnnex, "{\"items\": [], \"table\": {\"columns\": []}}"},
        };
        // Each damaged content is written in turn and must be reported. It must also be replaced
        // by the shipped layout in its items, paper and table columns. Each case is reset before
        // the next, so one damaged file cannot hide another.
        for (const auto &[name, content] : parsedButDamaged) {
            QFile d(Layouts::userFile(name));
            QVERIFY(d.open(QIODevice::WriteOnly));
            d.write(content);
            d.close();
            problem.clear();
            const Layout loaded = Layouts::load(name, &problem);
            const Layout shipped = Layouts::shipped(name);
            QVERIFY2(!problem.isEmpty(), content.constData());
            QCOMPARE(loaded.items.size(), shipped.items.size());
            QCOMPARE(loaded.paper, shipped.paper);
            QCOMPARE(loaded.table.columns.size(), shipped.table.columns.size());
            Layouts::reset(name);
        }
    }

    // A layout file may hold any number for a font size: it is pulled into
    // the designer's range when read, for every font of the layout, and the
    // fitting of a text stays bounded whatever size it is given.
    void fontSizesAreBoundedWhateverTheLayoutHolds()
    {
        // Reads the shipped layout file as JSON, lets edit change it and writes the result as that
        // layout's designed file. The user folder is created first, since nothing may have been
        // saved into it yet.
        auto designWith = [](const QString &name, const std::function<void(QJsonObject &)> &edit) {
            QFile shippedFile(Layouts::shippedFile(name));
            QVERIFY(shippedFile.open(QIODevice::ReadOnly));
            QJsonObject o = QJsonDocument::fromJson(shippedFile.readAll()).object();
            edit(o);
            QDir().mkpath(Layouts::userFolder());
            QFile f(Layouts::userFile(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QJsonDocument(o).toJson());
        };
        // Sets size inside the font object stored under key, starting from an empty object if the
        // key is missing. The object is written back because QJsonObject::value returns a copy.
        auto setSize = [](QJsonObject &holder, const char *key, double size) {
            QJsonObject font = holder.value(key).toObject();
            font["size"] = size;
            holder[key] = font;
        };
        // Certificate: the first item gets a size far above any usable one, the second a size far
        // below.
        designWith(Reports::kCertificate, [&](QJsonObject &o) {
            QJsonArray items = o["items"].toArray();
            QJsonObject first = items[0].toObject();
            setSize(first, "font", 1e300);
            items[0] = first;
            QJsonObject second = items[1].toObject();
            setSize(second, "font", 0.01);
            items[1] = second;
            o["items"] = items;
        });
        // Annex: the table font is far too large, the title font negative, and the first end item,
        // if the layout has any, too large as well.
        designWith(Reports::kAnnex, [&](QJsonObject &o) {
            QJsonObject t = o["table"].toObject();
            setSize(t, "font", 1e6);
            setSize(t, "titleFont", -3);
            o["table"] = t;
            QJsonArray ends = o["endItems"].toArray();
            if (!ends.isEmpty()) {
                QJsonObject e = ends[0].toObject();
                setSize(e, "font", 3000);
                ends[0] = e;
                o["endItems"] = ends;
            }
        });

        QString problem;
        const Layout cert = Layouts::load(Reports::kCertificate, &problem);
        // Out-of-range sizes are pulled in silently. Loading reports no problem, and each size
        // ends up exactly on kMaxFontSize or kMinFontSize.
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(cert.items[0].font.size, kMaxFontSize);
        QCOMPARE(cert.items[1].font.size, kMinFontSize);
        const Layout annex = Layouts::load(Reports::kAnnex, &problem);
        QCOMPARE(annex.table.font.size, kMaxFontSize);
        QCOMPARE(annex.table.titleFont.size, kMinFontSize);
        if (!annex.endItems.isEmpty())
            QCOMPARE(annex.endItems[0].font.size, kMaxFontSize);

        // The designer opens on such a layout and offers the sizes it shows.
        DialogRecorder dialogs;
        // The designer's font size box shows the clamped size, and its maximum is that same bound.
        DesignerDialog designer(Reports::kCertificate);
        designer.selectItem(cert.items[0].name);
        QCOMPARE(child<QDoubleSpinBox>(&designer, "spnFontSize")->value(), kMaxFontSize);
        QCOMPARE(child<QDoubleSpinBox>(&designer, "spnFontSize")->maximum(), kMaxFontSize);

        // A layout made in code, never read from a file, fits as well.
        Layout made = Layouts::shipped(Reports::kCertificate);
        // Sizes set directly in memory, 1e300 and NaN, skip the clamping done on load. Rendering
        // must still draw both values in full, with the large one kept within the bound and inside
        // its box.
        made.item("jsdw")->font.size = 1e300;
        made.item("gcmc")->font.size = std::numeric_limits<double>::quiet_NaN();
        const Page page = render(made, {samplePermit(), {}}).pages[0];
        QList<Text> lines;
        QCOMPARE(drawnText(page, "jsdw", &lines), samplePermit()["jsdw"].toString());
        for (const Text &t : lines)
            QVERIFY(t.font.size <= kMaxFontSize && inside(t.box, t.itemBox));
        QCOMPARE(drawnText(page, "gcmc"), samplePermit()["gcmc"].toString());
    }

    // On a full disk the designed layout that was there stays, and the
    // save says it failed.
    void failedWriteKeepsTheDesignedLayout()
    {
        // A first, successful save creates a designed file. Its bytes are kept so they can be
        // compared after the failed write.
        Layout l = Layouts::load(Reports::kCertificate);
        l.item("jsdw")->box.translate(10, 5);
        Layouts::save(l);
        QFile saved(Layouts::userFile(Reports::kCertificate));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray before = saved.readAll();
        saved.close();

        l.item("jsdw")->box.translate(1, 1);
        {
            // For this scope, file writes are capped at just over half the earlier file's size, so
            // a save of a similar layout cannot complete and must throw AppError.
            const FileSizeLimit full(before.size() / 2 + 3);
            QVERIFY_THROWS_EXCEPTION(AppError, Layouts::save(l));
            // The designer's 保存 reports it and stays unsaved.
            DialogRecorder dialogs;
            DesignerDialog designer(Reports::kCertificate);
            designer.selectItem("jsdw");
            designer.moveSelection(1, 0);
            QTest::mouseClick(child<QPushButton>(&designer, "btnSave"), Qt::LeftButton);
            QCOMPARE(dialogs.shown.size(), 1);
            QCOMPARE(dialogs.shown[0].kind, Dialogs::Kind::ErrorBox);
            QVERIFY(designer.isDirty());
        }
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Once the cap is lifted, the earlier designed file is byte for byte unchanged, and no
        // other file is left in the folder.
        QCOMPARE(saved.readAll(), before);
        QCOMPARE(QDir(Layouts::userFolder()).entryList(QDir::Files), QStringList{"certificate.json"});
    }

    // A picture path that names a FIFO would block the reading for ever: the
    // page is drawn without it, and nobody opens the FIFO.
    void backgroundThatIsNoRegularFileIsNeverOpened()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath("底图.jpg");
        // A named pipe with a picture-like name. Opening it for reading blocks until a writer
        // appears.
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        // Stands at the other end: returns when a reader opens the FIFO. A
        // reader that is not ours is let go at once with an empty file.
        std::atomic<bool> releasing{false}, openedByPainter{false};
        // The writer's open blocks until some reader opens the FIFO. If it returns while releasing
        // is still false, the reader was the rendering or painting code.
        std::thread writer([&] {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
            if (!releasing)
                openedByPainter = true;
            if (fd >= 0)
                ::close(fd);
        });

        Layout l = Layouts::shipped(Reports::kCertificate);
        l.background = fifo;
        l.printBackground = true;
        // Rendering and painting with the background requested both happen while the writer is
        // still waiting.
        const Document doc = render(l, {samplePermit(), {}});
        QImage sheet(400, 300, QImage::Format_RGB32);
        {
            QPainter p(&sheet);
            // The painter is scaled by 0.01 so the page fits on the small image. Only whether the
            // FIFO gets opened matters here.
            p.scale(0.01, 0.01);
            paintPage(p, doc, 0, true);
        }
        // The document's background problem must name the FIFO path with native separators.
        const QString problem = backgroundProblem(doc);

        // The flag is set before this test's own non-blocking open, which returns at once on a
        // FIFO and wakes the writer. The flag marks that wake-up as ours, so the thread can be
        // joined.
        releasing = true;
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        writer.join();
        if (reader >= 0)
            ::close(reader);
        QVERIFY(!openedByPainter);
        QVERIFY2(problem.contains(QDir::toNativeSeparators(fifo)), qPrintable(problem));
    }

    // When 打印底图 asks for the picture and it cannot be drawn, the user is
    // told before anything is printed and chooses whether to go on without it.
    void missingOrRefusedBackgroundIsReported_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a picture") << QByteArray("这不是图片");
    }
    void missingOrRefusedBackgroundIsReported()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString picture = dir.filePath(QString("底图-%1.jpg").arg(QTest::currentDataTag()));
        // Only the 'not a picture' row writes a file. For the 'missing' row nothing exists at the
        // path.
        if (!content.isEmpty()) {
            QFile f(picture);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        Layout l = Layouts::load(Reports::kCertificate);
        l.background = picture;
        l.printBackground = true;
        // Saving as the designed layout makes printCertificate pick up the picture and 打印底图.
        Layouts::save(l);

        const QString printed = dir.filePath("printed.pdf");
        setTestPrinterFile(printed);
        DialogRecorder dialogs;
        // The single answer cancels. The OK/Cancel warning naming the picture is then the only
        // dialog, and nothing reaches the printer file.
        dialogs.answers = {Dialogs::Answer::Cancel};
        Reports::printCertificate(nullptr, samplePermit(), false);
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY2(dialogs.lastText().contains(QDir::toNativeSeparators(picture)), qPrintable(dialogs.lastText()));
        QCOMPARE(dialogs.shown[0].buttons, Dialogs::Buttons::OkCancel);
        QVERIFY(!QFile::exists(printed)); // cancelled: nothing printed

        // The answers are used up, so this run gets OK. More than 1000 bytes in the file shows
        // that a real page was printed without the picture.
        Reports::printCertificate(nullptr, samplePermit(), false); // OK: printed without it
        QCOMPARE(dialogs.shown.size(), 2);
        QVERIFY(QFileInfo(printed).size() > 1000);

        // The preview says so under its pages, and asks again before printing.
        QString note;
        // Inside the preview, the hook reads the note under the pages, queues a cancel, removes
        // the earlier printout and calls printNow. The checks after it show the question came
        // again and nothing was printed.
        Reports::setPreviewHook([&](PreviewDialog &dlg) {
            note = child<QLabel>(&dlg, "lblBackground")->text();
            dialogs.answers = {Dialogs::Answer::Cancel};
            QFile::remove(printed);
            dlg.printNow();
        });
        Reports::printCertificate(nullptr, samplePermit(), true);
        QVERIFY2(note.contains(QDir::toNativeSeparators(picture)), qPrintable(note));
        QCOMPARE(dialogs.shown.size(), 3);
        QVERIFY(!QFile::exists(printed));

        // Not asked for, not mentioned.
        l.printBackground = false;
        // With 打印底图 off, the missing picture gives no warning and the dialog count stays at three.
        Layouts::save(l);
        Reports::printCertificate(nullptr, samplePermit(), false);
        QCOMPARE(dialogs.shown.size(), 3);
    }

    // No lines, a few lines, and enough lines for several pages. The zero row still gives one
    // page, holding the titles and a totals row.
    void annexPaginatesWithTitlesAndTotals_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("none") << 0;
        QTest::newRow("one page") << 5;
        QTest::newRow("long") << 60;
    }
    void annexPaginatesWithTitlesAndTotals()
    {
        QFETCH(int, rows);
        const Layout l = Layouts::shipped(Reports::kAnnex);
        const Document doc = render(l, {annexHeader(), annexLines(rows)});
        const Table &t = l.table;
        // How many list rows fit on a page: the height from the list top to its bottom limit, less
        // the stacked title rows, divided by the row height. The totals row needs a slot too, so
        // pages = rows / perPage + 1. For example, if perPage were 20, 60 lines would fill three
        // pages and the totals would open a fourth.
        const int perPage = int((t.bottom - t.pos.y() - t.titleLevels() * t.titleRowHeight) / t.rowHeight);
        QCOMPARE(doc.pages.size(), rows / perPage + 1);

        QStringList xh;
        for (int p = 0; p < doc.pages.size(); ++p) {
            const Page &page = doc.pages[p];
            QStringList titles, cells;
            // Table texts with no field are title cells. Those with field xh are the serial-number
            // cells collected for the order check.
            for (const auto &tx : page.texts) {
                if (tx.item != "table")
                    continue;
                if (tx.field.isEmpty())
                    titles << tx.text;
                else if (tx.field == "xh")
                    cells << tx.text;
            }
            // The stacked titles, merged, on every page.
            QCOMPARE(titles.count("建设工程项目明细表"), 1);
            QCOMPARE(titles.count("层数"), 1);
            QCOMPARE(titles.count("地上"), 2);
            QVERIFY(titles.contains("总面积"));
            QCOMPARE(drawnText(page, "bh"), QString("2026-0042"));
            QCOMPARE(drawnText(page, "fzrq"), QString("2026年12月12日"));
            QCOMPARE(drawnText(page, "pageno"),
                     QString("第 %1 页  共 %2 页").arg(p + 1).arg(doc.pages.size()));
            // Nothing on any page reaches below the paper.
            for (const auto &tx : page.texts)
                QVERIFY(tx.box.bottom() <= page.size.height());
            xh += cells;
        }
        // Lines in order, then the totals: count, "合计" and the sums.
        QStringList expected;
        for (int i = 1; i <= rows; ++i)
            expected << QString::number(i);
        // The totals row repeats the line count in the xh column; with no lines it shows 0.
        expected << QString::number(rows);
        QCOMPARE(xh, expected);
        const Page &last = doc.pages.last();
        // The expected sums are 12.5 × (1 + … + rows) above ground and 3.25 × rows below. For 5
        // rows that is 187.5 and 16.25, a total of 203.75, each printed with two decimals.
        double up = 0;
        for (int i = 1; i <= rows; ++i)
            up += 12.5 * i;
        QStringList lastRow;
        // The totals row is taken to be the lowest xh cell on the last page, since its count sits
        // in the xh column below every line.
        const double totalsTop = [&] {
            double y = 0;
            for (const auto &tx : last.texts)
                if (tx.field == "xh")
                    y = std::max(y, tx.itemBox.top());
            return y;
        }();
        // The table cells on the totals row, in drawing order.
        for (const auto &tx : last.texts)
            if (tx.item == "table" && !tx.field.isEmpty() && tx.itemBox.top() == totalsTop)
                lastRow << tx.text;
        QCOMPARE(lastRow, QStringList({QString::number(rows), "合计", QString::number(up + 3.25 * rows, 'f', 2),
                                       QString::number(up, 'f', 2), QString::number(3.25 * rows, 'f', 2)}));
        // The remark follows the totals, on the last page only.
        QCOMPARE(drawnText(last, "bz"), QString("附件备注"));
        QList<Text> bz;
        drawnText(last, "bz", &bz);
        // The remark starts at least one row height below the top of the totals row, that is,
        // beneath it.
        QVERIFY(bz.first().itemBox.top() >= totalsTop + t.rowHeight);
        for (int p = 0; p + 1 < doc.pages.size(); ++p)
            QCOMPARE(drawnText(doc.pages[p], "bz"), QString());
    }

    void annexTotalsMoveToANewPageWhenTheLastPageIsFull()
    {
        const Layout l = Layouts::shipped(Reports::kAnnex);
        const Table &t = l.table;
        const int perPage = int((t.bottom - t.pos.y() - t.titleLevels() * t.titleRowHeight) / t.rowHeight);
        // Exactly perPage lines fill the first page and leave no room for the totals. They must
        // start a second page, which holds no project name but 合计.
        const Document doc = render(l, {annexHeader(), annexLines(perPage)});
        QCOMPARE(doc.pages.size(), 2);
        QStringList second;
        for (const auto &tx : doc.pages[1].texts)
            if (tx.field == "xmmc")
                second << tx.text;
        QCOMPARE(second, QStringList({"合计"}));
    }

    void findLocatesValues()
    {
        const Document doc = render(Layouts::shipped(Reports::kAnnex), {annexHeader(), annexLines(60)});
        // find returns a Hit holding a page index and an index into that page's texts.
        Hit hit = find(doc, "45号楼");
        QVERIFY(hit.valid());
        QCOMPARE(hit.page, 1);
        QCOMPARE(doc.pages[1].texts[hit.text].text, QString("45号楼"));
        // A search with no previous hit starts on the first page, and the permit number is in
        // every page header.
        hit = find(doc, "2026-0042");
        QCOMPARE(hit.page, 0);
        hit = find(doc, "2026-0042", hit); // the next one is on the next page's header
        QCOMPARE(hit.page, 1);
        QVERIFY(!find(doc, "不存在的内容").valid());

        // In the preview the hit is highlighted and scrolled into view.
        DialogRecorder dialogs;
        // After actualSize the view starts at the top. findNext on 58号楼 must move to page index 2
        // and scroll so that the hit's canvas rectangle lies wholly inside the viewport.
        PreviewDialog preview(Layouts::shipped(Reports::kAnnex), {annexHeader(), annexLines(60)});
        preview.resize(900, 600);
        preview.show();
        preview.actualSize();
        QCOMPARE(preview.scrollArea()->verticalScrollBar()->value(), 0);
        child<QLineEdit>(&preview, "edtFind")->setText("58号楼");
        QVERIFY(preview.findNext());
        QCOMPARE(preview.currentHit().page, 2);
        const QRect r = preview.canvas()->textRect(preview.currentHit());
        const int top = preview.scrollArea()->verticalScrollBar()->value();
        QVERIFY(r.top() >= top && r.bottom() <= top + preview.scrollArea()->viewport()->height());
        child<QLineEdit>(&preview, "edtFind")->setText("没有这个");
        QVERIFY(!preview.findNext());
        // A search with no match returns false and tells the user, quoting the text searched for.
        QCOMPARE(dialogs.lastText(), QString("没有找到“没有这个”。"));
    }

    void pdfAndXlsxAreWritten()
    {
        QTemporaryDir dir;
        const Document doc = render(Layouts::shipped(Reports::kAnnex), {annexHeader(), annexLines(60)});
        const QString pdf = dir.filePath("annex.pdf");
        // Both writers report success as a bool. A path inside a folder that does not exist makes
        // writeXlsx return false.
        QVERIFY(writePdf(pdf, doc, false));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        QVERIFY(bytes.size() > 5000);
        // Counting '/Type /Page' followed by a newline, carriage return or space matches page
        // objects but not '/Type /Pages'. The count must therefore equal the document's page
        // count.
        QCOMPARE(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "),
                 qsizetype(doc.pages.size()));

        const QString xlsx = dir.filePath("annex.xlsx");
        QVERIFY(writeXlsx(xlsx, doc));
        QFile x(xlsx);
        QVERIFY(x.open(QIODevice::ReadOnly));
        // An xlsx file is a zip archive, and zip archives begin with PK.
        QVERIFY(x.readAll().startsWith("PK"));
        QVERIFY(!writeXlsx(dir.filePath("no/such/folder/a.xlsx"), doc));
    }

    // The preview's 导出Excel: numbers are number cells shown in their
    // format, the lines of a remark stay apart in a wrapped cell, texts that
    // look like numbers (the permit number) stay texts.
    void excelExportKeepsNumbersAndLines()
    {
        QTemporaryDir dir;
        DialogRecorder dialogs;
        // The hook exports each preview's document through its 导出Excel action. File names come
        // from the recorder in order: the annex first, then the certificate.
        Reports::setPreviewHook([](PreviewDialog &p) { p.findChild<QAction *>("actExportXlsx")->trigger(); });
        QVariantMap header = annexHeader();
        header["bz"] = "第一行\r\n第二行";
        // An all-digit permit number, used to check that it is still written as a text cell.
        header["bh"] = "20260042";
        dialogs.files = {dir.filePath("annex.xlsx"), dir.filePath("certificate.xlsx")};
        Reports::printAnnex(nullptr, header, annexLines(2), true);
        Reports::printCertificate(nullptr, samplePermit(), true);
        // Exactly two dialogs, one file dialog for each export.
        QCOMPARE(dialogs.shown.size(), 2);

        // The cells of the annex by row, each row's values in column order.
        const auto annex = readXlsxSheet(dir.filePath("annex.xlsx"));
        QVERIFY(!annex.isEmpty());
        QMap<int, QMap<QString, XlsxCell>> rows;
        // readXlsxSheet maps cell references such as B3 to cells. Column letters are
        // right-justified to three characters so the inner QMap sorts them as columns: '  B' comes
        // before ' AA' because a space sorts before a letter.
        for (auto it = annex.begin(); it != annex.end(); ++it) {
            static const QRegularExpression ref("^([A-Z]+)(\\d+)$");
            const auto m = ref.match(it.key());
            rows[m.captured(2).toInt()][m.captured(1).rightJustified(3)] = it.value();
        }
        // Returns the first row, in row order, that has a cell equal to text, with its cells in
        // column order. Returns an empty list if no row has one.
        auto rowWith = [&](const QString &text) {
            for (const auto &row : rows)
                for (const XlsxCell &c : row)
                    if (c.value == text)
                        return row.values();
            return QList<XlsxCell>();
        };
        // A format of '-' marks a cell expected to be a shared string, of type s. Any other format
        // means a number cell with no type and that number format, where an empty format means
        // none.
        struct Expect { QString value, format; };
        const QList<std::pair<QString, QList<Expect>>> expected{
            {"1号楼", {{"1", ""}, {"1号楼", "-"}, {"15.75", "0.00"}, {"12.5", "0.00"}, {"3.25", "0.00"}, {"5", ""}, {"1", ""}}},
            {"合计", {{"2", ""}, {"合计", "-"}, {"44", "0.00"}, {"37.5", "0.00"}, {"6.5", "0.00"}}},
        };
        for (const auto &[key, cells] : expected) {
            const QList<XlsxCell> row = rowWith(key);
            QCOMPARE(row.size(), cells.size());
            for (int i = 0; i < cells.size(); ++i) {
                QCOMPARE(row[i].value, cells[i].value);
                if (cells[i].format == "-") {
                    QCOMPARE(row[i].type, QString("s"));
                } else {
                    QCOMPARE(row[i].type, QString());
                    QCOMPARE(row[i].format, cells[i].format);
                }
            }
        }
        // value(0) gives an empty cell if the row is missing, so that case fails on the type check
        // instead of crashing.
        QCOMPARE(rowWith("20260042").value(0).type, QString("s"));
        // The remark's CRLF is stored as a single LF, and the cell holding it has wrapping turned
        // on.
        const QList<XlsxCell> remark = rowWith("第一行\n第二行");
        QVERIFY(!remark.isEmpty());
        for (const XlsxCell &c : remark)
            if (c.value.contains("第一行"))
                QVERIFY(c.wrap);

        const auto certificate = readXlsxSheet(dir.filePath("certificate.xlsx"));
        bool price = false, lines = false;
        for (const XlsxCell &c : certificate) {
            // The certificate's price is stored as the number 1234.5 with format 0.00, not as the
            // text 1234.50 drawn on the page.
            price = price || (c.value == "1234.5" && c.type.isEmpty() && c.format == "0.00");
            lines = lines || (c.value == "第一行\n第二行" && c.wrap);
        }
        QVERIFY(price && lines);
    }

    // A remark longer than an Excel cell takes is cut with a visible mark,
    // never left out of the workbook in silence.
    void excelExportCutsAnOverlongTextVisibly()
    {
        QTemporaryDir dir;
        DialogRecorder dialogs;
        Reports::setPreviewHook([](PreviewDialog &p) { p.findChild<QAction *>("actExportXlsx")->trigger(); });
        QVariantMap header = annexHeader();
        // A remark of 40002 characters, too long both for its box on the page and for one cell.
        header["bz"] = "备注" + QString(40000, QChar('x'));
        dialogs.files = {dir.filePath("annex.xlsx")};
        Reports::printAnnex(nullptr, header, annexLines(1), true);
        // Asked once, before the preview: cut on the page, whole in the workbook.
        QCOMPARE(dialogs.shown.size(), 2);
        QVERIFY(dialogs.shown[0].text.contains("备注"));
        bool cut = false;
        for (const XlsxCell &c : readXlsxSheet(dir.filePath("annex.xlsx")))
            if (c.value.startsWith("备注xxx")) {
                // The cell is filled to exactly 32767 characters and ends with the …(已截断) mark, so
                // the cut is visible in the workbook.
                QCOMPARE(c.value.size(), 32767);
                QVERIFY(c.value.endsWith("…(已截断)"));
                cut = true;
            }
        QVERIFY(cut);
    }

    void printingWithoutAPrinterOffersThePreview()
    {
        if (!QPrinterInfo::availablePrinterNames().isEmpty())
            QSKIP("a printer is installed here");
        DialogRecorder dialogs;
        int previews = 0;
        Reports::setPreviewHook([&](PreviewDialog &) { ++previews; });
        // With no printer, a straight print warns first. Cancelling opens nothing; the second
        // call, answered OK, opens the preview instead.
        dialogs.answers = {Dialogs::Answer::Cancel};
        Reports::printCertificate(nullptr, samplePermit(), false);
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY(dialogs.lastText().contains("没有安装打印机"));
        QCOMPARE(dialogs.shown.last().buttons, Dialogs::Buttons::OkCancel);
        QCOMPARE(previews, 0);
        Reports::printCertificate(nullptr, samplePermit(), false); // OK: the preview instead
        QCOMPARE(previews, 1);
        // Ticked preview goes to the preview without a word.
        dialogs.clear();
        Reports::printAnnex(nullptr, annexHeader(), annexLines(3), true);
        QCOMPARE(previews, 2);
        QVERIFY(dialogs.shown.isEmpty());
    }

    void printingGoesStraightToTheDefaultPrinter()
    {
        QTemporaryDir dir;
        // The default printer writes to this file. A printout over 1000 bytes with no dialog and
        // no preview proves the direct path was taken.
        setTestPrinterFile(dir.filePath("printed.pdf"));
        DialogRecorder dialogs;
        int previews = 0;
        Reports::setPreviewHook([&](PreviewDialog &) { ++previews; });
        Reports::printCertificate(nullptr, samplePermit(), false);
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(previews, 0);
        QVERIFY(QFileInfo(dir.filePath("printed.pdf")).size() > 1000);
    }

    void designerMovesResizesAndSaves()
    {
        DialogRecorder dialogs;
        DesignerDialog designer(Reports::kCertificate);
        designer.show();
        const QRectF start = designer.layout().item("jsdw")->box;
        designer.selectItem("jsdw");
        auto *canvas = designer.findChild<DesignerCanvas *>();
        // Each arrow key moves the selected box by 0.5 mm. With Shift, Right widens it by 0.5 mm
        // and leaves x, y and height as the moves left them.
        QTest::keyClick(canvas, Qt::Key_Right);
        QTest::keyClick(canvas, Qt::Key_Down);
        QTest::keyClick(canvas, Qt::Key_Right, Qt::ShiftModifier); // wider
        QCOMPARE(designer.layout().item("jsdw")->box, QRectF(start.x() + 0.5, start.y() + 0.5, start.width() + 0.5, start.height()));
        QCOMPARE(child<QDoubleSpinBox>(&designer, "spnX")->value(), start.x() + 0.5);

        // A mouse drag moves the item under the pointer.
        auto bh = [&] { return designer.layout().item("bh"); }; // the list may move while editing
        const QRectF bhStart = bh()->box;
        // toWidget maps layout millimetres to canvas pixels. Pressing at the centre of bh selects
        // it as a page item.
        const QPoint from = canvas->toWidget(bhStart.center());
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        QCOMPARE(designer.selection().kind, Selection::PageItem);
        // The move event is built by hand so that it carries the held left button.
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(40, 0)), canvas->mapToGlobal(QPointF(from + QPoint(40, 0))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, from + QPoint(40, 0));
        // 40 pixels at the canvas zoom equal 40 / zoom mm, with 0.2 of slack. y was not dragged,
        // yet comes back rounded to one decimal, so a drag leaves positions at 0.1 mm steps.
        QVERIFY(std::fabs(bh()->box.x() - (bhStart.x() + 40 / canvas->zoom())) < 0.2);
        QCOMPARE(bh()->box.y(), std::round(bhStart.y() * 10) / 10);

        // The font size and alignment boxes write straight into the selected item; index 1 of the
        // alignment box is centre.
        child<QDoubleSpinBox>(&designer, "spnFontSize")->setValue(15);
        child<QComboBox>(&designer, "cmbAlign")->setCurrentIndex(1);
        QCOMPARE(bh()->font.size, 15.0);
        QCOMPARE(bh()->align, HAlign::Center);
        // The offset is a layout value. Changing it marks the designer dirty, and saving clears
        // the flag.
        child<QDoubleSpinBox>(&designer, "spnOffsetY")->setValue(-3);
        QVERIFY(designer.isDirty());
        child<QPushButton>(&designer, "btnSave")->click();
        QVERIFY(!designer.isDirty());

        const Layout saved = Layouts::load(Reports::kCertificate);
        QCOMPARE(saved.item("bh")->font.size, 15.0);
        QCOMPARE(saved.offset, QPointF(0, -3));
        // The saved x is rounded to two decimals.
        QCOMPARE(saved.item("jsdw")->box.x(), std::round((start.x() + 0.5) * 100) / 100);

        // After the recorder's OK, reset removes the designed layout and shows the shipped one in
        // the designer again.
        child<QPushButton>(&designer, "btnReset")->click(); // answered OK
        QVERIFY(!Layouts::isDesigned(Reports::kCertificate));
        QCOMPARE(designer.layout().item("bh")->box, bhStart);

        // Closing with unsaved changes asks; 不保存 drops them.
        designer.moveSelection(1, 1);
        designer.selectItem("gcmc");
        designer.moveSelection(1, 1);
        dialogs.clear();
        dialogs.answers = {Dialogs::Answer::Discard};
        designer.close();
        QCOMPARE(dialogs.lastText(), QString("报表格式已修改，是否保存？"));
        QVERIFY(!Layouts::isDesigned(Reports::kCertificate));
    }

    void annexDesignerMovesTheList()
    {
        DialogRecorder dialogs;
        DesignerDialog designer(Reports::kAnnex);
        designer.selectItem("table");
        const QPointF pos = designer.layout().table.pos;
        const double bottom = designer.layout().table.bottom;
        designer.moveSelection(0, 5);
        QCOMPARE(designer.layout().table.pos, pos + QPointF(0, 5));
        QCOMPARE(designer.layout().table.bottom, bottom); // it holds fewer rows a page
        // Resizing by -18 mm leaves the list 162 mm wide, so it was 180 mm and every column scales
        // by 162 / 180 = 0.9. Column 1 goes from 58 to 52.2 mm.
        designer.resizeSelection(-18, 0); // narrower: columns shrink in proportion
        QVERIFY(std::fabs(designer.layout().table.width() - 162) < 0.01);
        designer.save();
        QVERIFY(std::fabs(Layouts::load(Reports::kAnnex).table.columns[1].width - 58 * 0.9) < 0.01);
        // Neither the move, the resize nor the save raised any dialog.
        QVERIFY(dialogs.shown.isEmpty());
    }

    // The list moved 50 mm down in the designer (上 typed from 66 to 116),
    // printed with 26 lines: pdftotext finds every line once, in order, each
    // above the page number of its page and on the paper; the totals and the
    // remark follow. A layout that an older designer saved with the list's
    // bottom line moved past the paper prints the same way.
    void annexListMovedDownBreaksBeforeThePageNumber_data()
    {
        QTest::addColumn<bool>("oldBottom");
        QTest::newRow("moved in the designer") << false;
        QTest::newRow("bottom line past the paper") << true;
    }
    void annexListMovedDownBreaksBeforeThePageNumber()
    {
        QFETCH(bool, oldBottom);
        QTemporaryDir dir;
        DialogRecorder dialogs;
        {
            DesignerDialog designer(Reports::kAnnex);
            designer.show();
            QVERIFY(QTest::qWaitForWindowActive(&designer));
            designer.selectItem("table");
            // Typed as a user would: click into spnY, select all, type 116 and press Enter, which
            // commits the list's new top.
            UserInput::click(child<QDoubleSpinBox>(&designer, "spnY"));
            UserInput::key(Qt::Key_A, Qt::ControlModifier);
            UserInput::type("116\n");
            QCOMPARE(designer.layout().table.pos.y(), 116.0);
            QVERIFY(designer.save());
        }
        // A bottom of 324 mm lies beyond the 297 mm paper. The pages must still break above the
        // page number.
        if (oldBottom) {
            Layout l = Layouts::load(Reports::kAnnex);
            l.table.bottom = 324;
            Layouts::save(l);
        }
        QVERIFY(dialogs.shown.isEmpty());

        const QString pdf = dir.filePath("annex.pdf");
        dialogs.files = {pdf};
        // The hook saves the preview as a PDF under the recorder's file name.
        Reports::setPreviewHook([](PreviewDialog &p) { p.saveAsPdf(); });
        Reports::printAnnex(nullptr, annexHeader(), annexLines(26), true);
        QVERIFY2(QFile::exists(pdf), qPrintable(dialogs.texts().join('\n')));

        const QList<PdfWord> words = pdfWords(pdf);
        // 297 mm in PDF points: 297 / 25.4 × 72 ≈ 841.9, the bottom edge of the paper for word
        // boxes that grow downward.
        const double paperBottom = 297 / 25.4 * 72;
        QMap<int, double> pageNumberTop; // by page
        int pages = 0;
        // The top of the word 第 on each page marks that page's page-number row, and every page
        // must have one.
        for (const PdfWord &w : words) {
            pages = std::max(pages, w.page);
            if (w.text == "第")
                pageNumberTop[w.page] = w.box.top();
        }
        QVERIFY(pages >= 2);
        QCOMPARE(pageNumberTop.size(), pages);
        QStringList lines;
        QMap<QString, int> linePage;
        // Words at or below the page-number row are skipped. Each 号楼 project name is collected in
        // reading order along with its page. Those names, 合计 and the remark must all end above the
        // page number.
        for (const PdfWord &w : words) {
            QVERIFY2(w.box.bottom() <= paperBottom, qPrintable(w.text));
            if (w.text == "第" || w.text == "页" || w.text == "共" || w.box.top() >= pageNumberTop[w.page])
                continue; // the page number itself
            if (w.text.endsWith("号楼")) {
                lines << w.text;
                linePage[w.text] = w.page;
            }
            if (w.text.endsWith("号楼") || w.text == "合计" || w.text == "附件备注")
                QVERIFY2(w.box.bottom() < pageNumberTop[w.page], qPrintable(w.text));
        }
        // The page number's row holds nothing else.
        for (const PdfWord &w : words)
            if (w.box.top() >= pageNumberTop.value(w.page, paperBottom))
                QVERIFY2(QStringList({"第", "页", "共"}).contains(w.text) || w.text.toInt() > 0, qPrintable(w.text));
        QStringList expected;
        for (int i = 1; i <= 26; ++i)
            expected << QString("%1号楼").arg(i);
        QCOMPARE(lines, expected);
        // The last line is on a later page than the first, so the 26 lines really were split
        // across pages.
        QVERIFY(linePage["26号楼"] > linePage["1号楼"]);
        const QString text = pdfText(pdf);
        QCOMPARE(text.count("合计"), 1);
        // The last page's number shows the page count twice.
        QVERIFY(text.contains(QString("第%1页共%1页").arg(pages)));
        QVERIFY(text.contains("附件备注"));
    }

    // The designer keeps every element on the paper: a place typed off it is
    // refused with a word and the field shows the place kept; the mouse and
    // the arrow keys stop at the edge; a paper too small for an item is
    // refused as well.
    void designerKeepsItemsOnThePaper()
    {
        DialogRecorder dialogs;
        DesignerDialog designer(Reports::kAnnex);
        designer.show();
        QVERIFY(QTest::qWaitForWindowActive(&designer));
        auto typeInto = [&](const char *name, const QString &value) {
            UserInput::click(child<QDoubleSpinBox>(&designer, name));
            UserInput::key(Qt::Key_A, Qt::ControlModifier);
            UserInput::type(value + "\n");
        };
        designer.selectItem("pageno"); // 15, 282, 180 × 6 on 210 × 297
        // 292 + 6 = 298 mm would pass the 297 mm paper. The move is refused with a message, the
        // box keeps 282 and the designer stays clean.
        typeInto("spnY", "292");
        QCOMPARE(dialogs.texts(), QStringList{"“页码”超出纸张（210 × 297 毫米）。\n位置没有改变。"});
        QCOMPARE(designer.layout().item("pageno")->box.top(), 282.0);
        QCOMPARE(child<QDoubleSpinBox>(&designer, "spnY")->value(), 282.0);
        QVERIFY(!designer.isDirty());
        typeInto("spnY", "291"); // the whole box still on the paper
        QCOMPARE(designer.layout().item("pageno")->box.top(), 291.0);
        // Forty steps of 0.5 mm would add 20 mm each way, but the box stops at the paper. x goes
        // from 15 to 210 - 180 = 30 and y stays at 297 - 6 = 291.
        for (int i = 0; i < 40; ++i)
            designer.moveSelection(0.5, 0.5);
        QCOMPARE(designer.layout().item("pageno")->box, QRectF(30, 291, 180, 6));

        // The list needs room for its titles and one row above the page number.
        dialogs.clear();
        // A list top of 270 leaves no room for the title rows plus one line before the rows limit.
        // It is refused and the top stays at 66.
        designer.selectItem("table");
        typeInto("spnY", "270");
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY2(dialogs.lastText().startsWith("明细表放不下表头和一行"), qPrintable(dialogs.lastText()));
        QCOMPARE(designer.layout().table.pos.y(), 66.0);
        // Four hundred steps of 0.5 mm try to move the list 200 mm down. It moves, but stops once
        // its titles plus one row reach listRowsLimit, within 0.005.
        for (int i = 0; i < 400; ++i)
            designer.moveSelection(0, 0.5);
        const Table &t = designer.layout().table;
        QVERIFY(t.pos.y() > 66);
        QVERIFY(t.pos.y() + t.titleLevels() * t.titleRowHeight + t.rowHeight <= designer.layout().listRowsLimit() + 0.005);

        // Paper narrower than the title's box.
        dialogs.clear();
        // A 150 mm paper is narrower than the title's box. The width stays 210, the field shows
        // 210 again, and no placement problem remains.
        typeInto("spnPaperWidth", "150");
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY2(dialogs.lastText().contains("超出纸张"), qPrintable(dialogs.lastText()));
        QCOMPARE(designer.layout().paper.width(), 210.0);
        QCOMPARE(child<QDoubleSpinBox>(&designer, "spnPaperWidth")->value(), 210.0);
        QVERIFY(designer.layout().placementProblems().isEmpty());
    }

    // What the clerk types changes what he typed into and nothing else: the
    // cursor of a fixed text stays where he types, the position boxes show
    // the layout's two decimals, and one box written leaves the other three
    // values (and a list's column widths) exactly as they were.
    void designerChangesOnlyWhatIsTyped()
    {
        DialogRecorder dialogs;
        DesignerDialog designer(Reports::kCertificate);
        designer.show();
        QVERIFY(QTest::qWaitForWindowActive(&designer));
        designer.selectItem("zjbh_label");
        auto *text = child<QLineEdit>(&designer, "edtText");
        QCOMPARE(text->text(), QString("证件编号："));
        // Clicking into the text, pressing Home and typing AB must leave the cursor after the
        // typed letters, with each keystroke reaching the layout item.
        UserInput::click(text);
        UserInput::key(Qt::Key_Home);
        UserInput::type("AB");
        QCOMPARE(text->text(), QString("AB证件编号："));
        QCOMPARE(text->cursorPosition(), 2);
        QCOMPARE(designer.layout().item("zjbh_label")->text, QString("AB证件编号："));

        designer.selectItem("bh");
        const QRectF start = designer.layout().item("bh")->box; // 85.85, 82.96, 51.82 × 7.95
        // Each position box shows two decimals followed by a space and the unit, for example 85.85
        // mm.
        for (const char *name : {"spnX", "spnY", "spnW", "spnH"})
            QVERIFY2(child<QDoubleSpinBox>(&designer, name)->text().contains(QRegularExpression("\\.\\d\\d ")), name);
        QCOMPARE(child<QDoubleSpinBox>(&designer, "spnX")->text(), QString("85.85 mm"));
        auto typeInto = [&](const char *name, const QString &value) {
            UserInput::click(child<QDoubleSpinBox>(&designer, name));
            UserInput::key(Qt::Key_A, Qt::ControlModifier);
            UserInput::type(value + "\n");
        };
        // Only y changes. x, width and height keep their exact values, and the saved x is still
        // exactly 85.85.
        typeInto("spnY", "83.5");
        const QRectF box = designer.layout().item("bh")->box;
        QCOMPARE(box.y(), 83.5);
        QCOMPARE(box.x(), start.x());
        QCOMPARE(box.width(), start.width());
        QCOMPARE(box.height(), start.height());
        designer.save();
        QCOMPARE(Layouts::load(Reports::kCertificate).item("bh")->box.x(), 85.85);

        // The list: its left edge typed, its columns keep their widths.
        DesignerDialog annex(Reports::kAnnex);
        annex.show();
        QVERIFY(QTest::qWaitForWindowActive(&annex));
        annex.selectItem("table");
        // Typing a new left edge moves the list to x = 16 and leaves its top, its row height and
        // every column width unchanged.
        const Table before = annex.layout().table;
        UserInput::click(child<QDoubleSpinBox>(&annex, "spnX"));
        UserInput::key(Qt::Key_A, Qt::ControlModifier);
        UserInput::type("16\n");
        const Table after = annex.layout().table;
        QCOMPARE(after.pos, QPointF(16, before.pos.y()));
        QCOMPARE(after.rowHeight, before.rowHeight);
        for (int i = 0; i < before.columns.size(); ++i)
            QCOMPARE(after.columns[i].width, before.columns[i].width);
    }

    // The close question offers 保存, 不保存 and 取消; 取消 leaves the designer
    // open with its changes, which 保存 can still store.
    void designerCloseQuestionHasThreeAnswers_data()
    {
        // Each answer is tried with both ways of closing: the 关闭 button and the Escape key.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("closedBy");
        for (const char *closedBy : {"关闭", "Esc"}) {
            QTest::addRow("保存, %s", closedBy) << int(Dialogs::Answer::Ok) << closedBy;
            QTest::addRow("不保存, %s", closedBy) << int(Dialogs::Answer::Discard) << closedBy;
            QTest::addRow("取消, %s", closedBy) << int(Dialogs::Answer::Cancel) << closedBy;
        }
    }
    void designerCloseQuestionHasThreeAnswers()
    {
        QFETCH(int, answer);
        QFETCH(QString, closedBy);
        DialogRecorder dialogs;
        DesignerDialog designer(Reports::kCertificate);
        designer.show();
        QVERIFY(QTest::qWaitForWindowActive(&designer));
        designer.selectItem("jsdw");
        designer.moveSelection(2, 1);
        const QRectF moved = designer.layout().item("jsdw")->box;
        auto *btnClose = child<QPushButton>(&designer, "btnClose");
        // Closes the designer with the Escape key or by clicking 关闭.
        auto closeIt = [&] {
            if (closedBy == "Esc")
                UserInput::key(Qt::Key_Escape);
            else
                UserInput::click(btnClose);
        };

        // The single queued answer goes to the save question. The data row stores the answer as an
        // int, which is cast back here.
        dialogs.answers = {Dialogs::Answer(answer)};
        closeIt();
        QCOMPARE(dialogs.texts(), QStringList{"报表格式已修改，是否保存？"});
        QCOMPARE(dialogs.shown[0].buttons, Dialogs::Buttons::SaveDiscardCancel);
        QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Question);
        // 保存 stores the moved box and closes. 不保存 closes with nothing designed. 取消 keeps the
        // designer open and dirty, with the moved box still in memory.
        switch (Dialogs::Answer(answer)) {
        case Dialogs::Answer::Ok:
            QVERIFY(!designer.isVisible());
            QCOMPARE(Layouts::load(Reports::kCertificate).item("jsdw")->box, moved);
            break;
        case Dialogs::Answer::Discard:
            QVERIFY(!designer.isVisible());
            QVERIFY(!Layouts::isDesigned(Reports::kCertificate));
            break;
        case Dialogs::Answer::Cancel:
            QVERIFY(designer.isVisible());
            QVERIFY(designer.isDirty());
            QVERIFY(!Layouts::isDesigned(Reports::kCertificate));
            QCOMPARE(designer.layout().item("jsdw")->box, moved);
            // Still at work: saved with 保存, then closed without a question.
            UserInput::click(child<QPushButton>(&designer, "btnSave"));
            QCOMPARE(Layouts::load(Reports::kCertificate).item("jsdw")->box, moved);
            dialogs.clear();
            closeIt();
            QVERIFY(dialogs.shown.isEmpty());
            QVERIFY(!designer.isVisible());
            break;
        }
    }

    // A number typed into a box and not yet confirmed with Enter or Tab is
    // a change: closing asks about it, and OK saves it.
    void designerTakesATypedNumberOnClose_data()
    {
        // Three boxes of different kinds (an item position, an item font and the layout offset),
        // each closed three ways: Esc in the box, the 关闭 button and close().
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("closedBy");
        for (const char *closedBy : {"Esc", "关闭", "close box"}) {
            QTest::addRow("left, %s", closedBy) << "spnX" << "33.5" << closedBy;
            QTest::addRow("font size, %s", closedBy) << "spnFontSize" << "14" << closedBy;
            QTest::addRow("offset down, %s", closedBy) << "spnOffsetY" << "-2.5" << closedBy;
        }
    }
    void designerTakesATypedNumberOnClose()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, closedBy);
        DialogRecorder dialogs; // answers OK
        DesignerDialog designer(Reports::kCertificate);
        designer.show();
        QVERIFY(QTest::qWaitForWindowActive(&designer));
        designer.selectItem("jsdw");
        QVERIFY(!designer.isDirty());

        auto *spin = child<QDoubleSpinBox>(&designer, box);
        // The box must be on screen so it can take a real click and keyboard focus.
        QVERIFY(spin->isVisible() && !spin->visibleRegion().isEmpty());
        QTest::mouseClick(spin, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), spin);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        // Select all and type, without Enter or Tab, so the value is still only text in the box.
        QTest::keyClicks(QApplication::focusWidget(), typed);

        if (closedBy == "Esc")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else if (closedBy == "关闭")
            QTest::mouseClick(child<QPushButton>(&designer, "btnClose"), Qt::LeftButton);
        else
            designer.close();
        // The recorder answers OK, which saves; the typed value must be the one in the saved
        // layout.
        QVERIFY(!designer.isVisible());
        QCOMPARE(dialogs.texts(), QStringList{"报表格式已修改，是否保存？"});

        const Layout saved = Layouts::load(Reports::kCertificate);
        const double value = typed.toDouble();
        if (box == "spnX")
            QCOMPARE(saved.item("jsdw")->box.x(), value);
        else if (box == "spnFontSize")
            QCOMPARE(saved.item("jsdw")->font.size, value);
        else
            QCOMPARE(saved.offset.y(), value);
    }

    // The designer opens no larger than the screen (here the test screen of
    // 800 × 600): the page is scaled into the window, the fields scroll, and
    // 保存 and 关闭 stay in view.
    void designerFitsASmallScreen_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::newRow("certificate, landscape") << QString(Reports::kCertificate);
        QTest::newRow("annex, portrait") << QString(Reports::kAnnex);
    }
    void designerFitsASmallScreen()
    {
        QFETCH(QString, layout);
        DialogRecorder dialogs;
        QWidget opener; // the window whose 设计报表 opens it
        opener.resize(400, 300);
        opener.show();
        DesignerDialog designer(layout, &opener);
        designer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        // The available geometry excludes the screen's panels, and the designer's whole frame must
        // fit inside it.
        const QRect screen = designer.screen()->availableGeometry();
        QVERIFY2(screen.size().width() < 1000, "the test screen is expected to be small");
        QVERIFY2(screen.contains(designer.frameGeometry()),
                 qPrintable(QString("%1,%2 %3x%4").arg(designer.frameGeometry().x()).arg(designer.frameGeometry().y())
                                .arg(designer.frameGeometry().width()).arg(designer.frameGeometry().height())));

        // A widget counts as fully shown when it is visible, its visible region covers its whole
        // rect, and it lies within the designer.
        auto shownWhole = [&](QWidget *w) {
            return w->isVisible() && w->visibleRegion().boundingRect() == w->rect()
                   && designer.rect().contains(QRect(w->mapTo(&designer, QPoint()), w->size()));
        };
        for (const char *name : {"btnSave", "btnReset", "btnClose"})
            QVERIFY2(shownWhole(child<QPushButton>(&designer, name)), name);

        // The whole page lies inside the canvas.
        auto *canvas = designer.findChild<DesignerCanvas *>();
        const QSizeF page = designer.layout().pageSize();
        QVERIFY(shownWhole(canvas));
        // The page's corners, mapped to canvas pixels, span a rectangle that must lie inside the
        // canvas.
        QVERIFY(canvas->rect().contains(QRect(canvas->toWidget({0, 0}), canvas->toWidget({page.width(), page.height()}))));

        // Every field can be scrolled into view.
        auto *fields = designer.findChild<QScrollArea *>("fieldsArea");
        QVERIFY(fields);
        // Each named field, once scrolled to, must have some visible area.
        for (const char *name : {"lstItems", "spnX", "spnFontSize", "edtText", "spnOffsetY", "cmbOrientation"}) {
            auto *w = designer.findChild<QWidget *>(name);
            QVERIFY2(w, name);
            fields->ensureWidgetVisible(w);
            QVERIFY2(!w->visibleRegion().isEmpty(), name);
        }
    }

    void entryWindowPrintsTheSavedPermit()
    {
        TestDatabase db;
        // Both are set before the window is built. With appendmode "add", the save below inserts
        // the single row the count checks.
        cur_uid = "admin";
        appendmode = "add";
        TfrmPaperAppend w;
        w.show();
        const QVariantMap permit = samplePermit();
        w.edt_bh->setText(permit["bh"].toString());
        w.dtp_fzrq->setDate(QDate(2026, 12, 12));
        // Combo boxes are named cmb_ plus the field and line edits edt_ plus the field, so each
        // sample value goes into its box by name.
        for (const char *f : {"jsdw", "gcmc", "jsdz", "jsgm", "kcdw", "sjdw", "sgdw", "jldw"})
            child<QComboBox>(&w, QString("cmb_") + f)->setEditText(permit[f].toString());
        for (const char *f : {"kcdwxmfzr", "sjdwxmfzr", "sgdwxmfzr", "zjlgcs", "kgrq", "jgrq", "zjbh"})
            child<QLineEdit>(&w, QString("edt_") + f)->setText(permit[f].toString());
        w.edt_htjg->setValue(1234.5);
        // The remark is typed with a plain LF, yet the printed texts must still match a render of
        // the sample's CRLF remark.
        w.mem_bz->setPlainText("第一行\n第二行");
        w.btnsave->click();
        QCOMPARE(db.scalar("select count(*) from sgxkz").toInt(), 1);
        Document printed;
        Reports::setPreviewHook([&](PreviewDialog &p) { printed = p.document(); });
        DialogRecorder dialogs;
        w.cbox_disppreview->setChecked(true);
        // With the preview box ticked, printing must open the preview and show no dialog.
        w.btnprintClick();
        QVERIFY(dialogs.shown.isEmpty());
        // The printed document must match a render of the sample permit with the current layout,
        // text for text and box for box. That shows every box's value reached the report
        // unchanged.
        const Document expected = render(Layouts::load(Reports::kCertificate), {permit, {}});
        QCOMPARE(printed.pages.size(), 1);
        QCOMPARE(printed.pages[0].texts.size(), expected.pages[0].texts.size());
        for (int i = 0; i < expected.pages[0].texts.size(); ++i) {
            QCOMPARE(printed.pages[0].texts[i].text, expected.pages[0].texts[i].text);
            QCOMPARE(printed.pages[0].texts[i].box, expected.pages[0].texts[i].box);
        }
        // The picture is there to preview, not printed on the pre-printed form.
        QVERIFY(!QImage(printed.background).isNull());
        QVERIFY(!printed.printBackground);
    }

    void annexWindowPrintsItsListAndHeader()
    {
        TestDatabase db;
        for (int i = 1; i <= 3; ++i)
            db.exec("insert into sgxkz_fj(bh,jsdw,gcmc,jsdz,jsdwxmfzr,xh,xmmc,jjmj,jjmj_up,jjmj_dn,cs,cs_up,cs_dn,bz,czy)"
                    " values('B-1','城建公司','幸福小区','北环路8号','甲',?,?,10.5,8.25,2.25,3,2,1,'','李四')",
                    {i, QString("%1号楼").arg(i)});
        // A line belonging to another permit, B-2, which must not appear in B-1's annex.
        db.exec("insert into sgxkz_fj(bh,xh,xmmc,jjmj) values('B-2',1,'别的许可证',1)");
        db.exec("insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz,bz) values('B-1','2024-03-05','城建公司','幸福小区','北环路8号','许可证的备注')");
        Tfrmsgxkz_fj w;
        // The header as the entry window's boxes held it, changed there after the save.
        w.edt_bh->setText("B-1");
        w.edt_jsdw->setText("未保存单位");
        w.edt_fzrq->setText("2025/1/1");
        // The stored annex remark is changed in the database after the rows were written; the
        // print must pick up the new value.
        db.exec("update sgxkz_fj set bz='附件的备注' where bh='B-1'");
        // Not saved yet: the annex prints as stored.
        w.edt_jsdwxmfzr->setText("乙");
        w.mem_bz->setPlainText("许可证的备注");
        w.show();
        Document printed;
        Reports::setPreviewHook([&](PreviewDialog &p) { printed = p.document(); });
        DialogRecorder dialogs;
        w.cbox_disppreview->setChecked(true);
        w.btnprint->click();
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(printed.pages.size(), 1);
        const Page &page = printed.pages[0];
        // The header values come from storage: jsdwxmfzr is 甲 as stored, not the typed 乙. jsdw and
        // fzrq come from the permit, not the edit boxes, and the remark is the annex's, not the
        // permit's.
        QCOMPARE(drawnText(page, "jsdwxmfzr"), QString("甲"));
        QCOMPARE(drawnText(page, "jsdw"), QString("城建公司"));
        QCOMPARE(drawnText(page, "fzrq"), QString("2024年3月5日"));
        QCOMPARE(drawnText(page, "bz"), QString("附件的备注"));
        QStringList names;
        for (const auto &t : page.texts)
            if (t.field == "xmmc")
                names << t.text;
        // The three stored lines, then the totals row.
        QCOMPARE(names, QStringList({"1号楼", "2号楼", "3号楼", "合计"}));
        QVERIFY(find(printed, "31.50").valid()); // 3 x 10.50

        // Another copy deleted the permit meanwhile: nothing is printed.
        db.exec("delete from sgxkz where bh='B-1'");
        // The permit was deleted before this print, which must stop with a message and open no
        // preview.
        printed = Document();
        w.btnprint->click();
        QCOMPARE(dialogs.lastText(), QString("该许可证已不存在，不能打印附件！"));
        QVERIFY(printed.pages.isEmpty());
        // The permit row is put back for the check that follows.
        db.exec("insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz) values('B-1','2024-03-05','城建公司','幸福小区','北环路8号')");

        // Only when no printer is installed: with the preview off, printing must warn that there
        // is none.
        if (QPrinterInfo::availablePrinterNames().isEmpty()) {
            w.cbox_disppreview->setChecked(false);
            dialogs.answers = {Dialogs::Answer::Cancel};
            w.btnprint->click();
            QVERIFY(dialogs.lastText().contains("没有安装打印机"));
        }
    }

    void screenshots()
    {
        // Runs only when REPORT_SHOTS names a folder; otherwise the test is skipped and normal
        // runs write no files.
        const QString dir = qEnvironmentVariable("REPORT_SHOTS");
        if (dir.isEmpty())
            QSKIP("set REPORT_SHOTS to a folder to write screenshots");
        DialogRecorder dialogs;
        {
            PreviewDialog p(Layouts::shipped(Reports::kCertificate), {samplePermit(), {}});
            p.resize(1300, 880);
            p.show();
            // Short waits let the widgets paint before they are grabbed.
            QTest::qWait(50);
            p.grab().save(dir + "/preview-certificate.png");
            child<QLineEdit>(&p, "edtFind")->setText("赵六");
            p.findNext();
            p.actualSize();
            p.findNext();
            QTest::qWait(50);
            p.grab().save(dir + "/preview-certificate-find.png");
        }
        {
            PreviewDialog p(Layouts::shipped(Reports::kAnnex), {annexHeader(), annexLines(40)});
            p.resize(1000, 880);
            p.show();
            QTest::qWait(50);
            p.grab().save(dir + "/preview-annex.png");
            p.fitWidth();
            // Scrolls the view to 200 pixels below the top of the second page.
            p.scrollArea()->verticalScrollBar()->setValue(p.canvas()->pageRect(1).top() + 200);
            QTest::qWait(50);
            p.grab().save(dir + "/preview-annex-page2.png");
        }
        {
            DesignerDialog d(Reports::kCertificate);
            d.show();
            d.selectItem("jsdw");
            QTest::qWait(50);
            d.grab().save(dir + "/designer-certificate.png");
        }
        {
            DesignerDialog d(Reports::kAnnex);
            d.show();
            d.selectItem("table");
            QTest::qWait(50);
            d.grab().save(dir + "/designer-annex.png");
        }
    }
};

// The moc file included after this line holds the meta-object code for ReportsTest, because the
// class is declared in this .cpp file.
PERMIT_TEST_MAIN(ReportsTest)
#include "test_reports.moc"

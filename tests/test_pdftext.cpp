// Text in the PDF files the program writes reads back as the characters
// drawn: certificate and annex (saved from the preview, printed, bold), and
// the grid's printout. Read with poppler's pdftotext. And 宋体's bold, which
// its font only synthesizes, shows in the preview.
#include "tests/support/testsupport.h"

#include "platform/appsetup.h"
#include "platform/database.h"
#include "platform/datagrid.h"
#include "platform/reports.h"

#include <QAction>
#include <QCheckBox>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRawFont>

using namespace Report;

// Ideographs that the common CJK fonts draw with the glyph of their Kangxi
// radical (or radical supplement) form; a PDF writer that maps glyphs back to
// code points may then read them as radicals.
static const QString kRadicalShared = QStringLiteral(
    "一丨丬丶丿乙乚乛亀亅二亠人亻儿兀入八冂冖冫几凵刀刂力勹匕匚匸十卜卤卩厂厶又口囗土士夂大女子宀寸小尢尣尸屮山巛"
    "工己巳巾干幺广廴廾弋弓彐彑彡彳心忄戈户手扌支攴攵文斉斗斤方无旡日曰月木欠止歹歺殳毋母比毛氏民气水氵火灬爪"
    "父爻爿片牙牛犬犭玄玉瓜瓦甘生用田疋疒癶白皮皿目矛矢石示礻禸禾穴立竜竹米糸糹纟缶网罒罓羊羽老耂而耒聿肀肉臣"
    "自至臼舌舛舟艮色艸艹虍虎虫血行衣衤襾覀見见角言讠谷豆豕豸貝贝赤走足身車车辛辰辵辶邑酉釆里金钅長镸长門门阜"
    "阝隶隹雨靑青非面革韋韦韭音頁页風风飛飞食飠饣首香馬马骨高髟鬥鬯鬲鬼魚鱼鳥鸟鹵鹿麥麦麻黃黄黍黑黹黽黾鼎鼓鼠"
    "鼻齊齐齒齿龍龙龜龟龠");

// The shared ideographs that the font of 宋体 has glyphs of its own for.
static QString coveredShared()
{
    // QRawFont::fromFont resolves the family to the one font Qt matched for it, so
    // supportsCharacter asks that font alone; an ideograph it could draw only through a fallback
    // font is left out of the result.
    const QRawFont raw = QRawFont::fromFont(QFont(QStringLiteral("宋体")));
    QString s;
    for (QChar c : kRadicalShared)
        if (raw.supportsCharacter(c))
            s += c;
    return s;
}

// Pieces of at most n characters.
static QStringList chunks(const QString &s, int n)
{
    QStringList out;
    // Steps by n, and mid clips the last piece, so 25 characters with n = 12 give pieces of 12, 12
    // and 1; an empty string gives no pieces.
    for (int i = 0; i < s.size(); i += n)
        out << s.mid(i, n);
    return out;
}

static QString withoutSpaces(QString s)
{
    // Every whitespace character is removed, line breaks included, so comparisons depend only on
    // the sequence of drawn characters and not on where lines or words break.
    s.remove(QRegularExpression(QStringLiteral("\\s")));
    return s;
}

static QString drawnText(const Document &doc)
{
    QString s;
    // Concatenates pages in order and, within a page, its texts in list order; comparisons against
    // pdfText below hold only if the PDF reads back in this same order.
    for (const Page &page : doc.pages)
        for (const Text &t : page.texts)
            s += t.text;
    return withoutSpaces(s);
}

// A permit whose texts hold the shared ideographs, a piece in each box.
static QVariantMap permitWith(const QString &shared)
{
    // The fixed fields carry the everyday characters that initTestCase requires the font of 宋体 to
    // cover, and the date string that the certificate test looks for verbatim.
    QVariantMap permit{{"bh", "2026-0042"},        {"fzrq", QDate(2026, 12, 12)}, {"jsdz", "人民路1号"},
                       {"htjg", 1234.5},           {"kgrq", "2026年12月12日"},    {"jgrq", "2027年6月"},
                       {"zjbh", "ZJ-7788"},        {"kcdwxmfzr", "方立行一"}};
    const QStringList boxes{"jsdw", "gcmc", "jsgm", "kcdw", "sjdw", "sgdw", "jldw",
                            "sjdwxmfzr", "sgdwxmfzr", "zjlgcs", "bz"};
    // Ceiling division spreads the ideographs over the eleven boxes: 100 characters give pieces of
    // (100 + 10) / 11 = 10, so ten pieces; pieces.value returns an empty string for the eleventh
    // box, which stays blank. An empty input yields no pieces, so every box is blank.
    const QStringList pieces = chunks(shared, (shared.size() + boxes.size() - 1) / boxes.size());
    for (int i = 0; i < boxes.size(); ++i)
        permit.insert(boxes[i], pieces.value(i));
    return permit;
}

static QVariantMap annexHeader()
{
    // The header reuses the address and name from the permit, so the saved-annex test can find the
    // same strings in both layouts.
    return {{"bh", "2026-0042"}, {"jsdw", "人民路建设有限公司"}, {"jsdwxmfzr", "方立行一"},
            {"fzrq", "2026/12/12"}, {"gcmc", "12月12日竣工"},    {"jsdz", "人民路1号"},
            {"bz", "月日方立行"}};
}

static QList<QVariantMap> annexLinesWith(const QString &shared)
{
    QList<QVariantMap> rows;
    int n = 0;
    // One row per twelve ideographs, numbered from 1; every other value is the same in each row,
    // so only the item name differs between rows.
    for (const QString &piece : chunks(shared, 12))
        rows.append({{"xh", double(++n)}, {"xmmc", piece}, {"jjmj", 15.75}, {"jjmj_up", 12.5},
                     {"jjmj_dn", 3.25}, {"cs_up", 5}, {"cs_dn", 1}});
    return rows;
}

// Each test draws through the program's report or grid code into a PDF in m_out and reads it back
// with poppler's command-line tools; m_shared holds the ideographs that are pushed through.
class PdfTextTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_userDir;
    QTemporaryDir m_out;
    QString m_shared;

private slots:
    void initTestCase()
    {
        // Both directories must exist before the layout override points into one of them.
        QVERIFY(m_userDir.isValid() && m_out.isValid());
        Layouts::setUserFolderOverride(m_userDir.path() + "/reports");
        // The resets come after the override is set, so they act on the temporary folder;
        // printedReportReadsBack relies on the annex layout then matching Layouts::shipped.
        Layouts::reset(Reports::kCertificate);
        Layouts::reset(Reports::kAnnex);
        // Computed once for all tests. The check that follows passes trivially for characters
        // outside the shared list; for those inside it, a failure names the family Qt actually
        // matched.
        m_shared = coveredShared();
        // The font of 宋体 must have glyphs of its own for the everyday ones at least.
        for (QChar c : QStringLiteral("人民路月日方立行一"))
            QVERIFY2(m_shared.contains(c) || !kRadicalShared.contains(c),
                     qPrintable(QStringLiteral("宋体 is %1, which lacks %2")
                                    .arg(QFontInfo(QFont(QStringLiteral("宋体"))).family(), c)));
    }

    void cleanup()
    {
        // cleanup runs after every test function, so a printer file or preview hook set in one
        // test never carries over into the next.
        setTestPrinterFile(QString());
        Reports::setPreviewHook(nullptr);
    }

    void reportSavedFromThePreview_data()
    {
        // Runs the test once per layout.
        QTest::addColumn<QString>("layout");
        QTest::newRow("certificate") << Reports::kCertificate;
        QTest::newRow("annex") << Reports::kAnnex;
    }

    void reportSavedFromThePreview()
    {
        QFETCH(QString, layout);
        // Each data row gets its own file name, so the two rows never overwrite each other's
        // output.
        const QString path = m_out.filePath(layout + "-saved.pdf");
        DialogRecorder dialogs;
        // The recorder supplies this path when a file is asked for; its recorded dialog texts
        // become the failure message if the file never appears.
        dialogs.files = {path};
        Document shown;
        // The hook captures the previewed document before saving it, so the expected text is
        // exactly what the preview held.
        Reports::setPreviewHook([&](PreviewDialog &preview) {
            shown = preview.document();
            preview.findChild<QAction *>("actSavePdf")->trigger();
        });
        // The saved file exists only if this call opens the preview and the hook runs; the final
        // true argument is the one used for that here.
        if (layout == Reports::kCertificate)
            Reports::printCertificate(nullptr, permitWith(m_shared), true);
        else
            Reports::printAnnex(nullptr, annexHeader(), annexLinesWith(m_shared), true);
        QVERIFY2(QFileInfo::exists(path), qPrintable(dialogs.texts().join('\n')));
        const QString drawn = drawnText(shown);
        // Checks that the preview really drew the address, the name and the first twelve shared
        // ideographs before comparing the file against it.
        for (const QString &s : {QStringLiteral("人民路1号"), QStringLiteral("方立行一"), m_shared.left(12)})
            QVERIFY2(drawn.contains(s), qPrintable(s));
        if (layout == Reports::kCertificate)
            QVERIFY(drawn.contains(QStringLiteral("2026年12月12日")));
        // Whole-text comparison: any character that reads back as another code point, or any
        // reordering, fails here.
        QCOMPARE(pdfText(path), drawn);
    }

    // An ideograph of CJK Extension B (𠀀, U+20000), which 宋体's fonts lack,
    // is drawn from the fallback font, embedded and read back; the
    // characters around it keep 宋体's own font.
    void extensionBIdeographReadsBack()
    {
        // U+20000 lies outside the BMP, so the QString holds it as a surrogate pair; fromUcs4
        // builds that pair.
        const QString rare = QString::fromUcs4(U"\U00020000");
        // Guards that 宋体 resolved to a font with its own glyphs, so the rare character is the only
        // one that needs a fallback.
        QVERIFY(QRawFont::fromFont(QFont(QStringLiteral("宋体"))).supportsCharacter(QChar(0x4EBA)));
        QVariantMap permit = permitWith(m_shared.left(20));
        permit["jsdw"] = QStringLiteral("甲%1建设公司").arg(rare);
        QVariantMap header = annexHeader();
        QList<QVariantMap> lines = annexLinesWith(m_shared.left(12));
        // The rare ideograph starts the first annex row's name, with ordinary text after it.
        lines[0]["xmmc"] = rare + QStringLiteral("号楼");
        for (const QString &layout : {Reports::kCertificate, Reports::kAnnex}) {
            const QString path = m_out.filePath(layout + "-extb.pdf");
            DialogRecorder dialogs;
            dialogs.files = {path};
            // The hook captures nothing, so it stays valid for both loop rounds.
            Reports::setPreviewHook([](PreviewDialog &p) {
                if (auto *picture = p.findChild<QCheckBox *>("chkPrintBackground"))
                    picture->setChecked(true); // the picture drawn under the text as well
                p.findChild<QAction *>("actSavePdf")->trigger();
            });
            if (layout == Reports::kCertificate)
                Reports::printCertificate(nullptr, permit, true);
            else
                Reports::printAnnex(nullptr, header, lines, true);
            const QString text = pdfText(path);
            // The surrogate pair must read back as one character between its neighbours.
            QVERIFY2(text.contains(layout == Reports::kCertificate ? QStringLiteral("甲%1建设公司").arg(rare)
                                                                   : rare + QStringLiteral("号楼")),
                     qPrintable(text));

            // pdffonts: the fallback is embedded beside 宋体's font, which still
            // draws the rest.
            QProcess fonts;
            fonts.start(QStringLiteral("pdffonts"), {path});
            // Waits up to 30 s for pdffonts; its output is split into one row per font.
            QVERIFY(fonts.waitForFinished(30000));
            const QStringList rows = QString::fromUtf8(fonts.readAllStandardOutput()).split('\n');
            auto embedded = [&](const QString &family) {
                // simplified collapses runs of spaces, so split(' ') yields the columns; a row
                // counts when it names the family and any of its columns is exactly "yes".
                for (const QString &row : rows)
                    if (row.contains(family) && row.simplified().split(' ').contains("yes"))
                        return true;
                return false;
            };
            // The first family checked is expected to carry the rare ideograph and the second the
            // surrounding text, so both must be embedded.
            QVERIFY2(embedded("HanaMinB"), qPrintable(rows.join('\n')));
            QVERIFY2(embedded("UMing"), qPrintable(rows.join('\n')));
        }

        // On the screen the ideograph has ink of its own, not the empty box
        // drawn for a character no font has.
        auto ink = [](const QString &s) {
            // Draws with a plain QPainter on a grayscale image rather than through the report
            // code, so only the screen's font fallback is exercised.
            QImage img(80, 60, QImage::Format_Grayscale8);
            img.fill(Qt::white);
            QPainter p(&img);
            p.setFont(pixelFont(QStringLiteral("宋体"), 40));
            p.drawText(img.rect(), Qt::AlignCenter, s);
            p.end();
            return img;
        };
        // The second string is a code point that is expected to have no glyph, so its image is the
        // missing-character box the rare ideograph must differ from.
        const QImage glyph = ink(rare), missing = ink(QString::fromUcs4(U"\U0002FFFD"));
        QVERIFY(!glyph.isNull());
        QVERIFY(glyph != missing);
    }

    void boldTextReadsBack()
    {
        Layout l = Layouts::shipped(Reports::kCertificate);
        // Making every item bold puts all of the certificate's text through the synthesized bold.
        for (Item &it : l.items)
            it.font.bold = true;
        const Document doc = render(l, {permitWith(m_shared), {}});
        const QString path = m_out.filePath("bold.pdf");
        QVERIFY(writePdf(path, doc, false));
        QCOMPARE(pdfText(path), drawnText(doc));
    }

    void boldShowsInThePreview()
    {
        // Dark pixels of one line drawn the way the preview draws a page.
        auto ink = [](bool bold) {
            // A single text on a 200 × 20 page keeps the regular and bold counts comparable: only
            // the bold flag differs between the two calls.
            Document doc;
            Page page;
            page.size = QSizeF(200, 20);
            Text t;
            t.box = QRectF(5, 5, 190, 10);
            t.text = QStringLiteral("建筑工程施工许可证附件 人民路1号");
            t.font.size = 15;
            t.font.bold = bold;
            page.texts = {t};
            doc.pages = {page};
            QImage img(800, 80, QImage::Format_RGB32);
            img.fill(Qt::white);
            QPainter p(&img);
            // Scales the painter by 96 / 25.4 / 100, about 0.0378, on both axes; the setup is
            // identical for both calls, so their ink counts compare directly.
            p.scale(96 / 25.4 / 100, 96 / 25.4 / 100);
            paintPage(p, doc, 0, false);
            p.end();
            int n = 0;
            // Counts pixels with a gray value below 128 as ink.
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    n += qGray(img.pixel(x, y)) < 128;
            return n;
        };
        const int regular = ink(false), bold = ink(true);
        // The first condition proves that text drew at all; bold then needs 20% more ink, so 500
        // regular pixels require more than 600 bold.
        QVERIFY2(regular > 200 && bold > regular * 1.2, qPrintable(QString("%1 / %2").arg(regular).arg(bold)));
    }

    void printedReportReadsBack()
    {
        const QString path = m_out.filePath("printed.pdf");
        // Print output goes to this file; cleanup clears it afterwards.
        setTestPrinterFile(path);
        DialogRecorder dialogs;
        Reports::printAnnex(nullptr, annexHeader(), annexLinesWith(m_shared), false);
        // The print must complete without showing any dialog.
        QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.texts().join('\n')));
        // The expected text comes from rendering the shipped annex layout with the same data,
        // which matches what was printed only because initTestCase reset that layout.
        const Document doc = render(Layouts::shipped(Reports::kAnnex), {annexHeader(), annexLinesWith(m_shared)});
        QCOMPARE(pdfText(path), drawnText(doc));
    }

    void gridPrintoutReadsBack()
    {
        TestDatabase db;
        const QStringList pieces = chunks(m_shared, 20);
        int n = 0;
        for (const QString &piece : pieces)
            db.exec("insert into sgxkz_fj(bh,xh,xmmc) values('B1',?,?)", {++n, piece});
        QWidget window;
        window.setObjectName("frmPdfText");
        auto *grid = new DataGrid(&window);
        grid->setObjectName("grid");
        DataGrid::Column c;
        c.field = "xmmc";
        // The title uses only the everyday characters and is printed in bold 宋体, so the grid's
        // printout also exercises synthesized bold.
        c.title = QStringLiteral("人民路方立行一");
        c.width = 400;
        grid->setColumns({c});
        QFont bold(QStringLiteral("宋体"));
        bold.setPixelSize(15);
        bold.setBold(true);
        grid->setTitleFont(bold);
        // The query is parented to window, so it is destroyed together with the grid.
        auto *query = new Query(db.module()->kvxDB, &window);
        query->sql().add("select xmmc from sgxkz_fj where bh='B1' order by xh");
        grid->setQuery(query);
        query->open();
        QCOMPARE(grid->rowCount(), pieces.size());

        const QString path = m_out.filePath("grid.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        grid->printTo(&printer);
        // Expects the title first, then each row's value in order.
        QCOMPARE(pdfText(path), QStringLiteral("人民路方立行一") + pieces.join(QString()));
    }

    // A value or title too wide for its column is printed whole in a
    // smaller font, or cut with an ellipsis where it runs out; never cut
    // bare. Each word read back lies inside its own column.
    void gridPrintoutNeverCutsBare()
    {
        TestDatabase db;
        // Both numbers are too wide for their columns once formatted with two decimals.
        db.exec("insert into sgxkz_fj(bh,xh,xmmc,jjmj,jjmj_up) values('B1',1,'主楼',123456.78,987654.32)");
        QWidget window;
        window.setObjectName("frmPdfText");
        auto *grid = new DataGrid(&window);
        grid->setObjectName("grid");
        QList<DataGrid::Column> cols;
        for (auto [field, title, width] : {std::tuple{"xmmc", "项目", 80}, {"jjmj", "总面积", 50},
                                           {"jjmj_up", "地上建筑面积（平方米）", 30}}) {
            DataGrid::Column c;
            c.field = field;
            c.title = title;
            c.width = width;
            if (c.field != "xmmc")
                c.displayFormat = "0.00";
            cols << c;
        }
        grid->setColumns(cols);
        auto *query = new Query(db.module()->kvxDB, &window);
        query->sql().add("select xmmc,jjmj,jjmj_up from sgxkz_fj where bh='B1'");
        grid->setQuery(query);
        query->open();

        const QString path = m_out.filePath("narrow.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        grid->printTo(&printer);
        // Column edges in points: the grid's pixels are 3/4 point on paper.
        const QPointF origin = printer.pageRect(QPrinter::Point).topLeft();
        QList<double> edges{origin.x()};
        for (const auto &c : cols)
            edges << edges.last() + c.width * 0.75;
        // The title row is the font height plus 4 pixels, converted to points; a word whose top
        // lies above that line is a title word.
        const double titleBottom = origin.y() + (QFontMetrics(grid->font()).height() + 4) * 0.75;
        QStringList titles(cols.size()), values(cols.size());
        for (const PdfWord &w : pdfWords(path)) {
            const double middle = (w.box.left() + w.box.right()) / 2;
            int col = 0;
            // Takes the column whose edges enclose the word's middle; a middle past the last edge
            // stays in the last column, and the bounds check below then fails.
            while (col + 1 < cols.size() && middle > edges[col + 1])
                ++col;
            // Allows half a point of slack on either side of the column.
            QVERIFY2(w.box.left() >= edges[col] - 0.5 && w.box.right() <= edges[col + 1] + 0.5, qPrintable(w.text));
            const bool title = w.box.top() < titleBottom;
            if (title)
                QVERIFY2(w.box.bottom() <= titleBottom + 0.5, qPrintable(w.text));
            (title ? titles : values)[col] += w.text;
        }
        QCOMPARE(values[0], QStringLiteral("主楼"));
        QCOMPARE(values[1], QStringLiteral("123456.78")); // smaller, whole
        // The value is cut at its start: an ellipsis followed by a nonempty tail of the number.
        QVERIFY2(values[2].startsWith(QStringLiteral("…")) && values[2].size() > 1
                     && QStringLiteral("987654.32").endsWith(values[2].mid(1)),
                 qPrintable(values[2]));
        QCOMPARE(titles[1], QStringLiteral("总面积"));
        // The title is cut at its end: a nonempty head of the title followed by an ellipsis.
        QVERIFY2(titles[2].endsWith(QStringLiteral("…")) && titles[2].size() > 1
                     && QStringLiteral("地上建筑面积（平方米）").startsWith(titles[2].chopped(1)),
                 qPrintable(titles[2]));
    }
};

PERMIT_TEST_MAIN(PdfTextTest)
#include "test_pdftext.moc"

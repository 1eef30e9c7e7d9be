// Annex window and line editor: the list of a permit's lines, the next line
// number, writing, altering and deleting a line, and the annex-level save.
#include "platform/datagrid.h"
#include "platform/numberbox.h"
#include "platform/reports.h"
#include "platform/reportpreview.h"
#include "records/unitPaperAppend.h"
#include "records/unitsgxkz_fj.h"
#include "records/unitsgxkz_fjedit.h"
#include "tests/support/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTemporaryDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <functional>

namespace {

// The permit most tests work on; the refusal messages checked below spell this number out, and
// lines of "OTHER-1" stand beside it to show that other permits' lines are neither listed nor
// written.
const QString kPermit = QStringLiteral("JS-2024-017");

// Stores the permit row with the same unit, project and address that openAnnex puts into the annex
// header; fzrq is stored as "2024-03-05" while the header box shows "2024/3/5".
void addPermit(const TestDatabase &db, const QString &bh)
{
    db.exec("insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz,bz,czy) values(?,?,?,?,?,?,?)",
            {bh, "2024-03-05", "城建公司", "幸福小区", "北环路8号", "许可证备注", "王五"});
}

// Every line gets the same areas and storeys: jjmj 100.5 = 80.25 above + 20.25 below, cs 7 = 6 +
// 1, operator '李四'. So n lines make a footer of 80.25 × n in the above-ground column (3 lines:
// 240.75), and an altered line that still holds '李四' shows the editor left czy alone.
void addLine(const TestDatabase &db, const QString &bh, double xh, const QString &xmmc = "楼",
             const QString &fzr = "甲", const QString &bz = "旧备注")
{
    db.exec("insert into sgxkz_fj(bh,jsdw,gcmc,jsdz,jsdwxmfzr,xh,xmmc,jjmj,jjmj_up,jjmj_dn,cs,cs_up,cs_dn,bz,czy)"
            " values(?,'城建公司','幸福小区','北环路8号',?,?,?,100.5,80.25,20.25,7,6,1,?,'李四')",
            {bh, fzr, xh, xmmc, bz});
}

// The permit with the lines 1#楼, 2#楼, … numbered 1, 2, ….
void addPermitWithLines(const TestDatabase &db, int lines)
{
    addPermit(db, kPermit);
    // Numbers start at 1 and names follow them, so the line at list index 1 is "2#楼" with xh 2.
    for (int i = 1; i <= lines; ++i)
        addLine(db, kPermit, i, QString("%1#楼").arg(i));
}

// The annex window as the entry window opens it, shown and listed.
std::unique_ptr<Tfrmsgxkz_fj> openAnnex(const QString &bh, const QString &fzr = "甲")
{
    // The header boxes are filled before show(); the list is already read when this returns, as
    // the listedNumbers calls right after it rely on. The default person in charge "甲" equals
    // addLine's, so an annex-level save changes nothing unless a test types another name.
    auto w = std::make_unique<Tfrmsgxkz_fj>();
    w->edt_bh->setText(bh);
    w->edt_jsdw->setText("城建公司");
    w->edt_gcmc->setText("幸福小区");
    w->edt_jsdz->setText("北环路8号");
    w->edt_fzrq->setText("2024/3/5");
    w->edt_jsdwxmfzr->setText(fzr);
    w->mem_bz->setPlainText("许可证备注");
    w->show();
    return w;
}

// Must be armed before the click on btnadd or btnalter, because that click only returns once the
// editor's modal loop ends; the action then runs inside that loop, and an editor still open
// afterwards is rejected.
void onEditor(std::function<void(Tfrmsgxkz_fjedit *)> act, bool *seen = nullptr)
{
    onModal<Tfrmsgxkz_fjedit>(std::move(act), seen);
}

// A click into the box, its text taken away, then the text typed.
void typeInto(QWidget *box, const QString &text)
{
    // Ctrl+A then Delete empties the box first, so the text replaces what the box held instead of
    // joining it; the click also gives the box the focus that the typed keys go to.
    UserInput::click(box);
    UserInput::key(Qt::Key_A, Qt::ControlModifier);
    UserInput::key(Qt::Key_Delete);
    UserInput::type(text);
}

QList<double> listedNumbers(const Tfrmsgxkz_fj &w)
{
    // Reads the xh column of the query behind the list, in the query's order, so the checks see
    // sorting and reloads without depending on how the grid formats numbers.
    QList<double> xs;
    const ResultSet &r = w.ADOQuery1->result();
    for (int i = 0; i < r.rowCount(); ++i)
        xs << r.number(i, r.columnIndex("xh"));
    return xs;
}

} // namespace

class AnnexTest : public QObject {
    Q_OBJECT
private slots:
    // fjmode, fjcid, fjbh and the other fj… values are globals that the annex window sets and the
    // line editor reads when it opens and saves; clearing them before each test keeps one test's
    // mode or permit from reaching the next. cur_xm, cur_ime and appendmode are not reset here.
    void init()
    {
        fjmode.clear();
        fjcid.clear();
        fjbh = fjjsdw = fjjsdwxmfzr = fjgcmc = fjjsdz = fjbz = QString();
    }

    // Each row: the xh values stored, the order the list shows them in (ascending), and the number
    // the editor offers for a new line. "gaps kept": 5,1,2 list as 1,2,5 and 6 = 5 + 1 is offered,
    // no gap filled. "highest 100": 101 is beyond the xh box's maximum of 100 (see
    // editorLayoutAndEnterChain), so 100 is shown. The apostrophe row checks that a quote in bh
    // still finds its one line.
    void listAndNextNumber_data()
    {
        QTest::addColumn<QString>("bh");
        QTest::addColumn<QList<double>>("stored");
        QTest::addColumn<QList<double>>("listed");
        QTest::addColumn<int>("offered");
        QTest::newRow("no lines") << kPermit << QList<double>{} << QList<double>{} << 1;
        QTest::newRow("gaps kept") << kPermit << QList<double>{5, 1, 2} << QList<double>{1, 2, 5} << 6;
        QTest::newRow("highest 100") << kPermit << QList<double>{3, 100} << QList<double>{3, 100} << 100;
        QTest::newRow("number with apostrophe") << "A'17" << QList<double>{1} << QList<double>{1} << 2;
    }
    void listAndNextNumber()
    {
        QFETCH(QString, bh);
        QFETCH(QList<double>, stored);
        QFETCH(QList<double>, listed);
        QFETCH(int, offered);
        TestDatabase db;
        DialogRecorder dialogs;
        addPermit(db, bh);
        for (double xh : stored)
            addLine(db, bh, xh);
        // With xh 40 this line would raise the offered number to 41 if other permits' lines were
        // counted.
        addLine(db, "OTHER-1", 40); // another permit's lines are not counted
        auto w = openAnnex(bh);
        QCOMPARE(listedNumbers(*w), listed);
        QCOMPARE(w->DBGridEh1->rowCount(), listed.size());
        // Footer column 0 counts the lines, column 1 holds the 合计 caption, column 3 sums the
        // above-ground areas, which addLine sets to 80.25 each.
        QCOMPARE(w->DBGridEh1->footerText(0), QString::number(listed.size()));
        QCOMPARE(w->DBGridEh1->footerText(1), QString("合计"));
        QCOMPARE(w->DBGridEh1->footerText(3), QString::number(80.25 * listed.size(), 'f', 2));

        // Counts openings of the list's query from here on: 退出 must not make the window read its
        // list again.
        QSignalSpy reloads(w->ADOQuery1, &Query::opened);
        int shown = -1;
        bool seen = false;
        onEditor([&](Tfrmsgxkz_fjedit *ed) {
            // The value is read before 退出, which closes the editor without saving.
            shown = ed->edt_xh->value();
            QTest::mouseClick(ed->btnclose, Qt::LeftButton); // "退出"
        }, &seen);
        QTest::mouseClick(w->btnadd, Qt::LeftButton);
        QVERIFY(seen);
        QCOMPARE(shown, offered);
        QCOMPARE(fjmode, QString("add"));
        QCOMPARE(fjbh, bh);
        // frmsgxkz_fjedit is the global editor the annex opened; it is still reachable after
        // closing and reports Rejected for 退出.
        QCOMPARE(frmsgxkz_fjedit->result(), int(QDialog::Rejected));
        // "退出" writes nothing and leaves the list as it was.
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj").toInt(), stored.size() + 1);
        QCOMPARE(reloads.count(), 0);
        QVERIFY(dialogs.shown.isEmpty());
    }

    // Worked rows: "sums" stores 12.5 + 3.25 = 15.75 and 5 + 2 = 7 storeys; "empty areas" stores 0
    // for blank area boxes; "storeys pulled into range" types 1500 and 200, which the boxes hold
    // as 1000 and 100, so cs is 1100. "blanks kept" stores the name with its outer blanks, and a
    // lone full-width blank U+3000 counts as a name, unlike the ASCII blanks refused in
    // editorRefusesOrIgnores.
    void editorWritesLine_data()
    {
        QTest::addColumn<QString>("xmmc");
        QTest::addColumn<QString>("up");
        QTest::addColumn<QString>("dn");
        QTest::addColumn<QString>("csUp");
        QTest::addColumn<QString>("csDn");
        QTest::addColumn<double>("jjmj");
        QTest::addColumn<int>("cs");
        QTest::addColumn<int>("storedCsUp");
        QTest::addColumn<int>("storedCsDn");
        QTest::newRow("sums") << "1#楼" << "12.5" << "3.25" << "5" << "2" << 15.75 << 7 << 5 << 2;
        QTest::newRow("empty areas") << "车库" << "" << "" << "1" << "0" << 0.0 << 1 << 1 << 0;
        QTest::newRow("storeys pulled into range") << "塔楼" << "1" << "0" << "1500" << "200" << 1.0 << 1100 << 1000 << 100;
        QTest::newRow("blanks kept") << "  2#楼 " << "0" << "0" << "1" << "0" << 0.0 << 1 << 1 << 0;
        QTest::newRow("full-width blank is text") << "\u3000" << "0" << "0" << "1" << "0" << 0.0 << 1 << 1 << 0;
    }
    void editorWritesLine()
    {
        QFETCH(QString, xmmc);
        QFETCH(QString, up);
        QFETCH(QString, dn);
        QFETCH(QString, csUp);
        QFETCH(QString, csDn);
        QFETCH(double, jjmj);
        QFETCH(int, cs);
        QFETCH(int, storedCsUp);
        QFETCH(int, storedCsDn);
        TestDatabase db;
        addPermit(db, kPermit);
        DialogRecorder dialogs;
        // The globals are set by hand before the editor is built, in place of the annex window:
        // they give the mode, the permit and its header values; cur_xm becomes the line's operator
        // (czy) and fjbz its remark, stored with its "\n" as given.
        cur_xm = "张三";
        fjmode = "add";
        fjbh = kPermit;
        fjjsdw = "城建公司";
        fjjsdwxmfzr = "赵六";
        fjgcmc = "幸福小区";
        fjjsdz = "北环路8号";
        fjbz = "第一行\n第二行";
        Tfrmsgxkz_fjedit ed;
        ed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ed));
        // xh is set directly; only the text boxes are typed into.
        ed.edt_xh->setValue(3);
        typeInto(ed.edt_xmmc, xmmc);
        typeInto(ed.edt_jjmj_up, up);
        typeInto(ed.edt_jjmj_dn, dn);
        typeInto(ed.edt_cs_up, csUp);
        typeInto(ed.edt_cs_dn, csDn);
        QTest::mouseClick(ed.btnsave, Qt::LeftButton);
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(ed.result(), int(QDialog::Accepted));
        const auto rows = db.rows("select bh,jsdw,jsdwxmfzr,gcmc,jsdz,xh,xmmc,jjmj,jjmj_up,jjmj_dn,cs,cs_up,cs_dn,bz,czy"
                                  " from sgxkz_fj");
        QCOMPARE(rows.size(), 1);
        const QVariantList &r = rows.first();
        QCOMPARE(r[0].toString(), kPermit);
        QCOMPARE(r[1].toString(), QString("城建公司"));
        QCOMPARE(r[2].toString(), QString("赵六"));
        QCOMPARE(r[3].toString(), QString("幸福小区"));
        QCOMPARE(r[4].toString(), QString("北环路8号"));
        QCOMPARE(r[5].toDouble(), 3.0);
        QCOMPARE(r[6].toString(), xmmc);
        QCOMPARE(r[7].toDouble(), jjmj);
        // The two stored parts must add up to the stored total.
        QCOMPARE(r[8].toDouble() + r[9].toDouble(), jjmj);
        QCOMPARE(r[10].toInt(), cs);
        QCOMPARE(r[11].toInt(), storedCsUp);
        QCOMPARE(r[12].toInt(), storedCsDn);
        QCOMPARE(r[13].toString(), QString("第一行\n第二行"));
        QCOMPARE(r[14].toString(), QString("张三"));
    }

    // The area boxes show two decimals but store what was typed: typed into
    // a new line, and kept when a stored line is altered with Enter through
    // its boxes.
    void editorKeepsTypedDecimals()
    {
        TestDatabase db;
        addPermit(db, kPermit);
        DialogRecorder dialogs;
        fjmode = "add";
        fjbh = kPermit;
        Tfrmsgxkz_fjedit ed;
        ed.show();
        UserInput::click(ed.edt_xmmc);
        // Each \n is Enter, which moves the focus along the editor's chain (name, above, below,
        // storeys above), so three Enters end in edt_cs_up; the area boxes then show 12.35 and
        // 0.00, yet the saved row holds 12.345, 0.004 and their sum 12.349.
        UserInput::type("1#楼\n12.345\n0.004\n");
        QCOMPARE(QApplication::focusWidget(), ed.edt_cs_up);
        QCOMPARE(ed.edt_jjmj_up->text(), QString("12.35"));
        QCOMPARE(ed.edt_jjmj_dn->text(), QString("0.00"));
        UserInput::click(ed.btnsave);
        QCOMPARE(db.rows("select jjmj_up,jjmj_dn,jjmj from sgxkz_fj"), (QList<QVariantList>{{12.345, 0.004, 12.349}}));

        // The stored line now has values whose two-decimal display (10.13, 0.13) differs from
        // them.
        db.exec("update sgxkz_fj set jjmj_up=10.125, jjmj_dn=0.125, jjmj=10.25");
        auto w = openAnnex(kPermit);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        bool seen = false;
        onEditor([](Tfrmsgxkz_fjedit *ed) {
            QCOMPARE(ed->edt_jjmj_up->text(), QString("10.13"));
            UserInput::click(ed->edt_xh);
            // Six Enters from edt_xh pass through every box to btnsave without changing any;
            // saving must keep 10.125, 0.125 and 10.25 rather than read the rounded text back.
            UserInput::type("\n\n\n\n\n\n");
            QCOMPARE(QApplication::focusWidget(), ed->btnsave);
            UserInput::click(ed->btnsave);
        }, &seen);
        UserInput::click(w->btnalter);
        QVERIFY(seen);
        QCOMPARE(db.rows("select jjmj_up,jjmj_dn,jjmj from sgxkz_fj"), (QList<QVariantList>{{10.125, 0.125, 10.25}}));
        QVERIFY(dialogs.shown.isEmpty());
    }

    // Areas read as typed wherever they show with two decimals: the list,
    // its footer, the printed list, the printed annex and the csv export
    // round the decimal stored, as a spreadsheet does, not the double a
    // hair below it.
    void areasReadAsTyped()
    {
        TestDatabase db;
        addPermit(db, kPermit);
        // Values whose double lies a hair below the half cent: 2.675 is held as 2.67499…, which
        // plain double rounding shows as 2.67, while the outputs must show 2.68. jjmj and jjmj_up
        // get the value, jjmj_dn 0, cs 4 = 3 + 1.
        const QList<std::pair<QString, double>> lines = {
            {"A", 2.675}, {"B", 1.005}, {"C", 10.135}, {"D", -2.675}, {"E", 0.005}};
        for (int i = 0; i < lines.size(); ++i)
            db.exec("insert into sgxkz_fj(bh,xh,xmmc,jjmj,jjmj_up,jjmj_dn,cs,cs_up,cs_dn) values(?,?,?,?,?,0,4,3,1)",
                    {kPermit, i + 1, lines[i].first, lines[i].second, lines[i].second});
        // Each line as every output shows it: 序号, 项目名称, the three areas.
        const QStringList shown = {"1|A|2.68|2.68|0.00", "2|B|1.01|1.01|0.00", "3|C|10.14|10.14|0.00",
                                   "4|D|-2.68|-2.68|0.00", "5|E|0.01|0.01|0.00"};
        // Worked total: 2.675 + 1.005 + 10.135 − 2.675 + 0.005 = 11.145, shown as 11.15.
        const QString footer = "5|合计|11.15|11.15|0.00"; // 11.145 stored in all

        auto w = openAnnex(kPermit);
        DataGrid *grid = w->DBGridEh1;
        QCOMPARE(grid->rowCount(), lines.size());
        for (int r = 0; r < lines.size(); ++r) {
            QStringList cells;
            // Columns 0–4 are 序号, 项目名称, the total area, the above-ground and the below-ground
            // area.
            for (int c = 0; c < 5; ++c)
                cells << grid->cellText(r, c);
            QCOMPARE(cells.join('|'), shown[r]);
        }
        QStringList footers;
        for (int c = 0; c < 5; ++c)
            footers << grid->footerText(c);
        QCOMPARE(footers.join('|'), footer);

        QTemporaryDir dir;
        const QString csv = dir.filePath("annex.csv");
        grid->exportTo(csv);
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The export starts with a byte-order mark, removed here, and ends lines with CRLF; data
        // rows start at the fourth line, each followed by the storeys above and below (3 and 1),
        // and the footer row has empty storey cells.
        const QStringList rows = QString::fromUtf8(file.readAll()).remove(QChar(0xFEFF)).split("\r\n");
        for (int r = 0; r < lines.size(); ++r)
            QCOMPARE(rows[3 + r], QString(shown[r]).replace('|', ',') + ",3,1");
        QCOMPARE(rows[3 + lines.size()], QString(footer).replace('|', ',') + ",,");

        // The printed list and the printed annex, read back from their PDFs.
        const QString gridPdf = dir.filePath("grid.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(gridPdf);
        grid->printTo(&printer);
        Report::Document annex;
        // The hook is given the preview dialog, and its document is copied out so the annex print
        // can be written to a PDF below; it is removed again right after the print.
        Reports::setPreviewHook([&](Report::PreviewDialog &p) { annex = p.document(); });
        // With the preview box checked, 打印 goes through the preview, where the hook catches it.
        w->cbox_disppreview->setChecked(true);
        w->btnprint->click();
        Reports::setPreviewHook(nullptr);
        const QString annexPdf = dir.filePath("annex.pdf");
        QVERIFY(Report::writePdf(annexPdf, annex, false));
        for (const QString &pdf : {gridPdf, annexPdf}) {
            const QString text = pdfText(pdf);
            for (const QString &line : shown + QStringList{footer})
                QVERIFY2(text.contains(QString(line).remove('|')), qPrintable(pdf + ": " + line + " in " + text));
        }
        // Stored values do not change.
        QCOMPARE(db.scalar("select sum(jjmj_up=jjmj) from sgxkz_fj").toInt(), 5);
        QCOMPARE(db.scalar("select jjmj_up from sgxkz_fj where xh=1").toDouble(), 2.675);
    }

    // The storey boxes show their largest values whole, not scrolled to
    // "000"; a wide box keeps its arrows.
    void storeyBoxesShowTheirLargestValue()
    {
        TestDatabase db;
        Tfrmsgxkz_fjedit ed;
        ed.show();
        for (SpinEdit *box : {ed.edt_cs_up, ed.edt_cs_dn}) {
            // Tab ends the edit, so the box takes 1000 and shows its maximum; grab() lays the text
            // out as it is drawn.
            typeInto(box, "1000\t");
            QLineEdit *text = box->lineEdit();
            text->grab(); // lays the text out as it is drawn
            QCOMPARE(text->text(), QString::number(box->maximum()));
            // cursorPositionAt at x = 1 gives 0 only while the first digit sits at the left edge,
            // i.e. the text is not scrolled.
            QCOMPARE(text->cursorPositionAt(QPoint(1, text->height() / 2)), 0);
        }
        // edt_xh stands for the wide box whose arrows remain.
        QCOMPARE(ed.edt_xh->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
    }

    // The wheel over a number box that has not the focus changes nothing;
    // the box that has the focus steps with it.
    void editorWheelOnlyForTheFocusedBox()
    {
        TestDatabase db;
        Tfrmsgxkz_fjedit ed;
        ed.show();
        ed.edt_xh->setValue(3);
        UserInput::click(ed.edt_xmmc);
        // Each box gets +1, −1, +1 notches at its text and again at its arrows; had they counted,
        // each value would have moved by 2, so unchanged values show none did, and the focus
        // staying in edt_xmmc shows the wheel did not take it.
        for (SpinEdit *box : {ed.edt_xh, ed.edt_cs_up, ed.edt_cs_dn})
            for (int notches : {1, -1, 1}) {
                UserInput::wheel(box, {8, box->height() / 2}, notches);
                UserInput::wheel(box, {box->width() - 4, 4}, notches); // over its arrows
            }
        QCOMPARE(ed.edt_xh->value(), 3);
        QCOMPARE(ed.edt_cs_up->value(), 1);
        QCOMPARE(ed.edt_cs_dn->value(), 0);
        QCOMPARE(QApplication::focusWidget(), ed.edt_xmmc);
        // After a click gives edt_cs_up the focus, one notch up steps it from 1 to 2.
        UserInput::click(ed.edt_cs_up);
        UserInput::wheel(ed.edt_cs_up, {8, ed.edt_cs_up->height() / 2});
        QCOMPARE(ed.edt_cs_up->value(), 2);
    }

    // Another copy deleted the permit, or changed its number, while the annex
    // was open: the new line is refused, not stored under a number no permit
    // carries.
    void editorRefusesLineOfGonePermit_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("deleted") << "delete from sgxkz";
        QTest::newRow("renumbered") << "update sgxkz set bh='JS-2024-018'";
    }
    void editorRefusesLineOfGonePermit()
    {
        QFETCH(QString, change);
        TestDatabase db;
        addPermit(db, kPermit);
        DialogRecorder dialogs;
        fjmode = "add";
        fjbh = kPermit;
        Tfrmsgxkz_fjedit ed;
        ed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ed));
        ed.edt_xh->setValue(1);
        typeInto(ed.edt_xmmc, "1#楼");
        // The change comes after the editor is filled and before 保存, so the permit's existence is
        // checked at save time: the message names the number, result() is Rejected and no line
        // exists.
        db.exec(change);
        QTest::mouseClick(ed.btnsave, Qt::LeftButton);
        QCOMPARE(dialogs.texts(), QStringList{"编号为：" + kPermit + "的许可证不存在，不能添加附件！"});
        QCOMPARE(ed.result(), int(QDialog::Rejected));
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj").toInt(), 0);
    }

    void editorRefusesOrIgnores_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("xmmc");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty name") << "add" << "" << "项目名称不能为空！";
        QTest::newRow("blanks only") << "add" << " \t " << "项目名称不能为空！";
        QTest::newRow("blanks only, alter") << "alter" << "  " << "项目名称不能为空！";
        // The mode is compared exactly: "Add" is neither "add" nor "alter", so 保存 writes nothing
        // and says nothing. A name of blanks only, tab included, counts as empty in both modes.
        QTest::newRow("unknown mode") << "Add" << "1#楼" << "";
    }
    void editorRefusesOrIgnores()
    {
        QFETCH(QString, mode);
        QFETCH(QString, xmmc);
        QFETCH(QString, message);
        TestDatabase db;
        // One existing line named "楼" and no permit row; fjcid points at it, so an alter would
        // overwrite it, and the final checks show its name unchanged. The add rows get the name
        // message alone although no permit exists, so the name is checked first.
        addLine(db, kPermit, 1);
        DialogRecorder dialogs;
        fjmode = mode;
        fjcid = db.scalar("select cid from sgxkz_fj").toString();
        fjbh = kPermit;
        Tfrmsgxkz_fjedit ed;
        ed.show();
        QVERIFY(QTest::qWaitForWindowActive(&ed));
        typeInto(ed.edt_xmmc, xmmc);
        // The focus is put on 保存 first, so the check below shows the refusal moved it back to
        // edt_xmmc.
        ed.btnsave->setFocus();
        QTest::mouseClick(ed.btnsave, Qt::LeftButton);
        if (message.isEmpty()) {
            QVERIFY(dialogs.shown.isEmpty());
        } else {
            QCOMPARE(dialogs.shown.size(), 1);
            QCOMPARE(dialogs.shown[0].text, message);
            QCOMPARE(dialogs.shown[0].caption, QString("提示"));
            QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Error);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(ed.edt_xmmc));
        }
        QVERIFY(ed.isVisible()); // stays open with its values
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj").toInt(), 1);
        QCOMPARE(db.scalar("select xmmc from sgxkz_fj").toString(), QString("楼"));
    }

    // An area, or the two areas' total, that two decimals cannot show whole
    // (more than 15 digits) is refused at 保存 with the box named and the focus in it, in either
    // mode; up to that limit the area is stored as typed.
    void editorRefusesAreaBeyondTheCent_data()
    {
        // At most 15 significant digits with the two decimals: 9999999999999.99 (13 + 2) is kept,
        // -10000000000000 (14 + 2) and 90071992547409.92 (16 digits) are refused. The total is
        // checked too: 6000000000000 twice is 12000000000000.00, 16 digits, refused with the focus
        // in the above-ground box, while 4999999999999.99 twice is 9999999999999.98, kept.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("up");
        QTest::addColumn<QString>("dn");
        QTest::addColumn<QString>("message"); // empty: stored
        QTest::addColumn<QString>("focus");
        const QString upBeyond = "建筑面积/长度(地上)超出范围，请重新输入！";
        const QString dnBeyond = "建筑面积/长度(地下)超出范围，请重新输入！";
        const QString totalBeyond = "建筑面积/长度合计超出范围，请重新输入！";
        QTest::newRow("23 digits above") << "add" << "12345678901234567890123" << "" << upBeyond << "edt_jjmj_up";
        QTest::newRow("23 digits below") << "add" << "1" << "12345678901234567890123" << dnBeyond << "edt_jjmj_dn";
        QTest::newRow("just beyond, negative") << "add" << "-10000000000000" << "0" << upBeyond << "edt_jjmj_up";
        QTest::newRow("16 digits") << "add" << "90071992547409.92" << "0" << upBeyond << "edt_jjmj_up";
        QTest::newRow("total beyond") << "add" << "6000000000000" << "6000000000000" << totalBeyond << "edt_jjmj_up";
        QTest::newRow("23 digits, alter") << "alter" << "2" << "12345678901234567890123" << dnBeyond << "edt_jjmj_dn";
        QTest::newRow("largest kept") << "add" << "9999999999999.99" << "0" << "" << "";
        QTest::newRow("largest total kept") << "alter" << "4999999999999.99" << "4999999999999.99" << "" << "";
    }
    void editorRefusesAreaBeyondTheCent()
    {
        QFETCH(QString, mode);
        QFETCH(QString, up);
        QFETCH(QString, dn);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TestDatabase db;
        addPermit(db, kPermit);
        addLine(db, kPermit, 1);
        // The whole table before 保存, compared after a refusal to show that nothing at all was
        // written.
        const auto before = db.rows("select * from sgxkz_fj");
        DialogRecorder dialogs;
        fjmode = mode;
        fjcid = db.scalar("select cid from sgxkz_fj").toString();
        fjbh = kPermit;
        Tfrmsgxkz_fjedit ed;
        ed.show();
        QVERIFY(QTest::qWaitForWindowActive(&ed));
        typeInto(ed.edt_xmmc, "3#楼");
        typeInto(ed.edt_jjmj_up, up);
        typeInto(ed.edt_jjmj_dn, dn);
        UserInput::click(ed.btnsave);
        if (message.isEmpty()) {
            QVERIFY(dialogs.shown.isEmpty());
            QCOMPARE(ed.result(), int(QDialog::Accepted));
            // In add mode the new line has the highest cid; in alter mode the one line is the
            // altered one, so cid desc gives the saved row either way.
            const QVariantList row = db.rows("select jjmj_up,jjmj_dn,jjmj from sgxkz_fj order by cid desc").first();
            QCOMPARE(row[0].toDouble(), up.toDouble());
            QCOMPARE(row[1].toDouble(), dn.toDouble());
            QCOMPARE(row[2].toDouble(), up.toDouble() + dn.toDouble());
            return;
        }
        QCOMPARE(dialogs.texts(), QStringList{message});
        QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Error);
        // focus holds an object name; the refused box must hold the focus.
        QCOMPARE(QApplication::focusWidget(), ed.findChild<QWidget *>(focus));
        QVERIFY(ed.isVisible());
        QCOMPARE(db.rows("select * from sgxkz_fj"), before);
    }

    void editorLayoutAndEnterChain()
    {
        TestDatabase db;
        Tfrmsgxkz_fjedit ed;
        QCOMPARE(ed.windowTitle(), QString("附件信息编辑..."));
        // The form is 438×184; then the defaults are xh 1, storeys 1 above and 0 below, area
        // "0.00", and setValue beyond a maximum is clamped (101 to 100, 1001 to 1000).
        QCOMPARE(ed.size(), QSize(438, 184));
        const std::pair<QLabel *, QPoint> labels[] = {{ed.Label1, {43, 8}},   {ed.Label2, {13, 40}},
                                                      {ed.Label4, {11, 72}},  {ed.Label5, {11, 104}},
                                                      {ed.Label6, {291, 72}}, {ed.Label7, {291, 104}}};
        for (const auto &[label, at] : labels)
            QCOMPARE(label->pos(), at);
        QCOMPARE(ed.edt_xh->value(), 1);
        QCOMPARE(ed.edt_cs_up->value(), 1);
        QCOMPARE(ed.edt_cs_dn->value(), 0);
        QCOMPARE(ed.edt_jjmj_up->text(), QString("0.00"));
        ed.edt_xh->setValue(101);
        QCOMPARE(ed.edt_xh->value(), 100);
        ed.edt_cs_up->setValue(1001);
        QCOMPARE(ed.edt_cs_up->value(), 1000);
        ed.show();
        QVERIFY(QTest::qWaitForWindowActive(&ed));
        // The Enter chain: each Return moves the focus to the next widget whatever modifier is
        // held; the sixth step uses the keypad's Enter with KeypadModifier. Tab must follow the
        // same order.
        QWidget *chain[] = {ed.edt_xh, ed.edt_xmmc, ed.edt_jjmj_up, ed.edt_jjmj_dn, ed.edt_cs_up, ed.edt_cs_dn, ed.btnsave};
        QVERIFY(chain[0]->hasFocus());
        // Enter moves on whatever modifier is held.
        const Qt::KeyboardModifiers mods[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier,
                                              Qt::AltModifier, Qt::NoModifier, Qt::KeypadModifier};
        for (int i = 0; i + 1 < int(std::size(chain)); ++i) {
            const int key = i == 5 ? Qt::Key_Enter : Qt::Key_Return;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods[i]);
            QVERIFY2(chain[i + 1]->hasFocus(), qPrintable(QString("step %1").arg(i)));
        }
        // Tab follows the same order.
        chain[0]->setFocus();
        for (int i = 0; i + 1 < int(std::size(chain)); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(chain[i + 1]->hasFocus());
        }
        // Each box has its own key handler: Enter moves on, other keys do not.
        using Handler = void (Tfrmsgxkz_fjedit::*)(int, Qt::KeyboardModifiers);
        const Handler handlers[] = {&Tfrmsgxkz_fjedit::edt_xhKeyDown,      &Tfrmsgxkz_fjedit::edt_xmmcKeyDown,
                                    &Tfrmsgxkz_fjedit::edt_jjmj_upKeyDown, &Tfrmsgxkz_fjedit::edt_jjmj_dnKeyDown,
                                    &Tfrmsgxkz_fjedit::edt_cs_upKeyDown,   &Tfrmsgxkz_fjedit::edt_cs_dnKeyDown};
        // The KeyDown handlers are called directly, outside event delivery: with Tab the focus
        // stays where it is, with Shift+Return it moves on, so the move comes from the handler
        // itself.
        for (int i = 0; i < int(std::size(handlers)); ++i) {
            chain[i]->setFocus();
            (ed.*handlers[i])(Qt::Key_Tab, Qt::NoModifier);
            QVERIFY(chain[i]->hasFocus());
            (ed.*handlers[i])(Qt::Key_Return, Qt::ShiftModifier);
            QVERIFY2(chain[i + 1]->hasFocus(), qPrintable(QString("handler %1").arg(i)));
        }
    }

    void newLineCarriesScreenValuesUntilSave()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        addPermit(db, kPermit);
        addLine(db, kPermit, 1, "1#楼", "甲", "旧备注");
        addLine(db, kPermit, 2, "2#楼", "甲", "旧备注");
        addLine(db, "OTHER-1", 1, "别的", "丙", "别的备注");
        const auto permitBefore = db.rows("select * from sgxkz");
        const auto othersBefore = db.rows("select * from sgxkz_fj where bh='OTHER-1'");
        // Snapshots leave out jsdwxmfzr and bz, the two values the new line takes from the screen
        // and the annex-level save writes; everything else must stay as it was.
        const auto valuesBefore = db.rows("select cid,bh,jsdw,gcmc,jsdz,xh,xmmc,jjmj,jjmj_up,jjmj_dn,cs,cs_up,cs_dn,czy"
                                          " from sgxkz_fj where bh=? order by cid", {kPermit});
        auto w = openAnnex(kPermit);
        // The header is changed on screen before btnadd: the new line takes "乙" and the remark,
        // and the old lines keep 甲/旧备注 until the annex-level save. The remark's "\n" is stored as
        // "\r\n" on this path, unlike fjbz set directly in editorWritesLine.
        w->edt_jsdwxmfzr->setText("乙");
        w->mem_bz->setPlainText("新备注\n第二行");

        onEditor([](Tfrmsgxkz_fjedit *ed) {
            typeInto(ed->edt_xmmc, "3#楼");
            QTest::mouseClick(ed->btnsave, Qt::LeftButton);
        });
        QTest::mouseClick(w->btnadd, Qt::LeftButton);
        QCOMPARE(listedNumbers(*w), (QList<double>{1, 2, 3})); // reloaded after OK
        QCOMPARE(db.rows("select jsdwxmfzr,bz from sgxkz_fj where bh=? order by xh", {kPermit}),
                 (QList<QVariantList>{{"甲", "旧备注"}, {"甲", "旧备注"}, {"乙", "新备注\r\n第二行"}}));

        QTest::mouseClick(w->btnsave, Qt::LeftButton);
        QCOMPARE(dialogs.texts(), QStringList{"附件信息保存成功！"});
        QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Information);
        QCOMPARE(db.rows("select distinct jsdwxmfzr,bz from sgxkz_fj where bh=?", {kPermit}),
                 (QList<QVariantList>{{"乙", "新备注\r\n第二行"}}));
        // Nothing else changes: the lines' other values, other permits, the permit row.
        auto valuesAfter = db.rows("select cid,bh,jsdw,gcmc,jsdz,xh,xmmc,jjmj,jjmj_up,jjmj_dn,cs,cs_up,cs_dn,czy"
                                   " from sgxkz_fj where bh=? order by cid", {kPermit});
        // The new line has the highest cid, so dropping the last row leaves the two older lines to
        // compare.
        valuesAfter.removeLast();
        QCOMPARE(valuesAfter, valuesBefore);
        QCOMPARE(db.rows("select * from sgxkz_fj where bh='OTHER-1'"), othersBefore);
        QCOMPARE(db.rows("select * from sgxkz"), permitBefore);
    }

    void saveWithoutLinesSaysSo()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        addPermit(db, kPermit);
        addLine(db, "OTHER-1", 1);
        // Only the OTHER-1 line exists, holding "甲"; the save with "乙" on screen finds no line of
        // this permit, says so, and leaves that line untouched.
        auto w = openAnnex(kPermit, "乙");
        QTest::mouseClick(w->btnsave, Qt::LeftButton);
        QCOMPARE(dialogs.texts(), QStringList{"该许可证还没有附件明细，没有可保存的内容！"});
        QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Information);
        QCOMPARE(db.scalar("select jsdwxmfzr from sgxkz_fj").toString(), QString("甲"));
    }

    void alterCurrentLine()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        addPermitWithLines(db, 3);
        auto w = openAnnex(kPermit, "乙");
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTableView *view = w->DBGridEh1->view();
        // A click on row 1 makes it current: recNo is zero-based, so 1 is the second line, "2#楼".
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 1)).center());
        QCOMPARE(w->ADOQuery1->recNo(), 1);
        const QString cid = db.scalar("select cid from sgxkz_fj where xmmc='2#楼'").toString();

        QStringList prefilled;
        onEditor([&](Tfrmsgxkz_fjedit *ed) {
            // The editor is prefilled from the current line: xh 2, its name, and addLine's
            // 80.25/20.25 and 6/1.
            prefilled << QString::number(ed->edt_xh->value()) << ed->edt_xmmc->text() << ed->edt_jjmj_up->text()
                      << ed->edt_jjmj_dn->text() << QString::number(ed->edt_cs_up->value())
                      << QString::number(ed->edt_cs_dn->value());
            ed->edt_xh->setValue(9);
            typeInto(ed->edt_xmmc, "2#综合楼");
            typeInto(ed->edt_jjmj_up, "12.5");
            typeInto(ed->edt_jjmj_dn, "3.25");
            typeInto(ed->edt_cs_up, "5");
            typeInto(ed->edt_cs_dn, "2");
            QTest::mouseClick(ed->btnsave, Qt::LeftButton);
        });
        QTest::mouseClick(w->btnalter, Qt::LeftButton);
        QCOMPARE(prefilled, (QStringList{"2", "2#楼", "80.25", "20.25", "6", "1"}));
        QCOMPARE(fjmode, QString("alter"));
        QCOMPARE(fjcid, cid);
        // Worked: jjmj 15.75 = 12.5 + 3.25 and cs 7 = 5 + 2; jsdwxmfzr becomes the header's "乙",
        // while bz and czy keep the stored "旧备注" and "李四", so the editor writes the person in
        // charge but neither remark nor operator; the other two lines keep 甲.
        QCOMPARE(db.rows("select xh,xmmc,jjmj,jjmj_up,jjmj_dn,cs,cs_up,cs_dn,jsdwxmfzr,bz,czy,bh from sgxkz_fj where cid=?", {cid}),
                 (QList<QVariantList>{{9.0, "2#综合楼", 15.75, 12.5, 3.25, 7, 5, 2, "乙", "旧备注", "李四", kPermit}}));
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj where xmmc in ('1#楼','3#楼') and jsdwxmfzr='甲'").toInt(), 2);
        // The list is reloaded and keeps the altered line current.
        QCOMPARE(listedNumbers(*w), (QList<double>{1, 3, 9}));
        // xh 9 now sorts last; the reloaded list keeps the altered line current by its cid.
        QCOMPARE(w->ADOQuery1->fieldByName("cid").asString(), cid);

        // "退出" in the editor changes nothing.
        onEditor([](Tfrmsgxkz_fjedit *ed) {
            typeInto(ed->edt_xmmc, "不要");
            QTest::mouseClick(ed->btnclose, Qt::LeftButton);
        });
        QTest::mouseClick(w->btnalter, Qt::LeftButton);
        QCOMPARE(db.scalar("select xmmc from sgxkz_fj where cid=?", {cid}).toString(), QString("2#综合楼"));
        QVERIFY(dialogs.shown.isEmpty());
    }

    void alterOfALineDeletedMeanwhile()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        addPermitWithLines(db, 2);
        auto w = openAnnex(kPermit);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The current line right after opening is the first, xh 1.
        const QString cid = w->ADOQuery1->fieldByName("cid").asString();

        int result = -1;
        onEditor([&](Tfrmsgxkz_fjedit *ed) {
            // Deleted on the test's own connection while the editor is open; 保存 then finds no row
            // for fjcid.
            db.exec("delete from sgxkz_fj where cid=?", {cid}); // another copy of the program
            typeInto(ed->edt_xmmc, "改过");
            QTest::mouseClick(ed->btnsave, Qt::LeftButton);
            result = ed->result();
        });
        QTest::mouseClick(w->btnalter, Qt::LeftButton);
        QCOMPARE(dialogs.texts(), QStringList{"保存失败，该明细已不存在！"});
        QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Error);
        QVERIFY(result != QDialog::Accepted);
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj where xmmc='改过'").toInt(), 0);
        // The list no longer shows the vanished line.
        QCOMPARE(listedNumbers(*w), (QList<double>{2}));
    }

    // Another copy of the program changes the line between the list's read
    // and the editor's save: nothing is written, the clerk is told which
    // line, and the editor stays open with what was typed. Changes the
    // editor would not write over, or to another line, do not stop it.
    void alterOfALineChangedMeanwhile_data()
    {
        // The statement runs on a connection of its own with :cid bound. Refused: changes to the
        // altered line's name, storeys, area or person in charge, values the editor writes. A
        // remark, which the editor does not write, or another line's change lets the save through.
        // The message names "1#楼", the name as listed, even when the other copy renamed it.
        QTest::addColumn<QString>("meanwhile"); // the other copy's statement; :cid is the line altered
        QTest::addColumn<bool>("refused");
        QTest::newRow("its item name") << "update sgxkz_fj set xmmc='别人改' where cid=:cid" << true;
        QTest::newRow("its storeys") << "update sgxkz_fj set cs_up=9,cs=10 where cid=:cid" << true;
        QTest::newRow("its area") << "update sgxkz_fj set jjmj_up=80.5,jjmj=100.75 where cid=:cid" << true;
        QTest::newRow("its person in charge") << "update sgxkz_fj set jsdwxmfzr='丙' where cid=:cid" << true;
        QTest::newRow("its remark") << "update sgxkz_fj set bz='别人的备注' where cid=:cid" << false;
        QTest::newRow("another line") << "update sgxkz_fj set xmmc='别人改' where cid<>:cid" << false;
    }
    void alterOfALineChangedMeanwhile()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, refused);
        TestDatabase db;
        DialogRecorder dialogs;
        addPermitWithLines(db, 2);
        auto w = openAnnex(kPermit);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const qint64 cid = w->ADOQuery1->fieldByName("cid").asInteger();

        bool openAfterSave = false;
        QString typed;
        onEditor([&](Tfrmsgxkz_fjedit *ed) {
            db.execElsewhere(meanwhile, {{"cid", cid}});
            typeInto(ed->edt_xmmc, "改过");
            QTest::mouseClick(ed->btnsave, Qt::LeftButton);
            // Read inside the loop, because onModal rejects an editor still open once the lambda
            // returns.
            openAfterSave = ed->isVisible();
            typed = ed->edt_xmmc->text();
        });
        QTest::mouseClick(w->btnalter, Qt::LeftButton);
        if (refused) {
            QCOMPARE(dialogs.texts(), QStringList{"保存失败，项目“1#楼”已被其他用户修改，请关闭后重新打开！"});
            QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Error);
            QVERIFY(openAfterSave);
            QCOMPARE(typed, QString("改过"));
            QCOMPARE(db.scalar("select count(*) from sgxkz_fj where xmmc='改过'").toInt(), 0);
        } else {
            QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.texts().join('\n')));
            QVERIFY(!openAfterSave);
            QCOMPARE(db.scalar("select xmmc from sgxkz_fj where cid=?", {cid}).toString(), QString("改过"));
        }
    }

    // The annex-level save writes every line of the permit: it stops when
    // another copy changed, added or deleted one since the list was read.
    // After its own save the window goes on from what it stored.
    void annexSaveOfLinesChangedMeanwhile_data()
    {
        // The annex-level save writes the person in charge and remark of every line of the permit,
        // so a change to either, or a line added or deleted, since the list was read stops it; an
        // item name, which it does not write, and another permit's line do not.
        QTest::addColumn<QString>("meanwhile"); // the other copy's statement
        QTest::addColumn<bool>("refused");
        QTest::newRow("a person in charge") << "update sgxkz_fj set jsdwxmfzr='丙' where xh=2" << true;
        QTest::newRow("a remark") << "update sgxkz_fj set bz='别人的备注' where xh=1" << true;
        QTest::newRow("a line added")
            << "insert into sgxkz_fj(bh,xh,xmmc,jsdwxmfzr,bz) values('JS-2024-017',3,'3#楼','甲','旧备注')" << true;
        QTest::newRow("a line deleted") << "delete from sgxkz_fj where xh=2" << true;
        QTest::newRow("an item name") << "update sgxkz_fj set xmmc='别人改' where xh=2" << false;
        QTest::newRow("another permit's line") << "update sgxkz_fj set jsdwxmfzr='丙' where bh='OTHER-1'" << false;
    }
    void annexSaveOfLinesChangedMeanwhile()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, refused);
        TestDatabase db;
        DialogRecorder dialogs;
        addPermitWithLines(db, 2);
        addLine(db, "OTHER-1", 1);
        auto w = openAnnex(kPermit);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The change is made after the window listed the lines and before its save.
        db.execElsewhere(meanwhile);
        w->edt_jsdwxmfzr->setText("乙");
        QTest::mouseClick(w->btnsave, Qt::LeftButton);
        if (refused) {
            QCOMPARE(dialogs.texts(),
                     QStringList{"保存失败，编号为“JS-2024-017”的许可证附件已被其他用户修改，请关闭后重新打开！"});
            // After the refusal the screen keeps what was typed and no line holds it.
            QCOMPARE(w->edt_jsdwxmfzr->text(), QString("乙"));
            QCOMPARE(db.scalar("select count(*) from sgxkz_fj where jsdwxmfzr='乙'").toInt(), 0);
            return;
        }
        QCOMPARE(dialogs.texts(), QStringList{"附件信息保存成功！"});
        QCOMPARE(db.scalar("select group_concat(jsdwxmfzr,'') from sgxkz_fj where bh=?", {kPermit}).toString(),
                 QString("乙乙"));

        // Its own save is no other copy's: a line altered and a second save
        // go through.
        dialogs.clear();
        // The window's own save becomes its new reading: the line altered next and a second save
        // with a new remark are not taken for another copy's changes.
        onEditor([](Tfrmsgxkz_fjedit *ed) {
            typeInto(ed->edt_xmmc, "改过");
            QTest::mouseClick(ed->btnsave, Qt::LeftButton);
        });
        QTest::mouseClick(w->btnalter, Qt::LeftButton);
        w->mem_bz->setPlainText("新备注");
        QTest::mouseClick(w->btnsave, Qt::LeftButton);
        QCOMPARE(dialogs.texts(), QStringList{"附件信息保存成功！"});
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj where xmmc='改过' and bz='新备注'").toInt(), 1);
    }

    // The list is read again after each change this window makes to a line;
    // another copy's person in charge, saved before that, is not taken in
    // by it: the header still shows this window's, so the annex-level save
    // and the line editor (which write it) stop instead of writing over it.
    void ownLineChangeTakesInNoOtherCopysHeader_data()
    {
        // Each row is the change this window makes after the other copy set 丙 on every line of the
        // permit. For "alter", that first alter, on the third line, is itself refused and the
        // lambda closes the editor.
        QTest::addColumn<QString>("own"); // this window's change, after the other copy's save
        QTest::newRow("a line deleted") << "delete";
        QTest::newRow("a line added") << "add";
        QTest::newRow("a line altered, refused and closed") << "alter";
    }
    void ownLineChangeTakesInNoOtherCopysHeader()
    {
        QFETCH(QString, own);
        TestDatabase db;
        DialogRecorder dialogs;
        addPermitWithLines(db, 3);
        auto w = openAnnex(kPermit);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // 丙 goes into all three lines from another connection, after the list was read with 甲.
        db.execElsewhere("update sgxkz_fj set jsdwxmfzr='丙' where bh=:bh", {{"bh", kPermit}});

        if (own == "delete") {
            w->ADOQuery1->setRecNo(2);
            // The empty answer queue gives OK, taken as 是, so the third line is deleted.
            QTest::mouseClick(w->btldelete, Qt::LeftButton); // 是
        } else {
            onEditor([](Tfrmsgxkz_fjedit *ed) {
                typeInto(ed->edt_xmmc, "新楼");
                QTest::mouseClick(ed->btnsave, Qt::LeftButton);
                // Closing a refused editor lets the click below return; a successful save has
                // already closed it.
                if (ed->isVisible())
                    QTest::mouseClick(ed->btnclose, Qt::LeftButton);
            });
            w->ADOQuery1->setRecNo(2);
            QTest::mouseClick(own == "add" ? w->btnadd : w->btnalter, Qt::LeftButton);
        }
        const QString alterRefused = "保存失败，项目“1#楼”已被其他用户修改，请关闭后重新打开！";
        const QString headerRefused = "保存失败，编号为“JS-2024-017”的许可证附件已被其他用户修改，请关闭后重新打开！";
        dialogs.clear();

        // Back to the first line: the editor writes the header's 甲 over a stored 丙, so its save is
        // refused; the annex-level save with 乙 is refused too, giving the two messages in that
        // order.
        w->ADOQuery1->setRecNo(0);
        onEditor([](Tfrmsgxkz_fjedit *ed) {
            typeInto(ed->edt_xmmc, "改过");
            QTest::mouseClick(ed->btnsave, Qt::LeftButton);
            if (ed->isVisible())
                QTest::mouseClick(ed->btnclose, Qt::LeftButton);
        });
        QTest::mouseClick(w->btnalter, Qt::LeftButton);
        w->edt_jsdwxmfzr->setText("乙");
        QTest::mouseClick(w->btnsave, Qt::LeftButton);

        QCOMPARE(dialogs.texts(), (QStringList{alterRefused, headerRefused}));
        // '_#楼' matches only the numbered lines: 2 remain after the delete and 3 otherwise, since
        // the added "新楼" is not one of them; all still hold 丙.
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj where jsdwxmfzr='丙' and xmmc like '_#楼'").toInt(),
                 own == "delete" ? 2 : 3);
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj where jsdwxmfzr='乙' or xmmc='改过'").toInt(), 0);
    }

    // The line editor writes a line's person in charge, not its remark: a
    // remark another copy saved before the line was altered here still
    // stops the annex-level save.
    void alteredLineKeepsTheRemarkItWasListedWith()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        addPermitWithLines(db, 2);
        auto w = openAnnex(kPermit);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // A remark changed elsewhere before the alter: the editor's save goes through because it
        // does not compare remarks, but the window keeps the remark it listed, so the annex-level
        // save still stops and the other copy's remark stays.
        db.execElsewhere("update sgxkz_fj set bz='别人的备注' where xh=1");
        onEditor([](Tfrmsgxkz_fjedit *ed) {
            typeInto(ed->edt_xmmc, "改过");
            QTest::mouseClick(ed->btnsave, Qt::LeftButton);
        });
        QTest::mouseClick(w->btnalter, Qt::LeftButton);
        QCOMPARE(db.scalar("select xmmc from sgxkz_fj where xh=1").toString(), QString("改过"));

        QTest::mouseClick(w->btnsave, Qt::LeftButton);
        QCOMPARE(dialogs.texts(),
                 QStringList{"保存失败，编号为“JS-2024-017”的许可证附件已被其他用户修改，请关闭后重新打开！"});
        QCOMPARE(db.scalar("select bz from sgxkz_fj where xh=1").toString(), QString("别人的备注"));
    }

    // A line number or storeys stored beyond what the editor's boxes hold
    // (a file of an older program) stay as stored when the clerk alters the
    // line without touching those boxes; a box the clerk changes is stored.
    void alterKeepsNumbersTheBoxesCannotHold_data()
    {
        // The stored line has xh 2.5, cs_up 1500, cs_dn −2 and cs 1498, which the boxes show as 3,
        // 1000 and 0. Untouched boxes keep the stored values; 12 typed above gives cs = 12 + (−2)
        // = 10 with cs_dn kept; 7 typed as line number reads back as 7.0 in the concatenation,
        // with the storeys kept.
        QTest::addColumn<QString>("box"); // typed into, besides the item name; empty: none
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved"); // xh/cs_up/cs_dn/cs as stored afterwards
        QTest::newRow("untouched") << "" << "" << "2.5/1500/-2/1498";
        QTest::newRow("storeys above typed") << "edt_cs_up" << "12" << "2.5/12/-2/10";
        QTest::newRow("line number typed") << "edt_xh" << "7" << "7.0/1500/-2/1498";
    }
    void alterKeepsNumbersTheBoxesCannotHold()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        TestDatabase db;
        DialogRecorder dialogs;
        addPermit(db, kPermit);
        db.exec("insert into sgxkz_fj(bh,jsdwxmfzr,xh,xmmc,jjmj,jjmj_up,jjmj_dn,cs,cs_up,cs_dn)"
                " values(?,'甲',2.5,'老楼',10,10,0,1498,1500,-2)", {kPermit});
        auto w = openAnnex(kPermit);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QStringList shown;
        onEditor([&](Tfrmsgxkz_fjedit *ed) {
            shown << ed->edt_xh->lineEdit()->text() << ed->edt_cs_up->lineEdit()->text()
                  << ed->edt_cs_dn->lineEdit()->text();
            typeInto(ed->edt_xmmc, "新楼");
            if (!box.isEmpty())
                typeInto(ed->findChild<QWidget *>(box), typed);
            QTest::mouseClick(ed->btnsave, Qt::LeftButton);
        });
        QTest::mouseClick(w->btnalter, Qt::LeftButton);
        // What the boxes could show, not what was stored.
        QCOMPARE(shown, (QStringList{"3", "1000", "0"})); // what the boxes can show
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(db.scalar("select xmmc||'/'||xh||'/'||cs_up||'/'||cs_dn||'/'||cs from sgxkz_fj").toString(),
                 "新楼/" + saved);
    }

    void deleteCurrentLine()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        addPermitWithLines(db, 3);
        auto w = openAnnex(kPermit);
        // Zero-based: record 2 is "3#楼".
        w->ADOQuery1->setRecNo(2);

        // One Cancel queued answers the question with something other than 是, so nothing is
        // deleted; the next click finds the queue empty and gets OK, which deletes.
        dialogs.answers << Dialogs::Answer::Cancel;
        QTest::mouseClick(w->btldelete, Qt::LeftButton);
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].icon, Dialogs::Icon::Question);
        QCOMPARE(dialogs.shown[0].buttons, Dialogs::Buttons::YesNo); // 否 the default
        QVERIFY(dialogs.shown[0].text.contains("3#楼"));
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj").toInt(), 3);

        QTest::mouseClick(w->btldelete, Qt::LeftButton); // 是
        QCOMPARE(db.rows("select xmmc from sgxkz_fj order by xh"), (QList<QVariantList>{{"1#楼"}, {"2#楼"}}));
        QCOMPARE(listedNumbers(*w), (QList<double>{1, 2}));
        // After the delete the line before the deleted one becomes current.
        QCOMPARE(w->ADOQuery1->fieldByName("xmmc").asString(), QString("2#楼")); // the neighbour is current
        QCOMPARE(w->DBGridEh1->currentRow(), 1);

        // Ctrl+Del in the list does the same after the grid's question.
        dialogs.clear();
        w->DBGridEh1->view()->setFocus();
        // Ctrl+Del on the grid deletes the current "2#楼" after one question; the footer count
        // drops to 1.
        QTest::keyClick(w->DBGridEh1->view(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(db.rows("select xmmc from sgxkz_fj"), (QList<QVariantList>{{"1#楼"}}));
        QCOMPARE(w->DBGridEh1->footerText(0), QString("1"));
    }

    void alterAndDeleteWithoutLineDoNothing()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        addPermit(db, kPermit);
        addLine(db, "OTHER-1", 1);
        auto w = openAnnex(kPermit);
        bool seen = false;
        // No line of this permit is current, so neither button opens the editor or asks anything.
        onEditor([](Tfrmsgxkz_fjedit *) {}, &seen);
        QTest::mouseClick(w->btnalter, Qt::LeftButton);
        QTest::mouseClick(w->btldelete, Qt::LeftButton);
        // Lets the armed zero timer fire now, while `seen` lives; it finds no modal window and
        // leaves seen false.
        QTest::qWait(10);
        QVERIFY(!seen);
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj").toInt(), 1);
    }

    // The list's filter row hides lines: "修改", "删除" and Ctrl+Del act on the
    // line the list shows as current, and on none when it shows none.
    void actionsOnlyOnShownLines()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        addPermitWithLines(db, 3);
        auto w = openAnnex(kPermit);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        DataGrid *grid = w->DBGridEh1;
        QTableView *view = grid->view();
        UserInput::click(view->viewport(), view->visualRect(view->model()->index(1, 1)).center());
        QCOMPARE(grid->cellText(grid->currentRow(), 1), QString("2#楼"));
        // showFilterRow opens the filter row from the grid's context menu and returns the box of
        // the xmmc column.
        QLineEdit *filter = showFilterRow(grid, "xmmc");

        // The current line filtered out: the shown one becomes current, and
        // "修改" and "删除" take it.
        typeFilter(filter, "3#");
        // Filtering out the current "2#楼" leaves "3#楼" the only row, current and selected.
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->currentRow(), 0);
        QVERIFY(view->selectionModel()->isRowSelected(0, {}));
        QString offered;
        onEditor([&](Tfrmsgxkz_fjedit *ed) {
            offered = ed->edt_xmmc->text();
            QTest::mouseClick(ed->btnclose, Qt::LeftButton);
        });
        UserInput::click(w->btnalter);
        QCOMPARE(offered, QString("3#楼"));
        // The empty answer queue gives OK, so "3#楼" is deleted; the hidden lines stay.
        UserInput::click(w->btldelete);
        QCOMPARE(dialogs.texts(), QStringList{"您真的要删除项目“3#楼”吗？"});
        QCOMPARE(db.rows("select xmmc from sgxkz_fj order by xh"), (QList<QVariantList>{{"1#楼"}, {"2#楼"}}));

        // Nothing shown: nothing is offered, asked or deleted.
        dialogs.clear();
        typeFilter(filter, "无此项");
        // No row is shown: 修改, 删除 and Ctrl+Del in the empty viewport must do nothing.
        QCOMPARE(grid->rowCount(), 0);
        bool seen = false;
        onEditor([](Tfrmsgxkz_fjedit *) {}, &seen);
        UserInput::click(w->btnalter);
        QTest::qWait(10);
        QVERIFY(!seen);
        UserInput::click(w->btldelete);
        UserInput::click(view->viewport());
        UserInput::key(Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(db.scalar("select count(*) from sgxkz_fj").toInt(), 2);

        // Shown again, Ctrl+Del deletes the shown line only.
        typeFilter(filter, "1#");
        // Only "1#楼" shows, so Ctrl+Del deletes it; "2#楼", hidden by the filter, stays.
        UserInput::click(view->viewport(), view->visualRect(view->model()->index(0, 1)).center());
        UserInput::key(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(db.rows("select xmmc from sgxkz_fj"), (QList<QVariantList>{{"2#楼"}}));
    }

    void entryWindowOpensAnnex()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        addPermit(db, kPermit);
        // With persons "", 周七 and 吴八 on the lines the annex header shows 周七; a permit whose only
        // line has "" opens with the box empty.
        addLine(db, kPermit, 1, "1#楼", "");
        addLine(db, kPermit, 2, "2#楼", "周七");
        addLine(db, kPermit, 3, "3#楼", "吴八");
        addLine(db, "OTHER-1", 1, "别的", "丙");
        // appendmode is a global the entry window reads.
        appendmode = "alter"; // shows the window as its opener prepared it
        TfrmPaperAppend entry;
        entry.show();
        entry.edt_bh->setText(kPermit);
        entry.cmb_jsdw->setEditText("屏幕上的单位");
        entry.cmb_gcmc->setEditText("屏幕上的工程");
        entry.cmb_jsdz->setEditText("屏幕上的地址");
        entry.dtp_fzrq->setDate(QDate(2024, 3, 5));
        entry.mem_bz->setPlainText("第一行\n第二行");
        entry.btneditattach->setEnabled(true);

        QStringList header;
        QList<double> listed;
        // Armed before the click that opens the annex; it reads the header and the list inside the
        // annex's modal loop, then presses 退出.
        QTimer::singleShot(0, [&] {
            auto *annex = qobject_cast<Tfrmsgxkz_fj *>(QApplication::activeModalWidget());
            if (!annex)
                return;
            header << annex->edt_bh->text() << annex->edt_jsdw->text() << annex->edt_jsdwxmfzr->text()
                   << annex->edt_gcmc->text() << annex->edt_jsdz->text() << annex->edt_fzrq->text()
                   << annex->mem_bz->toPlainText();
            listed = listedNumbers(*annex);
            QTest::mouseClick(annex->btnclose, Qt::LeftButton);
        });
        QTest::mouseClick(entry.btneditattach, Qt::LeftButton);
        // The header comes from the entry window's screen, not from the stored permit: the unit,
        // project and address typed there, the date as 2024/3/5 and the remark with its "\n".
        QCOMPARE(header, (QStringList{kPermit, "屏幕上的单位", "周七", "屏幕上的工程", "屏幕上的地址", "2024/3/5",
                                      "第一行\n第二行"}));
        QCOMPARE(listed, (QList<double>{1, 2, 3}));
        // frmsgxkz_fj is the global annex window; closing it only hides it.
        QVERIFY(frmsgxkz_fj && frmsgxkz_fj->isHidden()); // kept until the next opening
        QVERIFY(dialogs.shown.isEmpty());

        // A permit whose lines name nobody opens with the box empty.
        addPermit(db, "JS-9");
        addLine(db, "JS-9", 1, "楼", "");
        entry.edt_bh->setText("JS-9");
        // The QPointer becomes null once the older window is deleted, which the next opening does.
        QPointer<Tfrmsgxkz_fj> previous = frmsgxkz_fj;
        QString fzr = "?";
        QTimer::singleShot(0, [&] {
            if (auto *annex = qobject_cast<Tfrmsgxkz_fj *>(QApplication::activeModalWidget())) {
                fzr = annex->edt_jsdwxmfzr->text();
                annex->close();
            }
        });
        QTest::mouseClick(entry.btneditattach, Qt::LeftButton);
        QCOMPARE(fzr, QString());
        QVERIFY(!previous); // the older window was released
    }

    // Long texts the program puts into boxes show their beginning: the
    // entry window opened for a stored permit, the annex header it fills
    // and the line editor opened by 修改.
    void filledBoxesShowTheBeginningOfLongTexts()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        // Far longer than the 20-character threshold the check uses; it goes into every text field
        // of the permit and into the line's name and person.
        const QString text = "某市第一建筑工程有限责任公司与另一家联合体成员单位（牵头人）";
        const QString bh = "JS-2024-017-" + text;
        db.exec("insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz,jsgm,kcdw,sjdw,sgdw,jldw,kcdwxmfzr,sjdwxmfzr,sgdwxmfzr,"
                "zjlgcs,kgrq,jgrq,zjbh,czy) values(?,'2024-03-05',?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,'王五')",
                {bh, text, text, text, text, text, text, text, text, text, text, text, text, text, text, text});
        addLine(db, bh, 1, text, text);
        // The boxes holding a long text, and those of them scrolled away
        // from its beginning; the box the window starts in has it selected
        // whole, as a box entered by Tab does.
        auto check = [](QWidget *window, QStringList &filled, QStringList &scrolled) {
            for (QLineEdit *e : window->findChildren<QLineEdit *>()) {
                if (e->text().size() < 20)
                    continue;
                // When the line edit has no object name, as inside a combo box, its parent's name
                // stands for it.
                const QString name = e->objectName().isEmpty() ? e->parent()->objectName() : e->objectName();
                filled << name;
                // The focus box is skipped because it starts with its whole text selected and its
                // cursor at the end.
                if (e->cursorPosition() != 0 && e != window->focusWidget())
                    scrolled << name;
            }
            filled.sort();
        };

        TfrmPaperAppend entry;
        // loadForAlter fills the entry window from the stored permit found by cid.
        QVERIFY(entry.loadForAlter(db.scalar("select cid from sgxkz").toLongLong()));
        entry.show();
        QStringList filled, scrolled;
        check(&entry, filled, scrolled);
        QCOMPARE(filled, (QStringList{"cmb_gcmc", "cmb_jldw", "cmb_jsdw", "cmb_jsdz", "cmb_jsgm", "cmb_kcdw",
                                      "cmb_sgdw", "cmb_sjdw", "edt_bh", "edt_jgrq", "edt_kcdwxmfzr", "edt_kgrq",
                                      "edt_sgdwxmfzr", "edt_sjdwxmfzr", "edt_zjbh", "edt_zjlgcs"}));

        QStringList annexFilled, editorFilled;
        // Armed before both clicks; it acts only once the annex is the active modal widget, checks
        // its header, opens the editor through 修改 and checks that too, then closes the annex.
        QTimer::singleShot(0, [&] {
            auto *annex = qobject_cast<Tfrmsgxkz_fj *>(QApplication::activeModalWidget());
            if (!annex)
                return;
            check(annex, annexFilled, scrolled);
            onEditor([&](Tfrmsgxkz_fjedit *ed) { check(ed, editorFilled, scrolled); });
            QTest::mouseClick(annex->btnalter, Qt::LeftButton);
            annex->close();
        });
        QTest::mouseClick(entry.btnsave, Qt::LeftButton);
        QTest::mouseClick(entry.btneditattach, Qt::LeftButton);
        // edt_fzrq holds a short date and so is not among them.
        QCOMPARE(annexFilled, (QStringList{"edt_bh", "edt_gcmc", "edt_jsdw", "edt_jsdwxmfzr", "edt_jsdz"}));
        QCOMPARE(editorFilled, QStringList{"edt_xmmc"});
        // No filled box may be scrolled away from its beginning.
        QCOMPARE(scrolled.join(','), QString());
    }

    void escapeAndEnterOnButtons()
    {
        TestDatabase db;
        DialogRecorder dialogs;
        addPermit(db, kPermit);
        addLine(db, kPermit, 1);
        auto w = openAnnex(kPermit);
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // Esc closes neither window: there is no cancel button to press.
        w->edt_jsdwxmfzr->setFocus();
        // Esc in a box leaves the annex open, as it leaves the editor below.
        QTest::keyClick(w->edt_jsdwxmfzr, Qt::Key_Escape);
        QVERIFY(w->isVisible());
        bool editorOpen = false;
        // The editor left open is rejected by onModal after the lambda, so the typed line is not
        // saved.
        onEditor([&](Tfrmsgxkz_fjedit *ed) {
            typeInto(ed->edt_xmmc, "2#楼");
            QTest::keyClick(ed->edt_xmmc, Qt::Key_Escape);
            editorOpen = ed->isVisible();
        });
        QTest::mouseClick(w->btnadd, Qt::LeftButton);
        QVERIFY(editorOpen);
        // Enter presses a focused button, and no button from a box.
        w->edt_jsdwxmfzr->setFocus();
        // Return in a box presses no button: no save message appears.
        QTest::keyClick(w->edt_jsdwxmfzr, Qt::Key_Return);
        QVERIFY(dialogs.shown.isEmpty());
        w->btnsave->setFocus();
        // Return on the focused 保存 presses it; the one line is saved with its unchanged header.
        QTest::keyClick(w->btnsave, Qt::Key_Return);
        QCOMPARE(dialogs.texts(), QStringList{"附件信息保存成功！"});
    }

    void annexWindowLayout()
    {
        TestDatabase db;
        // The fake offers "拼音" while "英语" is current; setBackend takes ownership of it, and
        // cur_ime names the method that editable boxes are given.
        FakeIme *ime = new FakeIme({"拼音"}, "英语");
        InputMethods::setBackend(std::unique_ptr<ImeBackend>(ime));
        cur_ime = "拼音";
        auto w = openAnnex(kPermit);
        QCOMPARE(w->windowTitle(), QString("建筑工程施工许可证附件"));
        QCOMPARE(w->size(), QSize(543, 546));
        // The header boxes are read-only; only the person in charge can be typed into.
        for (QLineEdit *ro : {w->edt_bh, w->edt_jsdw, w->edt_fzrq, w->edt_gcmc, w->edt_jsdz})
            QVERIFY(ro->isReadOnly());
        QVERIFY(!w->edt_jsdwxmfzr->isReadOnly());
        // Labels stand where the form puts them.
        const std::pair<QLabel *, QPoint> labels[] = {{w->Label1, {3, 8}},   {w->Label2, {24, 32}},
                                                      {w->Label3, {3, 56}},  {w->Label7, {335, 56}},
                                                      {w->Label4, {24, 80}}, {w->Label5, {24, 104}},
                                                      {w->Label6, {8, 408}}};
        for (const auto &[label, at] : labels)
            QCOMPARE(label->pos(), at);
        // Editable text boxes are assigned cur_ime, read-only ones none.
        QCOMPARE(InputMethods::assigned(w->edt_jsdwxmfzr), QString("拼音"));
        QCOMPARE(InputMethods::assigned(w->mem_bz), QString("拼音"));
        QCOMPARE(InputMethods::assigned(w->edt_bh), QString());
        QVERIFY(!w->cbox_disppreview->isChecked());
        QCOMPARE(w->DBGridEh1->geometry(), QRect(2, 130, 538, 265));
        QCOMPARE(w->DBGridEh1->editMode(), DataGrid::EditMode::ReadOnly);
        QStringList titles;
        // Each title cell as level:first-last:text; level 1 spans columns 2–4 for the areas and
        // 5–6 for the storeys, under the level-0 table title over 0–6.
        for (const DataGrid::TitleCell &t : w->DBGridEh1->titleCells())
            titles << QString("%1:%2-%3:%4").arg(t.level).arg(t.first).arg(t.last).arg(t.text);
        QVERIFY2(titles.contains("0:0-6:建设工程项目明细表"), qPrintable(titles.join(", ")));
        QVERIFY2(titles.contains("1:2-4:建筑面积/长度(平方米/米)"), qPrintable(titles.join(", ")));
        QVERIFY2(titles.contains("1:5-6:层数"), qPrintable(titles.join(", ")));
        // The focus starts in the grid or nowhere.
        QCOMPARE(QApplication::focusWidget() == nullptr || w->DBGridEh1->isAncestorOf(QApplication::focusWidget()), true);
        const char *buttons[] = {"btnadd", "btnalter", "btldelete", "btnsave", "btnprint", "btndesign", "btnclose"};
        // Seven buttons 70 wide, 72 apart from x 16, all at y 512 and enabled.
        int left = 16;
        for (const char *name : buttons) {
            auto *b = child<QPushButton>(w.get(), name);
            QVERIFY(b && b->isEnabled());
            QCOMPARE(b->geometry(), QRect(left, 512, 70, 25));
            left += 72;
        }
        Tfrmsgxkz_fjedit ed;
        // The editor's name box gets the method too, its number box none.
        QCOMPARE(InputMethods::assigned(ed.edt_xmmc), QString("拼音"));
        QCOMPARE(InputMethods::assigned(ed.edt_xh), QString());
        // Backend and cur_ime are reset so later tests start without them.
        InputMethods::setBackend(nullptr);
        cur_ime.clear();
    }
};

// main() builds AnnexTest and runs it through runTests; the moc include below is needed because
// Q_OBJECT is declared in this .cpp.
PERMIT_TEST_MAIN(AnnexTest)
#include "test_annex.moc"

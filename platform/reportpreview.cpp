/*
 * Shows a rendered report's pages stacked on a grey canvas, with zoom and fit modes, text search,
 * page setup and output to a printer, a PDF or an xlsx file. PreviewDialog owns its own copy of
 * the Layout, the Data and the rendered Document, and hands the canvas the address of that
 * Document, so the canvas draws whatever showDocument last stored. Page setup changes only the
 * dialog's copy of the layout and its printer name, then renders again. Printing passes confirmCut
 * and then confirmBackground before printTo. While a test PDF path is set, every print goes to
 * that file.
 */
#include "platform/reportpreview.h"

#include "platform/dialogs.h"
#include "platform/formlook.h"
#include "platform/handlers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollBar>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace Report {

// relayout, pageRect and applyFit all use this gap, so the canvas size and each page's position
// stay in step only while all three use the same value.
static constexpr int kGap = 12; // pixels around and between the pages

// ---- printers ----------------------------------------------------------------

static QString g_testPrinterFile;

// While the path is non-empty, defaultPrinterName reports "PDF" and printTo ignores the printer
// name and writes this file; an empty path brings back the real printers.
void setTestPrinterFile(const QString &pdfPath) { g_testPrinterFile = pdfPath; }

// The name is empty when the system has no default printer, and printNow reads an empty name as
// "no printer installed".
QString defaultPrinterName()
{
    if (!g_testPrinterFile.isEmpty())
        return QStringLiteral("PDF");
    return QPrinterInfo::defaultPrinter().printerName();
}

// An empty name means the system default. The result is print()'s, and *error is written only when
// error is non-null.
bool printTo(const QString &printerName, const Document &doc, bool withBackground, QString *error)
{
    if (!g_testPrinterFile.isEmpty()) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(g_testPrinterFile);
        return print(printer, doc, withBackground, error);
    }
    QPrinterInfo info = printerName.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(printerName);
    if (info.isNull()) {
        if (error)
            *error = QStringLiteral("没有找到打印机。");
        return false;
    }
    QPrinter printer(info, QPrinter::HighResolution);
    // A printer can be listed by the system and still be unusable, so the QPrinter itself is
    // checked before drawing.
    if (!printer.isValid()) {
        if (error)
            *error = QStringLiteral("打印机“%1”不可用。").arg(info.printerName());
        return false;
    }
    return print(printer, doc, withBackground, error);
}

// Asks only when a background is wanted and backgroundProblem reports one; choosing Ok carries on,
// and every other case without a problem returns true straight away.
bool confirmBackground(QWidget *parent, const Document &doc, bool withBackground)
{
    if (!withBackground)
        return true;
    const QString problem = backgroundProblem(doc);
    if (problem.isEmpty())
        return true;
    return Dialogs::message(parent, QStringLiteral("要求打印底图，但%1\n是否不带底图继续？").arg(problem),
                            Dialogs::Icon::Warning, Dialogs::Buttons::OkCancel)
           == Dialogs::Answer::Ok;
}

// Lists every field that the renderer had to cut, joined with "、", and lets the user stop before
// anything is printed.
bool confirmCut(QWidget *parent, const Document &doc)
{
    if (doc.cutFields.isEmpty())
        return true;
    return Dialogs::askYesNo(parent, QStringLiteral("以下内容超出打印位置，将以“…”截断：%1。是否继续打印？")
                                         .arg(doc.cutFields.join(QStringLiteral("、"))));
}

// ---- canvas --------------------------------------------------------------------

PreviewCanvas::PreviewCanvas(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("canvas"));
    setAutoFillBackground(false);
}

// Zoom is pixels per millimetre and is held to 0.3–20. For example, actual size on a 96 dpi screen
// is 96 / 25.4 ≈ 3.78.
void PreviewCanvas::setZoom(double pixelsPerMm)
{
    m_zoom = std::clamp(pixelsPerMm, 0.3, 20.0);
    relayout();
}

// Height is one gap plus each page's height and gap; width is the widest page plus two gaps, but
// never narrower than the parent, so narrow pages can be centred. Two A4 pages at zoom 2 give h =
// 12 + 2 × (594 + 12) = 1224 and w = 420 + 24 = 444.
void PreviewCanvas::relayout()
{
    if (!m_doc || m_doc->pages.isEmpty()) {
        resize(100, 100);
        update();
        return;
    }
    int w = 0, h = kGap;
    for (const auto &p : m_doc->pages) {
        w = std::max(w, int(std::ceil(p.size.width() * m_zoom)));
        h += int(std::ceil(p.size.height() * m_zoom)) + kGap;
    }
    const int minW = parentWidget() ? parentWidget()->width() : 0;
    resize(std::max(w + 2 * kGap, minW), h);
    update();
}

// The top is found by summing the earlier pages with the same ceil rounding as relayout. Pages are
// centred but never nearer the left edge than kGap: on a 1000 px canvas a 420 px page starts at x
// = 290.
QRect PreviewCanvas::pageRect(int page) const
{
    if (!m_doc || page < 0 || page >= m_doc->pages.size())
        return {};
    int y = kGap;
    for (int i = 0; i < page; ++i)
        y += int(std::ceil(m_doc->pages[i].size.height() * m_zoom)) + kGap;
    const QSizeF s = m_doc->pages[page].size * m_zoom;
    const int x = std::max(kGap, (width() - int(std::ceil(s.width()))) / 2);
    return QRect(x, y, int(std::ceil(s.width())), int(std::ceil(s.height())));
}

// Maps a text's box in millimetres onto canvas pixels inside its page. An invalid hit or an index
// out of range gives an empty rect.
QRect PreviewCanvas::textRect(Hit hit) const
{
    if (!m_doc || !hit.valid() || hit.page >= m_doc->pages.size())
        return {};
    const auto &texts = m_doc->pages[hit.page].texts;
    if (hit.text < 0 || hit.text >= texts.size())
        return {};
    const QRectF b = texts[hit.text].box;
    const QRect pr = pageRect(hit.page);
    return QRectF(pr.left() + b.x() * m_zoom, pr.top() + b.y() * m_zoom, b.width() * m_zoom, b.height() * m_zoom)
        .toAlignedRect();
}

// The gap under a page counts as part of that page. A y below every page gives the last page; no
// document, or one with no pages, gives -1.
int PreviewCanvas::pageAt(int y) const
{
    if (!m_doc)
        return -1;
    for (int i = 0; i < m_doc->pages.size(); ++i)
        if (y < pageRect(i).bottom() + kGap)
            return i;
    return m_doc->pages.size() - 1;
}

// Pages outside the exposed area are skipped, and each visible page gets a shadow 3 px down and to
// the right.
void PreviewCanvas::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x80, 0x80, 0x80));
    if (!m_doc)
        return;
    for (int i = 0; i < m_doc->pages.size(); ++i) {
        const QRect r = pageRect(i);
        if (!r.intersects(e->rect()))
            continue;
        p.fillRect(r.translated(3, 3), QColor(0x50, 0x50, 0x50));
        p.fillRect(r, Qt::white);
        p.save();
        p.setClipRect(r);
        p.translate(r.topLeft());
        // Dividing the pixels-per-mm zoom by 100 makes one painter unit 1/100 mm.
        p.scale(m_zoom / 100.0, m_zoom / 100.0); // drawing unit 1/100 mm
        paintPage(p, *m_doc, i, true);
        p.restore();
        // The highlight is drawn after restore(), so it uses canvas pixels and is not clipped to
        // the page.
        if (m_hit.page == i) {
            const QRect h = textRect(m_hit).adjusted(-2, -2, 2, 2);
            p.fillRect(h, QColor(255, 230, 0, 90));
            p.setPen(QPen(QColor(230, 120, 0), 2));
            p.drawRect(h);
        }
    }
}

// ---- page setup ------------------------------------------------------------------

namespace {
// Reads the layout and printer only when it is built; nothing changes until apply() is called
// after the dialog is accepted.
class PageSetupDialog : public QDialog {
public:
    PageSetupDialog(Layout &layout, QString &printer, QWidget *parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("PageSetupDialog"));
        setWindowTitle(QStringLiteral("页面设置"));
        auto *form = new QFormLayout;
        cmbPrinter = new QComboBox(this);
        cmbPrinter->setObjectName(QStringLiteral("cmbPrinter"));
        const QStringList names = QPrinterInfo::availablePrinterNames();
        // With no printers there is one disabled entry, and apply() then leaves the printer name
        // as it was.
        if (names.isEmpty()) {
            cmbPrinter->addItem(QStringLiteral("（没有安装打印机）"), QString());
            cmbPrinter->setEnabled(false);
        } else {
            for (const auto &n : names)
                cmbPrinter->addItem(n == defaultPrinterName() ? n + QStringLiteral("（默认）") : n, n);
            // Selects the chosen printer, or the default when none is chosen; if that name is not
            // listed, findData gives -1 and the first entry is selected.
            const int i = cmbPrinter->findData(printer.isEmpty() ? defaultPrinterName() : printer);
            cmbPrinter->setCurrentIndex(std::max(0, i));
        }
        form->addRow(QStringLiteral("打印机："), cmbPrinter);
        auto spin = [this](const char *name, double v, double lo, double hi) {
            auto *s = new QDoubleSpinBox(this);
            s->setObjectName(QString::fromLatin1(name));
            s->setRange(lo, hi);
            s->setDecimals(2); // as the layout keeps them
            s->setSuffix(QStringLiteral(" mm"));
            s->setValue(v);
            return s;
        };
        // Paper sides may be 50–1000 mm and offsets ±50 mm. A value outside those ranges is pulled
        // in by the spin box as soon as it is set.
        spnWidth = spin("spnWidth", layout.paper.width(), 50, 1000);
        spnHeight = spin("spnHeight", layout.paper.height(), 50, 1000);
        auto *paper = new QHBoxLayout;
        paper->addWidget(spnWidth);
        paper->addWidget(new QLabel(QStringLiteral("×"), this));
        paper->addWidget(spnHeight);
        form->addRow(QStringLiteral("纸张（宽×高）："), paper);
        cmbOrientation = new QComboBox(this);
        cmbOrientation->setObjectName(QStringLiteral("cmbOrientation"));
        cmbOrientation->addItems({QStringLiteral("纵向"), QStringLiteral("横向")});
        cmbOrientation->setCurrentIndex(layout.landscape ? 1 : 0);
        form->addRow(QStringLiteral("方向："), cmbOrientation);
        spnOffsetX = spin("spnOffsetX", layout.offset.x(), -50, 50);
        spnOffsetY = spin("spnOffsetY", layout.offset.y(), -50, 50);
        auto *off = new QHBoxLayout;
        off->addWidget(new QLabel(QStringLiteral("向右"), this));
        off->addWidget(spnOffsetX);
        off->addWidget(new QLabel(QStringLiteral("向下"), this));
        off->addWidget(spnOffsetY);
        form->addRow(QStringLiteral("整页偏移："), off);
        auto *buttons = new QDialogButtonBox(this);
        buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
        buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto *v = new QVBoxLayout(this);
        v->addLayout(form);
        v->addWidget(new QLabel(QStringLiteral("这些设置只用于本次打印；要长期保存请在“设计报表”中修改。"), this));
        v->addWidget(buttons);
    }
    void apply(Layout &layout, QString &printer) const
    {
        if (cmbPrinter->isEnabled())
            printer = cmbPrinter->currentData().toString();
        layout.paper = QSizeF(spnWidth->value(), spnHeight->value());
        layout.landscape = cmbOrientation->currentIndex() == 1;
        layout.offset = QPointF(spnOffsetX->value(), spnOffsetY->value());
    }
    QComboBox *cmbPrinter, *cmbOrientation;
    QDoubleSpinBox *spnWidth, *spnHeight, *spnOffsetX, *spnOffsetY;
};
} // namespace

// ---- the preview window ------------------------------------------------------------

PreviewDialog::PreviewDialog(const Layout &layout, const Data &data, QWidget *parent, const Document *rendered)
    : QDialog(parent), m_layout(layout), m_data(data)
{
    setObjectName(QStringLiteral("PreviewDialog"));
    setWindowTitle(QStringLiteral("打印预览 - ") + layout.title);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    resize(FormLook::fittedToScreen(this, QSize(1100, 760)));
    FormLook::centreOverOpener(this);

    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each action calls its member slot through guarded(); an action with a shortcut also shows
    // that shortcut in its tooltip.
    auto add = [&](const char *name, const QString &text, const QKeySequence &key, auto slot) {
        QAction *a = bar->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setToolTip(text + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + QLatin1Char(')'));
        }
        connect(a, &QAction::triggered, this, [this, slot] { guarded([this, slot] { (this->*slot)(); }); });
        return a;
    };
    add("actFitPage", QStringLiteral("整页"), QKeySequence(), &PreviewDialog::fitPage);
    add("actFitWidth", QStringLiteral("页宽"), QKeySequence(), &PreviewDialog::fitWidth);
    add("actActualSize", QStringLiteral("100%"), QKeySequence(Qt::CTRL | Qt::Key_0), &PreviewDialog::actualSize);
    add("actZoomIn", QStringLiteral("放大"), QKeySequence(QKeySequence::ZoomIn), &PreviewDialog::zoomIn);
    add("actZoomOut", QStringLiteral("缩小"), QKeySequence(QKeySequence::ZoomOut), &PreviewDialog::zoomOut);
    bar->addSeparator();
    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("edtFind"));
    m_find->setPlaceholderText(QStringLiteral("查找内容"));
    m_find->setClearButtonEnabled(true);
    m_find->setMaximumWidth(180);
    bar->addWidget(m_find);
    add("actFind", QStringLiteral("查找"), QKeySequence(Qt::Key_F3), &PreviewDialog::findNext);
    connect(m_find, &QLineEdit::returnPressed, this, [this] { guarded([this] { findNext(); }); });
    // Editing the search text drops the current hit, so the next search starts again from the
    // first page.
    connect(m_find, &QLineEdit::textChanged, this, [this] {
        m_hit = {};
        m_canvas->setHit({});
    });
    auto *focusFind = new QShortcut(QKeySequence::Find, this);
    connect(focusFind, &QShortcut::activated, m_find, [this] {
        m_find->setFocus();
        m_find->selectAll();
    });
    bar->addSeparator();
    add("actPageSetup", QStringLiteral("页面设置"), QKeySequence(), &PreviewDialog::pageSetup);
    add("actPrint", QStringLiteral("打印"), QKeySequence(QKeySequence::Print), &PreviewDialog::printNow);
    add("actSavePdf", QStringLiteral("存为PDF"), QKeySequence(), &PreviewDialog::saveAsPdf);
    add("actExportXlsx", QStringLiteral("导出Excel"), QKeySequence(), &PreviewDialog::exportXlsx);
    // The checkbox exists only when the layout names a background; without it printBackground() is
    // false.
    if (!layout.background.isEmpty()) {
        m_background = new QCheckBox(QStringLiteral("打印底图"), this);
        m_background->setObjectName(QStringLiteral("chkPrintBackground"));
        m_background->setToolTip(QStringLiteral("在空白纸上打印时连同证书底图一起打印；套打在印好的证书上时不要勾选"));
        m_background->setChecked(layout.printBackground);
        bar->addSeparator();
        bar->addWidget(m_background);
    }
    bar->addSeparator();
    QAction *exit = bar->addAction(QStringLiteral("退出"));
    exit->setObjectName(QStringLiteral("actExit"));
    connect(exit, &QAction::triggered, this, &QDialog::accept);

    // The canvas is made without a parent; setWidget gives it to the scroll area, which then owns
    // it.
    m_canvas = new PreviewCanvas;
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrollArea"));
    m_scroll->setWidget(m_canvas);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updatePageLabel(); });

    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("lblPage"));
    m_backgroundLabel = new QLabel(this);
    m_backgroundLabel->setObjectName(QStringLiteral("lblBackground"));

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(bar);
    v->addWidget(m_scroll, 1);
    auto *status = new QHBoxLayout;
    status->setContentsMargins(8, 2, 8, 2);
    status->addWidget(m_pageLabel);
    status->addStretch();
    status->addWidget(m_backgroundLabel);
    v->addLayout(status);

    // A document rendered before the dialog opens is shown as it is, with no second render.
    if (rendered)
        showDocument(*rendered);
    else
        rerender();
}

// Renders m_layout, which page setup may have changed, with the data the dialog was given.
void PreviewDialog::rerender()
{
    showDocument(Report::render(m_layout, m_data));
}

// The canvas keeps a pointer to m_doc, so the document is copied into the member first. The hit is
// cleared because its indices belonged to the previous document.
void PreviewDialog::showDocument(const Document &doc)
{
    m_doc = doc;
    m_hit = {};
    m_canvas->setHit({});
    m_canvas->setDocument(&m_doc);
    const QString problem = backgroundProblem(m_doc);
    m_backgroundLabel->setText(problem.isEmpty() ? QString() : problem + QStringLiteral("页面上没有底图。"));
    applyFit();
}

bool PreviewDialog::printBackground() const { return m_background && m_background->isChecked(); }

// Only the first page's size is used. View is the viewport minus the gaps and 2 px. With a
// 1000×700 viewport and A4, view is 974×674, and Fit::Page takes min(974/210, 674/297) ≈ 2.27.
void PreviewDialog::applyFit()
{
    if (m_doc.pages.isEmpty())
        return;
    const QSizeF page = m_doc.pages.first().size;
    const QSize view = m_scroll->viewport()->size() - QSize(2 * kGap + 2, 2 * kGap + 2);
    if (m_fit == Fit::Page)
        m_canvas->setZoom(std::min(view.width() / page.width(), view.height() / page.height()));
    else if (m_fit == Fit::Width)
        m_canvas->setZoom((view.width() - m_scroll->verticalScrollBar()->sizeHint().width()) / page.width());
    else
        m_canvas->setZoom(m_canvas->zoom());
    updatePageLabel();
}

void PreviewDialog::updatePageLabel()
{
    // The page shown is the one a third of the way down the viewport. The percentage compares the
    // zoom with the screen's logical millimetre, so actualSize shows 100%.
    const int y = m_scroll->verticalScrollBar()->value() + m_scroll->viewport()->height() / 3;
    const int page = m_canvas->pageAt(y);
    m_pageLabel->setText(QStringLiteral("第 %1 页，共 %2 页    缩放 %3%")
                             .arg(page + 1)
                             .arg(m_doc.pages.size())
                             .arg(qRound(m_canvas->zoom() / (logicalDpiX() / 25.4) * 100)));
}

void PreviewDialog::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    applyFit();
}

void PreviewDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    applyFit();
}

void PreviewDialog::fitPage()
{
    m_fit = Fit::Page;
    applyFit();
}

void PreviewDialog::fitWidth()
{
    m_fit = Fit::Width;
    applyFit();
}

// Leaving every fit mode means later resizes keep this zoom.
void PreviewDialog::actualSize()
{
    m_fit = Fit::None;
    m_canvas->setZoom(logicalDpiX() / 25.4);
    updatePageLabel();
}

// Each step multiplies by 1.25, and setZoom holds the result within its range.
void PreviewDialog::zoomIn()
{
    m_fit = Fit::None;
    m_canvas->setZoom(m_canvas->zoom() * 1.25);
    updatePageLabel();
}

void PreviewDialog::zoomOut()
{
    m_fit = Fit::None;
    m_canvas->setZoom(m_canvas->zoom() / 1.25);
    updatePageLabel();
}

// Searches onward from the current hit. If nothing is found after an earlier hit, it searches once
// more from the start. Returns whether a hit was found; on a miss the hit is cleared and the user
// is told.
bool PreviewDialog::findNext()
{
    const QString needle = m_find->text().trimmed();
    if (needle.isEmpty()) {
        m_find->setFocus();
        return false;
    }
    Hit hit = Report::find(m_doc, needle, m_hit);
    if (!hit.valid() && m_hit.valid())
        hit = Report::find(m_doc, needle); // from the first page again
    m_hit = hit;
    m_canvas->setHit(hit);
    if (!hit.valid()) {
        Dialogs::info(this, QStringLiteral("没有找到“%1”。").arg(needle));
        return false;
    }
    const QRect r = m_canvas->textRect(hit);
    // The margins leave 40 px to the sides and 60 px above and below the found box.
    m_scroll->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + 40, r.height() / 2 + 60);
    updatePageLabel();
    return true;
}

// The changes apply to this dialog's copy of the layout only and are not saved.
void PreviewDialog::pageSetup()
{
    PageSetupDialog dlg(m_layout, m_printer, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    dlg.apply(m_layout, m_printer);
    rerender();
}

// With no default printer and none chosen, it offers a PDF instead. An empty m_printer means the
// default printer when printTo is called.
void PreviewDialog::printNow()
{
    if (defaultPrinterName().isEmpty() && m_printer.isEmpty()) {
        if (Dialogs::message(this, QStringLiteral("没有安装打印机，无法打印。\n是否把报表另存为PDF文件？"),
                             Dialogs::Icon::Warning, Dialogs::Buttons::OkCancel) == Dialogs::Answer::Ok)
            saveAsPdf();
        return;
    }
    if (!confirmCut(this, m_doc) || !confirmBackground(this, m_doc, printBackground()))
        return;
    QString error;
    if (!printTo(m_printer, m_doc, printBackground(), &error))
        Dialogs::error(this, QStringLiteral("打印失败：") + error);
}

// Cut texts are confirmed before asking for a file name, and the background only once a path has
// been chosen.
void PreviewDialog::saveAsPdf()
{
    if (!confirmCut(this, m_doc))
        return;
    const QString path = Dialogs::saveFileName(this, QStringLiteral("存为PDF"), QStringLiteral("PDF 文件 (*.pdf)"),
                                               QStringLiteral("pdf"), m_layout.title + QStringLiteral(".pdf"));
    if (path.isEmpty() || !confirmBackground(this, m_doc, printBackground()))
        return;
    QString error;
    if (!writePdf(path, m_doc, printBackground(), &error))
        Dialogs::error(this, error);
}

// The export goes ahead without the cut or background questions that printing and PDF ask.
void PreviewDialog::exportXlsx()
{
    const QString path = Dialogs::saveFileName(this, QStringLiteral("导出Excel"), QStringLiteral("Excel 文件 (*.xlsx)"),
                                               QStringLiteral("xlsx"), m_layout.title + QStringLiteral(".xlsx"));
    if (path.isEmpty())
        return;
    QString error;
    if (!writeXlsx(path, m_doc, &error))
        Dialogs::error(this, error);
}

} // namespace Report

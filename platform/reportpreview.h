#pragma once
// The preview of a report: its pages on the screen with zoom, find, page
// setup, print, save to PDF and export to xlsx.

#include "platform/reportrender.h"

#include <QDialog>
#include <QScrollArea>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;

namespace Report {

// Which printer a report goes to when printed without a dialog: the
// system's default printer, or none. Tests point it at a PDF file.
QString defaultPrinterName();
void setTestPrinterFile(const QString &pdfPath); // empty: the real printers
// Prints to the named printer (empty: the default one). Returns false and
// sets *error when there is no printer or it cannot be started.
bool printTo(const QString &printerName, const Document &doc, bool withBackground, QString *error);

// Before printing with the picture: when it cannot be drawn, says why and
// asks whether to print without it. True: go on.
bool confirmBackground(QWidget *parent, const Document &doc, bool withBackground);
// Before the preview opens and before printing or saving a PDF: when values
// do not fit their boxes, names them and asks whether to print them cut.
// True: go on.
bool confirmCut(QWidget *parent, const Document &doc);

class PreviewCanvas : public QWidget {
    Q_OBJECT
public:
    explicit PreviewCanvas(QWidget *parent = nullptr);
    void setDocument(const Document *doc) { m_doc = doc; relayout(); }
    void setZoom(double pixelsPerMm);
    double zoom() const { return m_zoom; }
    void setHit(Hit hit) { m_hit = hit; update(); }
    // The rectangle (widget pixels) of a page, and of a text on it.
    QRect pageRect(int page) const;
    QRect textRect(Hit hit) const;
    int pageAt(int y) const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void relayout();
    const Document *m_doc = nullptr;
    double m_zoom = 3.0;
    Hit m_hit;
};

class PreviewDialog : public QDialog {
    Q_OBJECT
public:
    // `rendered`: the layout already rendered with the data, when the
    // opener has it; else the preview renders it.
    PreviewDialog(const Layout &layout, const Data &data, QWidget *parent = nullptr,
                  const Document *rendered = nullptr);

    const Document &document() const { return m_doc; }
    PreviewCanvas *canvas() const { return m_canvas; }
    QScrollArea *scrollArea() const { return m_scroll; }
    Hit currentHit() const { return m_hit; }

    void fitPage();
    void fitWidth();
    void actualSize();
    void zoomIn();
    void zoomOut();
    bool findNext(); // from the current hit; wraps to the first page once
    void pageSetup();
    void printNow();
    void saveAsPdf();
    void exportXlsx();

protected:
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    enum class Fit { None, Page, Width };
    void rerender();
    void showDocument(const Document &doc);
    void applyFit();
    void updatePageLabel();
    bool printBackground() const;

    Layout m_layout;
    Data m_data;
    Document m_doc;
    QString m_printer; // empty: the default printer
    Fit m_fit = Fit::Page;
    Hit m_hit;
    PreviewCanvas *m_canvas;
    QScrollArea *m_scroll;
    QLineEdit *m_find;
    QLabel *m_pageLabel;
    QLabel *m_backgroundLabel;
    QCheckBox *m_background = nullptr;
};

} // namespace Report

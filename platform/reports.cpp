/*
 * Entry points that turn a layout name and report data into a preview, a direct print or a
 * designer session. printReport loads the named layout and renders it once. It passes that same
 * Document to confirmCut, to the preview and to the printer, so what the user confirms is what is
 * shown or printed. The certificate and annex functions only fill Report::Data and pick the layout
 * name.
 */
#include "platform/reports.h"

#include "platform/dialogs.h"
#include "platform/reportdesigner.h"

namespace Reports {

// Empty by default; when a test sets it, showPreview hands it the built dialog and never calls
// exec.
static std::function<void(Report::PreviewDialog &)> g_previewHook;

void setPreviewHook(std::function<void(Report::PreviewDialog &)> hook) { g_previewHook = std::move(hook); }

// A load problem is only shown as a warning; the returned layout is used regardless, so printing
// goes on with whatever load gave back.
static Report::Layout loadLayout(QWidget *parent, const QString &name)
{
    QString problem;
    Report::Layout layout = Report::Layouts::load(name, &problem);
    if (!problem.isEmpty())
        Dialogs::message(parent, problem, Dialogs::Icon::Warning);
    return layout;
}

static void showPreview(QWidget *parent, const Report::Layout &layout, const Report::Data &data,
                        const Report::Document &rendered)
{
    // The already rendered document is passed in, so the preview shows that document and does not
    // render again.
    Report::PreviewDialog dlg(layout, data, parent, &rendered);
    if (g_previewHook) {
        g_previewHook(dlg);
        return;
    }
    dlg.exec();
}

void printReport(QWidget *parent, const QString &layoutName, const Report::Data &data, bool preview)
{
    const Report::Layout layout = loadLayout(parent, layoutName);
    const Report::Document doc = Report::render(layout, data);
    // Stops before the preview or printing when confirmCut returns false for the document's cut
    // values.
    if (!Report::confirmCut(parent, doc))
        return;
    if (preview) {
        showPreview(parent, layout, data, doc);
        return;
    }
    // With no default printer name, direct printing is skipped and the user is offered the preview
    // instead, where the report can be saved as PDF; Cancel ends with nothing printed.
    if (Report::defaultPrinterName().isEmpty()) {
        if (Dialogs::message(parent,
                             QStringLiteral("没有安装打印机（或没有设置默认打印机），无法直接打印。\n"
                                            "是否打开打印预览？在预览中可以把报表另存为PDF文件。"),
                             Dialogs::Icon::Warning, Dialogs::Buttons::OkCancel) == Dialogs::Answer::Ok)
            showPreview(parent, layout, data, doc);
        return;
    }
    if (!Report::confirmBackground(parent, doc, layout.printBackground))
        return;
    QString error;
    // An empty printer name is passed to printTo; the failure text it fills in is appended to the
    // message shown.
    if (!Report::printTo(QString(), doc, layout.printBackground, &error))
        Dialogs::error(parent, QStringLiteral("打印失败：") + error);
}

void printCertificate(QWidget *parent, const QVariantMap &permit, bool preview)
{
    Report::Data data;
    data.fields = permit;
    printReport(parent, kCertificate, data, preview);
}

void printAnnex(QWidget *parent, const QVariantMap &header, const QList<QVariantMap> &lines, bool preview)
{
    Report::Data data;
    data.fields = header;
    data.rows = lines;
    printReport(parent, kAnnex, data, preview);
}

void design(QWidget *parent, const QString &layoutName)
{
    Report::DesignerDialog dlg(layoutName, parent);
    dlg.exec();
}

void designCertificate(QWidget *parent) { design(parent, kCertificate); }

void designAnnex(QWidget *parent) { design(parent, kAnnex); }

} // namespace Reports

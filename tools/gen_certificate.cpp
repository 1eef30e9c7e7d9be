// Draws the picture of the blank two-page permit certificate that the entry
// window shows under its boxes: resources/certificate.jpg, 3998 x 2682 at
// 300 dpi. Everything is laid out in the window's client coordinates
// (1104 x 657) and scaled up, so each blank lies under its box when the
// picture is stretched back to the window.
//
//   QT_QPA_PLATFORM=offscreen gen_certificate [output.jpg]

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cstdio>

namespace {

constexpr int kWidth = 3998, kHeight = 2682;
constexpr double kClientW = 1104, kClientH = 657;

const QColor kPaper(0xFB, 0xF8, 0xEE);
const QColor kInk(0x20, 0x20, 0x20);
const QColor kRed(0xA3, 0x26, 0x1C);
const QString kSerif = QStringLiteral("Noto Serif CJK SC");

QFont serif(double px, bool bold = false)
{
    QFont f(kSerif);
    f.setPixelSize(int(px + 0.5));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Characters spread evenly across the cell, as printed forms do.
void drawSpread(QPainter &p, const QRectF &cell, const QString &text, double px, double pad = 6)
{
    p.setFont(serif(px));
    const QFontMetricsF fm(p.font());
    const double avail = cell.width() - 2 * pad;
    const int n = int(text.size());
    double total = 0;
    for (QChar c : text)
        total += fm.horizontalAdvance(c);
    const double gap = n > 1 ? std::max(0.0, (avail - total) / (n - 1)) : 0;
    double x = n > 1 ? cell.left() + pad : cell.center().x() - total / 2;
    if (n > 1 && gap == 0)
        x = cell.center().x() - total / 2;
    const double baseline = cell.center().y() + (fm.ascent() - fm.descent()) / 2;
    for (QChar c : text) {
        p.drawText(QPointF(x, baseline), QString(c));
        x += fm.horizontalAdvance(c) + gap;
    }
}

void drawCentered(QPainter &p, const QRectF &r, const QString &text, const QFont &font, double letterSpacing = 0)
{
    QFont f = font;
    if (letterSpacing > 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, text);
}

// Wrapped paragraph; returns the y below it.
double drawParagraph(QPainter &p, double x, double y, double width, const QString &text, const QFont &font,
                     double lineHeight, double indent = 0)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    double ly = y;
    bool first = true;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        const double lx = first ? indent : 0;
        line.setLineWidth(width - lx);
        line.setPosition(QPointF(lx, ly - y));
        ly += lineHeight;
        first = false;
    }
    layout.endLayout();
    p.setFont(font);
    layout.draw(&p, QPointF(x, y));
    return ly;
}

void drawPageFrame(QPainter &p, const QRectF &r)
{
    // One ruled frame with corner marks; the bottom edge runs between the
    // preview option and the button row of the window.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kRed, 2.2));
    p.drawRect(r);
    const double k = 14;
    p.setPen(QPen(kRed, 1.0));
    const QRectF in = r.adjusted(7, 7, -7, -7);
    for (const QPointF &c : {in.topLeft(), in.topRight(), in.bottomLeft(), in.bottomRight()}) {
        const double sx = c.x() < r.center().x() ? 1 : -1;
        const double sy = c.y() < r.center().y() ? 1 : -1;
        p.drawLine(QPointF(c.x(), c.y() + sy * k), c);
        p.drawLine(c, QPointF(c.x() + sx * k, c.y()));
    }
}

void drawLeftPage(QPainter &p)
{
    drawPageFrame(p, QRectF(8, 8, 536, 612.5));
    p.setPen(kInk);
    drawCentered(p, QRectF(8, 52, 536, 40), QStringLiteral("中华人民共和国"), serif(24), 6);
    p.setPen(kRed);
    drawCentered(p, QRectF(8, 100, 536, 56), QStringLiteral("建筑工程施工许可证"), serif(38, true), 4);

    p.setPen(kInk);
    // 编号: the number box stands at 280,240 (169 x 23).
    p.setFont(serif(17));
    p.drawText(QRectF(200, 240, 74, 23), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("编号"));
    p.setPen(QPen(kInk, 0.8));
    p.drawLine(QPointF(277, 265.5), QPointF(452, 265.5));

    p.setPen(kInk);
    const QFont body = serif(17);
    double y = 318;
    y = drawParagraph(p, 86, y, 384,
                      QStringLiteral("根据《中华人民共和国建筑法》第八条规定，经审查，本建筑工程符合施工条件，准予施工。"),
                      body, 34, 34);
    drawParagraph(p, 86, y + 8, 384, QStringLiteral("特发此证"), body, 34, 34);

    // 发证机关 and the issue date box at 304,576 (105 x 23).
    p.setFont(serif(17));
    p.drawText(QRectF(200, 520, 98, 23), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("发证机关"));
    p.setPen(QPen(kInk, 0.8));
    p.drawLine(QPointF(302, 545.5), QPointF(470, 545.5));
    p.setPen(kInk);
    p.setFont(serif(17));
    p.drawText(QRectF(200, 576, 98, 23), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("日  期"));
    p.setPen(QPen(kInk, 0.8));
    p.drawLine(QPointF(301, 601.5), QPointF(412, 601.5));
}

void drawRightPage(QPainter &p)
{
    drawPageFrame(p, QRectF(560, 8, 536, 612.5));

    // Ruled table. Rows and columns fall midway between the boxes of the
    // window, so every box sits inside its cell.
    const double L = 594, R = 1078;      // table edges
    const double C1 = 738;               // label column | value
    const double C2 = 856, C3 = 958;     // paired rows and the price
    const double CB = 668;               // 备注 label | remarks box
    const double rows[] = {48, 76, 104, 133, 162, 190.5, 218.5, 247, 275.5, 303.5, 332, 362, 468};
    constexpr int nRows = int(std::size(rows));

    p.setPen(QPen(kInk, 0.8));
    for (int i = 1; i < nRows - 1; ++i)
        p.drawLine(QPointF(L, rows[i]), QPointF(R, rows[i]));
    // Inner verticals.
    p.drawLine(QPointF(C1, rows[0]), QPointF(C1, rows[11]));
    p.drawLine(QPointF(C2, rows[3]), QPointF(C2, rows[4]));
    p.drawLine(QPointF(C3 - 2, rows[3]), QPointF(C3 - 2, rows[4])); // clear of the price box
    p.drawLine(QPointF(C2, rows[8]), QPointF(C2, rows[11]));
    p.drawLine(QPointF(C3, rows[8]), QPointF(C3, rows[11]));
    p.drawLine(QPointF(CB, rows[11]), QPointF(CB, rows[12]));
    // Outer border.
    p.setPen(QPen(kInk, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(L, rows[0], R - L, rows[nRows - 1] - rows[0]));

    p.setPen(kInk);
    auto label = [&](double x0, double x1, int row, const QString &text) {
        const double px = text.size() > 5 ? 13 : 15;
        drawSpread(p, QRectF(x0, rows[row], x1 - x0, rows[row + 1] - rows[row]), text, px,
                   text.size() > 5 ? 4 : 10);
    };
    label(L, C1, 0, QStringLiteral("建设单位"));
    label(L, C1, 1, QStringLiteral("工程名称"));
    label(L, C1, 2, QStringLiteral("建设地址"));
    label(L, C1, 3, QStringLiteral("建设规模"));
    label(C2, C3 - 2, 3, QStringLiteral("合同价格"));
    // 万元 right of the price box (959..1035).
    p.setFont(serif(14));
    p.drawText(QRectF(1037, rows[3], R - 1037, rows[4] - rows[3]), Qt::AlignCenter, QStringLiteral("万元"));
    label(L, C1, 4, QStringLiteral("勘察单位"));
    label(L, C1, 5, QStringLiteral("设计单位"));
    label(L, C1, 6, QStringLiteral("施工单位"));
    label(L, C1, 7, QStringLiteral("监理单位"));
    label(L, C1, 8, QStringLiteral("勘察单位负责人"));
    label(C2, C3, 8, QStringLiteral("设计单位负责人"));
    label(L, C1, 9, QStringLiteral("施工单位负责人"));
    label(C2, C3, 9, QStringLiteral("总监理工程师"));
    label(L, C1, 10, QStringLiteral("合同开工日期"));
    label(C2, C3, 10, QStringLiteral("合同竣工日期"));
    // 备注, written top to bottom in its narrow cell.
    p.setFont(serif(15));
    const double mid = (rows[11] + rows[12]) / 2;
    p.drawText(QRectF(L, mid - 24, CB - L, 22), Qt::AlignCenter, QStringLiteral("备"));
    p.drawText(QRectF(L, mid + 2, CB - L, 22), Qt::AlignCenter, QStringLiteral("注"));

    // Printed notes below the table, clear of the document-number box.
    const QFont notes = serif(11);
    double y = 474;
    p.setFont(serif(12.5, true));
    p.drawText(QPointF(L, y + 11), QStringLiteral("注意事项："));
    y += 17;
    const QString items[] = {
        QStringLiteral("一、本证放置施工现场，作为准予施工的凭证。"),
        QStringLiteral("二、未经发证机关许可，本证的各项内容不得变更。"),
        QStringLiteral("三、建设行政主管部门可以对本证进行查验。"),
        QStringLiteral("四、本证自核发之日起三个月内应予施工，逾期应办理延期手续，不办理延期或延期次数、时间超过法定时间的，本证自行废止。"),
        QStringLiteral("五、凡未取得本证擅自施工的属违法建设，将按《中华人民共和国建筑法》的规定予以处罚。"),
    };
    for (const QString &item : items)
        y = drawParagraph(p, L + 8, y, R - L - 8, item, notes, 16);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources/certificate.jpg");

    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.setDotsPerMeterX(11811); // 300 dpi
    image.setDotsPerMeterY(11811);
    image.fill(kPaper);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(kWidth / kClientW, kHeight / kClientH);

    // The fold between the pages.
    QLinearGradient fold(QPointF(546, 0), QPointF(558, 0));
    fold.setColorAt(0, kPaper);
    fold.setColorAt(0.5, QColor(0xE6, 0xE0, 0xD0));
    fold.setColorAt(1, kPaper);
    p.fillRect(QRectF(546, 0, 12, kClientH), fold);

    drawLeftPage(p);
    drawRightPage(p);
    p.end();

    QImageWriter writer(out, "jpeg");
    writer.setQuality(85);
    writer.setOptimizedWrite(true);
    writer.setProgressiveScanWrite(false);
    if (!writer.write(image)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(out), qPrintable(writer.errorString()));
        return 1;
    }
    std::printf("wrote %s (%d x %d)\n", qPrintable(out), kWidth, kHeight);
    return 0;
}

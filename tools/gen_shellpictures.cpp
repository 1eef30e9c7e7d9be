// gen_shellpictures: draws the pictures of the sign-in window, the main
// window and the program icon into resources/. Run once; the outputs are
// committed.
//   gen_shellpictures [OUTPUT_FOLDER]

#include "platform/appsetup.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

namespace {

// Paints three fixed pictures with QPainter and saves them to the folder named by the first
// argument, or to "resources": a 324 x 281 sign-in background, a 1280 x 768 main background and a
// 256 x 256 icon with a transparent surround. Each picture function owns its painter and ends it
// before returning the image, so the three need no set order. Shapes in the sign-in picture sit at
// window coordinates so they line up with widgets laid over them. main attempts every save and
// returns 1 if any failed.
const QString kSans = QStringLiteral("Noto Sans CJK SC");
const QString kSerif = QStringLiteral("Noto Serif CJK SC");

// Sets size in pixels rather than points, so glyph size in the picture does not depend on the
// image's resolution.
QFont drawFont(const QString &family, int pixels, bool bold = false)
{
    QFont f(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// A key lying on its side: ring bow, shaft, two bits.
void drawKey(QPainter &p, QPointF at, qreal scale, qreal angle, QColor colour)
{
    // save and restore keep the translate, rotate and scale local to this key, leaving the
    // caller's painter unchanged.
    p.save();
    p.translate(at);
    p.rotate(angle);
    p.scale(scale, scale);
    QPainterPath key;
    key.addEllipse(QPointF(0, 0), 11, 11);
    key.addEllipse(QPointF(0, 0), 5, 5);
    key.addRect(10, -2.5, 30, 5);
    key.addRect(30, 2, 4, 7);
    key.addRect(36, 2, 4, 5);
    // With odd-even filling, the inner 5 px circle becomes the hole of the 11 px bow ring.
    key.setFillRule(Qt::OddEvenFill);
    p.setPen(QPen(colour.darker(150), 1.2));
    p.setBrush(colour);
    p.drawPath(key);
    p.restore();
}

QImage signInBackground()
{
    // No alpha channel, since the result is written as JPEG; the gradient below covers every
    // pixel.
    QImage img(324, 281, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Body.
    QLinearGradient body(0, 24, 0, 281);
    body.setColorAt(0, QColor(0xf6, 0xf8, 0xfb));
    body.setColorAt(1, QColor(0xe2, 0xe8, 0xf0));
    p.fillRect(img.rect(), body);

    // Title bar with the close glyph at the right end (hot spot 300,3 15x16).
    QLinearGradient bar(0, 0, 0, 24);
    bar.setColorAt(0, QColor(0x4a, 0x7d, 0xb5));
    bar.setColorAt(1, QColor(0x2c, 0x5a, 0x8e));
    p.fillRect(QRect(0, 0, 324, 24), bar);
    p.setPen(Qt::white);
    p.setFont(drawFont(kSans, 12));
    p.drawText(QRect(10, 0, 200, 24), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("用户登录"));
    // The half-pixel offsets put the 1 px outline on pixel centres, keeping it sharp; the box
    // spans 300.5 to 314.5 by 3.5 to 18.5, inside the 15 x 16 hot spot.
    const QRectF close(300.5, 3.5, 14, 15);
    p.setPen(QPen(QColor(0x1d, 0x3f, 0x66), 1));
    p.setBrush(QColor(0xc8, 0x4b, 0x3c));
    p.drawRoundedRect(close, 2, 2);
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(304, 7.5), QPointF(311, 14.5));
    p.drawLine(QPointF(311, 7.5), QPointF(304, 14.5));

    // Banner with keys.
    QLinearGradient banner(0, 24, 324, 86);
    banner.setColorAt(0, QColor(0xdc, 0xe9, 0xf7));
    banner.setColorAt(1, QColor(0xb9, 0xd0, 0xea));
    p.fillRect(QRect(0, 24, 324, 62), banner);
    p.setPen(QColor(0x1f, 0x47, 0x7a));
    p.setFont(drawFont(kSans, 22, true));
    p.drawText(QRect(18, 24, 230, 62), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("用户身份验证"));
    drawKey(p, QPointF(262, 48), 0.9, -20, QColor(0xe0, 0xb0, 0x3a));
    drawKey(p, QPointF(276, 64), 0.75, 15, QColor(0xc9, 0xcf, 0xd6));
    p.setPen(QPen(QColor(0x8f, 0xab, 0xcb), 1));
    p.drawLine(0, 86, 324, 86);

    // The words that read as one line with the title label at 94,96.
    p.setPen(Qt::black);
    p.setFont(drawFont(kSerif, 14));
    // Right-aligned in a box ending at x 92, so the text stops two pixels before the label at x
    // 94.
    p.drawText(QRect(8, 93, 84, 20), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("正在登录到"));

    // A light panel behind the boxes.
    p.setPen(QPen(QColor(0xc3, 0xcf, 0xdd), 1));
    // Alpha 110 of 255 lets the body gradient show through the panel.
    p.setBrush(QColor(255, 255, 255, 110));
    p.drawRoundedRect(QRectF(96.5, 116.5, 190, 114), 4, 4);
    p.end();
    return img;
}

QImage mainBackground()
{
    QImage img(1280, 768, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 768);
    sky.setColorAt(0, QColor(0xe9, 0xf0, 0xf8));
    sky.setColorAt(1, QColor(0xc6, 0xd6, 0xe8));
    p.fillRect(img.rect(), sky);

    // Faint drawing-paper grid.
    p.setPen(QPen(QColor(255, 255, 255, 120), 1));
    // A line every 40 px: 32 vertical lines (x 0 to 1240) and 20 horizontal ones (y 0 to 760).
    for (int x = 0; x < 1280; x += 40)
        p.drawLine(x, 0, x, 768);
    for (int y = 0; y < 768; y += 40)
        p.drawLine(0, y, 1280, y);

    // A quiet row of buildings along the bottom.
    const struct { int x, w, h; } blocks[] = {
        {40, 90, 170}, {140, 60, 250}, {210, 110, 200}, {330, 70, 320}, {410, 120, 230}, {540, 80, 380},
        {630, 100, 270}, {740, 60, 210}, {810, 130, 300}, {950, 70, 240}, {1030, 110, 340}, {1150, 90, 190}};
    for (const auto &b : blocks) {
        const QRect r(b.x, 768 - b.h, b.w, b.h);
        p.fillRect(r, QColor(0x9f, 0xb6, 0xcf, 120));
        p.setPen(QColor(255, 255, 255, 90));
        // Windows are 8 x 10 on a 20 by 22 px step. For the block {40, 90, 170}, x takes 50, 70,
        // 90 and 110 (130 + 10 is not below right 129), and y runs 612 to 744, giving 7 rows of 4.
        for (int y = r.top() + 14; y < 760; y += 22)
            for (int x = r.left() + 10; x + 10 < r.right(); x += 20)
                p.drawRect(x, y, 8, 10);
    }
    p.end();
    return img;
}

QImage programIcon()
{
    // Filled transparent so the corners outside the rounded square stay see-through in the PNG.
    QImage img(256, 256, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, 0, 256);
    back.setColorAt(0, QColor(0x3f, 0x7c, 0xc0));
    back.setColorAt(1, QColor(0x22, 0x4f, 0x86));
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 40, 40);

    // A certificate sheet with lines and a round seal.
    p.setBrush(QColor(0xfb, 0xfb, 0xf6));
    p.drawRoundedRect(QRectF(58, 36, 140, 184), 8, 8);
    p.setBrush(QColor(0x9a, 0xac, 0xc2));
    for (int i = 0; i < 5; ++i)
        p.drawRoundedRect(QRectF(78, 66 + i * 22, i == 0 ? 100 : 80 + (i % 2) * 20, 8), 3, 3);
    p.setBrush(Qt::NoBrush);
    // An 8 px ring of radius 24 around a filled dot of radius 9 forms the seal.
    p.setPen(QPen(QColor(0xc8, 0x3a, 0x2e), 8));
    p.drawEllipse(QPointF(160, 180), 24, 24);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc8, 0x3a, 0x2e));
    p.drawEllipse(QPointF(160, 180), 9, 9);
    p.end();
    return img;
}

bool save(const QImage &img, const QString &path, const char *format, int quality)
{
    // On failure only the path is reported; the caller decides the exit status.
    if (!img.save(path, format, quality)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s %dx%d\n", qPrintable(path), img.width(), img.height());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    setupApplication(app, QStringLiteral("gen_shellpictures"));
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("resources"));
    // save is called before "&& ok", so a failed picture does not stop later ones being written.
    bool ok = save(signInBackground(), out.filePath(QStringLiteral("login_bg.jpg")), "JPEG", 92);
    ok = save(mainBackground(), out.filePath(QStringLiteral("main_bg.jpg")), "JPEG", 88) && ok;
    ok = save(programIcon(), out.filePath(QStringLiteral("appicon.png")), "PNG", -1) && ok;
    return ok ? 0 : 1;
}

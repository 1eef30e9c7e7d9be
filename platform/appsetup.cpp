#include "platform/appsetup.h"

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QString>

void setupApplication(QApplication &app, const QString &title)
{
    app.setApplicationName(QStringLiteral("permit-office"));
    app.setOrganizationName(QStringLiteral("permit-office"));
    // Not the display name: Qt would append that to every window title.
    app.setProperty("productTitle", title);
    // The short date format of the Chinese locale is yyyy/M/d.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));

    const QString serif = QStringLiteral("Noto Serif CJK SC");
    const QString sans = QStringLiteral("Noto Sans CJK SC");
    QFont::insertSubstitution(QStringLiteral("宋体"), serif);
    QFont::insertSubstitution(QStringLiteral("SimSun"), serif);
    QFont::insertSubstitution(QStringLiteral("楷体_GB2312"), serif);
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), sans);
    QFont::insertSubstitution(QStringLiteral("AntsyPants"), sans);

    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    app.setFont(font);
}

QFont pixelFont(const QString &family, int pixels)
{
    QFont f(family);
    f.setPixelSize(pixels);
    return f;
}

#include "platform/appsetup.h"

#include "platform/wheelfocus.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTranslator>

void setupApplication(QApplication &app, const QString &title)
{
    app.setApplicationName(QStringLiteral("permit-office"));
    app.setOrganizationName(QStringLiteral("permit-office"));
    // Not the display name: Qt would append that to every window title.
    app.setProperty("productTitle", title);
    // The short date format of the Chinese locale is yyyy/M/d.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Qt's own texts (file dialogs, their overwrite question, the calendar)
    // in Chinese like the rest of the program.
    auto *qtTexts = new QTranslator(&app);
    if (qtTexts->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(qtTexts);
    else
        delete qtTexts;

    // Noto CJK draws about two hundred everyday ideographs (人 民 月 日 …) with
    // the glyph of their Kangxi radical, and a PDF's text then reads back as
    // radicals (⼈⺠). AR PL UMing keeps a glyph for each, so it draws 宋体
    // first; Noto Serif CJK fills in what it lacks, and stands alone where
    // UMing is not installed. Neither has the rare ideographs of CJK
    // Extension B (𠀀, in names of people and places): HanaMin B draws those,
    // last, so that it takes nothing the others draw.
    const QString extensionB = QStringLiteral("HanaMinB");
    const QStringList song{QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC"), extensionB};
    const QStringList serif{QStringLiteral("Noto Serif CJK SC"), extensionB};
    const QStringList sans{QStringLiteral("Noto Sans CJK SC"), extensionB};
    QFont::insertSubstitutions(QStringLiteral("宋体"), song);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), song);
    QFont::insertSubstitutions(QStringLiteral("楷体_GB2312"), serif);
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), sans);
    QFont::insertSubstitutions(QStringLiteral("AntsyPants"), sans);

    // The wheel changes only the box that has the focus.
    WheelFocus::install(app);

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

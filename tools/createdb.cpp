// permit-office-createdb: makes a new licensedb.dll from the shipped schema.
//   permit-office-createdb [--demo] [--password-file FILE] [PATH]
// The admin password is read from FILE ("-" for standard input), so it never
// shows in the process list; without it the password is empty.

#include "platform/database.h"
#include "shell/newdatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    bool demo = false;
    QString path = QStringLiteral("licensedb.dll");
    QString password;
    bool havePassword = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        if (a == QLatin1String("--demo")) {
            demo = true;
        } else if (a == QLatin1String("--password-file") && i + 1 < args.size()) {
            const QString file = args[++i];
            QFile f;
            if (file == QLatin1String("-") ? !f.open(stdin, QIODevice::ReadOnly) : (f.setFileName(file), !f.open(QIODevice::ReadOnly))) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
                return 2;
            }
            password = QString::fromUtf8(f.readLine()).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
            havePassword = true;
        } else if (a == QLatin1String("--help") || a.startsWith(QLatin1String("--"))) {
            std::fprintf(stderr, "usage: permit-office-createdb [--demo] [--password-file FILE|-] [PATH]\n");
            return a == QLatin1String("--help") ? 0 : 2;
        } else {
            path = a;
        }
    }
    try {
        createDatabase(path, password, demo);
    } catch (const DbError &e) {
        std::fprintf(stderr, "permit-office-createdb: %s\n", qPrintable(e.message()));
        return 1;
    }
    std::printf("created %s\n", qPrintable(path));
    if (!havePassword || password.isEmpty())
        std::printf("warning: the account \"admin\" has an empty password; give one with --password-file when creating the database.\n");
    return 0;
}

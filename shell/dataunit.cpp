/*
 * Holds the process-wide sign-in strings and the data module Tdatam, which owns the single
 * database connection and four shared queries. The first Tdatam constructed becomes the global
 * datam. Its start-up reads the last account and the last backup file from the config file in the
 * program folder, installs the hook for the opened connection, and then opens that connection.
 */
#include "shell/dataunit.h"

#include "platform/backup.h"
#include "platform/handlers.h"
#include "platform/inifile.h"
#include "shell/schemaupgrade.h"

#include <QCoreApplication>
#include <QDir>

QString cur_uid, cur_xm, cur_pwd, cur_ime, cur_qx, app_path, cfg_last_uid, cfg_last_bkfile;
Tdatam *datam = nullptr;

static QString g_programFolderOverride;

void Tdatam::setProgramFolderOverride(const QString &folder)
{
    g_programFolderOverride = folder;
}

QString Tdatam::programFolder()
{
    // Example: the folder /opt/app cleans to /opt/app and gains the separator, giving /opt/app/;
    // the folder / already ends in one and stays as it is.
    QString folder = g_programFolderOverride.isEmpty() ? QCoreApplication::applicationDirPath()
                                                      : g_programFolderOverride;
    folder = QDir::cleanPath(folder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString configFilePath()
{
    // Valid only once app_path is set, which DataModuleCreate does before its first read of the
    // file.
    return app_path + QStringLiteral("kvxcfg.ini");
}

void resetSignInState()
{
    cur_uid.clear();
    cur_xm.clear();
    cur_pwd.clear();
    cur_ime.clear();
    cur_qx.clear();
    app_path.clear();
    cfg_last_uid.clear();
    cfg_last_bkfile.clear();
}

Tdatam::Tdatam(QObject *owner, const QString &databaseFile) : QObject(owner)
{
    kvxDB = new Connection(databaseFile, this);
    kvxDB->setObjectName(QStringLiteral("kvxDB"));
    quy1 = new Query(kvxDB, this);
    quy2 = new Query(kvxDB, this);
    quy3 = new Query(kvxDB, this);
    quy4 = new Query(kvxDB, this);
    quy1->setObjectName(QStringLiteral("quy1"));
    quy2->setObjectName(QStringLiteral("quy2"));
    quy3->setObjectName(QStringLiteral("quy3"));
    quy4->setObjectName(QStringLiteral("quy4"));
    // A data module created later leaves the first one as the global.
    if (!datam)
        datam = this;
    guarded([this] { DataModuleCreate(); });
}

Tdatam::~Tdatam()
{
    DataModuleDestroy();
    // Cleared only when it points here, so destroying a second module keeps the first one
    // reachable.
    if (datam == this)
        datam = nullptr;
}

void Tdatam::DataModuleCreate()
{
    app_path = programFolder();
    {
        const IniFile ini(configFilePath());
        cfg_last_uid = ini.readString(kConfigSection, QStringLiteral("last_uid"), QString());
        cfg_last_bkfile = ini.readString(kConfigSection, QStringLiteral("last_bkfile"), QString());
    }
    kvxDB->setOpenedHook([](Connection *connection) {
        prepareDatabase(connection);
        bringBackRunawayCounters(connection);
        // Working copies of a copy of the program that was ended mid-way
        // would otherwise fill the disk until the next restore.
        Backup::removeLeftovers(Backup::liveFolder(connection));
    });
    if (!kvxDB->connected())
        kvxDB->open();
}

void Tdatam::DataModuleDestroy()
{
    if (kvxDB->connected())
        kvxDB->close();
}

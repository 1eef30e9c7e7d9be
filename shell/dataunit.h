#pragma once
// The data module: the one connection to the database and the shared
// queries, and the sign-in state every window reads.

#include "platform/database.h"

#include <QObject>
#include <QString>

// Sign-in state, empty until start-up and sign-in fill it.
extern QString cur_uid;   // account as typed at sign-in
extern QString cur_xm;    // operator's name
extern QString cur_pwd;   // password typed at a successful sign-in (memory only)
extern QString cur_ime;   // operator's input method
extern QString cur_qx;    // permission string
extern QString app_path;  // program folder, ending in a separator
extern QString cfg_last_uid;
extern QString cfg_last_bkfile;

class Tdatam : public QObject {
    Q_OBJECT
public:
    // Runs DataModuleCreate; an error opening the database goes to the
    // default error box and the data module stays, with the connection closed.
    explicit Tdatam(QObject *owner = nullptr, const QString &databaseFile = QStringLiteral("licensedb.dll"));
    ~Tdatam() override;

    Connection *kvxDB;
    Query *quy1;
    Query *quy2;
    Query *quy3;
    Query *quy4;

    void DataModuleCreate();
    void DataModuleDestroy();

    // Tests point the program folder elsewhere; empty restores the real one.
    static void setProgramFolderOverride(const QString &folder);
    static QString programFolder();
};

extern Tdatam *datam;

// "kvxcfg.ini" in the program folder, section "runparams".
QString configFilePath();
inline const QString kConfigSection = QStringLiteral("runparams");

// Clears the sign-in state (tests start each case from a new program).
void resetSignInState();

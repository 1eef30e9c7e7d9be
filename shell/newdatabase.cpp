/*
 * Builds a new SQLite database file. The path is first reserved with an exclusive create. A
 * private Qt SQL connection then runs the schema from the resource file, inserts the admin row
 * and, if asked, sample rows, all between one BEGIN and one COMMIT. Any failure after the
 * reservation removes the file again, so the caller is never left with a half-built database.
 */
#include "shell/newdatabase.h"

#include "platform/database.h"
#include "platform/passwords.h"
#include "shell/schemaupgrade.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static void initResources()
{
    // Registers the compiled-in resource file so that :/schema.sql can be opened.
    Q_INIT_RESOURCE(resources);
}

QString schemaSql()
{
    initResources();
    QFile f(QStringLiteral(":/schema.sql"));
    // A missing resource is reported as DbError, the same error type the statements below throw.
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("schema resource missing"));
    return QString::fromUtf8(f.readAll());
}

static void exec(QSqlQuery &q, const QString &sql, const QVariantList &values = {})
{
    if (!q.prepare(sql))
        throw DbError(q.lastError().text());
    // Values bind by position, so their order must follow the ? marks in sql. A failure in prepare
    // or in exec throws with the driver's message.
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec())
        throw DbError(q.lastError().text());
}

static void addDemoData(QSqlQuery &q)
{
    const QStringList categories = {
        QStringLiteral("建设单位"), QStringLiteral("工程名称"), QStringLiteral("建设地址"), QStringLiteral("建设规模"),
        QStringLiteral("勘察单位"), QStringLiteral("设计单位"), QStringLiteral("施工单位"), QStringLiteral("监理单位")};
    const QList<QStringList> values = {
        {QStringLiteral("市第一中学"), QStringLiteral("宏远置业有限公司"), QStringLiteral("市人民医院")},
        {QStringLiteral("综合教学楼"), QStringLiteral("宏远花园住宅小区"), QStringLiteral("门诊综合楼")},
        {QStringLiteral("城关镇建设路18号"), QStringLiteral("开发区长江路6号"), QStringLiteral("人民路120号")},
        {QStringLiteral("多层"), QStringLiteral("高层"), QStringLiteral("小高层")},
        {QStringLiteral("市勘察测绘院")},
        {QStringLiteral("市建筑设计研究院"), QStringLiteral("华东建筑设计院")},
        {QStringLiteral("市第一建筑工程公司"), QStringLiteral("宏达建设集团有限公司")},
        {QStringLiteral("市建设监理有限公司"), QStringLiteral("正信工程监理公司")},
    };
    // values must hold one list per category, in the same order. sort counts from 1 within each
    // category: the sixth category, for example, gets rows with sort 1 and 2.
    for (int c = 0; c < categories.size(); ++c)
        for (int i = 0; i < values[c].size(); ++i)
            exec(q, QStringLiteral("insert into cfgdict(categ,sort,itemval) values(?,?,?)"),
                 {categories[c], i + 1, values[c][i]});

    // The issue date is today's date in ISO form (yyyy-MM-dd); the start and end dates below are
    // stored as the text written.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    exec(q, QStringLiteral("insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz,jsgm,htjg,kcdw,sjdw,sgdw,jldw,kcdwxmfzr,"
                           "sjdwxmfzr,sgdwxmfzr,zjlgcs,kgrq,jgrq,bz,zjbh,czy) "
                           "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
         {QStringLiteral("320101202600001"), today, QStringLiteral("市第一中学"), QStringLiteral("综合教学楼"),
          QStringLiteral("城关镇建设路18号"), QStringLiteral("多层"), 1280.5, QStringLiteral("市勘察测绘院"),
          QStringLiteral("市建筑设计研究院"), QStringLiteral("市第一建筑工程公司"), QStringLiteral("市建设监理有限公司"),
          QStringLiteral("王勘"), QStringLiteral("李设"), QStringLiteral("张施"), QStringLiteral("赵监"),
          QStringLiteral("2027年1月1日"), QStringLiteral("2028年6月30日"), QString(), QStringLiteral("Z0001"),
          QStringLiteral("管理员")});
    // Each row gives xh, xmmc, jjmj, jjmj_up, jjmj_dn, cs, cs_up, cs_dn. In both rows jjmj is the
    // sum of the next two values (3200.5 = 2800.5 + 400.0) and cs is the sum of its two (6 = 5 +
    // 1).
    const QList<QVariantList> lines = {
        {1, QStringLiteral("教学楼A座"), 3200.5, 2800.5, 400.0, 6, 5, 1},
        {2, QStringLiteral("教学楼B座"), 2100.0, 2100.0, 0.0, 4, 4, 0},
    };
    // Both rows carry the permit's bh, which ties them to the sgxkz row inserted above.
    for (const QVariantList &l : lines)
        exec(q, QStringLiteral("insert into sgxkz_fj(bh,jsdw,jsdwxmfzr,gcmc,jsdz,xh,xmmc,jjmj,jjmj_up,jjmj_dn,cs,"
                               "cs_up,cs_dn,bz,czy) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
             {QStringLiteral("320101202600001"), QStringLiteral("市第一中学"), QStringLiteral("刘校长"),
              QStringLiteral("综合教学楼"), QStringLiteral("城关镇建设路18号"), l[0], l[1], l[2], l[3], l[4], l[5],
              l[6], l[7], QString(), QStringLiteral("管理员")});
}

void createDatabase(const QString &path, const QString &adminPassword, bool withDemoData)
{
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the call fail when the path already exists. Mode 0600, which the umask can only
    // narrow, gives an owner-only file before SQLite writes anything to it.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        throw DbError(QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
    ::close(fd);

    // A unique connection name keeps this connection apart from any other connection registered in
    // the process, including the program's own.
    const QString name = QStringLiteral("createdb-") + QUuid::createUuid().toString();
    bool ok = false;
    {
        // The inner block ends db's lifetime before the removeDatabase call below, which needs the
        // connection to be out of use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        try {
            if (!db.open())
                throw DbError(db.lastError().text());
            QSqlQuery q(db);
            // The schema, the admin row and the sample rows are committed together or not at all.
            exec(q, QStringLiteral("BEGIN"));
            // Trigger bodies hold semicolons of their own: split where SQLite sees a whole statement.
            for (const QString &statement : splitSqlStatements(schemaSql()))
                exec(q, statement);
            // admin gets the hashed password, the input method --无-- and an empty permission
            // string.
            exec(q, QStringLiteral("insert into usr(uid,xm,pwd,ime,qx) values('admin','管理员',?,'--无--','')"),
                 {Passwords::hash(adminPassword)});
            if (withDemoData)
                addDemoData(q);
            exec(q, QStringLiteral("COMMIT"));
            ok = true;
        } catch (...) {
            db.close();
            QSqlDatabase::removeDatabase(name);
            QFile::remove(path);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    Q_UNUSED(ok);
}

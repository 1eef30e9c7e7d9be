#include "tests/support/testsupport.h"

#include "platform/appsetup.h"
#include "shell/newdatabase.h"

#include <csignal>
#include <sys/resource.h>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

Dialogs::Answer DialogRecorder::answer(const Dialogs::Shown &s)
{
    shown.append(s);
    if (answers.isEmpty())
        return Dialogs::Answer::Ok;
    return answers.takeFirst();
}

QString DialogRecorder::fileName(const Dialogs::Shown &s)
{
    shown.append(s);
    return files.isEmpty() ? QString() : files.takeFirst();
}

bool DialogRecorder::password(const Dialogs::Shown &s, QString &typed)
{
    shown.append(s);
    if (passwords.isEmpty())
        return false;
    typed = passwords.takeFirst();
    if (typed.isNull())
        return false;
    return true;
}

QStringList DialogRecorder::texts() const
{
    QStringList t;
    for (const auto &s : shown)
        t.append(s.text);
    return t;
}

TestDatabase::TestDatabase(bool demo, const QString &adminPassword)
{
    m_path = m_dir.filePath(QStringLiteral("licensedb.dll"));
    createDatabase(m_path, adminPassword, demo);
    resetSignInState();
    Tdatam::setProgramFolderOverride(m_dir.path());
    m_module = std::make_unique<Tdatam>(nullptr, m_path);
}

TestDatabase::~TestDatabase()
{
    m_module.reset();
    Tdatam::setProgramFolderOverride(QString());
}

static QSqlQuery runSql(const Connection *c, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(c->database());
    if (!q.prepare(sql))
        qFatal("prepare failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec())
        qFatal("exec failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return q;
}

void TestDatabase::exec(const QString &sql, const QVariantList &values) const
{
    if (!m_module->kvxDB->connected())
        m_module->kvxDB->open();
    runSql(m_module->kvxDB, sql, values);
}

QVariant TestDatabase::scalar(const QString &sql, const QVariantList &values) const
{
    const auto r = rows(sql, values);
    return r.isEmpty() || r.first().isEmpty() ? QVariant() : r.first().first();
}

QList<QVariantList> TestDatabase::rows(const QString &sql, const QVariantList &values) const
{
    if (!m_module->kvxDB->connected())
        m_module->kvxDB->open();
    QSqlQuery q = runSql(m_module->kvxDB, sql, values);
    QList<QVariantList> result;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row.append(q.value(i));
        result.append(row);
    }
    return result;
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    m_oldLimit = qint64(limit.rlim_cur);
    limit.rlim_cur = rlim_t(bytes);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        qFatal("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(m_oldLimit);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_oldHandler);
}

int runTests(int argc, char **argv, QObject *testObject)
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    Application app(argc, argv);
    setupApplication(app, QStringLiteral("施工许可证管理系统"));
    InputMethods::setBackend(std::make_unique<FakeIme>());
    return QTest::qExec(testObject, argc, argv);
}

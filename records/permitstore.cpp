#include "records/permitstore.h"

#include "platform/blanks.h"
#include "platform/database.h"

namespace {

QString isoDate(const QDate &date)
{
    return date.toString(Qt::ISODate);
}

// The columns that the save writes, in the order of the table.
const QStringList &savedColumns()
{
    static const QStringList columns = {
        QStringLiteral("bh"),        QStringLiteral("fzrq"),      QStringLiteral("jsdw"),      QStringLiteral("gcmc"),
        QStringLiteral("jsdz"),      QStringLiteral("jsgm"),      QStringLiteral("htjg"),      QStringLiteral("kcdw"),
        QStringLiteral("sjdw"),      QStringLiteral("sgdw"),      QStringLiteral("jldw"),      QStringLiteral("kcdwxmfzr"),
        QStringLiteral("sjdwxmfzr"), QStringLiteral("sgdwxmfzr"), QStringLiteral("zjlgcs"),    QStringLiteral("kgrq"),
        QStringLiteral("jgrq"),      QStringLiteral("bz"),        QStringLiteral("zjbh")};
    return columns;
}

qint64 scalarInteger(Query &q)
{
    q.open();
    const qint64 value = q.eof() ? 0 : q.result().integer(0, 0);
    q.close();
    return value;
}

} // namespace

Permit permitFromRow(const Query &query)
{
    auto text = [&](const char *name) { return query.fieldByName(QLatin1String(name)).asString(); };
    Permit p;
    p.cid = query.fieldByName(QStringLiteral("cid")).asInteger();
    p.bh = text("bh");
    p.fzrq = QDate::fromString(text("fzrq").left(10), Qt::ISODate);
    p.jsdw = text("jsdw");
    p.gcmc = text("gcmc");
    p.jsdz = text("jsdz");
    p.jsgm = text("jsgm");
    p.htjg = query.fieldByName(QStringLiteral("htjg")).asFloat();
    p.kcdw = text("kcdw");
    p.sjdw = text("sjdw");
    p.sgdw = text("sgdw");
    p.jldw = text("jldw");
    p.kcdwxmfzr = text("kcdwxmfzr");
    p.sjdwxmfzr = text("sjdwxmfzr");
    p.sgdwxmfzr = text("sgdwxmfzr");
    p.zjlgcs = text("zjlgcs");
    p.kgrq = text("kgrq");
    p.jgrq = text("jgrq");
    p.bz = text("bz");
    p.zjbh = text("zjbh");
    p.czy = text("czy");
    p.czsj = text("czsj");
    return p;
}

QVariantMap permitColumns(const Permit &p)
{
    return {{QStringLiteral("bh"), p.bh},
            {QStringLiteral("fzrq"), p.fzrq},
            {QStringLiteral("jsdw"), p.jsdw},
            {QStringLiteral("gcmc"), p.gcmc},
            {QStringLiteral("jsdz"), p.jsdz},
            {QStringLiteral("jsgm"), p.jsgm},
            {QStringLiteral("htjg"), p.htjg},
            {QStringLiteral("kcdw"), p.kcdw},
            {QStringLiteral("sjdw"), p.sjdw},
            {QStringLiteral("sgdw"), p.sgdw},
            {QStringLiteral("jldw"), p.jldw},
            {QStringLiteral("kcdwxmfzr"), p.kcdwxmfzr},
            {QStringLiteral("sjdwxmfzr"), p.sjdwxmfzr},
            {QStringLiteral("sgdwxmfzr"), p.sgdwxmfzr},
            {QStringLiteral("zjlgcs"), p.zjlgcs},
            {QStringLiteral("kgrq"), p.kgrq},
            {QStringLiteral("jgrq"), p.jgrq},
            {QStringLiteral("bz"), p.bz},
            {QStringLiteral("zjbh"), p.zjbh}};
}

PermitStore::PermitStore(Connection *connection) : m_connection(connection) {}

std::optional<Permit> PermitStore::load(qint64 cid, RowImage *read) const
{
    Query q(m_connection);
    q.sql().add(QStringLiteral("select * from sgxkz where cid=:cid"));
    q.setParam(QStringLiteral("cid"), cid);
    q.open();
    if (q.eof())
        return std::nullopt;
    if (read)
        *read = rowImage(q.result(), 0, savedColumns());
    return permitFromRow(q);
}

std::optional<Permit> PermitStore::loadByNumber(const QString &bh) const
{
    Query q(m_connection);
    q.sql().add(QStringLiteral("select * from sgxkz where bh=:bh order by bh<>:bh collate binary, cid limit 1"));
    q.setParam(QStringLiteral("bh"), bh);
    q.open();
    if (q.eof())
        return std::nullopt;
    return permitFromRow(q);
}

bool PermitStore::numberTaken(const QString &bh, std::optional<qint64> exceptCid) const
{
    Query q(m_connection);
    if (exceptCid) {
        q.sql().add(QStringLiteral("select count(*) as cnt from sgxkz where bh=:bh and cid<>:cid"));
        q.setParam(QStringLiteral("cid"), *exceptCid);
    } else {
        q.sql().add(QStringLiteral("select count(*) as cnt from sgxkz where bh=:bh"));
    }
    q.setParam(QStringLiteral("bh"), bh);
    return scalarInteger(q) > 0;
}

// The values that the insert and the update share; every text as typed.
void PermitStore::bindValues(Query &q, const Permit &p) const
{
    q.setParam(QStringLiteral("bh"), p.bh);
    q.setParam(QStringLiteral("fzrq"), isoDate(p.fzrq));
    q.setParam(QStringLiteral("jsdw"), p.jsdw);
    q.setParam(QStringLiteral("gcmc"), p.gcmc);
    q.setParam(QStringLiteral("jsdz"), p.jsdz);
    q.setParam(QStringLiteral("jsgm"), p.jsgm);
    q.setParam(QStringLiteral("htjg"), p.htjg);
    q.setParam(QStringLiteral("kcdw"), p.kcdw);
    q.setParam(QStringLiteral("sjdw"), p.sjdw);
    q.setParam(QStringLiteral("sgdw"), p.sgdw);
    q.setParam(QStringLiteral("jldw"), p.jldw);
    q.setParam(QStringLiteral("kcdwxmfzr"), p.kcdwxmfzr);
    q.setParam(QStringLiteral("sjdwxmfzr"), p.sjdwxmfzr);
    q.setParam(QStringLiteral("sgdwxmfzr"), p.sgdwxmfzr);
    q.setParam(QStringLiteral("zjlgcs"), p.zjlgcs);
    q.setParam(QStringLiteral("kgrq"), p.kgrq);
    q.setParam(QStringLiteral("jgrq"), p.jgrq);
    q.setParam(QStringLiteral("bz"), p.bz);
    q.setParam(QStringLiteral("zjbh"), p.zjbh);
}

qint64 PermitStore::insert(const Permit &p) const
{
    Query q(m_connection);
    q.sql().add(QStringLiteral("insert into sgxkz(bh,fzrq,jsdw,gcmc,jsdz,jsgm,htjg,kcdw,sjdw,sgdw,jldw,kcdwxmfzr,sjdwxmfzr,sgdwxmfzr,zjlgcs,kgrq,jgrq,bz,zjbh,czy) "));
    q.sql().add(QStringLiteral(" values(:bh,:fzrq,:jsdw,:gcmc,:jsdz,:jsgm,:htjg,:kcdw,:sjdw,:sgdw,:jldw,:kcdwxmfzr,:sjdwxmfzr,:sgdwxmfzr,:zjlgcs,:kgrq,:jgrq,:bz,:zjbh,:czy)"));
    bindValues(q, p);
    q.setParam(QStringLiteral("czy"), p.czy);
    q.execSql();
    return q.lastInsertId().toLongLong();
}

PermitStore::Outcome PermitStore::saveNew(const Permit &p, qint64 *newCid, RowImage *saved) const
{
    Transaction t(m_connection);
    if (numberTaken(p.bh))
        return Outcome::NumberTaken;
    const qint64 cid = insert(p);
    if (saved)
        *saved = readRowImage(m_connection, QStringLiteral("sgxkz"), QStringLiteral("cid"), cid, savedColumns())
                     .value_or(RowImage());
    t.commit();
    if (newCid)
        *newCid = cid;
    return Outcome::Saved;
}

PermitStore::Outcome PermitStore::update(const Permit &p, const RowImage &read, RowImage *saved) const
{
    Transaction t(m_connection);
    const QString table = QStringLiteral("sgxkz"), key = QStringLiteral("cid");
    const std::optional<RowImage> stored = readRowImage(m_connection, table, key, p.cid, savedColumns());
    if (!stored)
        return Outcome::Gone;
    // Another copy's save since this one read the permit is not written over.
    if (!holdsImage(*stored, read))
        return Outcome::Changed;
    const QString oldBh = stored->value(QStringLiteral("bh")).toString();
    // The permit being altered may change the letter case of its own number.
    if (p.bh != oldBh && numberTaken(p.bh, p.cid))
        return Outcome::NumberTaken;

    Query q(m_connection);
    q.sql().add(QStringLiteral("update sgxkz set bh=:bh,fzrq=:fzrq,jsdw=:jsdw,gcmc=:gcmc,jsdz=:jsdz,jsgm=:jsgm,htjg=:htjg,kcdw=:kcdw,sjdw=:sjdw,"));
    q.sql().add(QStringLiteral("sgdw=:sgdw,jldw=:jldw,kcdwxmfzr=:kcdwxmfzr,sjdwxmfzr=:sjdwxmfzr,sgdwxmfzr=:sgdwxmfzr,zjlgcs=:zjlgcs,kgrq=:kgrq,"));
    q.sql().add(QStringLiteral("jgrq=:jgrq,bz=:bz,zjbh=:zjbh where cid=:cid"));
    bindValues(q, p);
    q.setParam(QStringLiteral("cid"), p.cid);
    q.execSql();

    // The lines follow their permit, also when the number did not change.
    // A new number moves every line: meanwhile no permit carries either
    // number, so the lines' trigger finds none to re-sum line by line, and
    // each permit sums its lines once as it takes its number back.
    const QList<NumberedPermit> parked = p.bh != oldBh ? parkNumbers({oldBh, p.bh}) : QList<NumberedPermit>();
    Query lines(m_connection);
    lines.sql().add(QStringLiteral("update sgxkz_fj set bh=:bh,jsdw=:jsdw,gcmc=:gcmc,jsdz=:jsdz,bz=:bz where bh=:old_bh"));
    // A line that already holds every value as typed (letter case too) is
    // not written again: an unchanged save reads the lines and writes none.
    lines.sql().add(QStringLiteral(" and (bh is not :bh collate binary or jsdw is not :jsdw collate binary"
                                   " or gcmc is not :gcmc collate binary or jsdz is not :jsdz collate binary"
                                   " or bz is not :bz collate binary)"));
    lines.setParam(QStringLiteral("bh"), p.bh);
    lines.setParam(QStringLiteral("jsdw"), p.jsdw);
    lines.setParam(QStringLiteral("gcmc"), p.gcmc);
    lines.setParam(QStringLiteral("jsdz"), p.jsdz);
    lines.setParam(QStringLiteral("bz"), p.bz);
    lines.setParam(QStringLiteral("old_bh"), oldBh);
    lines.execSql();
    unparkNumbers(parked);
    if (saved)
        *saved = readRowImage(m_connection, table, key, p.cid, savedColumns()).value_or(RowImage());
    t.commit();
    return Outcome::Saved;
}

QList<PermitStore::NumberedPermit> PermitStore::parkNumbers(const QStringList &numbers) const
{
    QList<NumberedPermit> parked;
    for (const QString &bh : numbers) {
        Query q(m_connection);
        q.sql().add(QStringLiteral("select cid, bh from sgxkz where bh=:bh"));
        q.setParam(QStringLiteral("bh"), bh);
        q.open();
        for (; !q.eof(); q.next())
            parked.append({q.fieldByName(QStringLiteral("cid")).asInteger(), q.fieldByName(QStringLiteral("bh")).asString()});
        q.close();
        q.sql().clear();
        q.sql().add(QStringLiteral("update sgxkz set bh=null where bh=:bh"));
        q.setParam(QStringLiteral("bh"), bh);
        q.execSql();
    }
    return parked;
}

void PermitStore::unparkNumbers(const QList<NumberedPermit> &parked) const
{
    Query q(m_connection);
    q.sql().add(QStringLiteral("update sgxkz set bh=:bh where cid=:cid"));
    for (const NumberedPermit &permit : parked) {
        q.setParam(QStringLiteral("bh"), permit.bh);
        q.setParam(QStringLiteral("cid"), permit.cid);
        q.execSql();
    }
}

bool PermitStore::remove(qint64 cid) const
{
    Transaction t(m_connection);
    Query q(m_connection);
    q.sql().add(QStringLiteral("select bh from sgxkz where cid=:cid"));
    q.setParam(QStringLiteral("cid"), cid);
    q.open();
    if (q.eof())
        return false;
    const QString bh = q.fieldByName(QStringLiteral("bh")).asString();
    q.close();

    // Lines are linked by the number alone: while another permit carries the
    // same number they are that permit's lines too.
    const bool linesGo = !numberTaken(bh, cid);
    // The permit goes first: the lines' delete trigger then has no totals
    // left to re-sum for each line.
    Query permit(m_connection);
    permit.sql().add(QStringLiteral("delete from sgxkz where cid=:cid"));
    permit.setParam(QStringLiteral("cid"), cid);
    permit.execSql();
    const bool removed = permit.rowsAffected() == 1;
    if (linesGo) {
        Query lines(m_connection);
        lines.sql().add(QStringLiteral("delete from sgxkz_fj where bh=:bh"));
        lines.setParam(QStringLiteral("bh"), bh);
        lines.execSql();
    }
    t.commit();
    return removed;
}

PermitStore::Cleared PermitStore::clearAll() const
{
    Transaction t(m_connection);
    Cleared cleared;
    // Permits first: the lines' delete trigger then has no totals left to
    // keep, which halves the time on a large file.
    Query q(m_connection);
    q.sql().add(QStringLiteral("delete from sgxkz"));
    q.execSql();
    cleared.permits = q.rowsAffected();
    q.sql().clear();
    q.sql().add(QStringLiteral("delete from sgxkz_fj"));
    q.execSql();
    cleared.lines = q.rowsAffected();
    t.commit();
    return cleared;
}

// The range condition that the engine may answer from the date index.
static const QString kPlainRange = QStringLiteral("fzrq>=:rq1 and fzrq<=:rq2");

QString PermitStore::searchFirstLine(Source source, const QString &range)
{
    return QStringLiteral("select * from %1 where %2 ")
        .arg(source == Source::View ? QStringLiteral("v_sgxkz") : QStringLiteral("sgxkz"),
             range.isEmpty() ? kPlainRange : range);
}

bool PermitStore::rangeCoversMost(const QDate &from, const QDate &to) const
{
    // The span of the row numbers stands for the number of permits: two
    // looks into the table, where counting them reads all of an index. It
    // is never less than the count, so a file with many permits deleted
    // keeps the index for a range it would read quicker whole, as before.
    Query q(m_connection);
    q.sql().add(QStringLiteral("select (select max(cid) from sgxkz)-(select min(cid) from sgxkz)+1"));
    const qint64 permits = scalarInteger(q);
    if (permits <= 0)
        return false;
    // Counted in the date index, and only as far as the share that decides.
    const qint64 enough = std::max<qint64>(1, permits / kScanShareDivisor);
    q.sql().clear();
    q.sql().add(QStringLiteral("select count(*) from (select 1 from sgxkz where fzrq>=:rq1 and fzrq<=:rq2 limit :n)"));
    q.setParam(QStringLiteral("rq1"), isoDate(from));
    q.setParam(QStringLiteral("rq2"), isoDate(to));
    q.setParam(QStringLiteral("n"), enough);
    return scalarInteger(q) >= enough;
}

QString PermitStore::rangeCondition(const QDate &from, const QDate &to) const
{
    // "+fzrq" keeps the engine off the date index: it reads the table in
    // its own order instead of fetching each row from wherever it lies.
    return rangeCoversMost(from, to) ? QStringLiteral("+fzrq>=:rq1 and +fzrq<=:rq2") : kPlainRange;
}

void PermitStore::search(Query *into, const PermitFilter &filter, Source source) const
{
    search(into, filter, searchFirstLine(source, rangeCondition(filter.from, filter.to)));
}

void PermitStore::search(Query *into, const PermitFilter &filter, const QString &firstLine) const
{
    into->close();
    into->sql().clear();
    into->sql().add(firstLine);
    const struct {
        const char *column;
        const QString &text;
    } filters[] = {{"bh", filter.bh}, {"zjbh", filter.zjbh}, {"jsdw", filter.jsdw}, {"gcmc", filter.gcmc}};
    for (const auto &f : filters) {
        if (isBlank(f.text))
            continue;
        const QString column = QLatin1String(f.column);
        // The typed text is a bound value: an apostrophe is just a character.
        into->sql().add(QStringLiteral(" and %1 like :%1 ").arg(column));
        into->setParam(column, QStringLiteral("%") + f.text + QStringLiteral("%"));
    }
    into->setParam(QStringLiteral("rq1"), isoDate(filter.from));
    into->setParam(QStringLiteral("rq2"), isoDate(filter.to));
    into->open();
}

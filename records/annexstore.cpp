/*
 * Reads and writes annex lines in sgxkz_fj through Query, keyed by cid and grouped by the permit
 * number bh. Saves first check that the stored rows still match the images taken when they were
 * read. alter checks one line. saveHeader checks cid, jsdwxmfzr and bz of every line of the annex.
 * A mismatch returns without writing. Each save runs in a Transaction that is committed only after
 * its write. The totals jjmj and cs are computed from their up and down halves each time a line is
 * bound.
 */
#include "records/annexstore.h"

#include "platform/database.h"
#include "records/permitstore.h"

#include <QHash>

// Both halves are widened to long double before adding; only the sum is rounded back to double.
double AnnexLine::jjmj() const
{
    // Summed in extended precision, as the line editor always did.
    return double(static_cast<long double>(jjmj_up) + static_cast<long double>(jjmj_dn));
}

QVariant AnnexLine::cs() const
{
    // A null half counts as whole: cs_up 3 with cs_dn null gives the integer 3, while cs_up 2.5
    // makes the sum a double.
    auto whole = [](const QVariant &v) {
        return v.isNull() || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong;
    };
    if (whole(cs_up) && whole(cs_dn))
        return cs_up.toLongLong() + cs_dn.toLongLong();
    return cs_up.toDouble() + cs_dn.toDouble();
}

namespace {

// The table and key column that alter passes to rowState.
const QString kLines = QStringLiteral("sgxkz_fj");
const QString kKey = QStringLiteral("cid");

// The columns that the line editor's save writes.
const QStringList &editedColumns()
{
    // The image taken by lineAsRead holds these columns, the same ones alter's update sets.
    static const QStringList columns = {QStringLiteral("jsdwxmfzr"), QStringLiteral("xh"),    QStringLiteral("xmmc"),
                                        QStringLiteral("jjmj"),      QStringLiteral("jjmj_up"), QStringLiteral("jjmj_dn"),
                                        QStringLiteral("cs"),        QStringLiteral("cs_up"),   QStringLiteral("cs_dn")};
    return columns;
}

// The line and the columns that the annex-level save writes.
const QStringList &headerColumns()
{
    // cid is part of the image so saveHeader can match stored lines to read ones by key.
    static const QStringList columns = {kKey, QStringLiteral("jsdwxmfzr"), QStringLiteral("bz")};
    return columns;
}

} // namespace

AnnexStore::AnnexStore(Connection *connection) : m_connection(connection) {}

RowImage AnnexStore::lineAsRead(const ResultSet &list, int row)
{
    return rowImage(list, row, editedColumns());
}

QList<RowImage> AnnexStore::headerAsRead(const ResultSet &list)
{
    QList<RowImage> lines;
    for (int r = 0; r < list.rowCount(); ++r)
        lines.append(rowImage(list, r, headerColumns()));
    return lines;
}

void AnnexStore::lines(Query *into, const QString &bh) const
{
    // The caller's query is closed and its SQL replaced, so the same query can be reused for
    // another bh.
    into->close();
    into->sql().clear();
    into->sql().add(QStringLiteral("select * from sgxkz_fj where bh=:bh order by xh"));
    into->setParam(QStringLiteral("bh"), bh);
    into->open();
}

std::optional<AnnexLine> AnnexStore::load(qint64 cid, RowImage *read) const
{
    Query q(m_connection);
    q.sql().add(QStringLiteral("select * from sgxkz_fj where cid=:cid"));
    q.setParam(QStringLiteral("cid"), cid);
    q.open();
    // No row with that cid gives nullopt and leaves *read untouched.
    if (q.eof())
        return std::nullopt;
    // The image comes from the same result as the fields, so a later alter compares against
    // exactly what was loaded.
    if (read)
        *read = lineAsRead(q.result(), 0);
    auto field = [&](const char *name) { return q.fieldByName(QLatin1String(name)); };
    AnnexLine l;
    l.cid = field("cid").asInteger();
    l.bh = field("bh").asString();
    l.jsdw = field("jsdw").asString();
    l.gcmc = field("gcmc").asString();
    l.jsdz = field("jsdz").asString();
    l.jsdwxmfzr = field("jsdwxmfzr").asString();
    // xh, cs_up and cs_dn keep their raw values, so whether they are integers reaches cs() and the
    // binds.
    l.xh = field("xh").value();
    l.xmmc = field("xmmc").asString();
    l.jjmj_up = field("jjmj_up").asFloat();
    l.jjmj_dn = field("jjmj_dn").asFloat();
    l.cs_up = field("cs_up").value();
    l.cs_dn = field("cs_dn").value();
    l.bz = field("bz").asString();
    l.czy = field("czy").asString();
    return l;
}

qint64 AnnexStore::nextLineNumber(const QString &bh) const
{
    Query q(m_connection);
    // One past the highest xh of the annex, or 1 when it has no lines yet.
    q.sql().add(QStringLiteral("select coalesce(max(xh),0)+1 AS xh1 from sgxkz_fj where bh=:bh"));
    q.setParam(QStringLiteral("bh"), bh);
    q.open();
    return q.fieldByName(QStringLiteral("xh1")).asInteger();
}

QString AnnexStore::personInCharge(const QString &bh) const
{
    Query q(m_connection);
    // Takes jsdwxmfzr from the first returned line whose value is not empty; the query sets no
    // order.
    q.sql().add(QStringLiteral("select * from sgxkz_fj where bh=:bh and jsdwxmfzr<>''"));
    q.setParam(QStringLiteral("bh"), bh);
    q.open();
    return q.fieldByName(QStringLiteral("jsdwxmfzr")).asString();
}

QString AnnexStore::remark(const QString &bh) const
{
    Query q(m_connection);
    // The remark of the first line by xh, with cid breaking ties, so repeated calls return the
    // same line's remark.
    q.sql().add(QStringLiteral("select bz from sgxkz_fj where bh=:bh order by xh,cid limit 1"));
    q.setParam(QStringLiteral("bh"), bh);
    q.open();
    return q.fieldByName(QStringLiteral("bz")).asString();
}

// The values that the insert and the alter share.
static void bindLineValues(Query &q, const AnnexLine &l)
{
    q.setParam(QStringLiteral("jsdwxmfzr"), l.jsdwxmfzr);
    q.setParam(QStringLiteral("xh"), l.xh);
    q.setParam(QStringLiteral("xmmc"), l.xmmc);
    // The totals are bound from jjmj() and cs(), so the stored totals always agree with the halves
    // bound beside them.
    q.setParam(QStringLiteral("jjmj"), l.jjmj());
    q.setParam(QStringLiteral("jjmj_up"), l.jjmj_up);
    q.setParam(QStringLiteral("jjmj_dn"), l.jjmj_dn);
    q.setParam(QStringLiteral("cs"), l.cs());
    q.setParam(QStringLiteral("cs_up"), l.cs_up);
    q.setParam(QStringLiteral("cs_dn"), l.cs_dn);
}

qint64 AnnexStore::insert(const AnnexLine &l) const
{
    Query q(m_connection);
    q.sql().add(QStringLiteral("insert into sgxkz_fj(bh,jsdw,jsdwxmfzr,gcmc,jsdz,xh,xmmc,jjmj,jjmj_up,jjmj_dn,cs,cs_up,cs_dn,bz,czy)"));
    q.sql().add(QStringLiteral(" values(:bh,:jsdw,:jsdwxmfzr,:gcmc,:jsdz,:xh,:xmmc,:jjmj,:jjmj_up,:jjmj_dn,:cs,:cs_up,:cs_dn,:bz,:czy)"));
    q.setParam(QStringLiteral("bh"), l.bh);
    q.setParam(QStringLiteral("jsdw"), l.jsdw);
    q.setParam(QStringLiteral("gcmc"), l.gcmc);
    q.setParam(QStringLiteral("jsdz"), l.jsdz);
    bindLineValues(q, l);
    q.setParam(QStringLiteral("bz"), l.bz);
    q.setParam(QStringLiteral("czy"), l.czy);
    q.execSql();
    // The new line's cid, as the database reports it.
    return q.lastInsertId().toLongLong();
}

std::optional<qint64> AnnexStore::insertForPermit(const AnnexLine &l) const
{
    // The permit check and the insert share one transaction. When numberTaken does not find the
    // bh, nullopt is returned before the insert and the transaction is not committed.
    Transaction t(m_connection);
    if (!PermitStore(m_connection).numberTaken(l.bh))
        return std::nullopt;
    const qint64 cid = insert(l);
    t.commit();
    return cid;
}

RowSave AnnexStore::alter(const AnnexLine &l, const RowImage &read) const
{
    Transaction t(m_connection);
    // The stored line is checked against the image read with it. A stale result is returned as it
    // is, and the update never runs.
    if (const std::optional<RowSave> stale = staleRow(rowState(m_connection, kLines, kKey, l.cid, read)))
        return *stale;
    Query q(m_connection);
    // Only the edited columns are set; bh, jsdw, gcmc, jsdz, bz and czy keep their stored values.
    q.sql().add(QStringLiteral("update sgxkz_fj set jsdwxmfzr=:jsdwxmfzr,xh=:xh,xmmc=:xmmc,jjmj=:jjmj,jjmj_up=:jjmj_up,jjmj_dn=:jjmj_dn,cs=:cs,cs_up=:cs_up,cs_dn=:cs_dn where cid=:cid"));
    bindLineValues(q, l);
    q.setParam(QStringLiteral("cid"), l.cid);
    q.execSql();
    t.commit();
    return RowSave::Saved;
}

bool AnnexStore::remove(qint64 cid) const
{
    Query q(m_connection);
    q.sql().add(QStringLiteral("delete from sgxkz_fj where cid=:cid"));
    q.setParam(QStringLiteral("cid"), cid);
    q.execSql();
    // False when no line had that cid.
    return q.rowsAffected() > 0;
}

RowSave AnnexStore::saveHeader(const QString &bh, const QString &jsdwxmfzr, const QString &bz,
                               const QList<RowImage> &read, int *written) const
{
    Transaction t(m_connection);
    // Every line the save writes must be one that was read, unchanged: a
    // line another copy added, altered or deleted meanwhile stops it.
    Query stored(m_connection);
    stored.sql().add(QStringLiteral("select cid,jsdwxmfzr,bz from sgxkz_fj where bh=:bh"));
    stored.setParam(QStringLiteral("bh"), bh);
    stored.open();
    // A different count means a line was added or deleted since the read: e.g. three lines read
    // and four stored returns Changed before any line is compared.
    if (stored.recordCount() != read.size())
        return RowSave::Changed;
    QHash<qint64, RowImage> readByLine;
    for (const RowImage &line : read)
        readByLine.insert(line.value(kKey).toLongLong(), line);
    // Each stored line needs a read image with its cid that holdsImage accepts; one unknown cid or
    // one changed value stops the save.
    for (int r = 0; r < stored.recordCount(); ++r) {
        const RowImage now = rowImage(stored.result(), r, headerColumns());
        const auto it = readByLine.constFind(now.value(kKey).toLongLong());
        if (it == readByLine.cend() || !holdsImage(now, *it))
            return RowSave::Changed;
    }

    Query q(m_connection);
    // Every line of the annex gets the same person in charge and the same remark.
    q.sql().add(QStringLiteral("update sgxkz_fj set jsdwxmfzr=:jsdwxmfzr,bz=:bz where bh=:bh"));
    q.setParam(QStringLiteral("jsdwxmfzr"), jsdwxmfzr);
    q.setParam(QStringLiteral("bz"), bz);
    q.setParam(QStringLiteral("bh"), bh);
    q.execSql();
    t.commit();
    // written receives the number of lines the update changed, taken from the update query after
    // the commit.
    if (written)
        *written = q.rowsAffected();
    return RowSave::Saved;
}

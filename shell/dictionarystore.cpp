/*
 * Runs the statements of the pick-list table cfgdict. Each method opens a Query of its own on the
 * stored connection, except list(), which refills a query that the caller owns. load() and
 * entryAsRead() capture the same three columns, so update() can check a row whether it was read by
 * itself or from a list. update() checks the row's state and writes inside one Transaction, and
 * commits only after the check passes.
 */
#include "shell/dictionarystore.h"

#include "platform/database.h"

DictionaryStore::DictionaryStore(Connection *connection) : m_connection(connection) {}

RowImage DictionaryStore::entryAsRead(const ResultSet &list, int row)
{
    // cid is left out of the image; update() hands it to rowState separately.
    return rowImage(list, row, {QStringLiteral("categ"), QStringLiteral("sort"), QStringLiteral("itemval")});
}

QStringList DictionaryStore::categories()
{
    return {QStringLiteral("建设单位"), QStringLiteral("工程名称"), QStringLiteral("建设地址"),
            QStringLiteral("建设规模"), QStringLiteral("勘察单位"), QStringLiteral("设计单位"),
            QStringLiteral("施工单位"), QStringLiteral("监理单位")};
}

QStringList DictionaryStore::items(const QString &categ) const
{
    Query q(m_connection);
    q.sql().add(QStringLiteral("select * from cfgdict where categ=:categ order by sort"));
    q.setParam(QStringLiteral("categ"), categ);
    q.open();
    QStringList values;
    values.reserve(q.recordCount());
    const ResultSet &rows = q.result();
    // The column is looked up by name once, so the loop does not depend on the table's column
    // order.
    const int col = rows.columnIndex(QStringLiteral("itemval"));
    for (int r = 0; r < rows.rowCount(); ++r)
        values.append(rows.text(r, col));
    return values;
}

void DictionaryStore::list(Query *into, const std::optional<QString> &categ) const
{
    // Closed first so the SQL text can be replaced. The later pieces start with a space so they
    // join into one statement; with a category, the result is: select * from cfgdict where
    // categ=:categ order by categ,sort.
    into->close();
    into->sql().clear();
    into->sql().add(QStringLiteral("select * from cfgdict"));
    if (categ) {
        into->sql().add(QStringLiteral(" where categ=:categ"));
        into->setParam(QStringLiteral("categ"), *categ);
    }
    into->sql().add(QStringLiteral(" order by categ,sort"));
    into->open();
}

std::optional<DictItem> DictionaryStore::load(qint64 cid, RowImage *read) const
{
    Query q(m_connection);
    q.sql().add(QStringLiteral("select * from cfgdict where cid=:cid"));
    q.setParam(QStringLiteral("cid"), cid);
    q.open();
    if (q.eof())
        return std::nullopt;
    // The image is taken from row 0, the same row the fields below read.
    if (read)
        *read = entryAsRead(q.result(), 0);
    DictItem item;
    item.cid = q.fieldByName(QStringLiteral("cid")).asInteger();
    item.categ = q.fieldByName(QStringLiteral("categ")).asString();
    // value() keeps the stored value and its type as they are, with no conversion to an integer.
    item.sort = q.fieldByName(QStringLiteral("sort")).value();
    item.itemval = q.fieldByName(QStringLiteral("itemval")).asString();
    return item;
}

qint64 DictionaryStore::insert(const DictItem &item) const
{
    Query q(m_connection);
    q.sql().add(QStringLiteral("insert into cfgdict(categ,sort,itemval) values(:categ,:sort,:itemval)"));
    q.setParam(QStringLiteral("categ"), item.categ);
    q.setParam(QStringLiteral("sort"), item.sort);
    q.setParam(QStringLiteral("itemval"), item.itemval);
    q.execSql();
    // The id comes from the query that ran the insert.
    return q.lastInsertId().toLongLong();
}

RowSave DictionaryStore::update(const DictItem &item, const RowImage &read) const
{
    Transaction t(m_connection);
    const RowState state = rowState(m_connection, QStringLiteral("cfgdict"), QStringLiteral("cid"), item.cid, read);
    // staleRow gives a result only for a row that is Changed or Gone; in that case nothing is
    // written and the transaction is never committed.
    if (const std::optional<RowSave> stale = staleRow(state))
        return *stale;
    Query q(m_connection);
    q.sql().add(QStringLiteral("update cfgdict set categ=:categ,sort=:sort,itemval=:itemval where cid=:cid"));
    q.setParam(QStringLiteral("categ"), item.categ);
    q.setParam(QStringLiteral("sort"), item.sort);
    q.setParam(QStringLiteral("itemval"), item.itemval);
    q.setParam(QStringLiteral("cid"), item.cid);
    q.execSql();
    t.commit();
    return RowSave::Saved;
}

bool DictionaryStore::remove(qint64 cid) const
{
    Query q(m_connection);
    q.sql().add(QStringLiteral("delete from cfgdict where cid=:cid"));
    q.setParam(QStringLiteral("cid"), cid);
    q.execSql();
    // A cid that has no row deletes nothing and gives false.
    return q.rowsAffected() > 0;
}

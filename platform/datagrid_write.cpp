// The editable mode's writes: a changed cell, an appended row and a
// deleted row, by the table's key where it has one. Every write runs in a
// transaction and must change exactly one row, or it is undone and reported.
#include "platform/datagrid.h"
#include "platform/datagrid_p.h"

#include "platform/dialogs.h"
#include "platform/handlers.h"

#include <QRegularExpression>

using namespace gridtext;

// ------------------------------------------------------- the table's columns

const DataGrid::Private::TableColumns &DataGrid::Private::tableInfo() const
{
    if (tableColumns.loaded || !query || table.isEmpty())
        return tableColumns;
    tableColumns = TableColumns();
    tableColumns.loaded = true;
    int keys = 0;
    QString integerKey;
    try {
        Query q(query->connection());
        q.sql().add(QStringLiteral("select name, type, pk from pragma_table_info(:t)"));
        q.setParam(QStringLiteral("t"), table);
        q.open();
        for (; !q.eof(); q.next()) {
            const QString name = q.fieldByName(QStringLiteral("name")).asString();
            tableColumns.names << name;
            if (q.fieldByName(QStringLiteral("pk")).asInteger() > 0) {
                ++keys;
                if (q.fieldByName(QStringLiteral("type")).asString().compare(QLatin1String("INTEGER"),
                                                                             Qt::CaseInsensitive) == 0)
                    integerKey = name;
            }
        }
        Query t(query->connection());
        t.sql().add(QStringLiteral("select sql from sqlite_schema where type='table' and name=:t"));
        t.setParam(QStringLiteral("t"), table);
        t.open();
        static const QRegularExpression withoutRowid(QStringLiteral("\\bwithout\\s+rowid\\b"),
                                                     QRegularExpression::CaseInsensitiveOption);
        const QString sql = t.fieldByName(QStringLiteral("sql")).asString();
        tableColumns.hasRowid = t.eof() || !withoutRowid.match(sql).hasMatch();
    } catch (const AppError &) {
        // Asked while painting: with no answer every column counts as the
        // table's, and the write itself reports what is wrong.
        tableColumns = TableColumns();
        tableColumns.loaded = true;
        return tableColumns;
    }
    // An INTEGER PRIMARY KEY is the row id: the database gives it, nobody types it.
    if (keys == 1)
        tableColumns.rowidAlias = integerKey;
    return tableColumns;
}

bool DataGrid::Private::writable(int rc) const
{
    const QString &name = rs()->columns().value(rc);
    if (name.isEmpty())
        return false;
    for (int c = 0; c < columns.size() && c < int(resultCol.size()); ++c)
        if (resultCol[std::size_t(c)] == rc && !columns[c].stored)
            return false;
    const QStringList &names = tableInfo().names;
    // A table the database does not describe: every column of the rows is its own.
    return names.isEmpty() || names.contains(name, Qt::CaseInsensitive);
}

bool DataGrid::Private::editable(int column) const
{
    if (mode != EditMode::Editable || column < 0 || column >= int(resultCol.size()))
        return false;
    const int rc = resultCol[std::size_t(column)];
    if (rc < 0 || !writable(rc))
        return false;
    const QString &alias = tableInfo().rowidAlias;
    return alias.isEmpty() || columns[column].field.compare(alias, Qt::CaseInsensitive) != 0;
}

bool DataGrid::Private::keepsOnEmpty(int column) const
{
    return !columns[column].mask.isEmpty() || bool(columns[column].toStored);
}

// ----------------------------------------------------------------- checks

QVariantList DataGrid::Private::rowValues(int row) const
{
    const ResultSet &r = *rs();
    QVariantList values;
    values.reserve(r.columnCount());
    for (int i = 0; i < r.columnCount(); ++i)
        values << r.value(row, i);
    return values;
}

// The check runs inside the write's transaction, so another copy of the
// program cannot store a row that clashes with it in between. A refusal is
// shown once the transaction is undone, never while it holds the lock.
bool DataGrid::Private::checkedWrite(const QVariantList &values, bool isNew, const std::function<Refusal()> &write)
{
    Refusal refusal;
    const bool done = guarded([&] {
        Transaction t(query->connection());
        if (rowCheck) {
            const QStringList &names = rs()->columns();
            QVariantMap row;
            for (int i = 0; i < names.size(); ++i)
                row.insert(names[i], values.value(i));
            refusal = rowCheck(row, isNew);
            if (!refusal.text.isEmpty())
                return;
        }
        refusal = write();
        if (!refusal.text.isEmpty())
            return;
        t.commit();
    });
    if (!done)
        return false;
    if (refusal.text.isEmpty())
        return true;
    Dialogs::message(view, refusal.text, refusal.icon);
    return false;
}

// ----------------------------------------------------------------- writes

// The condition that finds the row: its key, or all its stored values.
QString DataGrid::Private::rowCondition(Query &q, int row) const
{
    const ResultSet &r = *rs();
    if (!key.isEmpty()) {
        const int kc = r.columnIndex(key);
        if (kc < 0)
            throw DbError(QStringLiteral("表格的数据中没有键列 %1。").arg(key));
        q.setParam(QStringLiteral("k"), r.value(row, kc));
        const bool rowid = key.compare(tableInfo().rowidAlias, Qt::CaseInsensitive) == 0;
        return quoteIdent(key) + (rowid ? QStringLiteral("=:k") : QStringLiteral("=:k COLLATE BINARY"));
    }
    QStringList terms;
    for (int i = 0; i < r.columnCount(); ++i) {
        if (!writable(i))
            continue;
        terms << QStringLiteral("%1 IS :o%2 COLLATE BINARY").arg(quoteIdent(r.columns()[i])).arg(i);
        q.setParam(QStringLiteral("o%1").arg(i), r.value(row, i));
    }
    if (terms.isEmpty())
        throw DbError(QStringLiteral("表格没有可写入的列。"));
    return terms.join(QStringLiteral(" and "));
}

void DataGrid::Private::expectOneRow(int changed, bool deleting) const
{
    if (changed == 1)
        return;
    if (changed == 0)
        throw DbError(deleting ? QStringLiteral("找不到要删除的记录，它可能已被修改或删除。")
                               : QStringLiteral("找不到要修改的记录，它可能已被修改或删除。"));
    if (!key.isEmpty())
        throw DbError(deleting ? QStringLiteral("表中有多条键值相同的记录，未作删除。")
                               : QStringLiteral("表中有多条键值相同的记录，未作修改。"));
    throw DbError(deleting ? QStringLiteral("表中有多条与此相同的记录，未作删除。")
                           : QStringLiteral("表中有多条与此相同的记录，未作修改。"));
}

// Names a row by its key, with the title of the key's column where the
// grid shows it.
QString DataGrid::Private::changedRowText(int row) const
{
    QString name = key;
    for (const Column &c : columns)
        if (c.field.compare(key, Qt::CaseInsensitive) == 0 && !c.title.isEmpty())
            name = c.title.section(QLatin1Char('|'), -1);
    const int kc = rs()->columnIndex(key);
    return QStringLiteral("保存失败，%1为“%2”的记录已被其他用户修改，请关闭后重新打开！")
        .arg(name, kc < 0 ? QString() : rs()->text(row, kc));
}

DataGrid::Refusal DataGrid::Private::updateCell(int row, int rc, const QVariant &value)
{
    // By key the row is found whatever it holds: the cell must still hold
    // what the grid read, or another copy's save would be written over.
    // (Found by all its values, a changed row is not found at all.)
    if (!key.isEmpty()) {
        const int kc = rs()->columnIndex(key);
        const QString column = rs()->columns()[rc];
        if (kc >= 0
            && rowState(query->connection(), table, rs()->columns()[kc], rs()->value(row, kc),
                        {{column, rs()->value(row, rc)}})
                   == RowState::Changed)
            return Refusal(changedRowText(row));
    }
    Query q(query->connection());
    const QString where = rowCondition(q, row);
    q.sql().add(QStringLiteral("update %1 set %2=:newvalue where %3")
                    .arg(quoteIdent(table), quoteIdent(rs()->columns()[rc]), where));
    q.setParam(QStringLiteral("newvalue"), value);
    q.execSql();
    expectOneRow(q.rowsAffected(), false);
    return {};
}

void DataGrid::Private::deleteRow(int row)
{
    Transaction t(query->connection());
    Query q(query->connection());
    const QString where = rowCondition(q, row);
    q.sql().add(QStringLiteral("delete from %1 where %2").arg(quoteIdent(table), where));
    q.execSql();
    expectOneRow(q.rowsAffected(), true);
    t.commit();
}

// Inserts the typed values and reads the stored row back, so the row holds
// its generated key and the table's defaults and can be changed and deleted.
void DataGrid::Private::insertRow(QVariantList &values)
{
    const QStringList &names = rs()->columns();
    Query q(query->connection());
    QStringList cols, marks;
    for (int i = 0; i < names.size(); ++i) {
        if (!writable(i) || values.value(i).isNull())
            continue;
        cols << quoteIdent(names[i]);
        marks << QStringLiteral(":v%1").arg(i);
        q.setParam(QStringLiteral("v%1").arg(i), values[i]);
    }
    if (cols.isEmpty())
        q.sql().add(QStringLiteral("insert into %1 default values").arg(quoteIdent(table)));
    else
        q.sql().add(QStringLiteral("insert into %1(%2) values(%3)")
                        .arg(quoteIdent(table), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    q.execSql();
    // The row id of a table without one would be that of an earlier insert.
    const QVariant id = tableInfo().hasRowid ? q.lastInsertId() : QVariant();
    if (id.isValid()) {
        QList<int> back;
        QStringList backCols;
        for (int i = 0; i < names.size(); ++i)
            if (writable(i) || names[i].compare(key, Qt::CaseInsensitive) == 0) {
                back << i;
                backCols << quoteIdent(names[i]);
            }
        Query r(query->connection());
        r.sql().add(QStringLiteral("select %1 from %2 where rowid=:id")
                        .arg(backCols.join(QLatin1Char(',')), quoteIdent(table)));
        r.setParam(QStringLiteral("id"), id);
        r.open();
        if (!r.eof())
            for (int j = 0; j < back.size(); ++j)
                values[back[j]] = r.result().value(0, j);
    }
}

// ------------------------------------------------------------------- model

bool DataGridModel::postPending()
{
    if (!m_pending)
        return true;
    if (!m_pendingModified) {
        dropPending();
        return true;
    }
    // A masked column left empty stores what an empty entry stands for (a
    // password column: the hash of the empty password), as a form would. A
    // refused row keeps the cell empty, as typed.
    QVariantList values = m_pendingValues;
    for (int c = 0; c < m_d->columns.size() && c < int(m_d->resultCol.size()); ++c) {
        const int rc = m_d->resultCol[std::size_t(c)];
        if (rc >= 0 && m_d->columns[c].toStored && values.value(rc).isNull() && m_d->writable(rc))
            values[rc] = m_d->columns[c].toStored(QString());
    }
    const QVariantList checked = values;
    if (!m_d->checkedWrite(checked, true, [&] {
            m_d->insertRow(values);
            return DataGrid::Refusal();
        }))
        return false; // stays as typed
    // The stored row takes the place of the appended one.
    m_pending = false;
    m_pendingModified = false;
    m_pendingValues.clear();
    const int newRow = m_d->rs()->rowCount();
    if (!m_identity)
        m_rows.push_back(newRow);
    m_d->ownChange = true;
    m_d->query->appendResultRow(values);
    m_d->ownChange = false;
    const int shown = shownCount() - 1;
    emit dataChanged(index(shown, 0), index(shown, columnCount() - 1));
    return true;
}

// The value a typed text stores in a cell of a stored row; false when it
// changes nothing.
static bool changedValue(const DataGrid::Column &col, const ResultSet &r, int row, int rc, const QString &text,
                         QVariant *out)
{
    if (col.toStored) {
        *out = col.toStored(text);
        return true;
    }
    if (r.text(row, rc) == text && !r.isNull(row, rc))
        return false;
    *out = text;
    bool ok = false;
    if (r.type(row, rc) == ResultSet::Integer) {
        const qint64 v = text.trimmed().toLongLong(&ok);
        if (ok)
            *out = v;
    } else if (r.type(row, rc) == ResultSet::Real) {
        const double v = text.trimmed().toDouble(&ok);
        if (ok)
            *out = v;
    }
    return true;
}

bool DataGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    m_refused = false;
    if (role != Qt::EditRole || !index.isValid() || !m_d->query || !m_d->editable(index.column()))
        return false;
    const int c = index.column();
    const int rc = m_d->resultCol[std::size_t(c)];
    const DataGrid::Column &col = m_d->columns[c];
    const QString text = value.toString();
    if (text.isEmpty() && m_d->keepsOnEmpty(c))
        return false; // an empty box leaves the stored value alone
    if (isPendingRow(index.row())) {
        m_pendingValues[rc] = col.toStored ? col.toStored(text) : QVariant(text);
        m_pendingModified = true;
        emit dataChanged(index, index);
        return true;
    }
    const int row = resultRow(index.row());
    if (row < 0)
        return false;
    QVariant newValue;
    if (!changedValue(col, *m_d->rs(), row, rc, text, &newValue))
        return false;
    QVariantList values = m_d->rowValues(row);
    values[rc] = newValue;
    if (!m_d->checkedWrite(values, false, [&] { return m_d->updateCell(row, rc, newValue); })) {
        m_refused = true;
        return false;
    }
    m_d->ownChange = true;
    m_d->query->setResultValue(row, rc, newValue);
    m_d->ownChange = false;
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

// ------------------------------------------------------------------ delete

void DataGrid::deleteCurrentRow()
{
    if (d->mode == EditMode::Locked || !d->query)
        return;
    const int shown = currentRow();
    if (shown < 0)
        return;
    if (d->model->isPendingRow(shown)) {
        d->model->dropPending();
        return;
    }
    const int row = d->model->resultRow(shown);
    if (row < 0)
        return;
    const bool byValues = d->mode == EditMode::Editable && d->key.isEmpty() && !d->table.isEmpty();
    const bool byKey = !d->table.isEmpty() && !d->key.isEmpty();
    if (!d->deleteHandler && !byKey && !byValues)
        return; // nothing knows how to delete this row
    if (!Dialogs::ask(this, d->deleteQuestion))
        return;
    guarded([&] {
        if (d->deleteHandler)
            d->deleteHandler(row);
        else
            d->deleteRow(row);
        d->syncing = true;
        d->model->removeShown(shown, row);
        d->syncing = false;
        syncCurrentFromQuery(d->query->recNo());
    });
}

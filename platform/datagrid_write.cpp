// The editable mode's writes: a changed cell, an appended row and a
// deleted row, by the table's key where it has one.
#include "platform/datagrid.h"
#include "platform/datagrid_p.h"

#include "platform/dialogs.h"
#include "platform/handlers.h"
#include "platform/passwords.h"

using namespace gridtext;

bool DataGridModel::postPending()
{
    if (!m_pending)
        return true;
    if (!m_pendingModified) {
        dropPending();
        return true;
    }
    const bool ok = guarded([&] {
        const QStringList &names = m_d->rs()->columns();
        QStringList cols, marks;
        Query q(m_d->query->connection());
        for (int i = 0; i < names.size(); ++i) {
            if (m_pendingValues[i].isNull())
                continue;
            cols << quoteIdent(names[i]);
            marks << QStringLiteral(":v%1").arg(i);
            q.setParam(QStringLiteral("v%1").arg(i), m_pendingValues[i]);
        }
        q.sql().add(QStringLiteral("insert into %1(%2) values(%3)")
                        .arg(quoteIdent(m_d->table), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        q.execSql();
    });
    if (!ok)
        return false;
    // The stored row takes the place of the appended one.
    const QVariantList values = m_pendingValues;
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

bool DataGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || m_d->mode != DataGrid::EditMode::Editable || !m_d->query)
        return false;
    const int c = index.column();
    const int rc = m_d->resultCol[std::size_t(c)];
    if (rc < 0)
        return false;
    const bool password = m_d->isPasswordColumn(c);
    QString text = value.toString();
    if (password && text.isEmpty())
        return false; // an empty box leaves the stored password alone
    if (isPendingRow(index.row())) {
        m_pendingValues[rc] = password ? Passwords::hash(text) : text;
        m_pendingModified = true;
        emit dataChanged(index, index);
        return true;
    }
    const int row = resultRow(index.row());
    if (row < 0)
        return false;
    const ResultSet &r = *m_d->rs();
    if (!password && r.text(row, rc) == text && !r.isNull(row, rc))
        return false;
    QVariant newValue = text;
    if (password) {
        newValue = Passwords::hash(text);
    } else if (r.type(row, rc) == ResultSet::Integer) {
        bool ok = false;
        const qint64 v = text.trimmed().toLongLong(&ok);
        if (ok)
            newValue = v;
    } else if (r.type(row, rc) == ResultSet::Real) {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (ok)
            newValue = v;
    }
    const bool ok = guarded([&] {
        const QStringList &names = r.columns();
        Transaction t(m_d->query->connection());
        Query q(m_d->query->connection());
        QString where;
        for (int i = 0; i < names.size(); ++i) {
            where += (i ? QStringLiteral(" and ") : QString())
                     + QStringLiteral("%1 IS :o%2 COLLATE BINARY").arg(quoteIdent(names[i])).arg(i);
            q.setParam(QStringLiteral("o%1").arg(i), r.value(row, i));
        }
        q.sql().add(QStringLiteral("update %1 set %2=:newvalue where %3")
                        .arg(quoteIdent(m_d->table), quoteIdent(names[rc]), where));
        q.setParam(QStringLiteral("newvalue"), newValue);
        q.execSql();
        if (q.rowsAffected() == 0)
            throw DbError(QStringLiteral("找不到要修改的记录，它可能已被修改或删除。"));
        if (q.rowsAffected() > 1)
            throw DbError(QStringLiteral("表中有多条与此相同的记录，未作修改。"));
        t.commit();
    });
    if (!ok)
        return false;
    m_d->ownChange = true;
    m_d->query->setResultValue(row, rc, newValue);
    m_d->ownChange = false;
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

// ------------------------------------------------------------------ editing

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
        const ResultSet &r = *d->rs();
        if (d->deleteHandler) {
            d->deleteHandler(row);
        } else if (byKey) {
            const int kc = r.columnIndex(d->key);
            if (kc < 0)
                throw DbError(QStringLiteral("no column %1").arg(d->key));
            Query q(d->query->connection());
            q.sql().add(QStringLiteral("delete from %1 where %2=:%3").arg(d->table, d->key, d->key));
            q.setParam(d->key, r.value(row, kc));
            q.execSql();
        } else {
            // No key: the row is found by all its values and must be the only one.
            const QStringList &names = r.columns();
            Transaction t(d->query->connection());
            Query q(d->query->connection());
            QString where;
            for (int i = 0; i < names.size(); ++i) {
                where += (i ? QStringLiteral(" and ") : QString())
                         + QStringLiteral("%1 IS :o%2 COLLATE BINARY").arg(quoteIdent(names[i])).arg(i);
                q.setParam(QStringLiteral("o%1").arg(i), r.value(row, i));
            }
            q.sql().add(QStringLiteral("delete from %1 where %2").arg(quoteIdent(d->table), where));
            q.execSql();
            if (q.rowsAffected() == 0)
                throw DbError(QStringLiteral("找不到要删除的记录，它可能已被修改或删除。"));
            if (q.rowsAffected() > 1)
                throw DbError(QStringLiteral("表中有多条与此相同的记录，未作删除。"));
            t.commit();
        }
        d->syncing = true;
        d->model->removeShown(shown, row);
        d->syncing = false;
        syncCurrentFromQuery(d->query->recNo());
    });
}


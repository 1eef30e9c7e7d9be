#pragma once
// The statements of the pick-list dictionary cfgdict. Every call runs on a
// query of its own; database errors arrive as DbError.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "platform/database.h"

// One value of a pick list.
struct DictItem {
    qint64 cid = 0;    // assigned by the database
    QString categ;     // category, e.g. "建设单位"
    QVariant sort = 0; // place within the category (numeric order); as
                       // stored, which may lie beyond the editor's range
    QString itemval;   // the value offered
};

class DictionaryStore {
public:
    explicit DictionaryStore(Connection *connection);

    // The eight categories in their order; the pick lists of the entry
    // window and the category lists of the dictionary windows use them.
    static QStringList categories();

    // The values of one category in ascending sort (the entry window's pick
    // lists): "select * from cfgdict where categ=:categ order by sort".
    QStringList items(const QString &categ) const;

    // Fills into (owned by the caller, shown in the dictionary grid) with
    // every entry, or with those of one category, ordered by categ, sort.
    void list(Query *into, const std::optional<QString> &categ = std::nullopt) const;

    // The entry with this cid, or nothing when there is none. *read gets
    // what update() checks, as stored.
    std::optional<DictItem> load(qint64 cid, RowImage *read = nullptr) const;

    // What update() checks of the entry in row `row` of a list (its
    // category, order and value), as the list read them.
    static RowImage entryAsRead(const ResultSet &list, int row);

    // Inserts categ, sort and itemval; returns the new cid.
    qint64 insert(const DictItem &item) const;

    // Writes categ, sort and itemval over the entry item.cid, in one
    // transaction with the test that it still holds `read`; nothing is
    // written when another copy changed it (Changed) or deleted it (Gone).
    RowSave update(const DictItem &item, const RowImage &read) const;

    // Deletes the entry; false when it was already gone.
    bool remove(qint64 cid) const;

private:
    Connection *m_connection;
};

#pragma once
// The statements of the permit table sgxkz (and what a permit change carries
// into its annex lines in sgxkz_fj). Every call runs on a query of its own,
// never on the data module's shared queries, so no call closes a query that
// a window or grid is showing. Database errors arrive as DbError.

#include <QDate>
#include <QList>
#include <QStringList>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "platform/database.h"

// One row of sgxkz. Texts are stored as typed; the issue date is stored as
// ISO text (yyyy-MM-dd).
struct Permit {
    qint64 cid = 0;       // assigned by the database
    QString bh;           // permit number
    QDate fzrq;           // issue date
    QString jsdw;         // building unit
    QString gcmc;         // project name
    QString jsdz;         // construction address
    QString jsgm;         // construction scale
    double htjg = 0;      // contract price, 10,000 yuan
    QString kcdw;         // survey unit
    QString sjdw;         // design unit
    QString sgdw;         // construction unit
    QString jldw;         // supervision unit
    QString kcdwxmfzr;    // survey unit's project leader
    QString sjdwxmfzr;    // design unit's project leader
    QString sgdwxmfzr;    // construction unit's project leader
    QString zjlgcs;       // chief supervising engineer
    QString kgrq;         // contract start date, free text
    QString jgrq;         // contract completion date, free text
    QString bz;           // remarks, lines joined by CR LF
    QString zjbh;         // document number of the certificate
    QString czy;          // operator who entered it; written by the insert only
    QString czsj;         // time of entry, filled by the database; read only
};

// The issue-date range (both ends included) and the four text filters of
// the search windows. A filter that is empty once the characters with codes
// 0 to 32 are trimmed from both ends adds nothing; otherwise the column must
// hold its text, blanks kept, anywhere (% and _ act as wildcards).
struct PermitFilter {
    QDate from;
    QDate to;
    QString bh;   // permit number
    QString zjbh; // document number
    QString jsdw; // building unit
    QString gcmc; // project name
};

class PermitStore {
public:
    explicit PermitStore(Connection *connection);

    enum class Source {
        Table, // sgxkz: every column of the permit, cid included
        View   // v_sgxkz: the permit with the area totals of its annex lines
    };

    enum class Outcome {
        Saved,
        NumberTaken, // another permit carries the number (letter case ignored)
        Gone,        // the permit to update no longer exists
        Changed      // another copy changed the permit since it was read
    };

    // The permit with this cid, or nothing when there is none. *read gets
    // the stored columns that the save writes (bh to zjbh) as stored, for
    // the save's check.
    std::optional<Permit> load(qint64 cid, RowImage *read = nullptr) const;
    // The permit carrying this number (letter case ignored, the exact spelling
    // first where old data holds both), or nothing.
    std::optional<Permit> loadByNumber(const QString &bh) const;

    // Whether a permit carries this number, ignoring letter case; with
    // exceptCid, that permit is not counted.
    bool numberTaken(const QString &bh, std::optional<qint64> exceptCid = std::nullopt) const;

    // Inserts the permit as it stands (czy included) without testing its
    // number; returns the new cid.
    qint64 insert(const Permit &permit) const;

    // The save of a new permit: the number test and the insert in one
    // transaction, so two copies of the program cannot store one number twice.
    // The new cid goes to *newCid and the columns as stored to *saved when
    // saved.
    Outcome saveNew(const Permit &permit, qint64 *newCid = nullptr, RowImage *saved = nullptr) const;

    // The save of an altered permit (found by permit.cid), in one transaction:
    // the row must still hold `read` (what load() gave; an empty image checks
    // nothing but that it exists), or nothing is written (Changed); when the
    // number changed (exact comparison) it must not be taken by another
    // permit; the row is updated (czy kept) and the number, building unit,
    // project name, address and remarks are written into the annex lines
    // that carried the old number. *saved gets the columns as now stored.
    Outcome update(const Permit &permit, const RowImage &read, RowImage *saved = nullptr) const;

    // Removes the permit and its annex lines in one transaction. Lines are
    // kept while another permit still carries the same number. False when the
    // permit was already gone (nothing removed).
    bool remove(qint64 cid) const;

    struct Cleared {
        int permits = 0;
        int lines = 0;
    };
    // Deletes every annex line and every permit in one transaction.
    Cleared clearAll() const;

    // The first line of the search statement for a source, ending in one
    // blank, with the range condition given (rangeCondition()) or else the
    // plain one: "select * from sgxkz where fzrq>=:rq1 and fzrq<=:rq2 ".
    static QString searchFirstLine(Source source, const QString &range = QString());

    // Whether the issue-date range holds so large a share of the permits
    // (one in kScanShareDivisor or more) that reading the whole table in its
    // order is quicker than walking the date index, which fetches each row
    // from wherever it lies. Counts in the index no further than that share.
    bool rangeCoversMost(const QDate &from, const QDate &to) const;
    static constexpr int kScanShareDivisor = 12;

    // The condition on the issue-date range, binding :rq1 and :rq2, in the
    // form that gets the quicker plan for this range (rangeCoversMost());
    // the rows are the same either way.
    QString rangeCondition(const QDate &from, const QDate &to) const;

    // Fills into (owned by the caller, usually shown in a grid) with the
    // permits of the filter, the range condition as rangeCondition() gives it. firstLine must select from sgxkz or v_sgxkz and
    // bind the range as :rq1 and :rq2, as searchFirstLine() does.
    void search(Query *into, const PermitFilter &filter, Source source = Source::Table) const;
    void search(Query *into, const PermitFilter &filter, const QString &firstLine) const;

private:
    void bindValues(Query &q, const Permit &permit) const;
    // While the lines of a permit move to a new number, the permits of the
    // old and the new number carry none (bh null), and take theirs back
    // afterwards, when each sums its lines once.
    struct NumberedPermit {
        qint64 cid;
        QString bh;
    };
    QList<NumberedPermit> parkNumbers(const QStringList &numbers) const;
    void unparkNumbers(const QList<NumberedPermit> &parked) const;
    Connection *m_connection;
};

// Reads the current row of an open query over sgxkz or v_sgxkz as a permit.
Permit permitFromRow(const Query &query);

// The stored columns of a permit by name, bh to zjbh (fzrq a date, htjg a
// number); cid, czy and czsj are not among them.
QVariantMap permitColumns(const Permit &permit);

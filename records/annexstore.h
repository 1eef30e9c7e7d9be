#pragma once
// The statements of the annex lines (sgxkz_fj) of a permit. Every call runs
// on a query of its own; database errors arrive as DbError.

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

#include "platform/database.h"

// One line of a permit's annex. The totals jjmj and cs are never typed: the
// store writes up + down for both. The line number and the storeys hold
// their values as stored, which in a file of an older program may lie
// beyond the editor's boxes (out of range, fractional or empty): an alter
// that leaves those boxes alone writes them back unchanged.
struct AnnexLine {
    qint64 cid = 0;       // assigned by the database
    QString bh;           // number of the permit the line belongs to
    QString jsdw;         // copies of the permit's building unit,
    QString gcmc;         //   project name
    QString jsdz;         //   and address
    QString jsdwxmfzr;    // building unit's person in charge (whole annex)
    QVariant xh = 0;      // line number
    QString xmmc;         // item name
    double jjmj_up = 0;   // area or length above ground
    double jjmj_dn = 0;   // below ground
    QVariant cs_up = 0;   // storeys above ground
    QVariant cs_dn = 0;   // below ground
    QString bz;           // remark of the whole annex
    QString czy;          // operator who entered the line; insert only

    double jjmj() const;  // jjmj_up + jjmj_dn
    QVariant cs() const;  // cs_up + cs_dn, a whole number when both are
};

class AnnexStore {
public:
    explicit AnnexStore(Connection *connection);

    // Fills into (owned by the caller, shown in the annex grid) with the
    // lines of the permit, in ascending line number.
    void lines(Query *into, const QString &bh) const;

    // The line with this cid, or nothing when there is none. *read gets
    // what the line editor's save checks, as stored.
    std::optional<AnnexLine> load(qint64 cid, RowImage *read = nullptr) const;

    // What the line editor's save checks of the line in row `row` of the
    // annex list (the columns it writes), as the list read them.
    static RowImage lineAsRead(const ResultSet &list, int row);
    // What the annex-level save checks of the lines in the annex list.
    static QList<RowImage> headerAsRead(const ResultSet &list);

    // One more than the permit's highest line number; 1 without lines.
    qint64 nextLineNumber(const QString &bh) const;

    // The person in charge that the permit's lines already record (the
    // first non-empty one), empty when none does.
    QString personInCharge(const QString &bh) const;

    // The remark of the permit's annex as stored: that of its first line in
    // list order, empty when it has none.
    QString remark(const QString &bh) const;

    // Inserts the line with its totals; returns the new cid.
    qint64 insert(const AnnexLine &line) const;

    // The line editor's insert: in one transaction with the test that a
    // permit still carries line.bh, so a line is never stored under a number
    // that another copy of the program has deleted or changed meanwhile.
    // Nothing when no permit carries it (nothing stored).
    std::optional<qint64> insertForPermit(const AnnexLine &line) const;

    // Writes the person in charge, line number, item name, areas and storeys
    // (with their totals) over the line line.cid, in one transaction with
    // the test that the line still holds `read` (lineAsRead(), load()).
    // Nothing is written when another copy changed it (Changed) or deleted
    // it (Gone) meanwhile.
    RowSave alter(const AnnexLine &line, const RowImage &read) const;

    // Deletes one line; false when it was already gone.
    bool remove(qint64 cid) const;

    // The annex-level save: writes the person in charge and the remark into
    // every line of the permit, in one transaction with the test that the
    // permit's lines are still those read (headerAsRead()) with the values
    // read; otherwise nothing is written (Changed). The number of lines
    // written goes to *written.
    RowSave saveHeader(const QString &bh, const QString &jsdwxmfzr, const QString &bz,
                       const QList<RowImage> &read, int *written = nullptr) const;

private:
    Connection *m_connection;
};

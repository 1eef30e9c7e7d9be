-- Schema of licensedb.dll. Text compares without regard to letter case,
-- dates are ISO text (yyyy-MM-dd) so ranges compare as dates.

CREATE TABLE usr (
    uid TEXT COLLATE NOCASE,
    xm  TEXT COLLATE NOCASE,
    pwd TEXT,
    ime TEXT COLLATE NOCASE,
    qx  TEXT
);

CREATE TABLE cfgdict (
    cid     INTEGER PRIMARY KEY AUTOINCREMENT,
    categ   TEXT COLLATE NOCASE,
    sort    INTEGER,
    itemval TEXT COLLATE NOCASE
);
CREATE INDEX cfgdict_categ ON cfgdict(categ, sort);

-- jjmj, jjmj_up and jjmj_dn of a permit are the totals of its annex lines,
-- kept by the triggers below so that v_sgxkz reads them without summing the
-- lines again.
CREATE TABLE sgxkz (
    cid       INTEGER PRIMARY KEY AUTOINCREMENT,
    bh        TEXT COLLATE NOCASE,
    fzrq      TEXT,
    jsdw      TEXT COLLATE NOCASE,
    gcmc      TEXT COLLATE NOCASE,
    jsdz      TEXT COLLATE NOCASE,
    jsgm      TEXT COLLATE NOCASE,
    htjg      REAL,
    kcdw      TEXT COLLATE NOCASE,
    sjdw      TEXT COLLATE NOCASE,
    sgdw      TEXT COLLATE NOCASE,
    jldw      TEXT COLLATE NOCASE,
    kcdwxmfzr TEXT COLLATE NOCASE,
    sjdwxmfzr TEXT COLLATE NOCASE,
    sgdwxmfzr TEXT COLLATE NOCASE,
    zjlgcs    TEXT COLLATE NOCASE,
    kgrq      TEXT COLLATE NOCASE,
    jgrq      TEXT COLLATE NOCASE,
    bz        TEXT COLLATE NOCASE,
    zjbh      TEXT COLLATE NOCASE,
    czy       TEXT COLLATE NOCASE,
    czsj      TEXT DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')),
    jjmj      REAL NOT NULL DEFAULT 0,
    jjmj_up   REAL NOT NULL DEFAULT 0,
    jjmj_dn   REAL NOT NULL DEFAULT 0
);
CREATE INDEX sgxkz_bh ON sgxkz(bh);
CREATE INDEX sgxkz_fzrq ON sgxkz(fzrq);

CREATE TABLE sgxkz_fj (
    cid       INTEGER PRIMARY KEY AUTOINCREMENT,
    bh        TEXT COLLATE NOCASE,
    jsdw      TEXT COLLATE NOCASE,
    gcmc      TEXT COLLATE NOCASE,
    jsdz      TEXT COLLATE NOCASE,
    jsdwxmfzr TEXT COLLATE NOCASE,
    xh        REAL,
    xmmc      TEXT COLLATE NOCASE,
    jjmj      REAL,
    jjmj_up   REAL,
    jjmj_dn   REAL,
    cs        INTEGER,
    cs_up     INTEGER,
    cs_dn     INTEGER,
    bz        TEXT COLLATE NOCASE,
    czy       TEXT COLLATE NOCASE
);
CREATE INDEX sgxkz_fj_bh ON sgxkz_fj(bh, xh);

-- Recomputes the totals of the permits numbered like a line (never adds up
-- differences, so they stay exactly the sums of the lines). A line whose
-- number and areas an update leaves as they were costs nothing; one that
-- no permit carries costs a look into the number index. So the program
-- deletes a permit before its lines, and while a renumbering moves the
-- lines no permit carries either number.
CREATE TRIGGER sgxkz_fj_ai AFTER INSERT ON sgxkz_fj
BEGIN
    UPDATE sgxkz SET (jjmj, jjmj_up, jjmj_dn) =
        (SELECT coalesce(sum(f.jjmj), 0), coalesce(sum(f.jjmj_up), 0), coalesce(sum(f.jjmj_dn), 0)
         FROM sgxkz_fj f WHERE f.bh = sgxkz.bh)
    WHERE bh = new.bh;
END;

CREATE TRIGGER sgxkz_fj_ad AFTER DELETE ON sgxkz_fj
BEGIN
    UPDATE sgxkz SET (jjmj, jjmj_up, jjmj_dn) =
        (SELECT coalesce(sum(f.jjmj), 0), coalesce(sum(f.jjmj_up), 0), coalesce(sum(f.jjmj_dn), 0)
         FROM sgxkz_fj f WHERE f.bh = sgxkz.bh)
    WHERE bh = old.bh;
END;

CREATE TRIGGER sgxkz_fj_au AFTER UPDATE OF bh, jjmj, jjmj_up, jjmj_dn ON sgxkz_fj
WHEN old.bh IS NOT new.bh OR old.jjmj IS NOT new.jjmj
     OR old.jjmj_up IS NOT new.jjmj_up OR old.jjmj_dn IS NOT new.jjmj_dn
BEGIN
    UPDATE sgxkz SET (jjmj, jjmj_up, jjmj_dn) =
        (SELECT coalesce(sum(f.jjmj), 0), coalesce(sum(f.jjmj_up), 0), coalesce(sum(f.jjmj_dn), 0)
         FROM sgxkz_fj f WHERE f.bh = sgxkz.bh)
    WHERE bh = old.bh OR bh = new.bh;
END;

-- A new permit, or one whose number changed, takes the lines of its number.
CREATE TRIGGER sgxkz_ai AFTER INSERT ON sgxkz
BEGIN
    UPDATE sgxkz SET (jjmj, jjmj_up, jjmj_dn) =
        (SELECT coalesce(sum(f.jjmj), 0), coalesce(sum(f.jjmj_up), 0), coalesce(sum(f.jjmj_dn), 0)
         FROM sgxkz_fj f WHERE f.bh = new.bh)
    WHERE cid = new.cid;
END;

CREATE TRIGGER sgxkz_au_bh AFTER UPDATE OF bh ON sgxkz
WHEN old.bh IS NOT new.bh
BEGIN
    UPDATE sgxkz SET (jjmj, jjmj_up, jjmj_dn) =
        (SELECT coalesce(sum(f.jjmj), 0), coalesce(sum(f.jjmj_up), 0), coalesce(sum(f.jjmj_dn), 0)
         FROM sgxkz_fj f WHERE f.bh = new.bh)
    WHERE cid = new.cid;
END;

-- One row per permit with the totals of its annex lines (0 without lines).
CREATE VIEW v_sgxkz AS
SELECT s.cid, s.bh, s.fzrq, s.jsdw, s.gcmc, s.jsdz, s.jsgm, s.htjg,
       s.kcdw, s.sjdw, s.sgdw, s.jldw, s.kcdwxmfzr, s.sjdwxmfzr, s.sgdwxmfzr,
       s.zjlgcs, s.kgrq, s.jgrq, s.bz, s.zjbh, s.czy, s.czsj,
       s.jjmj, s.jjmj_up, s.jjmj_dn
FROM sgxkz s;

-- Layout version of this file; an older file is brought up to it on opening.
PRAGMA user_version = 1;

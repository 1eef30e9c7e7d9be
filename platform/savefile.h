#pragma once
// Whole-file saves through QSaveFile, which never leave a cut-off file in
// place of the old one. QSaveFile alone does not promise that: on a full
// disk write() can return a short count without an error, and since it
// buffers, the bytes of a small file reach the disk only when it commits,
// where Qt 6.4 renames the temporary file over the old one even though
// that last write failed. So every count is checked, the file is flushed,
// checked and synced before it commits, and any failure cancels the save.

#include <QByteArray>
#include <QString>

class QSaveFile;

namespace SaveFile {

enum class Fallback { None, DirectWrite };

// Writes data to path in one piece. Returns the empty text when done, else
// why nothing was changed. DirectWrite: where no temporary file can be made
// beside it (a folder without write permission), the file is written in
// place, and a failure then can leave it cut off.
QString writeWhole(const QString &path, const QByteArray &data, Fallback fallback = Fallback::None);

// Ends a save whose bytes were all written (counts checked by the caller):
// flushes, syncs and commits, or cancels the save so the old file stays.
// Returns the empty text when done, else why not.
QString commit(QSaveFile &file);

// A new, empty file in the folder of `target` for a writer that cannot use
// QSaveFile (libxlsxwriter opens the file by name); the empty text when none
// can be made. The caller removes it, or replaces `target` with it.
QString newFileBeside(const QString &target);

// Puts a zip archive (an xlsx workbook) that libxlsxwriter wrote to `temp`
// in the place of `target`, once the archive and each XML part in it are
// whole: that library misses failed writes, both of the archive's last bytes
// and of the temporary files it builds the parts in. The file takes the
// target's permissions (else rw-r--r--), is synced and renamed.
// Returns the empty text when done, else why not; `temp` is then removed.
QString replaceWithZip(const QString &temp, const QString &target);

// Why a write failed, for the system's error number: the cause in words,
// then the system's text.
QString writeFailure(int systemErrno);

} // namespace SaveFile

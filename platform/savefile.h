#pragma once
// Whole-file saves through QSaveFile. On a nearly full disk write() can
// return a short count without an error, and commit() would then put the
// cut-off file in place of the good one: every count is checked and a short
// write cancels the save, so the old file stays as it was.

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

// The write itself. A test puts one here that stops short, as a full disk
// does; nullptr restores the real one.
using WriteFunction = qint64 (*)(QSaveFile &file, const QByteArray &data);
void setWriteFunction(WriteFunction write);

} // namespace SaveFile

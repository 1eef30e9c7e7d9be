#pragma once
// Reading a small file the program keeps beside it (kvxcfg.ini, a designed
// report layout) without trusting what the name points to: only a regular
// file (a link to one included) of a bounded size is read. A FIFO, a device
// such as /dev/zero or a folder is never read from, so it can neither hang
// the program nor fill its memory.

#include <QByteArray>
#include <QString>

namespace SmallFile {

enum class Status {
    Read,       // *data holds the whole file
    Missing,    // no file of that name
    NotRegular, // a FIFO, device, socket or folder
    TooBig,     // larger than the limit
    Unreadable  // exists, but cannot be opened or read (*error says why)
};

// Reads the whole of `path` when it is a regular file of at most maxBytes.
Status read(const QString &path, qint64 maxBytes, QByteArray *data, QString *error = nullptr);

// Why a file was not read, in words, for messages.
QString describe(Status status, qint64 maxBytes, const QString &error = QString());

} // namespace SmallFile

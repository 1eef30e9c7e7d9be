#pragma once
// Profile-string initialisation files: a missing file, section or key reads as
// the default; a write creates what is missing and leaves every other line as
// it was. Section and key names compare without regard to letter case.
// Values read as the Windows profile functions read them (outer spaces and
// tabs dropped, then one pair of matching quotes); a value that would lose
// outer blanks or quotes that way is written in quotes, so it reads back as
// written. A line that is not UTF-8 is read as GB18030, and the line written
// goes in the encoding most lines are in; every line a write does not change
// stays the bytes it was. Only a regular file of at most 1 MB is read: a
// FIFO, a device or a bigger file reads as missing and is never written over.

#include <QString>

class IniFile {
public:
    explicit IniFile(const QString &path) : m_path(path) {}
    QString fileName() const { return m_path; }
    QString readString(const QString &section, const QString &key, const QString &defaultValue = QString()) const;
    // Throws IniWriteError when the file cannot be read or written (the file
    // is then left as it was) or a name or the value holds a line break.
    void writeString(const QString &section, const QString &key, const QString &value);

private:
    QString m_path;
};

#include "platform/errors.h"
class IniWriteError : public AppError {
public:
    explicit IniWriteError(const QString &message) : AppError(message) {}
};

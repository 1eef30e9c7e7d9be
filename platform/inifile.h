#pragma once
// Profile-string initialisation files: a missing file, section or key reads as
// the default; a write creates what is missing and leaves every other line as
// it was. Section and key names compare without regard to letter case.
// Values read as the Windows profile functions read them (outer spaces and
// tabs dropped, then one pair of matching quotes); a value that would lose
// outer blanks or quotes that way is written in quotes, so it reads back as
// written. A file that is not UTF-8 is read as GB18030 and written back so.

#include <QString>

class IniFile {
public:
    explicit IniFile(const QString &path) : m_path(path) {}
    QString fileName() const { return m_path; }
    QString readString(const QString &section, const QString &key, const QString &defaultValue = QString()) const;
    // Throws IniWriteError when the file cannot be written (the file is then
    // left as it was) or a name or the value holds a line break.
    void writeString(const QString &section, const QString &key, const QString &value);

private:
    QString m_path;
};

#include "platform/errors.h"
class IniWriteError : public AppError {
public:
    explicit IniWriteError(const QString &message) : AppError(message) {}
};

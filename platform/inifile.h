#pragma once
// Profile-string initialisation files: a missing file, section or key reads as
// the default; a write creates what is missing and leaves every other line as
// it was. Section and key names compare without regard to letter case.

#include <QString>

class IniFile {
public:
    explicit IniFile(const QString &path) : m_path(path) {}
    QString fileName() const { return m_path; }
    QString readString(const QString &section, const QString &key, const QString &defaultValue = QString()) const;
    // Throws IniWriteError when the file cannot be written.
    void writeString(const QString &section, const QString &key, const QString &value);

private:
    QString m_path;
};

#include "platform/errors.h"
class IniWriteError : public AppError {
public:
    explicit IniWriteError(const QString &message) : AppError(message) {}
};

#include "platform/inifile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace {

struct Lines {
    QStringList lines;
    QString eol = QStringLiteral("\n");
};

Lines readLines(const QString &path)
{
    Lines result;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return result;
    QString text = QString::fromUtf8(f.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    if (text.contains(QLatin1String("\r\n")))
        result.eol = QStringLiteral("\r\n");
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    result.lines = text.split(QLatin1Char('\n'));
    if (!result.lines.isEmpty() && result.lines.last().isEmpty())
        result.lines.removeLast();
    return result;
}

bool isSection(const QString &line, QString *name)
{
    const QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(QLatin1Char('[')))
        return false;
    const int close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    *name = t.mid(1, close - 1).trimmed();
    return true;
}

bool isKey(const QString &line, const QString &key, QString *value)
{
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0 || line.trimmed().startsWith(QLatin1Char(';')))
        return false;
    if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
        return false;
    QString v = line.mid(eq + 1).trimmed();
    if (v.size() >= 2 && ((v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
                          || (v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))))
        v = v.mid(1, v.size() - 2);
    *value = v;
    return true;
}

} // namespace

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const Lines file = readLines(m_path);
    bool inSection = false;
    for (const QString &line : file.lines) {
        QString name;
        if (isSection(line, &name)) {
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        QString value;
        if (inSection && isKey(line, key, &value))
            return value;
    }
    return defaultValue;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    Lines file = readLines(m_path);
    const QString entry = key + QLatin1Char('=') + value;
    int sectionLine = -1, lastInSection = -1;
    bool inSection = false, written = false;
    for (int i = 0; i < file.lines.size() && !written; ++i) {
        QString name, old;
        if (isSection(file.lines[i], &name)) {
            if (inSection)
                break;
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection)
                sectionLine = lastInSection = i;
            continue;
        }
        if (!inSection)
            continue;
        if (!file.lines[i].trimmed().isEmpty())
            lastInSection = i;
        if (isKey(file.lines[i], key, &old)) {
            file.lines[i] = entry;
            written = true;
        }
    }
    if (!written) {
        if (sectionLine < 0) {
            if (!file.lines.isEmpty() && !file.lines.last().trimmed().isEmpty())
                file.lines.append(QString());
            file.lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
            file.lines.append(entry);
        } else {
            file.lines.insert(lastInSection + 1, entry);
        }
    }

    QSaveFile out(m_path);
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly))
        throw IniWriteError(QStringLiteral("无法写入配置文件 %1：%2").arg(m_path, out.errorString()));
    out.write((file.lines.join(file.eol) + file.eol).toUtf8());
    if (!out.commit())
        throw IniWriteError(QStringLiteral("无法写入配置文件 %1：%2").arg(m_path, out.errorString()));
}

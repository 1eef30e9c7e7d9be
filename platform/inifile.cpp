#include "platform/inifile.h"

#include "platform/savefile.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

namespace {

// A file written by the old Windows program is in the office's ANSI code
// page (GBK, read as its superset GB18030); ours are UTF-8. A file is
// written back in the encoding it came in.
enum class Encoding { Utf8, Utf8WithBom, Gb18030 };

constexpr char kGb18030[] = "GB18030";
const QByteArray kBom("\xEF\xBB\xBF");

struct Lines {
    QStringList lines;
    QString eol = QStringLiteral("\n");
    Encoding encoding = Encoding::Utf8;
};

QString decode(const QByteArray &bytes, Encoding *encoding)
{
    if (bytes.startsWith(kBom)) {
        *encoding = Encoding::Utf8WithBom;
        return QString::fromUtf8(bytes.mid(kBom.size()));
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError()) {
        *encoding = Encoding::Utf8;
        return text;
    }
    QStringDecoder gb(kGb18030);
    if (!gb.isValid()) {
        *encoding = Encoding::Utf8;
        return text;
    }
    *encoding = Encoding::Gb18030;
    return gb(bytes);
}

QByteArray encode(const QString &text, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8WithBom:
        return kBom + text.toUtf8();
    case Encoding::Gb18030: {
        QStringEncoder gb(kGb18030);
        return gb.encode(text);
    }
    case Encoding::Utf8:
        break;
    }
    return text.toUtf8();
}

Lines readLines(const QString &path)
{
    Lines result;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return result;
    QString text = decode(f.readAll(), &result.encoding);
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

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// A value as the profile-string functions read it: spaces and tabs around it
// dropped, then one pair of matching quotes (" or ') around what is left.
// Other blanks, such as the full-width one, are part of the value.
QString profileValue(QStringView raw)
{
    qsizetype from = 0, to = raw.size();
    while (from < to && isBlank(raw[from]))
        ++from;
    while (to > from && isBlank(raw[to - 1]))
        --to;
    QStringView v = raw.mid(from, to - from);
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v.toString();
}

// What is written after "key=": the value itself, or the value in quotes when
// reading it back bare would lose its outer blanks or quotes. The profile
// functions of Windows read the quoted form back the same way.
QString storedValue(const QString &value)
{
    if (profileValue(value) == value)
        return value;
    return QLatin1Char('"') + value + QLatin1Char('"');
}

bool isKey(const QString &line, const QString &key, QString *value)
{
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq < 0 || line.trimmed().startsWith(QLatin1Char(';')))
        return false;
    if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
        return false;
    *value = profileValue(QStringView(line).mid(eq + 1));
    return true;
}

bool hasLineBreak(const QString &s) { return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r')); }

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
    // A line break would end the entry and start lines of its own.
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value))
        throw IniWriteError(QStringLiteral("配置项 %1 的值含有换行符，无法写入配置文件 %2。").arg(key, m_path));
    Lines file = readLines(m_path);
    const QString entry = key + QLatin1Char('=') + storedValue(value);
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

    const QByteArray bytes = encode(file.lines.join(file.eol) + file.eol, file.encoding);
    const QString problem = SaveFile::writeWhole(m_path, bytes, SaveFile::Fallback::DirectWrite);
    if (!problem.isEmpty())
        throw IniWriteError(QStringLiteral("无法写入配置文件 %1：%2").arg(m_path, problem));
}

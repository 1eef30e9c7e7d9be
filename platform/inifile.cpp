#include "platform/inifile.h"

#include "platform/savefile.h"
#include "platform/smallfile.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

namespace {

// A file written by the old Windows program is in the office's ANSI code
// page (GBK, read as its superset GB18030); ours are UTF-8. Each line is
// read in the encoding it is valid in, so a line another program wrote in
// yet another encoding spoils no other line. Lines the program does not
// change are written back as the bytes they were; the line it writes is in
// the encoding most of the file's lines are in.
constexpr char kGb18030[] = "GB18030";
const QByteArray kBom("\xEF\xBB\xBF");
// Far more than a profile file of this program holds.
constexpr qint64 kMaxFileBytes = 1024 * 1024;

struct Lines {
    QList<QByteArray> raw;  // each line's bytes, without its '\n' (a '\r' kept)
    QStringList text;       // each line as read: without '\r' and byte order mark
    bool finalNewline = true;
    bool crlf = false;
    bool bom = false;
    bool gb18030 = false;   // the line written goes in the office's code page
};

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    Q_UNUSED(text);
    return !utf8.hasError();
}

bool isAscii(const QByteArray &bytes)
{
    for (const char c : bytes)
        if (uchar(c) >= 0x80)
            return false;
    return true;
}

// The file's lines; a missing file has none. Any other file that cannot be
// read (not a regular file, too big) is reported in *problem.
Lines readLines(const QString &path, QString *problem)
{
    Lines result;
    QByteArray bytes;
    QString error;
    const SmallFile::Status status = SmallFile::read(path, kMaxFileBytes, &bytes, &error);
    if (status != SmallFile::Status::Read) {
        if (status != SmallFile::Status::Missing && problem)
            *problem = SmallFile::describe(status, kMaxFileBytes, error);
        return result;
    }
    result.bom = bytes.startsWith(kBom);
    result.raw = bytes.split('\n');
    result.finalNewline = result.raw.last().isEmpty();
    if (result.finalNewline)
        result.raw.removeLast();
    QStringDecoder gbCheck(kGb18030);
    int utf8Lines = 0, gbLines = 0;
    for (int i = 0; i < result.raw.size(); ++i) {
        QByteArray line = result.raw[i];
        if (line.endsWith('\r')) {
            line.chop(1);
            result.crlf = true;
        }
        if (i == 0 && result.bom)
            line.remove(0, kBom.size());
        QString text;
        if (isValidUtf8(line)) {
            text = QString::fromUtf8(line);
            utf8Lines += isAscii(line) ? 0 : 1;
        } else {
            QStringDecoder gb(kGb18030);
            text = gb.isValid() ? gb(line) : QString::fromUtf8(line);
            gbLines += gb.isValid() && !gb.hasError() ? 1 : 0;
        }
        result.text.append(text);
    }
    result.gb18030 = !result.bom && gbLines > utf8Lines && gbCheck.isValid();
    return result;
}

QByteArray encodeLine(const QString &text, const Lines &file, bool cr)
{
    QByteArray bytes;
    if (file.gb18030) {
        QStringEncoder gb(kGb18030);
        bytes = gb.encode(text);
    } else {
        bytes = text.toUtf8();
    }
    if (cr)
        bytes += '\r';
    return bytes;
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
    // A file that cannot be read (a FIFO, a device, one far too big) reads
    // as missing.
    const Lines file = readLines(m_path, nullptr);
    bool inSection = false;
    for (const QString &line : file.text) {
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
    QString problem;
    Lines file = readLines(m_path, &problem);
    // What the program could not read it does not replace.
    if (!problem.isEmpty())
        throw IniWriteError(QStringLiteral("配置文件 %1 %2，未写入。").arg(m_path, problem));

    const QString entry = key + QLatin1Char('=') + storedValue(value);
    int sectionLine = -1, lastInSection = -1;
    bool inSection = false, written = false;
    for (int i = 0; i < file.text.size() && !written; ++i) {
        QString name, old;
        if (isSection(file.text[i], &name)) {
            if (inSection)
                break;
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection)
                sectionLine = lastInSection = i;
            continue;
        }
        if (!inSection)
            continue;
        if (!file.text[i].trimmed().isEmpty())
            lastInSection = i;
        if (isKey(file.text[i], key, &old)) {
            // The line keeps its own ending.
            file.raw[i] = encodeLine(entry, file, file.raw[i].endsWith('\r'));
            written = true;
        }
    }
    auto insertLine = [&file](int at, const QString &text) {
        // A last line without a line break gets one before the new line.
        if (at == file.raw.size()) {
            if (!file.raw.isEmpty() && !file.finalNewline && file.crlf && !file.raw.last().endsWith('\r'))
                file.raw.last() += '\r';
            file.finalNewline = true;
        }
        file.raw.insert(at, encodeLine(text, file, file.crlf));
        file.text.insert(at, text);
    };
    if (!written && sectionLine < 0) {
        if (!file.text.isEmpty() && !file.text.last().trimmed().isEmpty())
            insertLine(int(file.raw.size()), QString());
        insertLine(int(file.raw.size()), QLatin1Char('[') + section + QLatin1Char(']'));
        insertLine(int(file.raw.size()), entry);
    } else if (!written) {
        insertLine(lastInSection + 1, entry);
    }

    QByteArray bytes = file.raw.join('\n');
    if (file.finalNewline)
        bytes += '\n';
    if (file.bom && !bytes.startsWith(kBom))
        bytes.prepend(kBom);
    const QString failure = SaveFile::writeWhole(m_path, bytes, SaveFile::Fallback::DirectWrite);
    if (!failure.isEmpty())
        throw IniWriteError(QStringLiteral("无法写入配置文件 %1：%2").arg(m_path, failure));
}

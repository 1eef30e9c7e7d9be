/*
 * Saves that either replace a file whole or leave the old one in place. writeWhole and commit
 * drive a QSaveFile: they check each write count, flush and fsync before committing, and turn
 * errno into a message through writeFailure. Writers that open files by name use the other path.
 * newFileBeside reserves a temporary file in the target's folder. replaceWithZip then reads the
 * zip's end record and central directory and inflates each XML or .rels member to see that its
 * root element closes. Only then does it sync the file and rename it over the target.
 */
#include "platform/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

namespace SaveFile {

// Several errno values share one cause: ENOSPC and EDQUOT read as a full disk, EACCES and EPERM as
// no permission, and any other value gets the generic cause. The system's strerror text follows in
// the full-width parentheses.
QString writeFailure(int systemErrno)
{
    QString cause;
    switch (systemErrno) {
    case ENOSPC:
    case EDQUOT:
        cause = QStringLiteral("磁盘已满");
        break;
    case EFBIG:
        cause = QStringLiteral("文件超过了系统允许的大小");
        break;
    case EROFS:
        cause = QStringLiteral("磁盘是只读的");
        break;
    case EACCES:
    case EPERM:
        cause = QStringLiteral("没有写入权限");
        break;
    default:
        cause = QStringLiteral("写入磁盘时出错");
        break;
    }
    return QStringLiteral("%1（%2）").arg(cause, QString::fromLocal8Bit(std::strerror(systemErrno)));
}

QString commit(QSaveFile &file)
{
    // errno is cleared first so that a nonzero value afterwards can be taken as coming from the
    // flush; when it stays zero, QSaveFile's own errorString is used.
    errno = 0;
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        const int err = errno;
        const QString reason = err ? writeFailure(err) : file.errorString();
        file.cancelWriting();
        return reason;
    }
    // A sync can still find the disk full (network folders, quotas).
    if (file.handle() >= 0 && ::fsync(file.handle()) != 0 && errno != EINVAL) {
        // Reached only when fsync failed with something other than EINVAL; EINVAL is taken as a
        // file that cannot be synced, not as a failed write.
        const QString reason = writeFailure(errno);
        file.cancelWriting();
        return reason;
    }
    // Only now, with every byte flushed and synced, is the temporary file renamed over the old
    // one; a failure here leaves the old file and reports QSaveFile's text.
    if (!file.commit())
        return file.errorString();
    return QString();
}

QString writeWhole(const QString &path, const QByteArray &data, Fallback fallback)
{
    QSaveFile file(path);
    // With DirectWrite, a folder where no temporary file can be made gets the file written in
    // place.
    file.setDirectWriteFallback(fallback == Fallback::DirectWrite);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    errno = 0;
    const qint64 written = file.write(data);
    // A short count is a failure even with no error set. Example: 600 of 1000 bytes written with
    // no error gives the message naming 600 of 1000. A negative count or a set error gives the
    // errno or Qt text instead.
    if (written != data.size()) {
        const int err = errno;
        const QString reason = written < 0 || file.error() != QFileDevice::NoError
                                   ? (err ? writeFailure(err) : file.errorString())
                                   : QStringLiteral("只写入了 %1 字节，共 %2 字节（磁盘可能已满）")
                                         .arg(written)
                                         .arg(data.size());
        // Cancelling discards the temporary file, so the old content stays.
        file.cancelWriting();
        return reason;
    }
    return commit(file);
}

namespace {

// Reads a little-endian unsigned value of 1 to 4 bytes starting at `at`, from the last byte down;
// e.g. the bytes 0x34 0x12 with bytes=2 give 0x1234. Callers check the record's size before
// reading from it.
quint32 le(const QByteArray &b, int at, int bytes)
{
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | quint8(b[at + i]);
    return v;
}

// Whether an XML part is whole: it ends with the end of its root element.
// libxlsxwriter builds each part in a temporary file whose failed writes
// it does not notice, and then zips what is there.
bool wholeXml(const QByteArray &head, const QByteArray &tail)
{
    // Skips '<?' and '<!' tags (declarations, comments) so that the first other tag is taken as
    // the root element.
    int at = 0;
    for (;;) {
        at = head.indexOf('<', at);
        if (at < 0 || at + 1 >= head.size())
            return false;
        if (head[at + 1] != '?' && head[at + 1] != '!')
            break;
        ++at;
    }
    int end = at + 1;
    // The root's name runs up to the first space, tab, line break, '/' or '>'; e.g. '<worksheet
    // xmlns=...>' gives 'worksheet'.
    while (end < head.size() && !strchr(" \t\r\n/>", head[end]))
        ++end;
    const QByteArray root = head.mid(at + 1, end - at - 1);
    const QByteArray t = tail.trimmed();
    if (root.isEmpty())
        return false;
    // A whole part ends, after trailing white space, with the closing tag of that root, e.g.
    // '</worksheet>'.
    if (t.endsWith("</" + root + ">"))
        return true;
    // A root element with no content: the part is that one tag.
    return t.endsWith("/>") && head.indexOf('<', at + 1) < 0 && tail.size() == head.size();
}

// Inflates (or reads, when stored) one member and tests it with wholeXml.
bool wholeMember(QFile &f, quint32 offset, quint32 method, quint32 packed)
{
    // The offset comes from the central directory. The header found there must be 30 bytes with
    // the expected signature, and its own name and extra lengths (at 26 and 28) decide where the
    // data starts.
    if (!f.seek(offset))
        return false;
    const QByteArray local = f.read(30);
    if (local.size() != 30 || le(local, 0, 4) != 0x04034b50u)
        return false;
    if (!f.seek(offset + 30 + le(local, 26, 2) + le(local, 28, 2)))
        return false;
    QByteArray head, tail;
    // Keeps only the first 512 and the last 512 bytes of the data: enough for wholeXml to find the
    // root's name and the closing tag without holding the whole part.
    auto take = [&](const char *data, int n) {
        if (head.size() < 512)
            head.append(data, std::min(n, 512 - int(head.size())));
        tail.append(data, n);
        if (tail.size() > 512)
            tail.remove(0, tail.size() - 512);
    };
    // Method 0 stores the bytes as they are. They are read in chunks of at most 64 KiB; a read
    // that comes back empty before `packed` bytes are taken means the member is short.
    if (method == 0) {
        for (quint32 left = packed; left > 0;) {
            const QByteArray chunk = f.read(std::min<quint32>(left, 1 << 16));
            if (chunk.isEmpty())
                return false;
            take(chunk.constData(), int(chunk.size()));
            left -= quint32(chunk.size());
        }
        return wholeXml(head, tail);
    }
    // Any method other than stored (0) or deflated (8) counts as whole.
    if (method != 8)
        return true; // not ours to judge
    z_stream z {};
    // Negative window bits set zlib up for raw deflate data with no zlib header, the form zip
    // members are packed in.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    char out[1 << 15];
    QByteArray chunk;
    quint32 left = packed;
    for (;;) {
        // Input is refilled only once zlib has used up the last chunk. The chunk lives outside the
        // loop so that next_in stays valid between turns.
        if (z.avail_in == 0 && left > 0) {
            chunk = f.read(std::min<quint32>(left, 1 << 16));
            if (chunk.isEmpty())
                break;
            left -= quint32(chunk.size());
            z.next_in = reinterpret_cast<Bytef *>(chunk.data());
            z.avail_in = uInt(chunk.size());
        }
        z.next_out = reinterpret_cast<Bytef *>(out);
        z.avail_out = sizeof out;
        const int rc = inflate(&z, Z_NO_FLUSH);
        // When input runs out before the stream ends, inflate stops returning Z_OK and the loop
        // ends here, so a member cut short counts as not whole.
        if (rc != Z_OK && rc != Z_STREAM_END)
            break; // damaged, or the data ended early
        take(out, int(sizeof out - z.avail_out));
        // Only a stream that reaches its end is then checked for a closed root.
        if (rc == Z_STREAM_END) {
            inflateEnd(&z);
            return wholeXml(head, tail);
        }
    }
    inflateEnd(&z);
    return false;
}

// Whether the file is a whole zip archive as libxlsxwriter writes it (no
// archive comment): its closing record points at a central directory that
// ends just before it, and each XML part in it is whole.
bool wholeZip(const QString &path)
{
    // With no archive comment, the end record is the file's last 22 bytes; a file shorter than
    // that is not whole.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 22 || !f.seek(f.size() - 22))
        return false;
    const QByteArray end = f.read(22);
    if (end.size() != 22 || le(end, 0, 4) != 0x06054b50u)
        return false;
    const quint32 entries = le(end, 10, 2), size = le(end, 12, 4), offset = le(end, 16, 4);
    // The central directory must end exactly where the end record begins. E.g. a 5000-byte file
    // with offset 4800 needs size 178, since 4800 + 178 = 5000 - 22. The quint64 sum cannot wrap.
    if (quint64(offset) + size != quint64(f.size() - 22) || !f.seek(offset))
        return false;
    const QByteArray directory = f.read(size);
    if (directory.size() != qsizetype(size))
        return false;
    int at = 0;
    // Each entry is a 46-byte fixed part followed by the name, extra field and comment; their
    // lengths at 28, 30 and 32 give the step to the next entry.
    for (quint32 i = 0; i < entries; ++i) {
        if (at + 46 > directory.size() || le(directory, at, 4) != 0x02014b50u)
            return false;
        const quint32 method = le(directory, at + 10, 2), packed = le(directory, at + 20, 4);
        const int nameLength = int(le(directory, at + 28, 2));
        const int skip = nameLength + int(le(directory, at + 30, 2)) + int(le(directory, at + 32, 2));
        const QByteArray name = directory.mid(at + 46, nameLength);
        const quint32 local = le(directory, at + 42, 4);
        // Only parts named .xml or .rels are inflated and checked; other members are taken as they
        // are.
        if ((name.endsWith(".xml") || name.endsWith(".rels")) && !wholeMember(f, local, method, packed))
            return false;
        at += 46 + skip;
    }
    return true;
}

} // namespace

QString newFileBeside(const QString &target)
{
    // The template puts a hidden '.export-' name with random letters in the target's folder and
    // keeps the target's suffix, e.g. /data/.export-Ab12Cd.xlsx for /data/a.xlsx.
    QTemporaryFile reserve(QFileInfo(target).absolutePath() + QStringLiteral("/.export-XXXXXX.")
                           + QFileInfo(target).suffix());
    // Auto-remove is off so the file outlives this object and the library can open it by name; the
    // caller removes it or passes it to replaceWithZip.
    reserve.setAutoRemove(false);
    return reserve.open() ? reserve.fileName() : QString();
}

QString replaceWithZip(const QString &temp, const QString &target)
{
    const QByteArray tempName = QFile::encodeName(temp);
    // Every failure from here removes the temporary file before returning its reason.
    auto fail = [&](const QString &reason) {
        ::unlink(tempName.constData());
        return reason;
    };
    if (!wholeZip(temp))
        return fail(QStringLiteral("文件没有写完整（磁盘可能已满）"));
    // The target's permissions carry over when the target exists; a new file gets rw-r--r--.
    QFile::setPermissions(temp, QFileInfo::exists(target) ? QFile::permissions(target)
                                                          : QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // The file is opened again only to fsync it, so its bytes are on disk before the rename makes
    // it the target.
    const int fd = ::open(tempName.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail(writeFailure(errno));
    const int synced = ::fsync(fd);
    // errno is saved before close, which may change it.
    const int err = errno;
    ::close(fd);
    if (synced != 0 && err != EINVAL)
        return fail(writeFailure(err));
    // Both names are in one folder, so rename replaces the target in one step.
    if (::rename(tempName.constData(), QFile::encodeName(target).constData()) != 0)
        return fail(writeFailure(errno));
    return QString();
}

} // namespace SaveFile

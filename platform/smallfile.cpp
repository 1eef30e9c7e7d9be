/*
 * Reads a bounded regular file by path with POSIX calls and reports through Status why it could
 * not. read checks the name with stat first, opens the file without blocking, and checks the
 * opened descriptor again with fstat. It then reads up to maxBytes plus one byte, so a file that
 * grew past the limit shows. describe turns a Status and the same limit into message text, and
 * gives empty text for Read.
 */
#include "platform/smallfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SmallFile {

Status read(const QString &path, qint64 maxBytes, QByteArray *data, QString *error)
{
    // data is cleared first, so it is left empty on every status but Read.
    data->clear();
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        // ENOTDIR counts as missing too: a part of the path that is not a folder means there is no
        // file of that name.
        if (errno == ENOENT || errno == ENOTDIR)
            return Status::Missing;
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return Status::Unreadable;
    }
    if (!S_ISREG(st.st_mode))
        return Status::NotRegular;
    // This early check spares opening a file already known to be too big; the read below checks
    // the size again.
    if (st.st_size > maxBytes)
        return Status::TooBig;

    // Non-blocking, so a FIFO put in its place meanwhile does not wait for
    // a writer; what was opened is checked again.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return Status::Missing;
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return Status::Unreadable;
    }
    // Closes the descriptor on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // The object opened may not be the one stat saw; a non-regular one is refused here, before any
    // read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return Status::NotRegular;

    // One byte more than allowed tells a file that grew past the limit.
    QByteArray bytes(qsizetype(maxBytes) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    // Reads until the buffer is full or the file ends, retrying on EINTR. Example: maxBytes 4096
    // and a file grown to 5000 bytes fill 4097 bytes, and 4097 > 4096 gives TooBig.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            return Status::Unreadable;
        }
        if (n == 0)
            break;
        got += n;
    }
    if (got > maxBytes)
        return Status::TooBig;
    bytes.truncate(got);
    *data = bytes;
    return Status::Read;
}

QString describe(Status status, qint64 maxBytes, const QString &error)
{
    switch (status) {
    case Status::Read:
        break;
    case Status::Missing:
        return QStringLiteral("文件不存在");
    case Status::NotRegular:
        return QStringLiteral("不是普通文件");
    case Status::TooBig:
        // The limit is shown in whole KB, rounded down: 65536 gives 64.
        return QStringLiteral("文件超过 %1 KB").arg(maxBytes / 1024);
    case Status::Unreadable:
        return error.isEmpty() ? QStringLiteral("无法读取") : QStringLiteral("无法读取：%1").arg(error);
    }
    return QString();
}

} // namespace SmallFile

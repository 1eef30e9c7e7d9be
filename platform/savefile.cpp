#include "platform/savefile.h"

#include <QSaveFile>

namespace SaveFile {

static qint64 realWrite(QSaveFile &file, const QByteArray &data) { return file.write(data); }

static WriteFunction g_write = realWrite;

void setWriteFunction(WriteFunction write) { g_write = write ? write : realWrite; }

QString writeWhole(const QString &path, const QByteArray &data, Fallback fallback)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(fallback == Fallback::DirectWrite);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const qint64 written = g_write(file, data);
    if (written != data.size()) {
        const QString reason = written < 0 || file.error() != QFileDevice::NoError
                                   ? file.errorString()
                                   : QStringLiteral("只写入了 %1 字节，共 %2 字节（磁盘可能已满）")
                                         .arg(written)
                                         .arg(data.size());
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

} // namespace SaveFile

#pragma once
// The one error type that handlers show: database, file and layout errors
// derive from it, so the handler wrapper needs to know only this one.

#include <QString>
#include <stdexcept>

class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Work the clerk cancelled: it has undone what it did, so there is nothing
// to tell; the handler wrapper shows no box for it.
class Cancelled : public AppError {
public:
    Cancelled() : AppError(QStringLiteral("操作已取消。")) {}
};

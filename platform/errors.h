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

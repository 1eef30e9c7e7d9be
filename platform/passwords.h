#pragma once
// Passwords are kept as argon2id hash strings, never as typed.

#include <QString>

namespace Passwords {
QString hash(const QString &password);
// False for a wrong password and for a stored value that is not a hash.
bool verify(const QString &storedHash, const QString &password);
bool isHash(const QString &stored);
}

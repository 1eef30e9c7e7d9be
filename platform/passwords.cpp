/*
 * Turns a password into a libsodium password-hash string using its interactive time and memory
 * limits, and checks a typed password against such a string. A stored value without the $argon2id$
 * prefix never verifies. libsodium is initialised on first use; a failure there or while hashing
 * throws std::runtime_error.
 */
#include "platform/passwords.h"

#include <sodium.h>
#include <stdexcept>

namespace Passwords {

static void init()
{
    // As a function-local static, sodium_init runs once; it returns 1 when already initialised,
    // hence the test for >= 0.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

QString hash(const QString &password)
{
    init();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), quint64(pw.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    // crypto_pwhash_str writes a NUL-terminated ASCII string.
    return QString::fromLatin1(out);
}

bool isHash(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2id$"));
}

bool verify(const QString &storedHash, const QString &password)
{
    init();
    if (!isHash(storedHash))
        return false;
    const QByteArray h = storedHash.toLatin1();
    const QByteArray pw = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), quint64(pw.size())) == 0;
}

} // namespace Passwords

#include "utilities/PasswordHasher.h"

#include "utilities/AppError.h"

#include <QByteArray>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>

namespace vl::PasswordHasher {

namespace {
constexpr int keyLength = 32;
constexpr int saltBytes = 16;
} // namespace

QString hash(const QString& password, const QString& salt, qint64 iterations) {
    const qint64 rounds = std::max<qint64>(1, iterations);
    if (rounds > maxIterations) return QString();

    const QByteArray passwordBytes = password.toUtf8();
    const QByteArray saltBytesUtf8 = salt.toUtf8();
    if (passwordBytes.size() > INT_MAX || saltBytesUtf8.size() > INT_MAX) return QString();

    unsigned char key[keyLength];
    const int ok = PKCS5_PBKDF2_HMAC(passwordBytes.constData(), int(passwordBytes.size()),
                                     reinterpret_cast<const unsigned char*>(saltBytesUtf8.constData()),
                                     int(saltBytesUtf8.size()), int(rounds), EVP_sha256(), keyLength, key);
    if (ok != 1) return QString();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(key), keyLength).toHex());
}

QString makeSalt() {
    unsigned char bytes[saltBytes];
    if (RAND_bytes(bytes, saltBytes) != 1)
        throw AppError(QStringLiteral("A secure random salt couldn't be made. Try again."));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), saltBytes).toBase64());
}

bool matches(const QString& derived, const QString& stored) {
    const QByteArray a = derived.toUtf8();
    const QByteArray b = stored.toUtf8();
    if (a.isEmpty() || a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.constData(), b.constData(), std::size_t(a.size())) == 0;
}

bool verify(const QString& password, const QString& salt, qint64 iterations, const QString& storedHash) {
    if (iterations < 1 || iterations > maxIterations) return false;
    return matches(hash(password, salt, iterations), storedHash);
}

} // namespace vl::PasswordHasher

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

// The crypto library's own PBKDF2-HMAC-SHA256 (RFC 8018), one 32-byte block of output: a reviewed
// implementation of a stored format is worth more than the few milliseconds a hand-made loop over the
// hash's block function saved, and the check runs beside the reading of the catalogue anyway.
bool derive(const QByteArray& password, const QByteArray& salt, qint64 rounds, unsigned char out[keyLength]) {
    if (rounds > INT_MAX || password.size() > INT_MAX || salt.size() > INT_MAX) return false;
    return PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                             reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), int(rounds),
                             EVP_sha256(), keyLength, out) == 1;
}

} // namespace

QString hash(const QString& password, const QString& salt, qint64 iterations) {
    const qint64 rounds = std::max<qint64>(1, iterations);
    if (rounds > maxIterations) return QString();

    QByteArray passwordBytes = password.toUtf8();
    unsigned char key[keyLength];
    const bool derived = derive(passwordBytes, salt.toUtf8(), rounds, key);
    OPENSSL_cleanse(passwordBytes.data(), size_t(passwordBytes.size()));
    if (!derived) {
        OPENSSL_cleanse(key, sizeof key);
        return QString();
    }
    const QString text = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(key), keyLength).toHex());
    OPENSSL_cleanse(key, sizeof key);
    return text;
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

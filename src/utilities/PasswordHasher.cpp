#include "utilities/PasswordHasher.h"

#include "utilities/AppError.h"

#include <QByteArray>

// The rounds below use SHA-256's block function directly, which OpenSSL 3 keeps but marks as
// deprecated in favour of its provider interface (which costs four times as much per round).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>

namespace vl::PasswordHasher {

namespace {
constexpr int keyLength = 32;
constexpr int saltBytes = 16;
constexpr int blockBytes = 64;

void digestOf(const SHA256_CTX& state, unsigned char* out) {
    for (int i = 0; i < 8; ++i) {
        out[4 * i] = static_cast<unsigned char>(state.h[i] >> 24);
        out[4 * i + 1] = static_cast<unsigned char>(state.h[i] >> 16);
        out[4 * i + 2] = static_cast<unsigned char>(state.h[i] >> 8);
        out[4 * i + 3] = static_cast<unsigned char>(state.h[i]);
    }
}

// PBKDF2-HMAC-SHA256 for one 32-byte block of output. HMAC's two keyed states are worked out once,
// and every round after the first hashes exactly one 64-byte block in each of them (the 32-byte
// message, its padding and the fixed length), so a round costs two runs of the block function and
// no allocation. The result is byte for byte the one of RFC 8018 (and of PKCS5_PBKDF2_HMAC).
void derive(const QByteArray& password, const QByteArray& salt, qint64 rounds, unsigned char out[keyLength]) {
    unsigned char key[blockBytes] = {};
    if (password.size() > blockBytes)
        SHA256(reinterpret_cast<const unsigned char*>(password.constData()), size_t(password.size()), key);
    else
        std::memcpy(key, password.constData(), size_t(password.size()));
    unsigned char pad[blockBytes];
    SHA256_CTX inner, outer, work;
    for (int i = 0; i < blockBytes; ++i) pad[i] = key[i] ^ 0x36;
    SHA256_Init(&inner);
    SHA256_Update(&inner, pad, blockBytes);
    for (int i = 0; i < blockBytes; ++i) pad[i] = key[i] ^ 0x5c;
    SHA256_Init(&outer);
    SHA256_Update(&outer, pad, blockBytes);

    // The first round: HMAC of the salt and the block number 1.
    static const unsigned char blockNumber[4] = {0, 0, 0, 1};
    unsigned char u[keyLength];
    work = inner;
    SHA256_Update(&work, salt.constData(), size_t(salt.size()));
    SHA256_Update(&work, blockNumber, sizeof blockNumber);
    SHA256_Final(u, &work);
    work = outer;
    SHA256_Update(&work, u, keyLength);
    SHA256_Final(u, &work);
    std::memcpy(out, u, keyLength);

    // Every further round hashes 32 bytes after a 64-byte key block: 96 bytes, 768 bits.
    unsigned char block[blockBytes] = {};
    block[keyLength] = 0x80;
    block[blockBytes - 2] = 0x03;
    for (qint64 r = 1; r < rounds; ++r) {
        std::memcpy(block, u, keyLength);
        work = inner;
        SHA256_Transform(&work, block);
        digestOf(work, block);
        work = outer;
        SHA256_Transform(&work, block);
        digestOf(work, u);
        for (int i = 0; i < keyLength; ++i) out[i] ^= u[i];
    }
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(pad, sizeof pad);
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(&work, sizeof work);
}

} // namespace

QString hash(const QString& password, const QString& salt, qint64 iterations) {
    const qint64 rounds = std::max<qint64>(1, iterations);
    if (rounds > maxIterations) return QString();

    QByteArray passwordBytes = password.toUtf8();
    unsigned char key[keyLength];
    derive(passwordBytes, salt.toUtf8(), rounds, key);
    OPENSSL_cleanse(passwordBytes.data(), size_t(passwordBytes.size()));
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

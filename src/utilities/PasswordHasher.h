#pragma once
// Passwords and approval PINs are stored only as salted PBKDF2-HMAC-SHA256 keys. The recipe here is a
// stored format: backups and the training store carry these texts, so changing any detail locks users out.
#include <QString>

namespace vl::PasswordHasher {

// Round count used whenever a password is set; stored per user so old hashes keep verifying.
inline constexpr qint64 passwordIterations = 120000;
// Round count of every PIN hash; fixed, never stored.
inline constexpr qint64 pinIterations = 20000;
// Largest stored round count that is honoured: a crafted store must not be able to stall sign-in.
inline constexpr qint64 maxIterations = 10'000'000;

// The 64 lower-case hex characters of the 32-byte key derived from the UTF-8 bytes of `password` exactly
// as typed and of `salt` exactly as stored (the Base64 text, not the bytes it encodes). Counts below 1
// derive with one round. Empty when the count is above maxIterations or the crypto library fails;
// matches() never accepts an empty text. Pure computation on its arguments: it may run on any thread.
QString hash(const QString& password, const QString& salt, qint64 iterations);

// A new salt: 16 bytes from the secure random source as 24 characters of standard Base64 ("=" padded).
// Throws AppError when the random source fails, rather than handing out a guessable salt.
QString makeSalt();

// Whether a derived key equals a stored one: same length and every byte equal, compared in constant time
// so the comparison leaks nothing about where they differ. Empty texts never match.
bool matches(const QString& derived, const QString& stored);

// Checks a typed password or PIN against its stored salt, round count and hash. A stored count outside
// 1 to maxIterations fails instead of being used.
bool verify(const QString& password, const QString& salt, qint64 iterations, const QString& storedHash);

} // namespace vl::PasswordHasher

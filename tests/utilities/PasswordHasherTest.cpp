#include "utilities/PasswordHasher.h"

#include <QByteArray>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <openssl/evp.h>

using namespace vl;

namespace {

bool isLowerHexKey(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern.match(text).hasMatch();
}

// The crypto library's own derivation, the reference every stored hash was made with.
QString libraryKey(const QString& password, const QString& salt, int rounds) {
    const QByteArray p = password.toUtf8(), s = salt.toUtf8();
    unsigned char key[32];
    if (PKCS5_PBKDF2_HMAC(p.constData(), int(p.size()), reinterpret_cast<const unsigned char*>(s.constData()),
                          int(s.size()), rounds, EVP_sha256(), 32, key) != 1)
        return QString();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(key), 32).toHex());
}

} // namespace

TEST(PasswordHasher, MatchesThePublishedPbkdf2Sha256Vectors) {
    // RFC 7914 section 11, first 32 bytes of each published key.
    EXPECT_EQ(PasswordHasher::hash("passwd", "salt", 1),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
    EXPECT_EQ(PasswordHasher::hash("Password", "NaCl", 80000),
              "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56");
}

TEST(PasswordHasher, DerivesTheCryptoLibrarysKeyForEveryLengthOfPasswordAndSalt) {
    // Passwords around HMAC's 64-byte block (a longer one is hashed first), multi-byte characters,
    // empty texts, and the round counts where the chaining starts.
    const QString eAcute = QString::fromUtf8("\xc3\xa9");
    const QString passwords[] = {QString(), QStringLiteral("p"), QString(63, u'a'), QString(64, u'a'),
                                 QString(65, u'a'), QString(31, u'x') + eAcute + QString(31, u'y'),
                                 QString(200, u'z'), QString::fromUtf8("\xe1\xba\xb8w\xc9\x9b \xf0\x9f\x94\x91")};
    const QString salts[] = {QString(), QStringLiteral("NaCl"), QStringLiteral("c2FsdHNhbHRzYWx0c2FsdA=="),
                             QString(55, u's'), QString(56, u's'), QString(64, u's'), QString(130, u's')};
    for (const QString& password : passwords)
        for (const QString& salt : salts)
            for (int rounds : {1, 2, 3, 50})
                EXPECT_EQ(PasswordHasher::hash(password, salt, rounds), libraryKey(password, salt, rounds))
                    << password.size() << " characters, salt of " << salt.size() << ", " << rounds << " rounds";
    EXPECT_EQ(PasswordHasher::hash(QStringLiteral("Counter#1"), QStringLiteral("c2FsdHNhbHRzYWx0c2FsdA=="),
                                   PasswordHasher::passwordIterations),
              libraryKey(QStringLiteral("Counter#1"), QStringLiteral("c2FsdHNhbHRzYWx0c2FsdA=="),
                         int(PasswordHasher::passwordIterations)));
    // The published vector with a password longer than a SHA-256 block's half and a long salt.
    EXPECT_EQ(PasswordHasher::hash("passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096),
              "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1");
}

TEST(PasswordHasher, VerifiesTheKeysStoresAlreadyHold) {
    // Keys written by earlier versions into a store that exists (the generated benchmark shop's users'
    // passwords and PINs): every one must keep deriving to the same text, or its users are locked out.
    struct Stored {
        const char* typed;
        const char* salt;
        qint64 rounds;
        const char* key;
    };
    const Stored stored[] = {
        {"bench-velmora", "OPslPMGPo9+BGhlZfGVrpw==", PasswordHasher::passwordIterations,
         "598967d7928b0ce35b0a4fb745a433fbf37e608a133c161a8b90740ee7701d9b"},
        {"bench-velmora", "HhYmKSSuQpRz9BbCApBMZw==", PasswordHasher::passwordIterations,
         "341c8270590c3801807e9bfdd9e243f23ba17fc0dc252afab3f7cd5923f16e2d"},
        {"bench-velmora", "5/TVRNKZZ+9UnlvjhvS42g==", PasswordHasher::passwordIterations,
         "9b60226aaa436e20144d2f551eba951f2622853b629ed3d34f6181613c5a3564"},
        {"2468", "Kn372pXLXk476hteYoOxmA==", PasswordHasher::pinIterations,
         "851f462a817e52192062d5b9fdee1e833c1d17c408803bf1a14831bc8532ac53"},
        {"2468", "EcEqZOHPLjIkobpfKA4FWQ==", PasswordHasher::pinIterations,
         "bf1b7c7b4d729d6a0c6de480c3850fbe9b13a8dcca10ed0f67c6453a342c2dd4"},
    };
    for (const Stored& s : stored) {
        EXPECT_EQ(PasswordHasher::hash(QString::fromUtf8(s.typed), QString::fromLatin1(s.salt), s.rounds),
                  QString::fromLatin1(s.key))
            << s.salt;
        EXPECT_TRUE(PasswordHasher::verify(QString::fromUtf8(s.typed), QString::fromLatin1(s.salt), s.rounds,
                                           QString::fromLatin1(s.key)));
        EXPECT_FALSE(PasswordHasher::verify(QString::fromUtf8(s.typed) + u'x', QString::fromLatin1(s.salt), s.rounds,
                                            QString::fromLatin1(s.key)));
    }
}

TEST(PasswordHasher, DerivesFromTheExactTextWithoutFoldingOrNormalizing) {
    const QString composed = QString::fromUtf8("caf\xc3\xa9");    // é as one code point
    const QString decomposed = QString::fromUtf8("cafe\xcc\x81"); // e + combining acute
    const QString base = PasswordHasher::hash("Secret1", "salt-a", 1000);

    EXPECT_EQ(PasswordHasher::hash("Secret1", "salt-a", 1000), base);
    EXPECT_NE(PasswordHasher::hash("Secret1", "salt-b", 1000), base);
    EXPECT_NE(PasswordHasher::hash("secret1", "salt-a", 1000), base);
    EXPECT_NE(PasswordHasher::hash(" Secret1", "salt-a", 1000), base); // never trimmed
    EXPECT_NE(PasswordHasher::hash(composed, "salt-a", 1000), PasswordHasher::hash(decomposed, "salt-a", 1000));
    for (const QString& key : {base, PasswordHasher::hash(composed, "s", 1), PasswordHasher::hash("", "s", 1)})
        EXPECT_TRUE(isLowerHexKey(key)) << key.toStdString();
}

TEST(PasswordHasher, DerivesCountsBelowOneWithOneRound) {
    const QString one = PasswordHasher::hash("pw", "salt", 1);
    EXPECT_EQ(PasswordHasher::hash("pw", "salt", 0), one);
    EXPECT_EQ(PasswordHasher::hash("pw", "salt", -5), one);
    EXPECT_NE(PasswordHasher::hash("pw", "salt", 2), one);
}

TEST(PasswordHasher, MakesTwentyFourCharacterBase64SaltsOfSixteenRandomBytes) {
    const QString first = PasswordHasher::makeSalt();
    const QString second = PasswordHasher::makeSalt();
    EXPECT_EQ(first.size(), 24);
    EXPECT_TRUE(first.endsWith("=="));
    const auto decoded = QByteArray::fromBase64Encoding(first.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.decoded.size(), 16);
    EXPECT_NE(first, second);
}

TEST(PasswordHasher, MatchesOnlyTextsOfTheSameLengthAndBytes) {
    const QString key = PasswordHasher::hash("pw", "salt", 1);
    EXPECT_TRUE(PasswordHasher::matches(key, key));
    EXPECT_FALSE(PasswordHasher::matches(key, key.left(63)));
    EXPECT_FALSE(PasswordHasher::matches(key, key + "0"));
    EXPECT_FALSE(PasswordHasher::matches(key, key.toUpper()));
    EXPECT_FALSE(PasswordHasher::matches(key, QString()));
    // A failed derivation is empty; it must never match a user whose password was never set.
    EXPECT_FALSE(PasswordHasher::matches(QString(), QString()));
}

class PasswordVerification : public ::testing::Test {
protected:
    void SetUp() override {
        salt = PasswordHasher::makeSalt();
        stored = PasswordHasher::hash("Counter#1", salt, iterations);
    }
    const qint64 iterations = 2000; // the stored count of this user; kept low so the test stays quick
    QString salt;
    QString stored;
};

TEST_F(PasswordVerification, AcceptsTheRightPasswordWithItsStoredSaltAndCount) {
    EXPECT_TRUE(PasswordHasher::verify("Counter#1", salt, iterations, stored));
}

TEST_F(PasswordVerification, RefusesAWrongPasswordSaltOrCount) {
    EXPECT_FALSE(PasswordHasher::verify("Counter#2", salt, iterations, stored));
    EXPECT_FALSE(PasswordHasher::verify("", salt, iterations, stored));
    EXPECT_FALSE(PasswordHasher::verify("Counter#1", PasswordHasher::makeSalt(), iterations, stored));
    EXPECT_FALSE(PasswordHasher::verify("Counter#1", salt, iterations + 1, stored));
    EXPECT_FALSE(PasswordHasher::verify("Counter#1", salt, iterations, stored.left(40)));
    EXPECT_FALSE(PasswordHasher::verify("Counter#1", salt, iterations, QString()));
}

TEST_F(PasswordVerification, RefusesAStoredCountOutsideTheHonouredRange) {
    // A crafted store with a huge count must fail at once instead of stalling sign-in.
    for (qint64 count : {qint64(0), qint64(-1), PasswordHasher::maxIterations + 1, qint64(4294967296), qint64(1) << 62})
        EXPECT_FALSE(PasswordHasher::verify("Counter#1", salt, count, stored)) << count;
    EXPECT_TRUE(PasswordHasher::hash("Counter#1", salt, PasswordHasher::maxIterations + 1).isEmpty());

    // Even a stored hash made with one round does not verify when the stored count says 0.
    const QString oneRound = PasswordHasher::hash("Counter#1", salt, 1);
    EXPECT_TRUE(PasswordHasher::verify("Counter#1", salt, 1, oneRound));
    EXPECT_FALSE(PasswordHasher::verify("Counter#1", salt, 0, oneRound));
}

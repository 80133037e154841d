// The real program on a store file whose row keys were crafted: it says why and ends with a failure
// status, whatever the key, and leaves the file as it was.
#include "models/Models.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace vl;

namespace {

// Gives the 32 bytes of the hash, or an empty array when the file cannot be read, so a store that
// vanished during the run does not match its earlier digest.
QByteArray digest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The parameter is text because it is pasted into the SQL as a literal.
class StartupCraftedKey : public ::testing::TestWithParam<const char*> {};

TEST_P(StartupCraftedKey, EndsTheStartWithTheStoresSentence) {
    QTemporaryDir xdg;
    ASSERT_TRUE(xdg.isValid());
    const QString storeFile = xdg.filePath("data/Velmora Inventory Manager/Store/inventory.store");
    {
        // The scope closes the store before the raw connection below changes the same file.
        auto s = Store::open(storeFile);
        s->insert(s->create<AppSettings>(QStringLiteral("Corner Shop")));
        s->save();
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(storeFile).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // There is no WHERE, which is enough as the table holds the one row inserted above.
    const std::string sql = std::string("UPDATE AppSettings SET pk = ") + GetParam();
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // Taken after the connection is closed, so the crafted key is part of the state that must stay
    // unchanged.
    const QByteArray before = digest(storeFile);

    QDir().mkpath(xdg.filePath("config"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These variables keep the program's data and settings inside the temporary folder and let it
    // run without a display.
    env.insert("XDG_DATA_HOME", xdg.filePath("data"));
    env.insert("XDG_CONFIG_HOME", xdg.filePath("config"));
    env.insert("HOME", xdg.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VELMORA_BINARY), {});
    ASSERT_TRUE(program.waitForFinished(60000));
    const QString err = QString::fromUtf8(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "crashed: " << err.toStdString();
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(err.contains("Could not open the store: This file is not a Velmora store: its row keys are outside the range this program makes."))
        << err.toStdString();
    EXPECT_EQ(digest(storeFile), before);
}

// Two keys below 1, then 2 to the power of 40, 2 to the power of 62 and the largest signed 64-bit
// integer.
INSTANTIATE_TEST_SUITE_P(Keys, StartupCraftedKey,
                         ::testing::Values("-1", "0", "1099511627776", "4611686018427387904", "9223372036854775807"));

} // namespace

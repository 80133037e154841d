/*
 * Keeps one secret text in the system keyring through QtKeychain jobs. Each operation builds a job
 * on the stack for the service and account pair and drives it with runToEnd(), which turns the
 * asynchronous job into a blocking call. Only save() reports a failure, by throwing; read() turns
 * every failure into no value. After a successful save, labelItems() talks to the Secret Service
 * directly over D-Bus to give the item a readable label.
 */
#include "platform/KeyStore.h"

#include "services/AIError.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QMap>
#include <QStringDecoder>
#include <qt6keychain/keychain.h>

namespace vl {

namespace {

// Runs a job to its end without letting the user act in between.
void runToEnd(QKeychain::Job& job) {
    // The jobs live on the callers' stacks, so QtKeychain must not delete them when they finish.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    // Connected before the start, so that the end of the job cannot be missed and leave the loop
    // waiting.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    // Timers and D-Bus replies are still handled while this waits, so other code can run before
    // the call returns. User input is held back until later, not dropped.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// QtKeychain names its items after the service; the item gets our own label through the Secret Service
// itself. Only the label depends on this: when it fails, the key is stored all the same.
void labelItems(const QString& service, const QString& account, const QString& label) {
    using Attributes = QMap<QString, QString>;
    // Qt D-Bus can send this map as an argument only after its type is registered; repeating the
    // registration is harmless.
    qDBusRegisterMetaType<Attributes>();
    const QString bus = QStringLiteral("org.freedesktop.secrets");
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) return;
    QDBusMessage search = QDBusMessage::createMethodCall(bus, QStringLiteral("/org/freedesktop/secrets"),
                                                         QStringLiteral("org.freedesktop.Secret.Service"),
                                                         QStringLiteral("SearchItems"));
    search << QVariant::fromValue(Attributes{{QStringLiteral("server"), service}, {QStringLiteral("user"), account}});
    // Each D-Bus call here waits at most 5000 ms, so an unresponsive service delays a save but
    // does not hang it.
    const QDBusMessage found = session.call(search, QDBus::Block, 5000);
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().isEmpty()) return;
    // The reply lists unlocked items first and locked ones second. Only the first list is used, so
    // locked items keep their label.
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments().first());
    for (const QDBusObjectPath& item : unlocked) {
        QDBusMessage set = QDBusMessage::createMethodCall(bus, item.path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Set"));
        // Set takes interface, property and a variant. Without the QDBusVariant wrapper the label
        // would go out as a plain string and not match that signature.
        set << QStringLiteral("org.freedesktop.Secret.Item") << QStringLiteral("Label")
            << QVariant::fromValue(QDBusVariant(label));
        session.call(set, QDBus::Block, 5000);
    }
}

} // namespace

KeychainKeyStore::KeychainKeyStore(QString service, QString account)
    : service_(std::move(service)), account_(std::move(account)) {}

std::optional<QString> KeychainKeyStore::read() {
    QKeychain::ReadPasswordJob job(service_);
    job.setKey(account_);
    runToEnd(job);
    if (job.error() != QKeychain::NoError) return std::nullopt;
    // Stateless makes a sequence cut off at the end count as an error, so damaged bytes give no
    // key instead of one with replacement characters.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(job.binaryData());
    if (utf8.hasError()) return std::nullopt;
    // save() stores the text as given and the trimming happens here: " abc\n" reads back as "abc",
    // and a key of spaces alone as none.
    const QString key = text.trimmed();
    if (key.isEmpty()) return std::nullopt;
    return key;
}

void KeychainKeyStore::save(const QString& key) {
    // Writing the item replaces an earlier one of the same service and account.
    QKeychain::WritePasswordJob job(service_);
    job.setKey(account_);
    job.setTextData(key);
    runToEnd(job);
    if (job.error() != QKeychain::NoError)
        throw AIError::other(QStringLiteral("The key couldn't be saved in the system keyring (error ") +
                             QString::number(int(job.error())) + QStringLiteral(")."));
    labelItems(service_, account_, kLabel);
}

void KeychainKeyStore::remove() {
    QKeychain::DeletePasswordJob job(service_);
    job.setKey(account_);
    // The job's error is not looked at, so removing a key that was never stored ends quietly.
    runToEnd(job);
}

} // namespace vl

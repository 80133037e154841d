#pragma once
// Where the AI service's API key lives: never in the store, so it is in no backup or training store.
// The program keeps it in the desktop's Secret Service (the system keyring) through QtKeychain;
// tests use the in-memory store.
#include <QString>

#include <optional>

namespace vl {

class AIKeyStore {
public:
    AIKeyStore() = default;
    AIKeyStore(const AIKeyStore&) = delete;
    AIKeyStore& operator=(const AIKeyStore&) = delete;
    virtual ~AIKeyStore() = default;

    // The stored key; none when there is none or it cannot be read.
    virtual std::optional<QString> read() = 0;
    // Stores the key, replacing any earlier one; throws AIError when it cannot.
    virtual void save(const QString& key) = 0;
    // Removes the key; a key that is not there is no failure.
    virtual void remove() = 0;
};

// One item of the Secret Service per service and account. Each call waits for its QtKeychain job in a
// local event loop that takes no user input, so to the caller it is as short and synchronous as a file
// read. QtKeychain's plain-text fallback stays off: without a Secret Service nothing is read and a save
// fails, and the key never lands in a file.
class KeychainKeyStore : public AIKeyStore {
public:
    static inline const QString kService = QStringLiteral("com.velmora.inventory.ai");
    static inline const QString kAccount = QStringLiteral("anthropic-api-key");
    static inline const QString kLabel = QStringLiteral("Velmora Inventory Manager \u2014 Anthropic API key");

    explicit KeychainKeyStore(QString service = kService, QString account = kAccount);

    const QString& service() const { return service_; }
    const QString& account() const { return account_; }

    std::optional<QString> read() override;
    // A failure throws AIError::other with "The key couldn't be saved in the system keyring (error N)."
    // and QtKeychain's error number.
    void save(const QString& key) override;
    void remove() override;

private:
    QString service_;
    QString account_;
};

class MemoryKeyStore : public AIKeyStore {
public:
    explicit MemoryKeyStore(std::optional<QString> key = std::nullopt) : key_(std::move(key)) {}
    std::optional<QString> read() override { return key_; }
    void save(const QString& key) override { key_ = key; }
    void remove() override { key_.reset(); }

private:
    std::optional<QString> key_;
};

} // namespace vl

/*
 * Checks WAV bytes and turns them into sounds that either play or only record what was asked. Both
 * outputs answer nullptr for bytes that fail looksLikeWav. The real one writes the bytes to a file
 * in its temporary folder and points a QSoundEffect at it; the recording one adds an event for a
 * load it accepts, and its sounds add theirs to the same list.
 */
#include "platform/SoundOutput.h"

#include <QFile>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QUrl>

namespace vl {

bool looksLikeWav(const QByteArray& wav) {
    // A plain PCM header takes 44 bytes, so a file of exactly 44 holds no samples and is refused.
    // "WAVE" must stand at byte 8, after "RIFF" and a four-byte size; the two block names may be
    // anywhere.
    return wav.size() > 44 && wav.startsWith("RIFF") && wav.mid(8, 4) == "WAVE" && wav.contains("fmt ") &&
           wav.contains("data");
}

namespace {

class EffectSound final : public PlayableSound {
public:
    explicit EffectSound(const QString& file) { effect_.setSource(QUrl::fromLocalFile(file)); }
    void setVolume(float volume) override { effect_.setVolume(volume); }
    void play() override { effect_.play(); }
    void stop() override { effect_.stop(); }

private:
    QSoundEffect effect_;
};

} // namespace

SystemSoundOutput::SystemSoundOutput() = default;
SystemSoundOutput::~SystemSoundOutput() = default;

std::unique_ptr<PlayableSound> SystemSoundOutput::load(const QString& name, const QByteArray& wav) {
    Q_UNUSED(name);
    if (!looksLikeWav(wav)) return nullptr;
    // Made on the first accepted load and then reused; if it can't be made it is dropped again, so
    // the next load retries.
    if (!folder_) {
        folder_ = std::make_unique<QTemporaryDir>();
        if (!folder_->isValid()) {
            folder_.reset();
            return nullptr;
        }
    }
    // Numbered files: the names are ours, but a file name never has to be made safe that way.
    const QString path = folder_->filePath(QStringLiteral("sound-%1.wav").arg(++files_));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size()) return nullptr;
    // Closed first, so that the buffered bytes are in the file when the effect opens it.
    file.close();
    return std::make_unique<EffectSound>(path);
}

class RecordedSound final : public PlayableSound {
public:
    // Keeps a plain pointer to its output, which must outlive the sound.
    RecordedSound(RecordingSoundOutput* out, QString name) : out_(out), name_(std::move(name)) {}
    void setVolume(float volume) override {
        out_->events_.push_back({RecordingSoundOutput::Kind::volume, name_, volume});
    }
    void play() override { out_->events_.push_back({RecordingSoundOutput::Kind::play, name_, 0}); }
    void stop() override { out_->events_.push_back({RecordingSoundOutput::Kind::stop, name_, 0}); }

private:
    RecordingSoundOutput* out_;
    QString name_;
};

std::unique_ptr<PlayableSound> RecordingSoundOutput::load(const QString& name, const QByteArray& wav) {
    if (refuse_ || !looksLikeWav(wav)) return nullptr;
    events_.push_back({Kind::load, name, 0});
    data_.emplace_back(name, wav);
    return std::make_unique<RecordedSound>(this, name);
}

QStringList RecordingSoundOutput::played() const {
    QStringList names;
    for (const auto& e : events_)
        if (e.kind == Kind::play) names << e.name;
    return names;
}

QStringList RecordingSoundOutput::loaded() const {
    QStringList names;
    for (const auto& e : events_)
        if (e.kind == Kind::load) names << e.name;
    return names;
}

QByteArray RecordingSoundOutput::dataOf(const QString& name) const {
    // Searched from the end: a name loaded twice has two entries, and the later one counts.
    for (auto it = data_.rbegin(); it != data_.rend(); ++it)
        if (it->first == name) return it->second;
    return {};
}

} // namespace vl

#pragma once
// Our seam over the desktop's audio: sounds are made from WAV bytes and played by name.
// The program plays through Qt Multimedia; tests install a RecordingSoundOutput and read what was
// asked for. While no output is installed, nothing sounds (see SoundEffects::setOutput).
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTemporaryDir;

namespace vl {

// One loaded sound. Playing it again while it sounds starts it over; each sound plays on its own, so two
// different sounds can be heard together.
class PlayableSound {
public:
    virtual ~PlayableSound() = default;
    virtual void setVolume(float volume) = 0;  // 0 … 1
    virtual void play() = 0;
    virtual void stop() = 0;
};

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // A sound made from the bytes of a WAV file; nullptr when they are not a WAV file it can play.
    virtual std::unique_ptr<PlayableSound> load(const QString& name, const QByteArray& wav) = 0;
};

// True when the bytes start like a PCM WAV file (RIFF, WAVE, a format block and a data block).
bool looksLikeWav(const QByteArray& wav);

// The program's output: one QSoundEffect per sound, fed from a private temporary copy of its bytes,
// because QSoundEffect reads only from a URL. Playing never blocks the caller.
class SystemSoundOutput final : public SoundOutput {
public:
    SystemSoundOutput();
    ~SystemSoundOutput() override;
    std::unique_ptr<PlayableSound> load(const QString& name, const QByteArray& wav) override;

private:
    std::unique_ptr<QTemporaryDir> folder_;
    int files_ = 0;
};

// A test output: keeps every request in order and plays nothing.
class RecordingSoundOutput final : public SoundOutput {
public:
    enum class Kind { load, volume, play, stop };
    struct Event {
        Kind kind;
        QString name;
        float volume = 0;
    };

    std::unique_ptr<PlayableSound> load(const QString& name, const QByteArray& wav) override;

    // Names of the sounds played, in order ("Pop", "Funk", "Cash Register", …).
    QStringList played() const;
    // Names of the sounds made, in order; a sound is made once and then kept by its player.
    QStringList loaded() const;
    const std::vector<Event>& events() const { return events_; }
    // The bytes the named sound was last made from; empty when it never was.
    QByteArray dataOf(const QString& name) const;
    void clear() { events_.clear(); }
    // Makes the next loads fail, as bytes the platform cannot read would.
    void setRefuseLoads(bool refuse) { refuse_ = refuse; }

private:
    friend class RecordedSound;
    std::vector<Event> events_;
    std::vector<std::pair<QString, QByteArray>> data_;
    bool refuse_ = false;
};

} // namespace vl

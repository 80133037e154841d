/*
 * Plays short feedback sounds through the output given to setOutput(), keeping that output and the
 * sounds loaded from it in one shared Player. A play call does nothing without an output;
 * otherwise sound() takes the effect from the cache or loads it from the bytes wavBytes()
 * supplies. No lock guards the Player, so calls from different threads must not overlap.
 */
#include "utilities/SoundEffects.h"

#include "platform/SoundOutput.h"
#include "utilities/CashRegisterSound.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>

#include <map>

// Our sounds are compiled into the core library; registering them again is harmless.
static void registerSoundResources() { Q_INIT_RESOURCE(resources); }

namespace vl::SoundEffects {

namespace {

struct Player {
    std::shared_ptr<SoundOutput> output;
    std::map<SoundEffect, std::unique_ptr<PlayableSound>> cache;
    bool cleanupRegistered = false;
};

Player& player() {
    static Player p;
    return p;
}

// The sounds are platform objects: they go before the application does, not at static destruction.
void releaseAll() {
    Player& p = player();
    p.cache.clear();
    p.output.reset();
}

QByteArray wavBytes(SoundEffect effect) {
    if (effect == SoundEffect::sale) return CashRegisterSound::wavData();
    registerSoundResources();
    // The sale has returned above, so the optional dereferenced here holds a name: saved opens
    // :/sounds/Pop.wav.
    QFile file(QStringLiteral(":/sounds/%1.wav").arg(*systemSoundName(effect)));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Callers check for an output first, because a cache miss dereferences it. The cache owns the
// returned sound, which lasts until setOutput() or releaseAll() clears it.
PlayableSound* sound(SoundEffect effect) {
    Player& p = player();
    if (auto it = p.cache.find(effect); it != p.cache.end()) {
        it->second->stop();
        return it->second.get();
    }
    std::unique_ptr<PlayableSound> made = p.output->load(soundName(effect), wavBytes(effect));
    if (!made) return nullptr;
    made->setVolume(volume(effect));
    return p.cache.emplace(effect, std::move(made)).first->second.get();
}

} // namespace

std::optional<QString> systemSoundName(SoundEffect effect) {
    switch (effect) {
    case SoundEffect::sale: return std::nullopt;
    case SoundEffect::saved: return QStringLiteral("Pop");
    case SoundEffect::received: return QStringLiteral("Purr");
    case SoundEffect::returned: return QStringLiteral("Bottle");
    case SoundEffect::done: return QStringLiteral("Glass");
    case SoundEffect::notice: return QStringLiteral("Tink");
    case SoundEffect::error: return QStringLiteral("Funk");
    }
    return std::nullopt;
}

QString soundName(SoundEffect effect) {
    return systemSoundName(effect).value_or(QStringLiteral("Cash Register"));
}

float volume(SoundEffect effect) { return effect == SoundEffect::sale ? 0.7f : 0.5f; }

void play(SoundEffect effect, const QSettings& defaults) {
    // The contains() test matters: a missing key would read as false and silence every effect by
    // default.
    if (defaults.contains(QLatin1String(kEnabledKey)) && !defaults.value(QLatin1String(kEnabledKey)).toBool()) return;
    if (!player().output) return;
    if (PlayableSound* s = sound(effect)) s->play();
}

void playAlways(SoundEffect effect) {
    if (!player().output) return;
    if (PlayableSound* s = sound(effect)) s->play();
}

void play(SoundEffect effect) {
    const QSettings defaults;
    play(effect, defaults);
}

void setOutput(std::shared_ptr<SoundOutput> output) {
    Player& p = player();
    // The cached sounds came from the old output, so they go while it is still held, as in
    // releaseAll().
    p.cache.clear();
    p.output = std::move(output);
    // Registered once at most. Without an application object the flag stays false, so a later call
    // can still register the cleanup.
    if (p.output && !p.cleanupRegistered && QCoreApplication::instance()) {
        qAddPostRoutine(releaseAll);
        p.cleanupRegistered = true;
    }
}

std::shared_ptr<SoundOutput> output() { return player().output; }

} // namespace vl::SoundEffects

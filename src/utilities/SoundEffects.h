#pragma once
// Short audible feedback when an operation succeeds or fails. Each effect is made once, on its first
// play, and kept; playing an effect again starts it over, while different effects can sound together.
// The per-computer user default "soundEffectsEnabled" switches every sound off; absent means on.
#include <QString>

#include <memory>
#include <optional>

class QSettings;

namespace vl {

class SoundOutput;

enum class SoundEffect : uint8_t { sale, saved, received, returned, done, notice, error };

namespace SoundEffects {

inline constexpr const char* kEnabledKey = "soundEffectsEnabled";

// The name of the effect's sound among our own short sounds ("Pop", "Funk", …); none for the sale,
// whose cash-register sound is synthesised.
std::optional<QString> systemSoundName(SoundEffect effect);
// The name its sound is made and played under: the sound's name, or "Cash Register" for the sale.
QString soundName(SoundEffect effect);
// 0.7 for the sale, 0.5 for every other effect.
float volume(SoundEffect effect);

// Plays the effect unless `defaults` holds "soundEffectsEnabled" as false. Never blocks for the length
// of the sound and reports nothing: a sound that cannot be made is silent and tried again next time.
void play(SoundEffect effect, const QSettings& defaults);
// The same with the application's standard user defaults.
void play(SoundEffect effect);
// Plays the effect whatever the switch says: the settings screen lets the user hear each sound.
void playAlways(SoundEffect effect);

// Where sounds go. Nothing is installed at first, and then nothing is made or played: the program
// installs a SystemSoundOutput at start-up, a test a RecordingSoundOutput. Installing an output forgets
// every sound made by the previous one.
void setOutput(std::shared_ptr<SoundOutput> output);
std::shared_ptr<SoundOutput> output();

} // namespace SoundEffects

} // namespace vl

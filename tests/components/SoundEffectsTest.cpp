/*
 * Checks the byte layout and known samples of the generated cash register WAV, then how
 * SoundEffects::play turns an effect into load, volume, stop and play events on an output. The
 * output is static state, so the fixture installs a fresh recorder before a test and takes it away
 * afterwards. A play goes from the effect and the settings to the installed output, whose event
 * log the tests then read. The settings are kept in a file of the test's own, so the user's
 * preferences play no part.
 */
#include "platform/SoundOutput.h"
#include "utilities/CashRegisterSound.h"
#include "utilities/SoundEffects.h"

#include "support/TestSupport.h"

#include <QSettings>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace vl;

namespace {

// Samples are 16-bit little-endian and follow the 44-byte header, so sample 3 sits at byte 50. The
// index is not checked here; callers keep it below 33075.
int16_t sampleAt(const QByteArray& wav, int index) {
    return qFromLittleEndian<int16_t>(wav.constData() + 44 + 2 * index);
}
uint32_t u32At(const QByteArray& wav, int offset) { return qFromLittleEndian<uint32_t>(wav.constData() + offset); }
uint16_t u16At(const QByteArray& wav, int offset) { return qFromLittleEndian<uint16_t>(wav.constData() + offset); }

TEST(CashRegisterSoundTest, WavHeaderAndSize) {
    const QByteArray wav = CashRegisterSound::wavData();
    // 33075 samples of 2 bytes make 66150 bytes, and the header brings that to 66194. The size is
    // asserted first because the reads below go through a raw pointer.
    ASSERT_EQ(wav.size(), 66194);
    EXPECT_EQ(wav.left(4), "RIFF");
    // The RIFF size leaves out the 8 bytes of the tag and of the size field itself: 66194 - 8.
    EXPECT_EQ(u32At(wav, 4), 66186u);
    EXPECT_EQ(wav.mid(8, 4), "WAVE");
    EXPECT_EQ(wav.mid(12, 4), "fmt ");
    EXPECT_EQ(u32At(wav, 16), 16u);
    EXPECT_EQ(u16At(wav, 20), 1u);
    EXPECT_EQ(u16At(wav, 22), 1u);
    EXPECT_EQ(u32At(wav, 24), 44100u);
    // 44100 samples a second of 2 bytes on one channel; the whole sound lasts 33075 / 44100 = 0.75
    // seconds.
    EXPECT_EQ(u32At(wav, 28), 88200u);
    EXPECT_EQ(u16At(wav, 32), 2u);
    EXPECT_EQ(u16At(wav, 34), 16u);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(u32At(wav, 40), 66150u);
}

TEST(CashRegisterSoundTest, KnownSamples) {
    const QByteArray wav = CashRegisterSound::wavData();
    // The click's first samples are fixed by the generator and the single-precision steps.
    EXPECT_EQ(sampleAt(wav, 0), 467);
    EXPECT_EQ(sampleAt(wav, 1), 379);
    EXPECT_EQ(sampleAt(wav, 2), -10459);
    EXPECT_EQ(sampleAt(wav, 3), -8351);
    // Between the end of the click and the start of bell 1 (which starts at zero amplitude): silence.
    for (int n = 1102; n <= 1323; ++n) ASSERT_EQ(sampleAt(wav, n), 0) << n;
    // Sample 1323, 30 ms in, is the bell's zero start, so its first sound is one sample later.
    EXPECT_NE(sampleAt(wav, 1324), 0);
    // Bell 2 rings to the very last sample.
    int lastNonZero = 0;
    // Counts the non-zero ones of the last three samples, since a ringing wave may be crossing
    // zero at one of them.
    for (int n = 33072; n < 33075; ++n) lastNonZero += sampleAt(wav, n) != 0;
    EXPECT_GT(lastNonZero, 0);

    const std::vector<float> xs = CashRegisterSound::samples();
    ASSERT_EQ(xs.size(), 33075u);
    // A NaN fails both comparisons, so it is caught here along with values out of range.
    for (float x : xs) ASSERT_TRUE(x >= -1.0f && x <= 1.0f);
}

// folder comes before defaults because the settings path is built from it. Members are destroyed
// in reverse, so QSettings writes its pending changes before folder goes.
class SoundEffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        out = std::make_shared<RecordingSoundOutput>();
        SoundEffects::setOutput(out);
    }
    void TearDown() override { SoundEffects::setOutput(nullptr); }

    vltest::TempFolder folder;
    QSettings defaults{folder.file("defaults.ini"), QSettings::IniFormat};
    std::shared_ptr<RecordingSoundOutput> out;
};

TEST_F(SoundEffectsTest, NamesAndVolumes) {
    const std::vector<std::pair<SoundEffect, QString>> names = {
        {SoundEffect::saved, "Pop"},   {SoundEffect::received, "Purr"}, {SoundEffect::returned, "Bottle"},
        {SoundEffect::done, "Glass"},  {SoundEffect::notice, "Tink"},   {SoundEffect::error, "Funk"},
    };
    for (const auto& [effect, name] : names) {
        EXPECT_EQ(SoundEffects::systemSoundName(effect), name);
        EXPECT_FLOAT_EQ(SoundEffects::volume(effect), 0.5f);
        // Each named sound is a WAV of our own in the resources.
        SoundEffects::play(effect, defaults);
        EXPECT_TRUE(looksLikeWav(out->dataOf(name))) << name.toStdString();
    }
    // The sale has no system sound name and is louder than the six named effects.
    EXPECT_EQ(SoundEffects::systemSoundName(SoundEffect::sale), std::nullopt);
    EXPECT_FLOAT_EQ(SoundEffects::volume(SoundEffect::sale), 0.7f);
    EXPECT_EQ(out->played(), (QStringList{"Pop", "Purr", "Bottle", "Glass", "Tink", "Funk"}));
}

TEST_F(SoundEffectsTest, TheSwitchIsReadAtEveryPlay) {
    SoundEffects::play(SoundEffect::notice, defaults);
    EXPECT_EQ(out->played(), QStringList{"Tink"});

    defaults.setValue(SoundEffects::kEnabledKey, false);
    // Drops the first play from the log, so that the empty check covers just the two plays made
    // while the switch is off.
    out->clear();
    SoundEffects::play(SoundEffect::sale, defaults);
    SoundEffects::play(SoundEffect::error, defaults);
    EXPECT_TRUE(out->events().empty());  // nothing made, nothing played

    defaults.setValue(SoundEffects::kEnabledKey, true);
    SoundEffects::play(SoundEffect::error, defaults);
    EXPECT_EQ(out->played(), QStringList{"Funk"});
}

TEST_F(SoundEffectsTest, AnEffectRestartsItselfAndKeepsItsVolume) {
    SoundEffects::play(SoundEffect::saved, defaults);
    SoundEffects::play(SoundEffect::saved, defaults);
    using K = RecordingSoundOutput::Kind;
    const auto& ev = out->events();
    // Load, volume, play, then stop and play: the second play reuses the loaded sound and its
    // volume.
    ASSERT_EQ(ev.size(), 5u);
    EXPECT_EQ(ev[0].kind, K::load);
    EXPECT_EQ(ev[1].kind, K::volume);
    EXPECT_FLOAT_EQ(ev[1].volume, 0.5f);
    EXPECT_EQ(ev[2].kind, K::play);
    EXPECT_EQ(ev[3].kind, K::stop);  // the earlier play is cut off, not layered
    EXPECT_EQ(ev[4].kind, K::play);
}

TEST_F(SoundEffectsTest, DifferentEffectsHaveTheirOwnSounds) {
    SoundEffects::play(SoundEffect::sale, defaults);
    SoundEffects::play(SoundEffect::error, defaults);
    EXPECT_EQ(out->loaded(), (QStringList{"Cash Register", "Funk"}));
    EXPECT_EQ(out->played(), (QStringList{"Cash Register", "Funk"}));
    EXPECT_EQ(out->dataOf("Cash Register"), CashRegisterSound::wavData());
    for (const auto& e : out->events()) EXPECT_NE(e.kind, RecordingSoundOutput::Kind::stop);
}

TEST_F(SoundEffectsTest, ASoundThatCannotBeMadeIsTriedAgain) {
    out->setRefuseLoads(true);
    SoundEffects::play(SoundEffect::sale, defaults);
    // The refused load must not be remembered as a failure, or the second play would stay silent.
    EXPECT_TRUE(out->played().isEmpty());
    out->setRefuseLoads(false);
    SoundEffects::play(SoundEffect::sale, defaults);
    EXPECT_EQ(out->played(), QStringList{"Cash Register"});
}

TEST_F(SoundEffectsTest, WithoutAnOutputNothingIsMade) {
    SoundEffects::setOutput(nullptr);
    SoundEffects::play(SoundEffect::sale, defaults);
    // The fixture still holds the recorder, so a play reaching it after its removal would show
    // here.
    EXPECT_TRUE(out->events().empty());
}

} // namespace

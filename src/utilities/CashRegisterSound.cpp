/*
 * Mixes a short burst of noise and two decaying bell tones into one float buffer, then packs that
 * buffer as a WAV file. wavData() calls samples() afresh each time, and no state is kept between
 * calls. The noise seed is fixed, so repeated calls give the same sound.
 */
#include "utilities/CashRegisterSound.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace vl::CashRegisterSound {

namespace {

struct Bell {
    // A sample index, not a time: 1323 / 44100 is 0.03 s.
    int start;
    double decay;
    double frequency;
    float gain;
};

void addBell(std::vector<float>& out, const Bell& bell) {
    const double base = (2.0 * std::numbers::pi) * bell.frequency;
    const double w1 = base * 1.0;
    const double w2 = base * 2.76;
    const double w3 = base * 5.4;
    for (int n = bell.start; n < kSampleCount; ++n) {
        const double t = double(n - bell.start) / double(kSampleRate);
        // The 3 ms linear rise, about 132 samples, starts the bell from silence rather than with a
        // jump.
        const double envelope = std::exp(t * -bell.decay) * std::min(t / 0.003, 1.0);
        const double tone = (std::sin(t * w1) + std::sin(t * w2) * 0.5) + std::sin(t * w3) * 0.25;
        // The three partials add up to at most 1 + 0.5 + 0.25 = 1.75, so dividing by that keeps a
        // bell within its gain.
        const double v = (envelope * tone) / 1.75;
        const float scaled = float(v) * bell.gain;
        out[size_t(n)] = out[size_t(n)] + scaled;
    }
}

void put16(QByteArray& b, uint16_t v) {
    char le[2];
    qToLittleEndian(v, le);
    b.append(le, 2);
}

void put32(QByteArray& b, uint32_t v) {
    char le[4];
    qToLittleEndian(v, le);
    b.append(le, 4);
}

} // namespace

std::vector<float> samples() {
    std::vector<float> out(size_t(kSampleCount), 0.0f);

    // The click: 25 ms of fading noise from a linear congruential generator.
    uint32_t s = 12345u;
    const float clickGain = 0.35f;
    for (int n = 0; n < 1102; ++n) {
        s = s * 1664525u + 1013904223u;
        const float noise = float(int32_t(s)) * 0x1p-31f;
        const float a = noise * clickGain;
        const float fade = float(1.0 - double(n) / 1102.0);
        const float step = a * fade;
        out[size_t(n)] = out[size_t(n)] + step;
    }

    addBell(out, Bell{1323, 18.0, 1568.0, 0.35f});
    addBell(out, Bell{5292, 6.0, 2093.0, 0.55f});

    // wavData() relies on this range: a float beyond int16_t has no defined conversion.
    for (float& x : out) x = std::max(std::min(x, 1.0f), -1.0f);
    return out;
}

QByteArray wavData() {
    const std::vector<float> xs = samples();
    const uint32_t dataSize = uint32_t(xs.size()) * 2u;
    QByteArray b;
    b.reserve(int(44 + dataSize));
    b.append("RIFF", 4);
    // RIFF counts only the bytes after this field: 36 + 66150 = 66186.
    put32(b, 36u + dataSize);
    b.append("WAVE", 4);
    b.append("fmt ", 4);
    put32(b, 16u);
    put16(b, 1u);   // PCM
    put16(b, 1u);   // mono
    put32(b, uint32_t(kSampleRate));
    // Bytes per second: 44100 samples of 2 bytes, 88200.
    put32(b, uint32_t(kSampleRate) * 2u);
    put16(b, 2u);
    put16(b, 16u);
    b.append("data", 4);
    put32(b, dataSize);
    for (float x : xs) {
        const float scaled = x * 32767.0f;
        put16(b, uint16_t(int16_t(scaled)));  // truncated toward zero
    }
    return b;
}

} // namespace vl::CashRegisterSound

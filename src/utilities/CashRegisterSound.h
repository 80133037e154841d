#pragma once
// The sale sound: a click of noise and two bells, synthesised at run time. Every step is done in the
// stated precision and order (the build has no fused multiply-add), because the WAV bytes depend on it.
#include <QByteArray>

#include <vector>

namespace vl::CashRegisterSound {

inline constexpr int kSampleRate = 44100;
inline constexpr int kSampleCount = 33075;  // 0.75 s, mono

// The samples, each between -1 and 1.
std::vector<float> samples();
// A 16-bit PCM mono WAV file of those samples: 44 header bytes, then 66150 bytes of data.
QByteArray wavData();

} // namespace vl::CashRegisterSound

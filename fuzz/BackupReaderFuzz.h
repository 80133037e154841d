#pragma once
#include <cstddef>
#include <cstdint>

// Reads one input as a backup archive and as a manifest; crashes only on a fault.
void fuzzBackupReader(const uint8_t* data, size_t size);

// The libFuzzer entry point.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

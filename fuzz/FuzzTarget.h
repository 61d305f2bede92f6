// The entry points of a fuzz target, as libFuzzer and the seed replay driver
// call them; every target is compiled with this header included first.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Optional: run once before the first input.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

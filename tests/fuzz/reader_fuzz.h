// The run of one input through a reader's fuzz entry; the reader's status.
// Aborts when the reader kept waiting for keys.
#pragma once
#include <cstddef>
#include <cstdint>

int16_t kavo_fuzz_one(const uint8_t* data, std::size_t size);

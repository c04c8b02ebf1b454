#pragma once
// MurmurHash3, x86 32-bit variant: the one hash the engine keys names, URIs and vertex layouts with.
// Results are chained by passing one result as the seed of the next call.

#include <cstdint>

// Hashes `length` bytes at `data` (4-byte little-endian blocks, then the tail) into *out. A negative
// length hashes nothing.
void MurmurHash3_x86_32(const void* data, std::int32_t length, std::uint32_t seed, std::uint32_t* out);

#pragma once
// The 32-bit name hash of the OpenGL materials and programs: MurmurHash3 (x86, 32-bit) of the bytes
// with seed 0.

#include <cstdint>
#include <string>

namespace engine::renderer {

[[nodiscard]] std::uint32_t hashString(const std::string& text);
// The bytes up to the zero byte; a null pointer gives 0.
[[nodiscard]] std::uint32_t hashString(const char* text);

}  // namespace engine::renderer

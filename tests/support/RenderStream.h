#pragma once
// The commands of a recorded stream, decoded for tests.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace engine::renderer {
class RenderBatch;
}  // namespace engine::renderer

namespace kr::test {

struct RecordedCommand {
    std::uint16_t opcode = 0;
    std::uint16_t size = 0;
    std::uint32_t offset = 0;
    std::vector<std::uint8_t> bytes;  // the whole command, header included

    // The command as its record; a command too short for it fails the test.
    template <class T>
    [[nodiscard]] T as() const {
        T command{};
        EXPECT_GE(bytes.size(), sizeof(T)) << "op " << opcode << " at byte " << offset;
        std::memcpy(&command, bytes.data(), std::min(bytes.size(), sizeof(T)));
        return command;
    }
    // The label of ops 23 and 25.
    [[nodiscard]] std::string label() const;
};

// Walks the stream as the renderers do; a malformed header fails the test and ends the walk.
[[nodiscard]] std::vector<RecordedCommand> commandsOf(const std::uint8_t* data, std::uint32_t size);
[[nodiscard]] std::vector<RecordedCommand> commandsOf(const engine::renderer::RenderBatch& batch);
[[nodiscard]] std::vector<RecordedCommand> commandsOf(const std::vector<std::uint8_t>& stream);
[[nodiscard]] std::vector<std::uint16_t> opcodesOf(const std::vector<RecordedCommand>& commands);

}  // namespace kr::test

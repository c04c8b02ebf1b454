#pragma once
// A position in a batch's command stream: the storage and a byte offset. Executors walk from offset 0
// to the write offset, reading each header and moving on by its size.

#include <cstdint>
#include <cstring>

#include "engine/renderer/RenderCommands.h"

namespace engine::renderer {

struct RenderCommandIterator {
    const std::uint8_t* storage = nullptr;
    std::uint32_t offset = 0;

    [[nodiscard]] const std::uint8_t* bytes() const { return storage + offset; }
    [[nodiscard]] RenderCommand header() const {
        RenderCommand header;
        std::memcpy(&header, bytes(), sizeof header);
        return header;
    }
    // A copy of the command at this position; the caller has checked that its size holds a T.
    template <class T>
    [[nodiscard]] T read() const {
        T command;
        std::memcpy(&command, bytes(), sizeof command);
        return command;
    }

    bool operator==(const RenderCommandIterator& other) const { return offset == other.offset; }
};

}  // namespace engine::renderer

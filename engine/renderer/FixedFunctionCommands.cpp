/*
 * Packs a vertex layout into the fixed-size op 26 command and rebuilds it from there, so a
 * recorder can put it in the stream and the executor can read it back. Both directions must agree
 * on the element encoding: a present flag, then the packed word.
 */
#include "engine/renderer/FixedFunctionCommands.h"

#include <cstring>

#include "engine/resources/VertexDescription.h"

namespace engine::renderer {

SetVertexLayoutCommand SetVertexLayoutCommand::make(const VertexDescription& description) {
    SetVertexLayoutCommand command;
    command.stride = description.getStride();
    for (std::size_t slot = 0; slot < VertexDescription::SlotCount; ++slot) {
        std::uint8_t* const at = command.elements + slot * kElementBytes;
        if (const auto element = description.getElement(slot)) {
            const std::uint32_t word = element->word();
            // Slot 1 starts at byte 5, so its word begins at byte 6, unaligned, and has to be
            // copied.
            at[0] = 1;
            std::memcpy(at + 1, &word, sizeof word);
        }
    }
    return command;
}

VertexDescription SetVertexLayoutCommand::description() const {
    VertexDescription description;
    description.setStride(stride);
    for (std::size_t slot = 0; slot < VertexDescription::SlotCount; ++slot) {
        const std::uint8_t* const at = elements + slot * kElementBytes;
        if (at[0] != 0) {
            std::uint32_t word = 0;
            std::memcpy(&word, at + 1, sizeof word);
            description.setElement(slot, VertexDescription::Element(word));
        }
    }
    return description;
}

}  // namespace engine::renderer

// Vertex layout text as mesh files and scripts bring it: parsing, hashing, scoring and removing elements
// never fail, and a removal never leaves an element past the stride it shrinks.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/resources/VertexDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    engine::VertexDescription layout = engine::VertexDescription::fromString(text);
    (void)layout.hash();
    (void)layout.matchScore(engine::VertexDescription::predefinedVertexTexCoords());
    (void)engine::VertexDescription::predefinedVertexColor().matchScore(layout);
    const engine::VertexDescription copy = layout;
    if (!(copy == layout)) {
        __builtin_trap();
    }
    for (std::size_t slot = 0; slot < engine::VertexDescription::SlotCount; ++slot) {
        layout.removeElement(slot);
    }
    if (layout.getStride() > copy.getStride()) {
        __builtin_trap();
    }
    return 0;
}

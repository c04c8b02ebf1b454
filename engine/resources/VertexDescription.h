#pragma once
// The layout of one vertex in a mesh buffer: its stride in bytes and up to eight elements in fixed
// attribute slots, each with its component type, component count, byte offset and byte size.

#include <array>
#include <cstdint>
#include <optional>

namespace engine {

struct VertexElement {
    enum class ComponentType : std::uint8_t { F32, U8 };

    ComponentType type = ComponentType::F32;
    std::uint32_t components = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;

    constexpr bool operator==(const VertexElement&) const = default;
};

struct VertexDescription {
    enum Slot : std::size_t { Position = 0, Normal = 1, Color = 2, TexCoord = 3, SlotCount = 8 };

    std::uint32_t stride = 0;
    std::array<std::optional<VertexElement>, SlotCount> elements;

    bool operator==(const VertexDescription&) const = default;
};

}  // namespace engine

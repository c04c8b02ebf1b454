#pragma once
// The byte layout of one vertex in a vertex buffer: the stride and, for each of eight fixed kinds of
// vertex data, whether it is there and as one packed word its data type, component count, byte offset
// and byte size. A plain value, copied by value.
//
// Element word: bits 0-9 size in bytes (count x type size), 10-19 offset from the vertex's start,
// 20-27 component count, 28-31 data type. Larger values keep only their low bits.
//
// Layout text, as mesh files and scripts write it: entries separated by "|", each a kind, then "<",
// a type keyword, ",", a count and ">", laid out one after the other in the order written, for example
// vertex<f32,3>|normal<f32,3>|tex_coord<f32,2>. Blanks anywhere are ignored; "padding" (and, with a
// warning, any unknown name) only advances the offset; the stride is where the last entry ends.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace engine {

class VertexDescription {
public:
    // The kinds of vertex data, in slot order.
    enum Slot : std::size_t {
        Slot_Vertex = 0,
        Slot_Normal = 1,
        Slot_Color = 2,
        Slot_TexCoord = 3,
        Slot_TexCoord2 = 4,
        Slot_PointSize = 5,
        Slot_BoneWeights = 6,
        Slot_BoneIndices = 7,
        SlotCount = 8,
    };

    enum DataType : std::uint32_t {
        DataType_I8 = 0,
        DataType_U8 = 1,
        DataType_I16 = 2,
        DataType_U16 = 3,
        DataType_I32 = 4,
        DataType_U32 = 5,
        DataType_F32 = 6,
        DataType_F64 = 7,
    };

    class Element {
    public:
        constexpr Element() = default;
        constexpr explicit Element(std::uint32_t word) : m_word(word) {}
        // count components of `type` at `offset`; the size is count x the type's size.
        [[nodiscard]] static constexpr Element make(DataType type, std::uint32_t count,
                                                    std::uint32_t offset) {
            const std::uint32_t size = count * typeSize(type);
            return Element((size & 0x3FFU) | ((offset & 0x3FFU) << 10) | ((count & 0xFFU) << 20) |
                           ((static_cast<std::uint32_t>(type) & 0xFU) << 28));
        }

        [[nodiscard]] constexpr std::uint32_t word() const { return m_word; }
        [[nodiscard]] constexpr std::uint32_t size() const { return m_word & 0x3FFU; }
        [[nodiscard]] constexpr std::uint32_t offset() const { return (m_word >> 10) & 0x3FFU; }
        [[nodiscard]] constexpr std::uint32_t count() const { return (m_word >> 20) & 0xFFU; }
        [[nodiscard]] constexpr std::uint32_t type() const { return m_word >> 28; }

        constexpr bool operator==(const Element&) const = default;

    private:
        std::uint32_t m_word = 0;
    };

    // Bytes per component; 0 for a code outside the table.
    [[nodiscard]] static constexpr std::uint32_t typeSize(std::uint32_t type) {
        constexpr std::uint32_t kSizes[] = {1, 1, 2, 2, 4, 4, 4, 8};
        return type < 8 ? kSizes[type] : 0;
    }
    // "i8", "u8", "i16", "u16", "i32", "u32", "f32", "f64"; empty outside the table.
    [[nodiscard]] static const char* typeKeyword(std::uint32_t type);
    // "vertex", "normal", "color", "tex_coord", "tex_coord2", "point_size", "bone_weights",
    // "bone_indices".
    [[nodiscard]] static const char* slotName(std::size_t slot);

    // The empty description: stride 0 and no element, which meshes treat as invalid.
    VertexDescription() = default;

    // The three layouts scripts know by name: "Vertex" (f32 x 3 position, stride 12), "VertexColor"
    // (and f32 x 4 colour at 12, stride 28) and "VertexTexCoords" (and f32 x 2 texture coordinate at
    // 12, stride 20).
    [[nodiscard]] static const VertexDescription& predefinedVertex();
    [[nodiscard]] static const VertexDescription& predefinedVertexColor();
    [[nodiscard]] static const VertexDescription& predefinedVertexTexCoords();

    // Parses layout text (see the top of this file); the empty description, with a diagnostic, for a
    // negative count or an unknown type keyword.
    [[nodiscard]] static VertexDescription fromString(const std::string& text);

    [[nodiscard]] std::uint32_t getStride() const { return m_stride; }
    void setStride(std::uint32_t stride) { m_stride = stride; }
    [[nodiscard]] bool has(std::size_t slot) const {
        return slot < SlotCount && m_elements[slot].has_value();
    }
    [[nodiscard]] std::optional<Element> getElement(std::size_t slot) const {
        return slot < SlotCount ? m_elements[slot] : std::nullopt;
    }
    void setElement(std::size_t slot, Element element);
    // Takes the element out and closes the gap: the elements behind it and the stride move down by
    // its size. An absent slot changes nothing.
    void removeElement(std::size_t slot);
    [[nodiscard]] bool isEmpty() const { return m_stride == 0; }

    // MurmurHash3 chained over the stride and each slot's word (0xFFFFFFFF for an absent one), as
    // 4-byte little-endian values, seed 0 first.
    [[nodiscard]] std::uint32_t hash() const;

    // How well this layout (a mesh's) serves `wanted` (a shader variant's); higher is better. Fewer
    // kinds missing always win; among those, more agreeing types and counts.
    [[nodiscard]] std::uint32_t matchScore(const VertexDescription& wanted) const;

    // Equal strides and, slot by slot, both absent or both present with the same size, offset and
    // type.
    bool operator==(const VertexDescription& other) const;

private:
    std::uint32_t m_stride = 0;
    std::array<std::optional<Element>, SlotCount> m_elements;
};

}  // namespace engine

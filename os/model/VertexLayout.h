#pragma once
// The layout meshes copy their vertices into: members, each a component type, a name, a component
// count and a byte offset inside the vertex, ended by an End member (or by the end of the list).
//
// Names the kit fills (any other name, "padding" for one, is written as zeros): "Position" (3),
// "Normal" (3), "DiffuseColor0" (4, red green blue alpha from 0 to 1; white when the mesh has no
// colours), "TextureCoordinates0" and "TextureCoordinates1" (2), "BoneWeights" and "BoneIndices" (as
// many as the mesh has influences a vertex; a mesh bound to one bone as a whole gives index 0 with
// weight 1). Components past what the mesh holds are zero.
//
// Conversion: real values go to integer types rounded to the nearest and held to the type's range,
// to the normalized types as value * 255 (or 65535) held to 0..1 first; bone indices go to reals as
// their value.

#include <cstdint>
#include <vector>

namespace os::model {

enum class MemberType : std::uint8_t {
    End,
    Real32,
    Int8,
    UInt8,
    NormalUInt8,
    Int16,
    UInt16,
    NormalUInt16,
    Int32,
    UInt32,
};

// Bytes of one component; 0 for End.
[[nodiscard]] int memberTypeSize(MemberType type);

struct LayoutMember {
    MemberType type = MemberType::End;
    // Not owned: the kit's names are string literals.
    const char* name = "";
    int count = 0;
    int byte_offset = 0;
};

using VertexLayout = std::vector<LayoutMember>;

inline constexpr const char* kPositionMember = "Position";
inline constexpr const char* kNormalMember = "Normal";
inline constexpr const char* kDiffuseColorMember = "DiffuseColor0";
inline constexpr const char* kTextureCoordinates0Member = "TextureCoordinates0";
inline constexpr const char* kTextureCoordinates1Member = "TextureCoordinates1";
inline constexpr const char* kBoneWeightsMember = "BoneWeights";
inline constexpr const char* kBoneIndicesMember = "BoneIndices";

}  // namespace os::model

#pragma once
// The OpenGL ES 2.0 renderer's commands, opcodes 37-57 of the render command stream: program
// selection, uniforms (camera values from the transform block and values of every type materials
// use), texture units, vertex attributes and draws of vertices streamed with the batch. Same conventions as
// RenderCommands.h: a 4-byte header, little-endian payload, offsets from the command's first byte.
//
//   37 set built-in uniform   12  4 u32 location, 8 u32 built-in index (0-10, BuiltinUniform)
//   38 select texture unit    12  4 u32 sampler location (not read), 8 u32 unit (0-7)
//   39 bind unit texture       8  4 u32 texture name, on the selected unit
//   40 unbind unit texture     4
//   41 begin uniform defaults  4  the uniform commands up to the next op 42 are stored, not uploaded
//   42 end uniform defaults    4
//   43 apply uniform default   8  4 u32 location: upload the stored command unless it is in force
//   44 uniform mat4           72  4 u32 location, 8 16 floats in the engine's row-major order
//   45 uniform identity mat4   8  4 u32 location
//   46 uniform sampler        12  4 u32 location, 8 i32 texture unit
//   47 uniform int            12  4 u32 location, 8 i32
//   48 uniform float          12  4 u32 location, 8 f32
//   49 uniform vec2           16  4 u32 location, 8 2 floats
//   50 uniform vec3           20  4 u32 location, 8 3 floats
//   51 uniform vec4 (alt)     24  4 u32 location, 8 4 floats
//   52 uniform vec4 array         4 u32 location, 8 u32 count of vec4, 12 u32 external flag:
//                                 0: size 16 + count x 16, the floats inline from offset 16;
//                                 otherwise: size 24, the address of the recorder's floats as a u64 at
//                                 offset 16 (they must live until the batch has run)
//   53 uniform vec4           24  4 u32 location, 8 4 floats
//   54 set vertex attribute   12  4 u32 attribute index, 8 u32 packed: bits 0-7 component count,
//                                 8-15 stride in bytes, 16-23 byte offset, 24-30 type index
//                                 (VertexAttributeType), 31 normalized
//   55 disable vertex attrib   8  4 u32 attribute index
//   56 use program             8  4 u32 program name
//   57 draw streamed          24  4 u32 primitive (RenderCommands.h's table), 8 u32 byte offset and
//                                 12 u32 byte count of the vertices in the batch's vertex stream,
//                                 16 u32 byte offset of the 16-bit indices in its index stream,
//                                 20 u32 index count. The renderer uploads each stream once an
//                                 execution, then draws indexed with the attributes set by ops 54 and
//                                 55 pointing at the vertices (their offsets count from the first
//                                 vertex); indices count from that vertex too. A range outside its
//                                 stream skips the draw.
//
// Attribute changes reach GL at the next op 18 (bind vertex buffer), so recorders emit them before the
// op 18 of the draw that needs them; texture parameters (ops 21, 22) apply to the texture bound on
// the selected unit, so they follow ops 38 and 39.

#include <cstddef>
#include <cstdint>

#include "engine/renderer/RenderCommands.h"

namespace engine::renderer {

class RenderBatch;

enum ES20Opcode : std::uint16_t {
    Op_SetBuiltinUniform = 37,
    Op_SelectTextureUnit = 38,
    Op_BindUnitTexture = 39,
    Op_UnbindUnitTexture = 40,
    Op_BeginUniformDefaults = 41,
    Op_EndUniformDefaults = 42,
    Op_ApplyUniformDefault = 43,
    Op_UniformMatrix4 = 44,
    Op_UniformIdentityMatrix = 45,
    Op_UniformSampler = 46,
    Op_UniformInt = 47,
    Op_UniformFloat = 48,
    Op_UniformVec2 = 49,
    Op_UniformVec3 = 50,
    Op_UniformVec4Alt = 51,
    Op_UniformVec4Array = 52,
    Op_UniformVec4 = 53,
    Op_SetVertexAttribute = 54,
    Op_DisableVertexAttribute = 55,
    Op_UseProgram = 56,
    Op_DrawStreamed = 57,
};

// Op 37's index: the camera value of the transform block it uploads, numbered as the built-in uniform
// names "projection_mx" (0) to "world_units_to_pixels_ratio" (10).
enum BuiltinUniform : std::uint32_t {
    BuiltinUniform_Projection = 0,
    BuiltinUniform_InverseProjection = 1,
    BuiltinUniform_Camera = 2,
    BuiltinUniform_ViewProjection = 3,
    BuiltinUniform_CameraForward = 4,
    BuiltinUniform_CameraUp = 5,
    BuiltinUniform_CameraSide = 6,
    BuiltinUniform_CameraWorldPosition = 7,
    BuiltinUniform_ViewportSize = 8,
    BuiltinUniform_PixelsToWorldUnitsRatio = 9,
    BuiltinUniform_WorldUnitsToPixelsRatio = 10,
};
inline constexpr std::uint32_t kBuiltinUniformCount = 11;

// Op 54's type index; any other value means FLOAT.
enum VertexAttributeType : std::uint32_t {
    VertexAttributeType_Byte = 0,
    VertexAttributeType_UnsignedByte = 1,
    VertexAttributeType_Short = 2,
    VertexAttributeType_UnsignedShort = 3,
    VertexAttributeType_Int = 4,
    VertexAttributeType_UnsignedInt = 5,
    VertexAttributeType_Float = 6,
};

struct SetBuiltinUniformCommand {
    RenderCommand header{Op_SetBuiltinUniform, sizeof(SetBuiltinUniformCommand)};
    std::uint32_t location = 0;
    std::uint32_t builtin = 0;
};
struct SelectTextureUnitCommand {
    RenderCommand header{Op_SelectTextureUnit, sizeof(SelectTextureUnitCommand)};
    std::uint32_t sampler_location = 0;
    std::uint32_t unit = 0;
};
struct BindUnitTextureCommand {
    RenderCommand header{Op_BindUnitTexture, sizeof(BindUnitTextureCommand)};
    std::uint32_t texture = 0;
};
struct UnbindUnitTextureCommand {
    RenderCommand header{Op_UnbindUnitTexture, sizeof(UnbindUnitTextureCommand)};
};
struct BeginUniformDefaultsCommand {
    RenderCommand header{Op_BeginUniformDefaults, sizeof(BeginUniformDefaultsCommand)};
};
struct EndUniformDefaultsCommand {
    RenderCommand header{Op_EndUniformDefaults, sizeof(EndUniformDefaultsCommand)};
};
struct ApplyUniformDefaultCommand {
    RenderCommand header{Op_ApplyUniformDefault, sizeof(ApplyUniformDefaultCommand)};
    std::uint32_t location = 0;
};
struct UniformMatrix4Command {
    RenderCommand header{Op_UniformMatrix4, sizeof(UniformMatrix4Command)};
    std::uint32_t location = 0;
    float matrix[16] = {};
};
struct UniformIdentityMatrixCommand {
    RenderCommand header{Op_UniformIdentityMatrix, sizeof(UniformIdentityMatrixCommand)};
    std::uint32_t location = 0;
};
struct UniformSamplerCommand {
    RenderCommand header{Op_UniformSampler, sizeof(UniformSamplerCommand)};
    std::uint32_t location = 0;
    std::int32_t unit = 0;
};
struct UniformIntCommand {
    RenderCommand header{Op_UniformInt, sizeof(UniformIntCommand)};
    std::uint32_t location = 0;
    std::int32_t value = 0;
};
struct UniformFloatCommand {
    RenderCommand header{Op_UniformFloat, sizeof(UniformFloatCommand)};
    std::uint32_t location = 0;
    float value = 0.0F;
};
struct UniformVec2Command {
    RenderCommand header{Op_UniformVec2, sizeof(UniformVec2Command)};
    std::uint32_t location = 0;
    float values[2] = {};
};
struct UniformVec3Command {
    RenderCommand header{Op_UniformVec3, sizeof(UniformVec3Command)};
    std::uint32_t location = 0;
    float values[3] = {};
};
struct UniformVec4AltCommand {
    RenderCommand header{Op_UniformVec4Alt, sizeof(UniformVec4AltCommand)};
    std::uint32_t location = 0;
    float values[4] = {};
};
// The fixed part of op 52; see appendUniformVec4Array and appendUniformVec4ArrayReference.
struct UniformVec4ArrayCommand {
    RenderCommand header{Op_UniformVec4Array, sizeof(UniformVec4ArrayCommand)};
    std::uint32_t location = 0;
    std::uint32_t count = 0;
    std::uint32_t external = 0;
};
struct UniformVec4Command {
    RenderCommand header{Op_UniformVec4, sizeof(UniformVec4Command)};
    std::uint32_t location = 0;
    float values[4] = {};
};
struct SetVertexAttributeCommand {
    RenderCommand header{Op_SetVertexAttribute, sizeof(SetVertexAttributeCommand)};
    std::uint32_t index = 0;
    std::uint32_t packed = 0;

    [[nodiscard]] static constexpr std::uint32_t pack(std::uint32_t components, std::uint32_t stride,
                                                      std::uint32_t offset, std::uint32_t type,
                                                      bool normalized) {
        return (components & 0xFFU) | ((stride & 0xFFU) << 8) | ((offset & 0xFFU) << 16) |
               ((type & 0x7FU) << 24) | (normalized ? 0x80000000U : 0U);
    }
};
struct DisableVertexAttributeCommand {
    RenderCommand header{Op_DisableVertexAttribute, sizeof(DisableVertexAttributeCommand)};
    std::uint32_t index = 0;
};
struct UseProgramCommand {
    RenderCommand header{Op_UseProgram, sizeof(UseProgramCommand)};
    std::uint32_t program = 0;
};

struct DrawStreamedCommand {
    RenderCommand header{Op_DrawStreamed, sizeof(DrawStreamedCommand)};
    std::uint32_t primitive = 0;
    std::uint32_t vertex_offset = 0;
    std::uint32_t vertex_bytes = 0;
    std::uint32_t index_offset = 0;
    std::uint32_t index_count = 0;
};

// Op 52 with `count` vec4 (4 x count floats) copied into the batch; false when the batch refuses it
// (a command larger than a header can size).
bool appendUniformVec4Array(RenderBatch& batch, std::uint32_t location, const float* values,
                            std::uint32_t count);
// Op 52 naming the caller's floats, which must stay alive until the batch has been executed.
bool appendUniformVec4ArrayReference(RenderBatch& batch, std::uint32_t location, const float* values,
                                     std::uint32_t count);

static_assert(sizeof(SetBuiltinUniformCommand) == 12 && sizeof(SelectTextureUnitCommand) == 12);
static_assert(sizeof(BindUnitTextureCommand) == 8 && sizeof(UnbindUnitTextureCommand) == 4);
static_assert(sizeof(BeginUniformDefaultsCommand) == 4 && sizeof(EndUniformDefaultsCommand) == 4);
static_assert(sizeof(ApplyUniformDefaultCommand) == 8);
static_assert(sizeof(UniformMatrix4Command) == 72 && offsetof(UniformMatrix4Command, matrix) == 8);
static_assert(sizeof(UniformIdentityMatrixCommand) == 8);
static_assert(sizeof(UniformSamplerCommand) == 12 && sizeof(UniformIntCommand) == 12 &&
              sizeof(UniformFloatCommand) == 12);
static_assert(sizeof(UniformVec2Command) == 16 && sizeof(UniformVec3Command) == 20 &&
              sizeof(UniformVec4AltCommand) == 24 && sizeof(UniformVec4Command) == 24);
static_assert(sizeof(UniformVec4ArrayCommand) == 16);
static_assert(sizeof(SetVertexAttributeCommand) == 12 && sizeof(DisableVertexAttributeCommand) == 8);
static_assert(sizeof(UseProgramCommand) == 8);
static_assert(sizeof(DrawStreamedCommand) == 24);

}  // namespace engine::renderer

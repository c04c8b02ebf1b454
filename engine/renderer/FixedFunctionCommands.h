#pragma once
// The fixed-function renderer's commands, opcodes 26-36 of the render command stream: the vertex
// layout, texture units with their environments, texture binding with a texture matrix, fog, the
// model-view matrix and the eye-space depth offset. Same conventions as RenderCommands.h: a 4-byte
// header, little-endian payload, offsets from the command's first byte.
//
//   26 set vertex layout       48  4 u32 stride; then eight 5-byte elements, unaligned, in the order
//                                  vertex (8), normal (13), color (18), tex_coord (23), tex_coord2
//                                  (28), point_size (33), bone_weights (38), bone_indices (43): a u8
//                                  present flag and the element's packed u32 format
//                                  (VertexDescription::Element)
//   27 enable texture unit     40  4 u32 unit (0-7), 8 u8 has environment (0: reset the unit's
//                                  environment), 12 the 28-byte TextureEnvironment
//   28 disable texture unit     8  4 u32 unit
//   29 disable units above      8  4 u32 unit n: disables n+1 up to the last unit
//   30 disable all units        4
//   31 reset texture units      4  every unit but 0 disabled, unit 0 enabled with the default
//                                  environment
//   32 bind texture             8  4 u32 texture name, on the selected unit
//   33 bind texture with matrix 72 4 u32 texture name, 8 16 floats of the texture matrix in the
//                                  engine's row-major order
//   34 fog                     36  4 u32 mode (0 LINEAR, 1 EXP, 2 EXP2), 8 f32 density, 12 f32 start,
//                                  16 f32 end, 20 4 floats of colour
//   35 load model-view matrix  68  4 16 floats in the engine's row-major order
//   36 depth offset            12  4 u8 enable, 8 f32 eye-space offset, applied by the next op 35
//
// The layout reaches GL at the next op 18 (bind vertex buffer), so recorders emit op 26 before the op
// 18 of the draw that needs it; ops 32 and 33 act on the unit that op 27 or 31 selected last.

#include <cstddef>
#include <cstdint>

#include "engine/renderer/RenderCommands.h"
#include "engine/renderer/TextureEnvironment.h"

namespace engine {
class VertexDescription;
}

namespace engine::renderer {

enum FixedFunctionOpcode : std::uint16_t {
    Op_SetVertexLayout = 26,
    Op_EnableTextureUnit = 27,
    Op_DisableTextureUnit = 28,
    Op_DisableTextureUnitsAbove = 29,
    Op_DisableAllTextureUnits = 30,
    Op_ResetTextureUnits = 31,
    Op_BindTexture = 32,
    Op_BindTextureWithMatrix = 33,
    Op_Fog = 34,
    Op_LoadModelViewMatrix = 35,
    Op_DepthOffset = 36,
    // The last opcode the fixed-function renderer executes.
    Op_LastFixedFunction = 36,
};

// Capability indices 4-8 of ops 14 and 15 in the fixed-function renderer: 4-6 are only recorded, 7 is
// point sprites (texture coordinates replaced on unit 0), 8 is fog.
enum FixedFunctionCapability : std::uint32_t {
    Capability_PointSprite = 7,
    Capability_Fog = 8,
};

// Op 34's mode index.
enum FogMode : std::uint32_t { FogMode_Linear = 0, FogMode_Exp = 1, FogMode_Exp2 = 2 };
inline constexpr std::uint32_t kFogModeCount = 3;

struct SetVertexLayoutCommand {
    static constexpr std::size_t kElementBytes = 5;

    RenderCommand header{Op_SetVertexLayout, sizeof(SetVertexLayoutCommand)};
    std::uint32_t stride = 0;
    std::uint8_t elements[8 * kElementBytes] = {};

    // The command that carries `description`.
    [[nodiscard]] static SetVertexLayoutCommand make(const VertexDescription& description);
    // The layout it carries.
    [[nodiscard]] VertexDescription description() const;
};
struct EnableTextureUnitCommand {
    RenderCommand header{Op_EnableTextureUnit, sizeof(EnableTextureUnitCommand)};
    std::uint32_t unit = 0;
    std::uint8_t has_environment = 0;
    TextureEnvironment environment;
};
struct DisableTextureUnitCommand {
    RenderCommand header{Op_DisableTextureUnit, sizeof(DisableTextureUnitCommand)};
    std::uint32_t unit = 0;
};
struct DisableTextureUnitsAboveCommand {
    RenderCommand header{Op_DisableTextureUnitsAbove, sizeof(DisableTextureUnitsAboveCommand)};
    std::uint32_t unit = 0;
};
struct DisableAllTextureUnitsCommand {
    RenderCommand header{Op_DisableAllTextureUnits, sizeof(DisableAllTextureUnitsCommand)};
};
struct ResetTextureUnitsCommand {
    RenderCommand header{Op_ResetTextureUnits, sizeof(ResetTextureUnitsCommand)};
};
struct BindTextureCommand {
    RenderCommand header{Op_BindTexture, sizeof(BindTextureCommand)};
    std::uint32_t texture = 0;
};
struct BindTextureWithMatrixCommand {
    RenderCommand header{Op_BindTextureWithMatrix, sizeof(BindTextureWithMatrixCommand)};
    std::uint32_t texture = 0;
    float matrix[16] = {};
};
struct FogCommand {
    RenderCommand header{Op_Fog, sizeof(FogCommand)};
    std::uint32_t mode = FogMode_Linear;
    float density = 0.0F;
    float start = 0.0F;
    float end = 0.0F;
    float color[4] = {};
};
struct LoadModelViewMatrixCommand {
    RenderCommand header{Op_LoadModelViewMatrix, sizeof(LoadModelViewMatrixCommand)};
    float matrix[16] = {};
};
struct DepthOffsetCommand {
    RenderCommand header{Op_DepthOffset, sizeof(DepthOffsetCommand)};
    std::uint8_t enable = 0;
    float offset = 0.0F;
};

static_assert(sizeof(SetVertexLayoutCommand) == 48 && offsetof(SetVertexLayoutCommand, stride) == 4 &&
              offsetof(SetVertexLayoutCommand, elements) == 8);
static_assert(sizeof(EnableTextureUnitCommand) == 40 &&
              offsetof(EnableTextureUnitCommand, has_environment) == 8 &&
              offsetof(EnableTextureUnitCommand, environment) == 12);
static_assert(sizeof(DisableTextureUnitCommand) == 8 && sizeof(DisableTextureUnitsAboveCommand) == 8);
static_assert(sizeof(DisableAllTextureUnitsCommand) == 4 && sizeof(ResetTextureUnitsCommand) == 4);
static_assert(sizeof(BindTextureCommand) == 8);
static_assert(sizeof(BindTextureWithMatrixCommand) == 72 &&
              offsetof(BindTextureWithMatrixCommand, matrix) == 8);
static_assert(sizeof(FogCommand) == 36 && offsetof(FogCommand, color) == 20);
static_assert(sizeof(LoadModelViewMatrixCommand) == 68);
static_assert(sizeof(DepthOffsetCommand) == 12 && offsetof(DepthOffsetCommand, offset) == 8);

}  // namespace engine::renderer

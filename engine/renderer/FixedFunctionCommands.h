#pragma once
// The fixed-function renderer's own commands, opcodes 26-36 of the stream (RenderCommands.h holds the
// shared ones and the conventions: little-endian, header word (size << 16) | opcode, a u8 flag before a
// 32-bit field followed by 3 bytes of padding that carry no meaning).
//
//   26 SetVertexLayout        48  +4 u32 stride; eight 5-byte elements from +8 (u8 present, u32 word)
//   27 EnableTextureUnit      40  +4 u32 unit; +8 u8 has environment; +12 TextureEnvironment (28)
//   28 DisableTextureUnit      8  +4 u32 unit
//   29 DisableTextureUnitsAbove 8 +4 u32 n: units n+1 up to the last are disabled
//   30 DisableAllTextureUnits  4
//   31 ResetTextureUnits       4  unit 0 textured with the default environment, the others off
//   32 BindTexture             8  +4 u32 GL name, on the unit last selected
//   33 BindTextureWithMatrix  72  +4 u32 GL name; +8 16 floats texture matrix (engine order)
//   34 Fog                    36  +4 u32 mode (0 linear, 1 exp, 2 exp2); +8 density; +12 start; +16 end;
//                                 +20 colour
//   35 LoadModelViewMatrix    68  +4 16 floats (engine order)
//   36 DepthOffset            12  +4 u8 enable; +8 f32 eye-space offset
//
// TextureEnvironment words A and B are rows of 4-bit fields (see the renderer):
//   A: mode, combine RGB, combine alpha, src0 RGB, op0 RGB, src0 alpha, op0 alpha, src1 RGB (bit 0 up)
//   B: op1 RGB, src1 alpha, op1 alpha, src2 RGB, op2 RGB, src2 alpha, op2 alpha, reserved

#include <cstddef>
#include <cstdint>

#include "engine/renderer/RenderCommands.h"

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
};

// Capability indices the fixed-function renderer adds to the shared ones.
enum FixedFunctionCapability : std::uint32_t {
    Capability_LineStipple = 4,
    Capability_LineSmooth = 5,
    Capability_Wireframe = 6,
    Capability_PointSprite = 7,
    Capability_Fog = 8,
};

#pragma pack(push, 1)
struct PackedVertexElement {
    std::uint8_t present = 0;
    std::uint32_t word = 0;
};
#pragma pack(pop)

struct SetVertexLayoutCommand {
    RenderCommand header{Op_SetVertexLayout, sizeof(SetVertexLayoutCommand)};
    std::uint32_t stride = 0;
    PackedVertexElement elements[8];
};

struct TextureEnvironment {
    static constexpr std::uint32_t kDefaultA = 0x32000111U;
    static constexpr std::uint32_t kDefaultB = 0x02121230U;

    std::uint32_t word_a = kDefaultA;
    std::uint32_t word_b = kDefaultB;
    std::uint8_t has_color = 0;
    float color[4] = {0.0F, 0.0F, 0.0F, 0.0F};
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
    std::uint32_t mode = 0;
    float density = 0.0F;
    float start = 0.0F;
    float end = 0.0F;
    float color[4] = {0.0F, 0.0F, 0.0F, 0.0F};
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

static_assert(sizeof(PackedVertexElement) == 5);
static_assert(sizeof(SetVertexLayoutCommand) == 48 && offsetof(SetVertexLayoutCommand, elements) == 8);
static_assert(sizeof(TextureEnvironment) == 28 && offsetof(TextureEnvironment, has_color) == 8 &&
              offsetof(TextureEnvironment, color) == 12);
static_assert(sizeof(EnableTextureUnitCommand) == 40 && offsetof(EnableTextureUnitCommand, has_environment) == 8 &&
              offsetof(EnableTextureUnitCommand, environment) == 12);
static_assert(sizeof(DisableTextureUnitCommand) == 8 && sizeof(DisableTextureUnitsAboveCommand) == 8);
static_assert(sizeof(DisableAllTextureUnitsCommand) == 4 && sizeof(ResetTextureUnitsCommand) == 4);
static_assert(sizeof(BindTextureCommand) == 8 && sizeof(BindTextureWithMatrixCommand) == 72);
static_assert(sizeof(FogCommand) == 36 && offsetof(FogCommand, color) == 20);
static_assert(sizeof(LoadModelViewMatrixCommand) == 68);
static_assert(sizeof(DepthOffsetCommand) == 12 && offsetof(DepthOffsetCommand, offset) == 8);

}  // namespace engine::renderer

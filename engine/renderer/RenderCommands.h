#pragma once
// The render command stream: what recorders append to a RenderBatch and renderers execute.
//
// Every command starts with a 4-byte header, one little-endian word (size << 16) | opcode, where size
// counts the whole command, header included. Commands follow one another with no gap; the next starts
// at this one's offset plus its size. Payload offsets below count from the command's first byte; all
// values are little-endian, and a u8 flag followed by a 32-bit field is followed by 3 bytes of padding
// that carry no meaning. Every fixed-size command is a multiple of 4 bytes, and the batch pads the
// variable-size ones (the debug labels) to one, so every command starts on a 4-byte boundary.
//
// Opcodes 0-25 are shared by every renderer and declared here; 26-36 belong to the fixed-function
// renderer and 37-56 to the OpenGL ES 2.0 renderer. Index tables used by the payloads:
// - capability: 0 depth test, 1 blend, 2 scissor test, 3 face culling, 4-8 renderer-specific;
// - depth function: 0 NEVER, 1 LESS, 2 GREATER, 3 LEQUAL, 4 GEQUAL, 5 EQUAL, 6 NOTEQUAL, 7 ALWAYS;
// - blend factor: 0 ZERO, 1 ONE, 2 SRC_COLOR, 3 ONE_MINUS_SRC_COLOR, 4 DST_COLOR,
//   5 ONE_MINUS_DST_COLOR, 6 SRC_ALPHA, 7 ONE_MINUS_SRC_ALPHA, 8 DST_ALPHA, 9 ONE_MINUS_DST_ALPHA;
// - face: 0 FRONT, 1 BACK, 2 FRONT_AND_BACK;
// - primitive: 0 LINE_STRIP, 1 LINE_LOOP, 2 LINES, 3 TRIANGLE_STRIP, 4 TRIANGLE_FAN, 5 TRIANGLES,
//   6 POINTS;
// - index size (bits 4-7 of op 20): 1 UNSIGNED_BYTE, 2 UNSIGNED_SHORT, 4 UNSIGNED_INT;
// - texture filter, (minification, magnification): 0 (NEAREST, NEAREST), 1 (LINEAR, LINEAR),
//   2 (NEAREST_MIPMAP_NEAREST, NEAREST), 3 (LINEAR_MIPMAP_NEAREST, LINEAR),
//   4 (NEAREST_MIPMAP_LINEAR, NEAREST), 5 (LINEAR_MIPMAP_LINEAR, LINEAR).
// A command that refers to outside data (a GL name) stores only the name; the recorder keeps the data
// alive until the batch has been executed.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/renderer/TransformBlock.h"

namespace engine::renderer {

// The header of every command.
struct RenderCommand {
    std::uint16_t opcode = 0;
    std::uint16_t size = 0;

    [[nodiscard]] constexpr std::uint32_t word() const {
        return (static_cast<std::uint32_t>(size) << 16) | opcode;
    }
};

enum Opcode : std::uint16_t {
    Op_SetTransforms = 0,
    Op_BindDefaultFramebuffer = 1,
    Op_BindFramebuffer = 2,
    Op_Clear = 3,
    Op_Viewport = 4,
    Op_Scissor = 5,
    Op_SetMatrixOrder = 6,
    Op_Color = 7,
    Op_DepthState = 8,
    Op_BlendFunc = 9,
    Op_LineWidth = 10,
    Op_LineStipple = 11,
    Op_PointParameters = 12,
    Op_ColorMask = 13,
    Op_Enable = 14,
    Op_Disable = 15,
    Op_CullFace = 16,
    Op_BindIndexBuffer = 17,
    Op_BindVertexBuffer = 18,
    Op_DrawArrays = 19,
    Op_DrawElements = 20,
    Op_TextureWrap = 21,
    Op_TextureFilter = 22,
    Op_PushDebugGroup = 23,
    Op_PopDebugGroup = 24,
    Op_InsertDebugMarker = 25,
    // The first opcode of the renderers' own extensions.
    Op_FirstExtended = 26,
};

// Capability indices of ops 14 and 15; the renderers keep a state cache of kCapabilityCount.
enum Capability : std::uint32_t {
    Capability_DepthTest = 0,
    Capability_Blend = 1,
    Capability_ScissorTest = 2,
    Capability_CullFace = 3,
};
inline constexpr std::uint32_t kCapabilityCount = 9;

inline constexpr std::uint32_t kPrimitiveCount = 7;
inline constexpr std::uint32_t kDepthFunctionCount = 8;
inline constexpr std::uint32_t kBlendFactorCount = 10;
inline constexpr std::uint32_t kFaceCount = 3;
inline constexpr std::uint32_t kTextureFilterCount = 6;

// Each fixed-size command is a record whose first member is its header, set to its own opcode and
// size, so that recorders only fill the payload.
struct SetTransformsCommand {
    RenderCommand header{Op_SetTransforms, sizeof(SetTransformsCommand)};
    TransformBlock block;
};
struct BindDefaultFramebufferCommand {
    RenderCommand header{Op_BindDefaultFramebuffer, sizeof(BindDefaultFramebufferCommand)};
};
struct BindFramebufferCommand {
    RenderCommand header{Op_BindFramebuffer, sizeof(BindFramebufferCommand)};
    std::uint32_t framebuffer = 0;
};
struct ClearCommand {
    RenderCommand header{Op_Clear, sizeof(ClearCommand)};
    std::uint8_t clear_color = 0;
    float red = 0.0F;
    float green = 0.0F;
    float blue = 0.0F;
    float alpha = 0.0F;
    std::uint8_t clear_depth = 0;
    float depth = 0.0F;
    std::uint8_t clear_stencil = 0;
    std::int32_t stencil = 0;
};
struct ViewportCommand {
    RenderCommand header{Op_Viewport, sizeof(ViewportCommand)};
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};
struct ScissorCommand {
    RenderCommand header{Op_Scissor, sizeof(ScissorCommand)};
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};
// 0: the renderer transposes the matrices it receives; anything else: it uses them as they are.
struct SetMatrixOrderCommand {
    RenderCommand header{Op_SetMatrixOrder, sizeof(SetMatrixOrderCommand)};
    std::uint32_t order = 0;
};
struct ColorCommand {
    RenderCommand header{Op_Color, sizeof(ColorCommand)};
    float red = 0.0F;
    float green = 0.0F;
    float blue = 0.0F;
    float alpha = 0.0F;
};
struct DepthStateCommand {
    RenderCommand header{Op_DepthState, sizeof(DepthStateCommand)};
    std::uint8_t write_mask = 0;
    std::uint32_t function = 0;
};
struct BlendFuncCommand {
    RenderCommand header{Op_BlendFunc, sizeof(BlendFuncCommand)};
    std::uint32_t source = 0;
    std::uint32_t destination = 0;
};
struct LineWidthCommand {
    RenderCommand header{Op_LineWidth, sizeof(LineWidthCommand)};
    float width = 0.0F;
};
struct LineStippleCommand {
    RenderCommand header{Op_LineStipple, sizeof(LineStippleCommand)};
    std::int32_t factor = 0;
    std::uint16_t pattern = 0;
};
struct PointParametersCommand {
    RenderCommand header{Op_PointParameters, sizeof(PointParametersCommand)};
    float constant = 0.0F;
    float linear = 0.0F;
    float quadratic = 0.0F;
    float size = 0.0F;
};
struct ColorMaskCommand {
    RenderCommand header{Op_ColorMask, sizeof(ColorMaskCommand)};
    std::uint8_t red = 1;
    std::uint8_t green = 1;
    std::uint8_t blue = 1;
    std::uint8_t alpha = 1;
};
struct EnableCommand {
    RenderCommand header{Op_Enable, sizeof(EnableCommand)};
    std::uint32_t capability = 0;
};
struct DisableCommand {
    RenderCommand header{Op_Disable, sizeof(DisableCommand)};
    std::uint32_t capability = 0;
};
// Enables face culling and selects the culled face.
struct CullFaceCommand {
    RenderCommand header{Op_CullFace, sizeof(CullFaceCommand)};
    std::uint32_t face = 0;
};
struct BindIndexBufferCommand {
    RenderCommand header{Op_BindIndexBuffer, sizeof(BindIndexBufferCommand)};
    std::uint32_t buffer = 0;
};
// Binds the array buffer, then lets the renderer apply its pending vertex layout.
struct BindVertexBufferCommand {
    RenderCommand header{Op_BindVertexBuffer, sizeof(BindVertexBufferCommand)};
    std::uint32_t buffer = 0;
};
struct DrawArraysCommand {
    RenderCommand header{Op_DrawArrays, sizeof(DrawArraysCommand)};
    std::uint32_t primitive = 0;
    std::int32_t first = 0;
    std::int32_t count = 0;
};
struct DrawElementsCommand {
    RenderCommand header{Op_DrawElements, sizeof(DrawElementsCommand)};
    std::uint32_t count = 0;
    std::uint32_t offset = 0;  // bytes into the bound index buffer
    std::uint8_t packed = 0;   // bits 0-3 primitive, bits 4-7 index size in bytes

    [[nodiscard]] static constexpr std::uint8_t pack(std::uint32_t primitive, std::uint32_t indexSize) {
        return static_cast<std::uint8_t>((primitive & 0xFU) | ((indexSize & 0xFU) << 4));
    }
    [[nodiscard]] constexpr std::uint32_t primitive() const { return packed & 0xFU; }
    [[nodiscard]] constexpr std::uint32_t indexSize() const { return packed >> 4; }
};
// 0 clamp to edge, 1 repeat, for S and T of the texture bound to the 2D target.
struct TextureWrapCommand {
    RenderCommand header{Op_TextureWrap, sizeof(TextureWrapCommand)};
    std::uint32_t mode = 0;
};
struct TextureFilterCommand {
    RenderCommand header{Op_TextureFilter, sizeof(TextureFilterCommand)};
    std::uint32_t filter = 0;
};
struct PopDebugGroupCommand {
    RenderCommand header{Op_PopDebugGroup, sizeof(PopDebugGroupCommand)};
};
// Ops 23 and 25 are a header followed by the label and its zero byte; RenderBatch::pushLabel
// records them.

// What RenderBatch::push accepts: a plain record of a whole number of words that its header can size.
template <class T>
concept FixedSizeCommand = std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T> &&
                                   std::is_same_v<decltype(T::header), RenderCommand> && sizeof(T) %
                                   4 ==
                               0 &&
                           sizeof(T) <= 0xFFFF;

// The layout is the wire format: these hold on every platform the engine builds for.
static_assert(sizeof(RenderCommand) == 4);
static_assert(sizeof(SetTransformsCommand) == 396 && offsetof(SetTransformsCommand, block) == 4);
static_assert(sizeof(BindDefaultFramebufferCommand) == 4);
static_assert(sizeof(BindFramebufferCommand) == 8);
static_assert(sizeof(ClearCommand) == 40 && offsetof(ClearCommand, red) == 8 &&
              offsetof(ClearCommand, clear_depth) == 24 && offsetof(ClearCommand, depth) == 28 &&
              offsetof(ClearCommand, clear_stencil) == 32 && offsetof(ClearCommand, stencil) == 36);
static_assert(sizeof(ViewportCommand) == 20 && sizeof(ScissorCommand) == 20);
static_assert(sizeof(SetMatrixOrderCommand) == 8);
static_assert(sizeof(ColorCommand) == 20);
static_assert(sizeof(DepthStateCommand) == 12 && offsetof(DepthStateCommand, function) == 8);
static_assert(sizeof(BlendFuncCommand) == 12);
static_assert(sizeof(LineWidthCommand) == 8);
static_assert(sizeof(LineStippleCommand) == 12 && offsetof(LineStippleCommand, pattern) == 8);
static_assert(sizeof(PointParametersCommand) == 20);
static_assert(sizeof(ColorMaskCommand) == 8);
static_assert(sizeof(EnableCommand) == 8 && sizeof(DisableCommand) == 8 && sizeof(CullFaceCommand) == 8);
static_assert(sizeof(BindIndexBufferCommand) == 8 && sizeof(BindVertexBufferCommand) == 8);
static_assert(sizeof(DrawArraysCommand) == 16);
static_assert(sizeof(DrawElementsCommand) == 16 && offsetof(DrawElementsCommand, packed) == 12);
static_assert(sizeof(TextureWrapCommand) == 8 && sizeof(TextureFilterCommand) == 8);
static_assert(sizeof(PopDebugGroupCommand) == 4);

}  // namespace engine::renderer

#pragma once
// The renderer the engine runs on OpenGL ES 1.1: the shared commands (opcodes 0-25) run by the shared
// executor (SharedCommandExecutor.h), whose state cache it uses, and the fixed-function ones (26-36,
// FixedFunctionCommands.h) executed against the fixed-function pipeline: matrix stacks, client-side
// arrays from the bound vertex buffer, texture units with their texture environments, fog and point
// sprites.
//
// Where the executor asks its renderer: op 0 loads the camera block's projection; op 7 sets the current
// colour and op 12 the point attenuation and size; capability 7 is point sprites (with coordinate
// replacement on unit 0) and 8 fog, 4-6 are only recorded; op 18 applies the pending vertex layout
// (op 26), in full after a change of buffer, since array pointers are offsets into the buffer bound
// when they were set.
//
// It keeps a cache of the fixed-function state it has set and skips a call whose value is already in
// force. The cache lives as long as the renderer; each execution forgets the buffer bindings, the
// selected unit, the units' bound textures and the framebuffer binding (render targets bind
// framebuffers outside the stream), and, when "platform.may_modify_opengl_state_outside_renderloop" is
// set, the current colour, the vertex layouts and the capabilities too.
//
// Configuration read at construction: "opengl.textures.num_units" (2, at most 8) besides the
// executor's. A batch that asks to be cleared when it draws nothing, and has no op 19 or 20, ends
// with a colour clear in the renderer's clear colour.
//
// Values outside the command tables (a unit at or above the unit count, a fog mode above 2, ...) skip
// their command with a diagnostic; so does a command too short for its opcode's record.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/math/Color.h"
#include "engine/renderer/FixedFunctionCommands.h"
#include "engine/renderer/FixedFunctionGLFunctions.h"
#include "engine/renderer/RenderCommandIterator.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/SharedCommandExecutor.h"
#include "engine/renderer/TextureEnvironment.h"
#include "engine/resources/VertexDescription.h"

namespace engine::renderer {

class FixedFunctionOpenGLRenderer : public Renderer {
    KR_CLASS(FixedFunctionOpenGLRenderer, Renderer)

    static constexpr std::uint32_t kMaxTextureUnits = 8;

    struct FixedFunctionTextureUnitState {
        std::uint32_t unit = 0;
        bool texture_2d_enabled = false;
        bool coord_array_enabled = false;
        std::optional<VertexDescription::Element> coord_format;
        bool matrix_not_identity = false;
        std::optional<std::uint32_t> texture;
        std::optional<TextureEnvironment> environment;
    };

    // Needs the OpenGL ES 1.1 context current.
    FixedFunctionOpenGLRenderer();
    ~FixedFunctionOpenGLRenderer() override;

    [[nodiscard]] std::string getName() const override { return "FixedFunctionOpenGLRenderer"; }
    void setClearColor(const Color<float>& color) override;
    [[nodiscard]] std::unique_ptr<RenderBatch> createRenderBatch() override;
    void execute(RenderBatch& batch) override;

    [[nodiscard]] std::uint32_t textureUnitCount() const { return m_unit_count; }
    [[nodiscard]] std::uint32_t defaultFramebuffer() const { return m_shared.defaultFramebuffer(); }
    [[nodiscard]] const Color<float>& clearColor() const { return m_clear_color; }
    [[nodiscard]] const FixedFunctionTextureUnitState& textureUnit(std::uint32_t slot) const {
        return m_units[slot % kMaxTextureUnits];
    }

private:
    enum MatrixMode : std::uint32_t { Matrix_Projection = 0, Matrix_ModelView = 1, Matrix_Texture = 2 };
    // The client arrays other than texture coordinates, in the order a layout is applied.
    enum ClientArray : std::uint32_t {
        Array_Vertex = 0,
        Array_Normal = 1,
        Array_Color = 2,
        Array_PointSize = 3,
        ClientArrayCount = 4,
    };

    friend class SharedCommandExecutor<FixedFunctionGLFunctions>;

    // The executor's hooks.
    void setTransforms(const std::uint8_t* block);
    void setColor(const ColorCommand& color);
    void setPointParameters(const PointParametersCommand& point);
    void setExtraCapability(std::uint32_t index, bool enable);
    void applyVertexLayout(bool bufferChanged);
    // Opcodes above the fixed-function ones are stepped over.
    bool executeExtended(const RenderCommand& header, const RenderCommandIterator& at,
                         RenderCommandIterator& /*next*/, const RenderCommandIterator& /*end*/) {
        if (header.opcode <= Op_LastFixedFunction) {
            executeFixedFunction(header, at);
        }
        return true;
    }

    void forgetFrameState();
    void executeFixedFunction(const RenderCommand& header, const RenderCommandIterator& at);
    void setMatrixMode(std::uint32_t mode);
    void loadMatrix(std::uint32_t mode, const float* matrix);

    [[nodiscard]] bool unitInRange(std::uint16_t opcode, std::uint32_t unit) const;
    // Ops 32 and 33 act on the unit selected last in this execution.
    [[nodiscard]] bool unitSelected(std::uint16_t opcode) const;
    void selectUnit(std::uint32_t slot);
    void enableTexture2D(std::uint32_t slot);
    void disableUnit(std::uint32_t slot);
    void resetEnvironment(std::uint32_t slot);
    void applyEnvironment(std::uint32_t slot, const TextureEnvironment& environment);
    void bindTexture(std::uint32_t name);
    void setFog(const FogCommand& fog);
    void loadModelView(const float* matrix);
    void setDepthOffset(const DepthOffsetCommand& command);

    void applyPendingLayout();
    void setClientArray(std::uint32_t array, bool enable);
    void setCoordArray(FixedFunctionTextureUnitState& unit, bool enable);

    const FixedFunctionGLFunctions& m_gl;
    SharedCommandExecutor<FixedFunctionGLFunctions> m_shared;
    std::uint32_t m_unit_count = 2;
    Color<float> m_clear_color{0.0F, 0.0F, 0.0F, 0.0F};

    std::optional<bool> m_client_arrays[ClientArrayCount];
    std::optional<VertexDescription> m_applied_layout;
    std::optional<VertexDescription> m_pending_layout;
    std::uint8_t m_depth_offset_enabled = 0;
    float m_depth_offset = 0.0F;
    std::optional<ColorCommand> m_color;
    FixedFunctionTextureUnitState m_units[kMaxTextureUnits];
    std::optional<std::uint32_t> m_active_unit;
    std::optional<std::uint32_t> m_fog_mode;
    std::optional<float> m_fog_density;
    std::optional<std::array<float, 2>> m_fog_range;
    std::optional<std::array<float, 4>> m_fog_color;
    std::optional<std::uint32_t> m_matrix_mode;
    float m_projection[16] = {};
    std::optional<float> m_point_size;
};

}  // namespace engine::renderer

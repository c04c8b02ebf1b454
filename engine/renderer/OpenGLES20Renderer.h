#pragma once
// The renderer the engine runs on OpenGL ES 2.0: the shared commands and state cache of
// OpenGLShaderRenderer, and the programmable pipeline's commands, opcodes 37-57 (OpenGLES20Commands.h).
//
// Its caches remove redundant calls within one execution (each execution starts with a reset, so
// nothing is trusted from one frame to the next):
// - the program in use; a change forgets every uniform applied and disables every attribute not set
//   again, as uniforms and attribute use belong to the program;
// - per uniform location, the command applied last, pointing into the batch being executed: a uniform
//   command whose value equals the one in force makes no GL call (matrices, op 44, always upload);
// - per texture unit, the texture bound, and the selected unit;
// - per vertex attribute, its format and whether it is enabled; changes are applied lazily, once per
//   vertex-buffer bind (op 18), and only for the attributes that changed.
//
// Streamed draws (op 57) read the batch's vertex and index streams from buffers of the renderer's
// own, filled once an execution: a ring of three pairs taken in turn, so that the upload does not
// wait for a frame the driver may still be drawing, each store grown when a stream outgrows it and
// written in place otherwise. The names go through the resource manager's queue when the renderer
// goes.
//
// Limits: texture units 0-7, attribute indices below GL_MAX_VERTEX_ATTRIBS; a command beyond them is
// skipped with a diagnostic. A uniform location beyond the GL_MAX_VERTEX_UNIFORM_VECTORS slots is
// uploaded without caching, and cannot be stored as a default.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/renderer/OpenGLShaderRenderer.h"

namespace engine::renderer {

class OpenGLES20Renderer : public OpenGLShaderRenderer {
    KR_CLASS(OpenGLES20Renderer, OpenGLShaderRenderer)

    static constexpr std::uint32_t kTextureUnits = 8;

    // Commands of the batch being executed; null when unset.
    struct UniformSlot {
        const std::uint8_t* stored = nullptr;
        const std::uint8_t* applied = nullptr;
    };
    struct TextureUnitState {
        bool used = false;
        std::uint32_t unit = 0;
        bool texture_valid = false;
        std::uint32_t texture = 0;
    };
    // `packed`: bits 0-7 component count, 8-15 stride, 16-23 byte offset, bit 24 normalized.
    struct VertexAttributeState {
        bool enabled = false;
        bool dirty = true;
        std::uint32_t index = 0;
        std::uint32_t gl_type = 0;
        std::uint32_t packed = 0;
    };

    // Needs the OpenGL ES 2.0 context current: it asks GL for its limits.
    OpenGLES20Renderer();
    ~OpenGLES20Renderer() override;

    void execute(RenderBatch& batch) override;

    [[nodiscard]] std::string getName() const override { return "OpenGLES20Renderer"; }

    void resetStateCache() override;
    void resetStateCacheLight() override;
    void applyVertexLayout(bool bufferChanged) override;

    // Every enabled attribute becomes disabled and dirty.
    void disableAllAttributes();
    // Every enabled attribute must be given to GL again (a new array buffer).
    void markEnabledAttributesDirty();
    void useProgram(std::uint32_t program);
    // Uploads a stored uniform command (ops 44-53) without comparing it with what is in force.
    void applyPendingUniform(const std::uint8_t* command);

    [[nodiscard]] std::size_t uniformSlotCount() const { return m_uniform_slots.size(); }
    [[nodiscard]] std::size_t attributeCount() const { return m_attributes.size(); }
    [[nodiscard]] std::uint32_t usedUniformSlots() const { return m_used_slots; }

private:
    static void executeExtendedCommand(OpenGLShaderRenderer& renderer, const RenderCommand* command,
                                       RenderCommandIterator& position, const RenderCommandIterator& end);
    void executeCommand(const std::uint8_t* command, RenderCommandIterator& position,
                        const RenderCommandIterator& end);
    void forgetProgrammableState();
    void storeDefaults(RenderCommandIterator& position, const RenderCommandIterator& end);
    void setBuiltinUniform(const std::uint8_t* command);
    void uniformCommand(const std::uint8_t* command);
    void upload(const std::uint8_t* command);
    [[nodiscard]] UniformSlot* slotFor(std::uint32_t location);
    void touchSlot(std::uint32_t location);
    void clearUniformSlots();
    void selectTextureUnit(std::uint32_t unit);
    TextureUnitState& activeUnit();
    void setVertexAttribute(std::uint32_t index, std::uint32_t packed);
    void disableVertexAttribute(std::uint32_t index);
    [[nodiscard]] VertexAttributeState* attribute(std::uint32_t index);
    void warnOnce(bool& warned, const char* format, std::uint32_t value) const;
    void pointAttributes(bool bufferChanged);
    void drawStreamed(const std::uint8_t* command);
    bool uploadStreams();

    std::optional<std::uint32_t> m_program;
    std::vector<UniformSlot> m_uniform_slots;
    std::uint32_t m_used_slots = 0;
    TextureUnitState m_units[kTextureUnits];
    std::optional<std::uint32_t> m_active_unit;
    bool m_attributes_dirty = true;
    std::vector<VertexAttributeState> m_attributes;
    float m_matrix[16] = {};
    // Where the vertices of the attributes' offsets start in the bound array buffer: 0 except while
    // a streamed draw's vertices are bound.
    std::uint32_t m_vertex_base = 0;
    const RenderBatch* m_executing = nullptr;
    bool m_streams_uploaded = false;
    bool m_streams_valid = false;
    // A ring of stream buffers, one pair per execution in turn, so that an upload never writes into
    // buffers a frame still in the driver may read; their stores only grow.
    static constexpr std::size_t kStreamRing = 3;
    struct StreamBuffers {
        std::uint32_t names[2] = {};
        std::uint32_t capacities[2] = {};
    };
    StreamBuffers m_stream_ring[kStreamRing];
    std::size_t m_next_stream = 0;
    const StreamBuffers* m_streams = nullptr;
    bool m_warned_unit = false;
    bool m_warned_attribute = false;
    bool m_warned_default = false;
    bool m_warned_size = false;
    bool m_warned_stream = false;
};

}  // namespace engine::renderer

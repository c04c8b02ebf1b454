#pragma once
// The material of the OpenGL ES 2.0 path: the render state of its properties, named constants (custom
// uniform values with defaults, which each binding overrides) and render passes, each drawing with
// the GLSL program chosen by the vertex layout of the mesh. A run of entries that share the material
// is recorded in one call: entry-major for blended materials in a depth-sorted pass that does not
// break ties by material (so that the back-to-front order holds), otherwise pass by pass with the
// entries sorted by program, texture and mesh so that like draws follow each other.
//
// A pass may merge draws (RenderPass::merge_draws): consecutive entries of the recorded order whose
// meshes keep merged geometry (MeshResource::getMergeableGeometry) of one layout and whose bindings
// hold the same textures and constant values are then drawn as one streamed draw, their vertices
// moved and coloured on the CPU (MergedDrawWriter), with the pass's program for the merged layout.
// Only a pass without draw or filter hooks merges, only in a material without depth offset (which
// is per draw), and only entries whose colours the merged program can take per vertex, or that all
// share one colour.
//
// Programs are borrowed by the passes and kept alive as dependencies of the material.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/renderer/OpenGLGPUProgramResource.h"
#include "engine/renderer/ShaderConstantValue.h"
#include "engine/renderer/ShaderRenderContext.h"
#include "engine/resources/Material.h"
#include "engine/resources/VertexDescription.h"

namespace engine {

class OpenGLShaderMaterialBinding;
class TextureResource;

class OpenGLShaderMaterial : public Material {
    KR_CLASS(OpenGLShaderMaterial, Material)

    struct NamedConstant {
        std::string name;
        std::uint32_t name_hash = 0;
        ShaderConstantValue default_value;
        std::int32_t value_type = 0;
    };
    [[nodiscard]] static NamedConstant makeNamedConstant(const char* name, ShaderConstantValue value);

    struct RenderPass;
    using RenderHook = void (*)(OpenGLShaderMaterial& material, renderer::RenderBatch& batch,
                                const ShaderRenderContext& context);
    using DrawHook = void (*)(OpenGLShaderMaterial& material, const RenderPass& pass,
                              renderer::RenderQueueEntry& entry, renderer::RenderBatch& batch,
                              const ShaderRenderContext& context);
    using FilterHook = bool (*)(OpenGLShaderMaterial& material, const RenderPass& pass,
                                const renderer::RenderQueueEntry& entry);

    struct LayoutHash {
        std::size_t operator()(const VertexDescription& layout) const { return layout.hash(); }
    };

    struct RenderPass {
        DrawHook pre_draw = nullptr;
        DrawHook post_draw = nullptr;
        FilterHook filter = nullptr;
        std::unordered_map<VertexDescription, OpenGLGPUProgramResource*, LayoutHash> programs;
        OpenGLGPUProgramResource* default_program = nullptr;
        // Set when the pass's programs read positions only through the model-view and
        // model-view-projection matrices, take a colour attribute as a factor of the global colour,
        // and read texture coordinates only to sample the binding's textures: then moving and
        // colouring the vertices beforehand (and leaving out the coordinates of untextured draws)
        // draws the same.
        bool merge_draws = false;

        // The program for a mesh of `layout`: the exact entry, else the best-scoring one (remembered
        // for the layout), else the default; null when the pass has none.
        [[nodiscard]] OpenGLGPUProgramResource* programFor(const VertexDescription& layout);
    };

    OpenGLShaderMaterial(ResourceLoader* loader, const MaterialProperties& preset, URI uri = URI());
    ~OpenGLShaderMaterial() override;

    [[nodiscard]] std::shared_ptr<MaterialBinding> createBinding() override;
    // Records the render state only: a lone binding names no mesh to draw.
    void apply(renderer::RenderBatch& batch, const renderer::RenderPassState& pass,
               const MaterialBinding& binding) override;
    void render(renderer::RenderBatch& batch, const renderer::RenderPassState& pass,
                const std::vector<renderer::RenderQueueEntry*>& entries) override;
    [[nodiscard]] std::shared_ptr<Material> clone() override;

    void addRenderPass() { m_passes.emplace_back(); }
    // False for a pass index out of range or a null program.
    bool setPassProgram(std::size_t pass, const VertexDescription& layout,
                        const std::shared_ptr<OpenGLGPUProgramResource>& program);
    bool setPassDefaultProgram(std::size_t pass, const std::shared_ptr<OpenGLGPUProgramResource>& program);
    // Makes pass `pass` a copy of `source` (hooks, programs, remembered layout choices), which may
    // belong to another material; this one keeps the programs alive too. False for a pass out of range.
    bool copyPass(std::size_t pass, const RenderPass& source);
    void addNamedConstant(NamedConstant constant) { m_constants.push_back(std::move(constant)); }

    // The URI the material loader hands it out under.
    void assignURI(URI uri) { setURI(std::move(uri)); }

    void setPreRenderHook(RenderHook hook) { m_pre_render = hook; }
    void setPostRenderHook(RenderHook hook) { m_post_render = hook; }

    [[nodiscard]] std::vector<RenderPass>& getRenderPasses() { return m_passes; }
    [[nodiscard]] const std::vector<NamedConstant>& getNamedConstants() const { return m_constants; }
    // Only while no binding of the material exists: bindings address the constants by index.
    [[nodiscard]] std::vector<NamedConstant>& getNamedConstants() { return m_constants; }

    // The projection a draw at view depth `z` uses with depth offset `offset`: element 10 moves by
    // the offset seen at that depth, at least 4.8e-7, keeping the offset's direction. A depth where
    // the offset's denominator vanishes (z = 0 or z = -offset) takes the least offset.
    static void offsetProjection(float* out, const float* projection, float z, float offset);

private:
    void keepProgram(const std::shared_ptr<OpenGLGPUProgramResource>& program);
    void recordRunEntryMajor(renderer::RenderBatch& batch, const ShaderRenderContext& context,
                             const std::vector<renderer::RenderQueueEntry*>& entries);
    void recordRunPassMajor(renderer::RenderBatch& batch, const ShaderRenderContext& context,
                            const std::vector<renderer::RenderQueueEntry*>& entries);
    void changeProgram(const OpenGLGPUProgramResource& program, renderer::RenderBatch& batch,
                       const ShaderRenderContext& context);
    void drawEntry(const RenderPass& pass, const OpenGLGPUProgramResource& program,
                   renderer::RenderQueueEntry& entry, renderer::RenderBatch& batch,
                   const ShaderRenderContext& context);
    void recordUniforms(const OpenGLGPUProgramResource& program, const renderer::RenderQueueEntry& entry,
                        const OpenGLShaderMaterialBinding* binding, renderer::RenderBatch& batch,
                        const ShaderRenderContext& context);
    void recordConstant(renderer::RenderBatch& batch, const OpenGLGPUProgramResource::UniformInfo& uniform,
                        const OpenGLShaderMaterialBinding& binding);
    static void recordAttributes(const OpenGLGPUProgramResource& program, const VertexDescription& layout,
                                 renderer::RenderBatch& batch);

    // Entries [first, end) of the recorded order that draw alike: merged by `program` in `layout`, or,
    // without a program, one by one.
    struct MergedRun {
        std::size_t end = 0;
        OpenGLGPUProgramResource* program = nullptr;
        VertexDescription layout;
        bool vertex_colors = false;
    };
    // The entries from `first` on that draw alike with it; `end` is first + 1 when none does.
    [[nodiscard]] static MergedRun mergedRunFrom(RenderPass& pass,
                                                 const std::vector<renderer::RenderQueueEntry*>& entries,
                                                 std::size_t first, const ShaderRenderContext& context);
    // Records the merged draw of `run`, changing to its program unless that is `current`; returns it.
    const OpenGLGPUProgramResource* drawMerged(const MergedRun& run,
                                               const std::vector<renderer::RenderQueueEntry*>& entries,
                                               std::size_t first, const GPUProgramResource* current,
                                               renderer::RenderBatch& batch,
                                               const ShaderRenderContext& context);

    std::vector<NamedConstant> m_constants;
    RenderHook m_pre_render = nullptr;
    RenderHook m_post_render = nullptr;
    std::vector<RenderPass> m_passes;
    std::vector<renderer::RenderQueueEntry*> m_sorted;
    bool m_reported_sampler_constant = false;
};

}  // namespace engine

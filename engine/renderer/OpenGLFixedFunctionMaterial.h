#pragma once
// The material of the OpenGL ES 1.1 path: the render state of its properties, up to five named
// constants with defaults (which each binding overrides) and a few drawing functions. A run of entries
// that share the material is recorded in one call: the run is sorted as the pass says, the material
// state, fog switch and depth offset go first, then each entry's model-view matrix and colour followed
// by the entry function's texture units, textures and mesh draw.
//
// The built-in materials differ only in their properties, constants and functions
// (OpenGLFixedFunctionMaterialLoader); the shared steps drawEntry, drawMesh and bindTexture are here.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/ShaderConstantValue.h"
#include "engine/resources/Material.h"

namespace engine {

namespace renderer {
struct RenderPassState;
}  // namespace renderer

class OpenGLFixedFunctionMaterialBinding;
class TextureResource;

// What the context function prepares for one run: the pass, and five words the material's own
// functions may use between the begin, entry and end functions of that run.
struct FixedFunctionDrawContext {
    const renderer::RenderPassState* pass = nullptr;
    std::array<std::uintptr_t, 5> words{};
};

class OpenGLFixedFunctionMaterial : public Material {
    KR_CLASS(OpenGLFixedFunctionMaterial, Material)

    static constexpr std::size_t kConstantSlots = 5;

    // A slot with an empty name is not a constant. Only the first five alternatives of
    // ShaderConstantValue (i32, f32, colorf, v2f, v3f) are used.
    struct NamedConstant {
        std::string name;
        ShaderConstantValue default_value;
    };

    using RunFunction = void (*)(renderer::RenderBatch& batch, FixedFunctionDrawContext& context);
    using ContextFunction = void (*)(FixedFunctionDrawContext& context, renderer::RenderBatch& batch,
                                     const renderer::RenderPassState& pass);
    // The binding is the entry's, already known to be one of this material kind.
    using EntryFunction = void (*)(renderer::RenderBatch& batch, const renderer::RenderQueueEntry& entry,
                                   const OpenGLFixedFunctionMaterialBinding& binding,
                                   FixedFunctionDrawContext& context);

    // Copies the name and render state of `source`; five empty constants, the default context and
    // entry functions, no begin or end function, fog off.
    OpenGLFixedFunctionMaterial(ResourceLoader* loader, const MaterialProperties& source);
    ~OpenGLFixedFunctionMaterial() override;

    [[nodiscard]] std::shared_ptr<MaterialBinding> createBinding() override;
    // Records the render state only: a lone binding names no mesh to draw.
    void apply(renderer::RenderBatch& batch, const renderer::RenderPassState& pass,
               const MaterialBinding& binding) override;
    void render(renderer::RenderBatch& batch, const renderer::RenderPassState& pass,
                const std::vector<renderer::RenderQueueEntry*>& entries) override;
    // The same name, properties, constants, functions and fog switch; not filed with the manager.
    [[nodiscard]] std::shared_ptr<Material> clone() override;

    // False for a slot out of range.
    bool setNamedConstant(std::size_t slot, std::string name, ShaderConstantValue defaultValue);
    [[nodiscard]] const std::array<NamedConstant, kConstantSlots>& getNamedConstants() const {
        return m_constants;
    }

    void setBeginFunction(RunFunction function) { m_begin = function; }
    void setEndFunction(RunFunction function) { m_end = function; }
    void setContextFunction(ContextFunction function) { m_context = function; }
    void setEntryFunction(EntryFunction function) { m_entry = function; }
    void setFog(bool fog) { m_fog = fog; }
    [[nodiscard]] RunFunction getBeginFunction() const { return m_begin; }
    [[nodiscard]] RunFunction getEndFunction() const { return m_end; }
    [[nodiscard]] ContextFunction getContextFunction() const { return m_context; }
    [[nodiscard]] EntryFunction getEntryFunction() const { return m_entry; }
    [[nodiscard]] bool getFog() const { return m_fog; }

    // The URI the material loader hands it out under.
    void assignURI(URI uri) { setURI(std::move(uri)); }

    // The default context function: the pass in the first word, zero in the others.
    static void prepareDrawContext(FixedFunctionDrawContext& context, renderer::RenderBatch& batch,
                                   const renderer::RenderPassState& pass);
    // The default entry function: unit 0 textured with slot 0 (every unit off when it is empty), then
    // drawMesh.
    static void drawEntry(renderer::RenderBatch& batch, const renderer::RenderQueueEntry& entry,
                          const OpenGLFixedFunctionMaterialBinding& binding,
                          FixedFunctionDrawContext& context);
    // The entry's vertex layout, then the mesh's binds and draw; a mesh with bone data whose binding
    // holds a palette is drawn blended on the CPU instead (SkinnedVertexBuffer), or not at all when it
    // keeps no copy of its vertices.
    static void drawMesh(renderer::RenderBatch& batch, const renderer::RenderQueueEntry& entry);
    // Binds `texture` to the unit the stream last selected, with its texture matrix when it has one,
    // and the wrap and filter modes its GL texture does not have yet. A texture that is not a GL
    // texture instance binds nothing (name 0).
    static void bindTexture(renderer::RenderBatch& batch, TextureResource* texture);

private:
    std::array<NamedConstant, kConstantSlots> m_constants;
    RunFunction m_begin = nullptr;
    RunFunction m_end = nullptr;
    ContextFunction m_context = &prepareDrawContext;
    EntryFunction m_entry = &drawEntry;
    bool m_fog = false;
    std::vector<renderer::RenderQueueEntry*> m_sorted;
};

}  // namespace engine

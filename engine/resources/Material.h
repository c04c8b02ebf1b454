#pragma once
// A material: how drawn geometry meets the frame (culling, depth, blending, stencil, the render
// queue), as one MaterialProperties record, and the drawing state it records before its draws. The
// renderer derives the concrete materials; each actor or render component that draws with one holds
// a binding of its own, made by createBinding.

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "engine/resources/MaterialProperties.h"
#include "engine/resources/Resource.h"

namespace engine {

namespace renderer {
class RenderBatch;
struct RenderPassState;
struct RenderQueueEntry;
}  // namespace renderer

class MaterialBinding;

class Material : public Resource {
    KR_CLASS(Material, Resource)

    // The builtin materials: URIs of the scheme "builtin", each served by a loader of the renderer.
    enum Builtin : std::uint32_t {
        DefaultBackground,
        DefaultOpaque,
        DefaultOpaqueNoCulling,
        DefaultSky,
        DefaultTransparent,
        DefaultTransparentOverlay,
        DefaultTransparentAdditive,
        DefaultTransparentBackfaceCulling,
        DefaultTransparentSplitAlphaChannel,
        DefaultText,
        DefaultTextShadowed,
        DefaultLines,
        DefaultLinesSmooth,
        DefaultBasicWireframe,
        DefaultOpaqueOverlay,
        DefaultPointSprites,
        DefaultPointSpritesAdditive,
        DefaultSkyPlane,
        DefaultOpaqueFog,
        DefaultTransparentFog,
        DefaultTransparentAdditiveFog,
        DefaultTransparentBackfaceCullingFog,
        BuiltinCount,
    };
    struct BuiltinEntry {
        Builtin builtin;
        const char* path;
        // The name scripts see it under on Material (the path's last part); null for those scripts
        // do not see.
        const char* script_name;
    };
    [[nodiscard]] static const URI& builtinURI(Builtin builtin);
    // All of them, in the order of Builtin.
    [[nodiscard]] static std::span<const BuiltinEntry> builtinEntries();

    ~Material() override;

    // A new binding of this material, of the material's own binding kind. The material must be held
    // by a shared pointer: the binding keeps it alive.
    [[nodiscard]] virtual std::shared_ptr<MaterialBinding> createBinding() = 0;
    // Records the material's drawing state and the binding's constants for one draw.
    virtual void apply(renderer::RenderBatch& batch, const renderer::RenderPassState& pass,
                       const MaterialBinding& binding) = 0;
    // Records the draws of consecutive entries of this material in one call, sorted as the pass's
    // sort mode says, so that they can share the program, texture and uniform setup.
    virtual void render(renderer::RenderBatch& batch, const renderer::RenderPassState& pass,
                        const std::vector<renderer::RenderQueueEntry*>& entries) = 0;
    // A new material of the same kind with a copy of the properties, which the caller may change.
    [[nodiscard]] virtual std::shared_ptr<Material> clone() = 0;

    MaterialProperties properties;

protected:
    explicit Material(ResourceLoader* loader, URI uri = URI()) : Resource(loader, std::move(uri)) {}
    Material(ResourceLoader* loader, URI uri, const MaterialProperties& preset)
        : Resource(loader, std::move(uri)), properties(preset) {}
};

}  // namespace engine

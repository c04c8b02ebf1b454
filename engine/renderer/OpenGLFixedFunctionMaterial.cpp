/*
 * Records the draw commands for mesh entries that share one fixed-function material into a
 * RenderBatch. A run goes through render, which drops entries it cannot draw, sorts the rest into
 * m_sorted, records the shared state and then calls the material's context, begin, entry and end
 * functions in that order. The default entry function binds a texture and passes on to drawMesh,
 * which chooses between the mesh's own buffers and a copy blended on the CPU. m_sorted is scratch
 * storage kept between calls, so render must not be entered again on the same material while it
 * runs.
 */
#include "engine/renderer/OpenGLFixedFunctionMaterial.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/FixedFunctionCommands.h"
#include "engine/renderer/MaterialState.h"
#include "engine/renderer/OpenGLFixedFunctionMaterialBinding.h"
#include "engine/renderer/OpenGLTexture.h"
#include "engine/renderer/OpenGLTextureInstance.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderPassState.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/resources/MeshResource.h"

KR_CLASS_IMPL(engine::OpenGLFixedFunctionMaterial, engine::Material, "engine::OpenGLFixedFunctionMaterial")

namespace engine {

using renderer::RenderBatch;
using renderer::RenderPassState;
using renderer::RenderQueueEntry;

namespace {

OpenGLTextureInstance* instanceOf(TextureResource* texture) {
    return texture == nullptr ? nullptr : casting::fast_cast<OpenGLTextureInstance>(texture);
}

const OpenGLFixedFunctionMaterialBinding* bindingOf(const RenderQueueEntry& entry) {
    return entry.binding == nullptr ? nullptr
                                    : casting::fast_cast<OpenGLFixedFunctionMaterialBinding>(entry.binding);
}

// The sort key comes from the texture in slot 0. An entry without a binding or texture gets 0 and,
// as keys are unsigned, sorts to the front: keys 7, 0 and 3 end up as 0, 3, 7.
std::uint32_t textureKeyOf(const RenderQueueEntry& entry) {
    const OpenGLFixedFunctionMaterialBinding* binding = bindingOf(entry);
    const OpenGLTextureInstance* instance = binding == nullptr ? nullptr : instanceOf(binding->textureAt(0));
    return instance == nullptr ? 0 : instance->getTextureKey();
}

// Texture key, then mesh (any fixed order keeps one mesh's entries together), then actor id.
bool lessByState(const RenderQueueEntry* a, const RenderQueueEntry* b) {
    const std::uint32_t ka = textureKeyOf(*a);
    const std::uint32_t kb = textureKeyOf(*b);
    if (ka != kb) {
        return ka < kb;
    }
    if (a->mesh != b->mesh) {
        // std::less gives a total order even for pointers to unrelated objects, which the built-in
        // < does not promise and std::sort relies on.
        return std::less<>()(a->mesh, b->mesh);
    }
    return a->order_key < b->order_key;
}

}  // namespace

OpenGLFixedFunctionMaterial::OpenGLFixedFunctionMaterial(ResourceLoader* loader,
                                                         const MaterialProperties& source)
    : Material(loader, URI(), source) {}

OpenGLFixedFunctionMaterial::~OpenGLFixedFunctionMaterial() = default;

std::shared_ptr<MaterialBinding> OpenGLFixedFunctionMaterial::createBinding() {
    // lock() yields null when no shared pointer owns this object, where shared_from_this() would
    // throw. The binding is built from a shared pointer, so a material on the stack cannot have
    // one.
    auto self = std::static_pointer_cast<OpenGLFixedFunctionMaterial>(weak_from_this().lock());
    if (!self) {
        dbg::print(
            "OpenGLFixedFunctionMaterial::createBinding - WARNING - '%s' is not held by a shared pointer",
            properties.name.c_str());
        return nullptr;
    }
    return std::make_shared<OpenGLFixedFunctionMaterialBinding>(self);
}

void OpenGLFixedFunctionMaterial::apply(RenderBatch& batch, const RenderPassState& pass,
                                        const MaterialBinding& /*binding*/) {
    // This is the same first step as in render, but fog and depth offset are not recorded here.
    renderer::appendMaterialState(batch, properties, pass);
}

bool OpenGLFixedFunctionMaterial::setNamedConstant(std::size_t slot, std::string name,
                                                   ShaderConstantValue defaultValue) {
    if (slot >= kConstantSlots) {
        return false;
    }
    // A binding copies the defaults when it is constructed but looks names up on the material at
    // each call. Set the constants before making bindings: a later change of default does not
    // reach the existing ones, and a change of type would leave them expecting the old type.
    m_constants[slot] = {std::move(name), std::move(defaultValue)};
    return true;
}

std::shared_ptr<Material> OpenGLFixedFunctionMaterial::clone() {
    // The constructor gives the copy an empty URI and the default functions, so each remaining
    // setting is carried over by hand; a new member that affects drawing must be added here too.
    // m_sorted is left out because render refills it.
    auto copy = std::make_shared<OpenGLFixedFunctionMaterial>(getLoader(), properties);
    copy->m_constants = m_constants;
    copy->m_begin = m_begin;
    copy->m_end = m_end;
    copy->m_context = m_context;
    copy->m_entry = m_entry;
    copy->m_fog = m_fog;
    return copy;
}

void OpenGLFixedFunctionMaterial::render(RenderBatch& batch, const RenderPassState& pass,
                                         const std::vector<RenderQueueEntry*>& entries) {
    // Clearing keeps the vector's capacity, so later runs of similar size need no allocation.
    m_sorted.clear();
    for (RenderQueueEntry* entry : entries) {
        if (entry == nullptr || entry->mesh == nullptr) {
            continue;
        }
        // Dropping these entries here is what lets the draw loop dereference the result of
        // bindingOf without a test.
        if (bindingOf(*entry) == nullptr) {
            dbg::print(
                "OpenGLFixedFunctionMaterial::render - WARNING - an entry of '%s' has no fixed-function "
                "binding; it is not drawn",
                properties.name.c_str());
            continue;
        }
        m_sorted.push_back(entry);
    }
    switch (pass.sort_mode) {
        case RenderPassState::GroupedByMaterial:
            std::sort(m_sorted.begin(), m_sorted.end(), lessByState);
            break;
        case RenderPassState::FrontToBack:
            std::sort(
                m_sorted.begin(), m_sorted.end(), [](const RenderQueueEntry* a, const RenderQueueEntry* b) {
                    // Depth decides first and state only breaks ties. With depths 5, 2 and 2, both
                    // entries at 2 come first, ordered between themselves by texture key, mesh and
                    // order key, and the one at 5 follows.
                    return a->sort_depth != b->sort_depth ? a->sort_depth < b->sort_depth : lessByState(a, b);
                });
            break;
        case RenderPassState::BackToFront:
            std::sort(
                m_sorted.begin(), m_sorted.end(), [](const RenderQueueEntry* a, const RenderQueueEntry* b) {
                    // Only the depth comparison is reversed, so that farther entries are recorded
                    // before nearer ones; ties use the same ascending state order as above.
                    return a->sort_depth != b->sort_depth ? a->sort_depth > b->sort_depth : lessByState(a, b);
                });
            break;
        // Any other mode keeps the order in which the entries were passed in.
        default:
            break;
    }

    renderer::appendMaterialState(batch, properties, pass);
    if (m_fog) {
        renderer::EnableCommand enable;
        enable.capability = renderer::Capability_Fog;
        (void)batch.push(enable);
    } else {
        // The switch is recorded in both cases, so this run does not depend on the fog setting an
        // earlier run left in the stream.
        renderer::DisableCommand disable;
        disable.capability = renderer::Capability_Fog;
        (void)batch.push(disable);
    }
    // Always recorded, so that an offset left on by an earlier run is switched off.
    renderer::DepthOffsetCommand offset;
    // Any non-zero value switches the offset on, negative ones included.
    offset.enable = properties.z_depth_offset != 0.0F ? 1 : 0;
    offset.offset = properties.z_depth_offset;
    (void)batch.push(offset);

    FixedFunctionDrawContext context;
    // The context function runs before begin so that begin, entry and end all see what it
    // prepared. It is called without a null test, as is the entry function, so neither may be set
    // to null; begin and end are optional.
    m_context(context, batch, pass);
    if (m_begin != nullptr) {
        m_begin(batch, context);
    }
    // Matrix and colour are recorded for each entry before its entry function, which can therefore
    // count on both. With no entries left the loop does nothing, yet the shared state and the
    // begin and end functions still take effect.
    for (const RenderQueueEntry* entry : m_sorted) {
        renderer::LoadModelViewMatrixCommand model_view;
        // The size is taken from the command's array, so the entry's matrix must have the same
        // element type and layout.
        std::memcpy(model_view.matrix, entry->model_view.m, sizeof model_view.matrix);
        (void)batch.push(model_view);
        renderer::ColorCommand color;
        color.red = entry->color.r;
        color.green = entry->color.g;
        color.blue = entry->color.b;
        color.alpha = entry->color.a;
        (void)batch.push(color);
        m_entry(batch, *entry, *bindingOf(*entry), context);
    }
    if (m_end != nullptr) {
        m_end(batch, context);
    }
}

void OpenGLFixedFunctionMaterial::prepareDrawContext(FixedFunctionDrawContext& context,
                                                     RenderBatch& /*batch*/, const RenderPassState& pass) {
    context.pass = &pass;
    // The words are cleared for each run, so nothing a material stored in them during one run
    // carries over to the next. The pass is kept as a pointer and must outlive the context.
    context.words.fill(0);
}

void OpenGLFixedFunctionMaterial::drawEntry(RenderBatch& batch, const RenderQueueEntry& entry,
                                            const OpenGLFixedFunctionMaterialBinding& binding,
                                            FixedFunctionDrawContext& /*context*/) {
    // The units are reset before the bind because bindTexture selects no unit itself and works on
    // the one last selected.
    if (TextureResource* const texture = binding.textureAt(0)) {
        (void)batch.push(renderer::ResetTextureUnitsCommand{});
        bindTexture(batch, texture);
    } else {
        (void)batch.push(renderer::DisableAllTextureUnitsCommand{});
    }
    drawMesh(batch, entry);
}

void OpenGLFixedFunctionMaterial::drawMesh(RenderBatch& batch, const RenderQueueEntry& entry) {
    const VertexDescription& layout = entry.mesh->getVertexDescription();
    // The cast is repeated here instead of using bindingOf, which returns a const binding, because
    // skinnedVertices may have to create the buffer.
    auto* const binding = entry.binding == nullptr
                              ? nullptr
                              : casting::fast_cast<OpenGLFixedFunctionMaterialBinding>(entry.binding);
    if (binding != nullptr && !binding->palette().empty() &&
        layout.has(VertexDescription::Slot_BoneWeights) && layout.has(VertexDescription::Slot_BoneIndices)) {
        // The fixed-function pipeline cannot read bone data: the binding's buffer holds the mesh
        // blended on the CPU.
        renderer::SkinnedVertexBuffer& skinned = binding->skinnedVertices();
        // The palette serial goes along with the rows, as it changes whenever they do. On failure
        // the mesh is skipped, since drawing it unblended would ignore the pose.
        if (skinned.prepare(*entry.mesh, binding->palette(), binding->paletteSerial())) {
            skinned.draw(batch);
        } else {
            dbg::print(
                "OpenGLFixedFunctionMaterial::render - WARNING - a skinned mesh of '%s' keeps no copy of "
                "its vertices to blend; it is not drawn",
                binding->getMaterial()->properties.name.c_str());
        }
        return;
    }
    (void)batch.push(renderer::SetVertexLayoutCommand::make(layout));
    entry.mesh->bind(batch);
    entry.mesh->draw(batch);
}

void OpenGLFixedFunctionMaterial::bindTexture(RenderBatch& batch, TextureResource* texture) {
    OpenGLTextureInstance* const instance = instanceOf(texture);
    // In OpenGL, name 0 stands for the default texture, so a texture of another kind leaves no
    // earlier texture bound.
    const std::uint32_t name = instance == nullptr ? 0 : instance->getGLName();
    std::optional<Matrix4> transform;
    if (instance != nullptr && instance->hasTransform()) {
        transform = instance->getEffectiveTransform();
    }
    if (transform) {
        renderer::BindTextureWithMatrixCommand bind;
        bind.texture = name;
        std::memcpy(bind.matrix, transform->m, sizeof bind.matrix);
        (void)batch.push(bind);
    } else {
        renderer::BindTextureCommand bind;
        bind.texture = name;
        (void)batch.push(bind);
    }
    // This must follow the bind, because OpenGL applies texture parameters to the texture
    // currently bound.
    if (instance != nullptr) {
        instance->appendParameterCommands(batch);
    }
}

}  // namespace engine

/*
 * Records the draw commands of one material's queue entries into a render batch. A run starts in
 * render, which appends the blend and depth state, fills a context and picks entry-major or
 * pass-major order. Both orders ask each pass for the program that suits a mesh's vertex layout,
 * switch programs when it differs from the last one, and then record uniforms, attributes and the
 * mesh, or one merged draw for several alike entries. Passes hold plain program pointers, so each
 * program given to a pass is also kept as a dependency of the material.
 */
#include "engine/renderer/OpenGLShaderMaterial.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "engine/core/dbg/Print.h"
#include "engine/math/Matrix4.h"
#include "engine/renderer/HashString.h"
#include "engine/renderer/MaterialState.h"
#include "engine/renderer/MergedDrawWriter.h"
#include "engine/renderer/OpenGLES20Commands.h"
#include "engine/renderer/OpenGLGPUProgramResource.h"
#include "engine/renderer/OpenGLShaderMaterialBinding.h"
#include "engine/renderer/OpenGLTextureInstance.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/RenderCommands.h"
#include "engine/renderer/RenderQueueEntry.h"
#include "engine/renderer/ShaderSemantics.h"
#include "engine/resources/MeshResource.h"

KR_CLASS_IMPL(engine::OpenGLShaderMaterial, engine::Material, "engine::OpenGLShaderMaterial")

namespace engine {

using renderer::RenderBatch;
using renderer::RenderPassState;
using renderer::RenderQueueEntry;
using Uniform = OpenGLGPUProgramResource::UniformInfo;

namespace {

// Lower bound for the size of the depth shift in offsetProjection, so that even a tiny offset, or
// one whose quotient cannot be formed, still moves the depth a little.
constexpr float kLeastDepthOffset = 4.8e-7F;

// The sixteen floats are copied into the command, so callers may pass a local array that is gone
// before the batch is played back.
void pushMatrix(RenderBatch& batch, std::int32_t location, const float* matrix) {
    renderer::UniformMatrix4Command command;
    command.location = static_cast<std::uint32_t>(location);
    std::memcpy(command.matrix, matrix, sizeof command.matrix);
    (void)batch.push(command);
}

void pushInt(RenderBatch& batch, std::int32_t location, std::int32_t value) {
    renderer::UniformIntCommand command;
    command.location = static_cast<std::uint32_t>(location);
    command.value = value;
    (void)batch.push(command);
}

void pushIdentity(RenderBatch& batch, std::int32_t location) {
    renderer::UniformIdentityMatrixCommand command;
    command.location = static_cast<std::uint32_t>(location);
    (void)batch.push(command);
}

void pushApplyDefault(RenderBatch& batch, std::int32_t location) {
    renderer::ApplyUniformDefaultCommand command;
    command.location = static_cast<std::uint32_t>(location);
    (void)batch.push(command);
}

void pushVec4(RenderBatch& batch, std::int32_t location, const Color<float>& c) {
    renderer::UniformVec4Command command;
    command.location = static_cast<std::uint32_t>(location);
    command.values[0] = c.r;
    command.values[1] = c.g;
    command.values[2] = c.b;
    command.values[3] = c.a;
    (void)batch.push(command);
}

// Gives null for a null texture, so callers need one test for both "no texture" and "nothing to
// bind".
OpenGLTextureInstance* instanceOf(TextureResource* texture) {
    return texture == nullptr ? nullptr : casting::fast_cast<OpenGLTextureInstance>(texture);
}

// The instance's transform when it has one, else "use the default" (the identity).
void pushTextureMatrix(RenderBatch& batch, std::int32_t location, const OpenGLTextureInstance* instance) {
    if (instance != nullptr && instance->hasTransform()) {
        if (const auto transform = instance->getEffectiveTransform()) {
            pushMatrix(batch, location, transform->m);
            return;
        }
    }
    // For the diffuse and glyph textures this default is the identity that changeProgram pushes
    // between its begin and end markers. Without this command the uniform would keep the matrix of
    // the entry drawn before.
    pushApplyDefault(batch, location);
}

// Texture unit 0's key, for sorting like textures together.
std::int32_t textureKeyOf(const RenderQueueEntry& entry) {
    const auto* binding = static_cast<const OpenGLShaderMaterialBinding*>(entry.binding);
    const OpenGLTextureInstance* instance = binding == nullptr ? nullptr : instanceOf(binding->textureAt(0));
    return instance == nullptr ? 0 : static_cast<std::int32_t>(instance->getTextureKey());
}

// Orders by program, then texture, then mesh, so the costlier changes happen least often;
// order_key settles the rest. It reads entry->program, so the caller must have filled that in for
// the current pass before sorting. std::less is used because a plain < on unrelated pointers has
// no guaranteed order, which std::sort needs.
bool lessByState(const RenderQueueEntry* a, const RenderQueueEntry* b) {
    if (a->program != b->program) {
        return std::less<>()(a->program, b->program);
    }
    const std::int32_t ka = textureKeyOf(*a);
    const std::int32_t kb = textureKeyOf(*b);
    if (ka != kb) {
        return ka < kb;
    }
    if (a->mesh != b->mesh) {
        return std::less<>()(a->mesh, b->mesh);
    }
    return a->order_key < b->order_key;
}

void bindTexture(RenderBatch& batch, TextureResource* texture, const Uniform& uniform, std::int32_t unit) {
    OpenGLTextureInstance* const instance = instanceOf(texture);
    // A uniform without a location skips the sampler part, yet its linked matrix and validity
    // uniforms are still written below, since the program may use those on their own.
    if (uniform.location != OpenGLGPUProgramResource::kNoLocation) {
        renderer::SelectTextureUnitCommand select;
        select.sampler_location = static_cast<std::uint32_t>(uniform.location);
        select.unit = static_cast<std::uint32_t>(unit);
        (void)batch.push(select);
        // The unit is selected first because GL binds textures, and sets their parameters, on the
        // active unit. With no instance the unit is cleared, otherwise the texture of an earlier
        // entry would show through.
        if (instance != nullptr) {
            renderer::BindUnitTextureCommand bind;
            bind.texture = instance->getGLName();
            (void)batch.push(bind);
            instance->appendParameterCommands(batch);
        } else {
            (void)batch.push(renderer::UnbindUnitTextureCommand{});
        }
        renderer::UniformSamplerCommand sampler;
        sampler.location = static_cast<std::uint32_t>(uniform.location);
        sampler.unit = unit;
        (void)batch.push(sampler);
    }
    if (uniform.linked_matrix_location != OpenGLGPUProgramResource::kNoLocation) {
        pushTextureMatrix(batch, uniform.linked_matrix_location, instance);
    }
    if (uniform.linked_validity_location != OpenGLGPUProgramResource::kNoLocation) {
        pushInt(batch, uniform.linked_validity_location, texture != nullptr ? 1 : 0);
    }
}

}  // namespace

OpenGLShaderMaterial::NamedConstant OpenGLShaderMaterial::makeNamedConstant(const char* name,
                                                                            ShaderConstantValue value) {
    // The hash lets recordConstant reject most names without comparing strings. The type has to be
    // taken from the value before the value is moved into default_value. A null name becomes an
    // empty one.
    NamedConstant constant;
    constant.name = name == nullptr ? "" : name;
    constant.name_hash = renderer::hashString(constant.name);
    constant.value_type = shaderConstantValueType(value.index());
    constant.default_value = std::move(value);
    return constant;
}

OpenGLGPUProgramResource* OpenGLShaderMaterial::RenderPass::programFor(const VertexDescription& layout) {
    // Without variants the default program serves every layout. It may be null, and the recording
    // loops then skip the entry for this pass.
    if (programs.empty()) {
        return default_program;
    }
    if (const auto exact = programs.find(layout); exact != programs.end()) {
        return exact->second;
    }
    OpenGLGPUProgramResource* best = nullptr;
    std::uint32_t best_score = 0;
    for (const auto& [candidate, program] : programs) {
        // How well the mesh serves the variant: a variant that reads data the mesh lacks (colours,
        // say) would draw with GL's constant attribute values instead.
        const std::uint32_t score = layout.matchScore(candidate);
        // The comparison is strict and starts from zero, so a variant that scores 0 is not chosen
        // and the first of equal scores wins. Scores of 0, 3 and 3 pick the second candidate;
        // scores of 0 and 0 leave best null and fall to the default program.
        if (score > best_score) {
            best_score = score;
            best = program;
        }
    }
    if (best == nullptr) {
        best = default_program;
    }
    // The choice is stored under the mesh's own layout, so the next lookup is an exact hit without
    // scoring. This happens after the loop because inserting while walking the map could upset the
    // iteration. A null result is remembered as well.
    programs.emplace(layout, best);
    return best;
}

OpenGLShaderMaterial::OpenGLShaderMaterial(ResourceLoader* loader, const MaterialProperties& preset, URI uri)
    : Material(loader, std::move(uri), preset) {
    // These are starting capacities to avoid early reallocation, not limits on the number of
    // constants or passes.
    m_constants.reserve(6);
    m_passes.reserve(2);
}

OpenGLShaderMaterial::~OpenGLShaderMaterial() = default;

std::shared_ptr<MaterialBinding> OpenGLShaderMaterial::createBinding() {
    // The binding is handed a shared pointer to its material, which can be had only if the
    // material itself lives in one. For a material on the stack or in a unique pointer the lock
    // gives null, and the caller gets null with a warning.
    auto self = std::static_pointer_cast<OpenGLShaderMaterial>(weak_from_this().lock());
    if (!self) {
        dbg::print("OpenGLShaderMaterial::createBinding - WARNING - '%s' is not held by a shared pointer",
                   properties.name.c_str());
        return nullptr;
    }
    return std::make_shared<OpenGLShaderMaterialBinding>(self);
}

void OpenGLShaderMaterial::apply(RenderBatch& batch, const RenderPassState& pass,
                                 const MaterialBinding& /*binding*/) {
    // Appends just the fixed state of the material. The binding is not consulted here; its
    // textures and constants are recorded per entry by recordUniforms.
    renderer::appendMaterialState(batch, properties, pass);
}

void OpenGLShaderMaterial::keepProgram(const std::shared_ptr<OpenGLGPUProgramResource>& program) {
    // One program may serve several layouts or passes, so it is added once however often it is
    // set.
    if (!hasDependency(program)) {
        addDependency(program);
    }
}

bool OpenGLShaderMaterial::setPassProgram(std::size_t pass, const VertexDescription& layout,
                                          const std::shared_ptr<OpenGLGPUProgramResource>& program) {
    // The pass must exist already; this call does not create one. A bad index or a null program
    // changes nothing and returns false.
    if (pass >= m_passes.size() || !program) {
        return false;
    }
    // Assigning instead of inserting matters: programFor may have stored a fallback under this
    // same layout, and the explicit program has to replace it. The map holds a bare pointer, so
    // keepProgram must go with it.
    m_passes[pass].programs.insert_or_assign(layout, program.get());
    keepProgram(program);
    return true;
}

bool OpenGLShaderMaterial::setPassDefaultProgram(std::size_t pass,
                                                 const std::shared_ptr<OpenGLGPUProgramResource>& program) {
    if (pass >= m_passes.size() || !program) {
        return false;
    }
    m_passes[pass].default_program = program.get();
    keepProgram(program);
    return true;
}

bool OpenGLShaderMaterial::copyPass(std::size_t pass, const RenderPass& source) {
    if (pass >= m_passes.size()) {
        return false;
    }
    // The source pass may belong to another material whose dependencies keep its programs alive.
    // This material has to hold them itself before it takes over the bare pointers, or they would
    // dangle once the other material is gone. Null entries, which programFor can leave behind, are
    // skipped.
    const auto keep = [this](OpenGLGPUProgramResource* program) {
        if (program != nullptr) {
            keepProgram(std::static_pointer_cast<OpenGLGPUProgramResource>(program->shared_from_this()));
        }
    };
    keep(source.default_program);
    for (const auto& [layout, program] : source.programs) {
        keep(program);
    }
    m_passes[pass] = source;
    return true;
}

std::shared_ptr<Material> OpenGLShaderMaterial::clone() {
    // The copy gets the same loader and properties, hooks, constants and passes, but no URI. Its
    // scratch list and its "already warned" flag start afresh. The passes bring bare program
    // pointers along, which is why the dependencies are carried over next.
    auto copy = std::make_shared<OpenGLShaderMaterial>(getLoader(), properties);
    copy->m_pre_render = m_pre_render;
    copy->m_post_render = m_post_render;
    copy->m_constants = m_constants;
    copy->m_passes = m_passes;
    // The programs are ours already; the copy keeps them alive for itself.
    for (std::size_t i = 0; i < getDependencyCount(); ++i) {
        if (auto program = std::dynamic_pointer_cast<OpenGLGPUProgramResource>(getDependency(i))) {
            copy->keepProgram(program);
        }
    }
    return copy;
}

void OpenGLShaderMaterial::offsetProjection(float* out, const float* projection, float z, float offset) {
    // Starts from an exact copy, since a single element differs in the end. The buffer out needs
    // room for 16 floats.
    std::memcpy(out, projection, sizeof(float) * 16);
    // For a perspective matrix whose w is -z, the shift of q = offset / (z * (z + offset)) gives a
    // point at view depth z the depth value of z + offset. Take z = -10, offset = 1,
    // projection[10] = -1, projection[11] = -2: q is 1/90, out[10] becomes about -0.978, and the
    // depth goes from 0.8 to 0.778, just what a point at -9 has.
    const float denominator = z * (z + offset);
    float magnitude = kLeastDepthOffset;
    float sign = offset < 0.0F ? -1.0F : 1.0F;
    // The product is zero when the entry sits at the eye or the offset would carry it there, for
    // example z = -10 with offset 10. The least shift with the sign of the offset is then used in
    // place of a division by zero; the same holds if the quotient overflows.
    if (denominator != 0.0F) {
        const float q = offset / denominator;
        if (std::isfinite(q)) {
            sign = q < 0.0F ? -1.0F : 1.0F;
            magnitude = std::max(kLeastDepthOffset, std::fabs(q));
        }
    }
    out[10] = projection[10] - projection[11] * sign * magnitude;
}

void OpenGLShaderMaterial::render(RenderBatch& batch, const RenderPassState& pass,
                                  const std::vector<RenderQueueEntry*>& entries) {
    renderer::appendMaterialState(batch, properties, pass);
    ShaderRenderContext context;
    context.pass = pass;
    // The context carries its own copy of the projection, from which recordUniforms derives the
    // shifted matrix of each entry when a depth offset is set.
    std::memcpy(context.projection, pass.transforms.projection, sizeof context.projection);
    context.depth_offset = properties.z_depth_offset;
    context.has_depth_offset = properties.z_depth_offset != 0.0F;
    if (m_pre_render != nullptr) {
        m_pre_render(*this, batch, context);
    }
    // Blended entries must keep the order they were given, so each is finished with all its passes
    // before the next begins. With entries A, B and passes 1, 2 this gives A1 A2 B1 B2, while
    // pass-major order gives A1 B1 A2 B2 and may sort within a pass. Grouping by material or a
    // tie_break of 1 gives up the entry-major order.
    if (properties.blend_mode != 0 && pass.sort_mode != RenderPassState::GroupedByMaterial &&
        pass.tie_break != 1) {
        recordRunEntryMajor(batch, context, entries);
    } else {
        recordRunPassMajor(batch, context, entries);
    }
    if (m_post_render != nullptr) {
        m_post_render(*this, batch, context);
    }
}

void OpenGLShaderMaterial::recordRunEntryMajor(RenderBatch& batch, const ShaderRenderContext& context,
                                               const std::vector<RenderQueueEntry*>& entries) {
    // Starts as null so that the first entry drawn binds its program, whatever an earlier material
    // left bound.
    const OpenGLGPUProgramResource* current = nullptr;
    // With one pass, entry-major order draws the entries one after the other, so alike neighbours merge.
    const bool merges = m_passes.size() == 1 && m_passes.front().merge_draws;
    std::size_t unmerged_until = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        RenderQueueEntry* const entry = entries[i];
        if (entry == nullptr || entry->mesh == nullptr) {
            continue;
        }
        // Up to unmerged_until the entries are already known to be alike but not mergeable. If the
        // run asked for at 3 ends at 8 without a program, entries 3 to 7 are drawn singly and the
        // question is put again at 8.
        if (merges && i >= unmerged_until) {
            const MergedRun run = mergedRunFrom(m_passes.front(), entries, i, context);
            if (run.program != nullptr) {
                current = drawMerged(run, entries, i, current, batch, context);
                // The loop's own increment then lands on run.end, the first entry the merged draw
                // did not cover.
                i = run.end - 1;
                continue;
            }
            unmerged_until = run.end;
        }
        for (RenderPass& pass : m_passes) {
            if (pass.filter != nullptr && !pass.filter(*this, pass, *entry)) {
                continue;
            }
            OpenGLGPUProgramResource* const program = pass.programFor(entry->mesh->getVertexDescription());
            if (program == nullptr) {
                continue;
            }
            if (program != current) {
                changeProgram(*program, batch, context);
                current = program;
            }
            drawEntry(pass, *program, *entry, batch, context);
        }
    }
}

void OpenGLShaderMaterial::recordRunPassMajor(RenderBatch& batch, const ShaderRenderContext& context,
                                              const std::vector<RenderQueueEntry*>& entries) {
    // The list is a member so that its storage is reused from run to run. Null entries and entries
    // without a mesh are dropped here, since the comparators and loops below use both pointers
    // unchecked.
    m_sorted.clear();
    for (RenderQueueEntry* entry : entries) {
        if (entry != nullptr && entry->mesh != nullptr) {
            m_sorted.push_back(entry);
        }
    }
    const std::uint32_t mode = context.pass.sort_mode;
    for (RenderPass& pass : m_passes) {
        // Runs mostly share one mesh: its program is looked up once, not per entry.
        const MeshResource* last_mesh = nullptr;
        OpenGLGPUProgramResource* last_program = nullptr;
        for (RenderQueueEntry* entry : m_sorted) {
            // The list holds no null mesh, so the first entry never matches the initial null and
            // its program is looked up.
            if (entry->mesh != last_mesh) {
                last_mesh = entry->mesh;
                last_program = pass.programFor(entry->mesh->getVertexDescription());
            }
            // Written anew for each pass and before the sort, because lessByState compares this
            // field and the draw loop reads it back. The value left from the previous pass may
            // name a different program.
            entry->program = last_program;
        }
        // The render list has usually put a depth-sorted run in order already.
        const auto sortBy = [this](auto less) {
            if (!std::is_sorted(m_sorted.begin(), m_sorted.end(), less)) {
                std::sort(m_sorted.begin(), m_sorted.end(), less);
            }
        };
        if (mode == RenderPassState::GroupedByMaterial) {
            sortBy(lessByState);
        } else if (mode == RenderPassState::FrontToBack) {
            // Smaller sort_depth comes first here, larger first in the back-to-front case; equal
            // depths fall back to grouping by state. In a mode other than these three the list
            // stays as it is.
            sortBy([](const RenderQueueEntry* a, const RenderQueueEntry* b) {
                return a->sort_depth != b->sort_depth ? a->sort_depth < b->sort_depth : lessByState(a, b);
            });
        } else if (mode == RenderPassState::BackToFront) {
            sortBy([](const RenderQueueEntry* a, const RenderQueueEntry* b) {
                return a->sort_depth != b->sort_depth ? a->sort_depth > b->sort_depth : lessByState(a, b);
            });
        }
        const GPUProgramResource* current = nullptr;
        std::size_t unmerged_until = 0;
        for (std::size_t i = 0; i < m_sorted.size(); ++i) {
            RenderQueueEntry* const entry = m_sorted[i];
            // A pass with no program for this layout cannot draw it.
            auto* const program = static_cast<OpenGLGPUProgramResource*>(entry->program);
            if (program == nullptr) {
                continue;
            }
            if (pass.merge_draws && i >= unmerged_until) {
                const MergedRun run = mergedRunFrom(pass, m_sorted, i, context);
                if (run.program != nullptr) {
                    current = drawMerged(run, m_sorted, i, current, batch, context);
                    i = run.end - 1;
                    continue;
                }
                unmerged_until = run.end;
            }
            if (program != current) {
                changeProgram(*program, batch, context);
                current = program;
            }
            if (pass.filter != nullptr && !pass.filter(*this, pass, *entry)) {
                continue;
            }
            drawEntry(pass, *program, *entry, batch, context);
        }
    }
}

void OpenGLShaderMaterial::changeProgram(const OpenGLGPUProgramResource& program, RenderBatch& batch,
                                         const ShaderRenderContext& context) {
    // The program is bound first because GL writes uniforms into the program in use. Between the
    // begin and end commands come the values a later "apply default" refers to: identity for
    // texture matrices and 0 for the validity flags.
    program.bind(batch);
    (void)batch.push(renderer::BeginUniformDefaultsCommand{});
    for (const Uniform& uniform : program.getUniforms()) {
        switch (uniform.semantic) {
            case UniformSemantic_DiffuseTexture:
            case UniformSemantic_DiffuseAlphaTexture:
            case UniformSemantic_GlyphTexture:
            case UniformSemantic_GlyphOutlineTexture:
                if (uniform.linked_matrix_location != OpenGLGPUProgramResource::kNoLocation) {
                    pushIdentity(batch, uniform.linked_matrix_location);
                }
                if (uniform.linked_validity_location != OpenGLGPUProgramResource::kNoLocation) {
                    pushInt(batch, uniform.linked_validity_location, 0);
                }
                break;
            case UniformSemantic_DiffuseTextureMatrix:
                pushIdentity(batch, uniform.location);
                break;
            case UniformSemantic_DiffuseTextureIsValid:
                pushInt(batch, uniform.location, 0);
                break;
            default:
                break;
        }
    }
    (void)batch.push(renderer::EndUniformDefaultsCommand{});
    for (const Uniform& uniform : program.getUniforms()) {
        // Camera values are the same for the whole run, so they are set once per program change
        // and not per entry. The range tests rely on the order of the semantic enum: adding a
        // value inside the range makes it a camera uniform.
        if (uniform.semantic < UniformSemantic_Projection ||
            uniform.semantic > UniformSemantic_WorldUnitsToPixelsRatio) {
            continue;
        }
        // With a depth offset the projection differs from entry to entry, so recordUniforms writes
        // it and its inverse itself. The comparison depends on those two standing at the start of
        // the camera range.
        if (context.has_depth_offset && uniform.semantic <= UniformSemantic_InverseProjection) {
            continue;
        }
        renderer::SetBuiltinUniformCommand command;
        command.location = static_cast<std::uint32_t>(uniform.location);
        command.builtin = static_cast<std::uint32_t>(uniform.semantic - kFirstCameraUniformSemantic);
        (void)batch.push(command);
    }
}

void OpenGLShaderMaterial::drawEntry(const RenderPass& pass, const OpenGLGPUProgramResource& program,
                                     RenderQueueEntry& entry, RenderBatch& batch,
                                     const ShaderRenderContext& context) {
    // The hook runs before the uniforms of the entry are recorded, so for a uniform that both
    // write, the material's value comes later in the batch and wins.
    if (pass.pre_draw != nullptr) {
        pass.pre_draw(*this, pass, entry, batch, context);
    }
    const auto* binding = static_cast<const OpenGLShaderMaterialBinding*>(entry.binding);
    recordUniforms(program, entry, binding, batch, context);

    recordAttributes(program, entry.mesh->getVertexDescription(), batch);
    entry.mesh->bind(batch);
    entry.mesh->draw(batch);
    if (pass.post_draw != nullptr) {
        pass.post_draw(*this, pass, entry, batch, context);
    }
}

void OpenGLShaderMaterial::recordAttributes(const OpenGLGPUProgramResource& program,
                                            const VertexDescription& layout, RenderBatch& batch) {
    for (const auto& attribute : program.getAttributes()) {
        if (attribute.location == OpenGLGPUProgramResource::kNoLocation) {
            continue;
        }
        // Attribute semantics count from 1 and layout slots from 0: semantic 3 reads slot 2. A
        // semantic of 0 has no slot and is treated like data the mesh does not have.
        const auto element = attribute.semantic >= 1
                                 ? layout.getElement(static_cast<std::size_t>(attribute.semantic - 1))
                                 : std::nullopt;
        if (element) {
            const std::uint32_t type = element->type();
            const bool byte_type =
                type == VertexDescription::DataType_I8 || type == VertexDescription::DataType_U8;
            // Byte colours are normalised so that 255 reaches the shader as 1.0. Bone weights ask
            // for it whatever their type; GL ignores the flag for float data.
            const bool normalize = (attribute.semantic == AttributeSemantic_Color && byte_type) ||
                                   attribute.semantic == AttributeSemantic_BoneWeights;
            renderer::SetVertexAttributeCommand command;
            command.index = static_cast<std::uint32_t>(attribute.location);
            command.packed = renderer::SetVertexAttributeCommand::pack(element->count(), layout.getStride(),
                                                                       element->offset(), type, normalize);
            (void)batch.push(command);
        } else {
            // The array is switched off explicitly, since one left enabled by an earlier draw
            // would read from a buffer that does not fit this mesh.
            renderer::DisableVertexAttributeCommand command;
            command.index = static_cast<std::uint32_t>(attribute.location);
            (void)batch.push(command);
        }
    }
}

OpenGLShaderMaterial::MergedRun OpenGLShaderMaterial::mergedRunFrom(
    RenderPass& pass, const std::vector<RenderQueueEntry*>& entries, std::size_t first,
    const ShaderRenderContext& context) {
    using renderer::MergedDrawWriter;
    MergedRun run;
    run.end = first + 1;
    // Hooks and filters work on single entries and a depth offset gives each its own projection,
    // so none of these can share a draw. The last entry has no neighbour to merge with. The result
    // is then a run of one without a program, which the caller draws the usual way.
    if (!pass.merge_draws || pass.pre_draw != nullptr || pass.post_draw != nullptr ||
        pass.filter != nullptr || context.has_depth_offset || run.end >= entries.size()) {
        return run;
    }
    const RenderQueueEntry& head = *entries[first];
    // Each candidate is compared with the head and not with its neighbour, so the whole run agrees
    // with the one entry whose uniforms drawMerged records. Matrices must be affine because the
    // vertices are transformed ahead of the shader, with no perspective divide.
    const auto joins = [&head](const RenderQueueEntry* next) {
        return next != nullptr && next->mesh != nullptr && MergedDrawWriter::isAffine(next->model_view) &&
               MergedDrawWriter::drawAlike(head, *next);
    };
    if (head.mesh == nullptr || head.mesh->getMergeableGeometry() == nullptr ||
        !MergedDrawWriter::isAffine(head.model_view) || !joins(entries[first + 1])) {
        return run;
    }
    const VertexDescription& source = head.mesh->getVertexDescription();
    const auto* const binding = static_cast<const OpenGLShaderMaterialBinding*>(head.binding);
    const bool textured =
        binding != nullptr && (binding->textureAt(0) != nullptr || binding->textureAt(1) != nullptr);
    std::optional<VertexDescription> layout = MergedDrawWriter::streamLayoutFor(source, textured);
    // The program is chosen for the layout of the merged stream, not for that of the mesh, so it
    // can differ from the one the entries would use singly.
    OpenGLGPUProgramResource* const program = layout ? pass.programFor(*layout) : nullptr;
    const auto* const color = program == nullptr ? nullptr : program->findAttribute(AttributeSemantic_Color);
    run.vertex_colors = color != nullptr && color->location != OpenGLGPUProgramResource::kNoLocation;
    // Without a colour attribute the whole draw has one colour, the global one, which must be everyone's.
    const bool mergeable = program != nullptr && MergedDrawWriter::programReads(*program, *layout) &&
                           (run.vertex_colors || !source.has(VertexDescription::Slot_Color));
    std::size_t end = first + 1;
    // The colour test counts only for a run that can merge without vertex colours. Red, red, blue
    // then ends after the second entry, and blue begins a run of its own. For a run that cannot
    // merge the colour is ignored, so the stretch the caller may skip is as long as possible.
    while (end < entries.size() && joins(entries[end]) &&
           (!mergeable || run.vertex_colors || entries[end]->color == head.color)) {
        ++end;
    }
    // Alike entries that cannot merge are reported as a run without a program, so that the caller
    // draws them one by one without asking again for each.
    run.end = end;
    // A differing colour can stop the run right after the head; a merged draw of one entry would
    // gain nothing, so no program is set.
    if (mergeable && end > first + 1) {
        run.program = program;
        run.layout = *layout;
    }
    return run;
}

const OpenGLGPUProgramResource* OpenGLShaderMaterial::drawMerged(
    const MergedRun& run, const std::vector<RenderQueueEntry*>& entries, std::size_t first,
    const GPUProgramResource* current, RenderBatch& batch, const ShaderRenderContext& context) {
    if (run.program != current) {
        changeProgram(*run.program, batch, context);
    }
    // The vertices arrive in view space, coloured: the program gets what leaves them as they are.
    RenderQueueEntry merged = *entries[first];
    // The work is done on a copy, so the queue entry keeps its own matrix and colour. The identity
    // has no view depth for offsetProjection to use, which is no problem because mergedRunFrom
    // refuses runs with a depth offset.
    merged.model_view = Matrix4();
    if (run.vertex_colors) {
        merged.color = {1.0F, 1.0F, 1.0F, 1.0F};
    }
    recordUniforms(*run.program, merged, static_cast<const OpenGLShaderMaterialBinding*>(merged.binding),
                   batch, context);
    recordAttributes(*run.program, run.layout, batch);
    renderer::MergedDrawWriter::record(
        batch, run.layout, std::span<RenderQueueEntry* const>(entries).subspan(first, run.end - first));
    // Returned so that the caller's record of the bound program stays right and the next entry
    // with the same program does not bind it again.
    return run.program;
}

void OpenGLShaderMaterial::recordUniforms(const OpenGLGPUProgramResource& program,
                                          const RenderQueueEntry& entry,
                                          const OpenGLShaderMaterialBinding* binding, RenderBatch& batch,
                                          const ShaderRenderContext& context) {
    float projection[16];
    if (context.has_depth_offset) {
        // Element 11 of the model-view matrix is its z translation, the view depth of the entry's
        // origin. The whole entry is shifted by the amount worked out for that one point.
        offsetProjection(projection, context.projection, entry.model_view.m[11], context.depth_offset);
    } else {
        std::memcpy(projection, context.projection, sizeof projection);
    }
    TextureResource* const texture0 = binding == nullptr ? nullptr : binding->textureAt(0);
    TextureResource* const texture1 = binding == nullptr ? nullptr : binding->textureAt(1);
    for (const Uniform& uniform : program.getUniforms()) {
        switch (uniform.semantic) {
            case UniformSemantic_ModelView:
                pushMatrix(batch, uniform.location, entry.model_view.m);
                break;
            case UniformSemantic_ModelViewProjection: {
                float product[16];
                // Uses the local projection, so a depth offset reaches shaders that take the
                // combined matrix as well as those that take the projection alone.
                Matrix4::multiply(product, projection, entry.model_view.m);
                pushMatrix(batch, uniform.location, product);
                break;
            }
            case UniformSemantic_GlobalColor:
                pushVec4(batch, uniform.location, entry.color);
                break;
            case UniformSemantic_DiffuseTexture:
            case UniformSemantic_GlyphTexture:
                bindTexture(batch, texture0, uniform, 0);
                break;
            case UniformSemantic_DiffuseAlphaTexture:
            case UniformSemantic_GlyphOutlineTexture:
                bindTexture(batch, texture1, uniform, 1);
                break;
            case UniformSemantic_DiffuseTextureMatrix:
                pushTextureMatrix(batch, uniform.location, instanceOf(texture0));
                break;
            case UniformSemantic_DiffuseTextureIsValid:
                pushInt(batch, uniform.location, texture0 != nullptr ? 1 : 0);
                break;
            case UniformSemantic_Projection:
                // Without a depth offset changeProgram has already set this uniform for the run,
                // and writing it again for each entry would be wasted work.
                if (context.has_depth_offset) {
                    pushMatrix(batch, uniform.location, projection);
                }
                break;
            case UniformSemantic_InverseProjection:
                if (context.has_depth_offset) {
                    float inverse[16];
                    std::memcpy(inverse, projection, sizeof inverse);
                    (void)Matrix4::invert(inverse);
                    pushMatrix(batch, uniform.location, inverse);
                }
                break;
            case UniformSemantic_Constant:
                if (binding != nullptr) {
                    recordConstant(batch, uniform, *binding);
                }
                break;
            default:
                break;
        }
    }
}

void OpenGLShaderMaterial::recordConstant(RenderBatch& batch, const Uniform& uniform,
                                          const OpenGLShaderMaterialBinding& binding) {
    std::size_t index = 0;
    for (; index < m_constants.size(); ++index) {
        // The hash is compared first as the cheap test; the name then decides, since two names may
        // share a hash.
        if (m_constants[index].name_hash == uniform.name_hash && m_constants[index].name == uniform.name) {
            break;
        }
    }
    const auto& values = binding.getValues();
    // The values of a binding match the material's constants by index. A uniform without a
    // constant of its name, or a binding with fewer values than the material has constants,
    // records nothing and the uniform keeps what it had.
    if (index >= m_constants.size() || index >= values.size()) {
        return;
    }
    const ShaderConstantValue& value = values[index];
    const auto location = static_cast<std::uint32_t>(uniform.location);
    if (uniform.value_type == ShaderValueType_Sampler2D ||
        uniform.value_type == ShaderValueType_SamplerCube) {
        // For a sampler the constant holds the number of a texture unit, not a texture: the value
        // 1 binds the binding's second texture to unit 1.
        const auto* unit = std::get_if<std::int32_t>(&value);
        if (unit == nullptr || (*unit != 0 && *unit != 1)) {
            // Only the binding's two texture units exist; anything else would bind past them.
            if (!m_reported_sampler_constant) {
                // Set on the first warning so that a bad constant does not print again for each
                // entry in each frame.
                m_reported_sampler_constant = true;
                dbg::print(
                    "OpenGLShaderMaterial::render - WARNING - sampler '%s' of material '%s' is fed "
                    "by a constant that is not texture unit 0 or 1; it stays unbound",
                    uniform.name.c_str(), properties.name.c_str());
            }
            return;
        }
        bindTexture(batch, binding.textureAt(static_cast<std::size_t>(*unit)), uniform, *unit);
        return;
    }
    // The tags have to follow the order of the variant's alternatives, because the index picks the
    // case and std::get throws if the case names another type.
    switch (value.index()) {
        case ShaderConstantTag_I32:
            pushInt(batch, uniform.location, std::get<std::int32_t>(value));
            break;
        case ShaderConstantTag_F32: {
            renderer::UniformFloatCommand command;
            command.location = location;
            command.value = std::get<float>(value);
            (void)batch.push(command);
            break;
        }
        case ShaderConstantTag_Color:
            pushVec4(batch, uniform.location, std::get<Color<float>>(value));
            break;
        case ShaderConstantTag_V2F: {
            const auto& v = std::get<Vector2<float>>(value);
            renderer::UniformVec2Command command;
            command.location = location;
            command.values[0] = v.x;
            command.values[1] = v.y;
            (void)batch.push(command);
            break;
        }
        case ShaderConstantTag_V3F: {
            const auto& v = std::get<Vector3<float>>(value);
            renderer::UniformVec3Command command;
            command.location = location;
            command.values[0] = v.x;
            command.values[1] = v.y;
            command.values[2] = v.z;
            (void)batch.push(command);
            break;
        }
        case ShaderConstantTag_V4FArray: {
            const auto& elements = std::get<ShaderConstantArray>(value).elements;
            // An empty vector has no front element to take an address from, so the default is
            // asked for instead.
            if (elements.empty()) {
                pushApplyDefault(batch, uniform.location);
            } else {
                // The array is passed on as a flat run of floats with a count of vectors: three
                // elements are read as 12 floats. Padding or an extra member in Vector4 would
                // shift each vector after the first, so the size is checked when compiling.
                static_assert(sizeof(Vector4<float>) == 4 * sizeof(float));
                (void)renderer::appendUniformVec4Array(batch, location, &elements.front().x,
                                                       static_cast<std::uint32_t>(elements.size()));
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace engine

/*
 * Turns the models of one file into game objects, split by whether a model has animations. Those
 * without any are merged into batches once, kept in the resource and turned into one mesh object
 * per batch at every static spawn; an animated model gets an object of its own at every dynamic
 * spawn. Both paths create their objects through the same helper, which decides between child and
 * root, and both do nothing without a file.
 */
#include "engine/hydra/skeleton/GrannySceneResource.h"

#include "engine/hydra/GameObject.h"
#include "engine/hydra/MeshRenderComponent.h"
#include "engine/hydra/RenderComponent.h"
#include "engine/hydra/TransformComponent.h"
#include "engine/hydra/World.h"
#include "engine/hydra/skeleton/SkeletonComponent.h"
#include "engine/hydra/skeleton/SkeletonRenderComponent.h"
#include "engine/models/GrannyFileResource.h"
#include "engine/models/GrannyMeshBuilder.h"
#include "engine/models/SkeletonResource.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"

KR_CLASS_IMPL(engine::GrannySceneResource, engine::Resource, "engine::GrannySceneResource")

namespace engine {

namespace {

// A single bit of a batch's flags, tested with a mask: flags of 17 (16 + 1) make a billboard,
// flags of 15 do not.
constexpr std::uint32_t kBillboardFlag = 16;

// The models with animations (animated) or without, in file order.
std::vector<const GrannyFileResource::ModelWithMetadata*> modelsOf(const GrannyFileResource& file,
                                                                   bool animated) {
    std::vector<const GrannyFileResource::ModelWithMetadata*> models;
    for (const auto& model : file.getModels()) {
        // The two booleans differ exactly when the model is wanted: with animated true, an empty
        // animation list gives true != true and the model is left out.
        if (animated != model->animations.empty()) {
            models.push_back(model.get());
        }
    }
    return models;
}

hydra::GameObject* makeObject(hydra::World& world, const hydra::GameObjectHandle& parent,
                              const Vector3<float>& position) {
    // A handle that yields no object counts as no parent, so the new object becomes a root of the
    // world. Callers have to check the result for null.
    hydra::GameObject* const under = parent ? parent.get() : nullptr;
    const hydra::GameObjectHandle made = under != nullptr ? under->spawn() : world.createGameObject();
    hydra::GameObject* const object = made.get();
    if (object != nullptr) {
        if (hydra::TransformComponent* const transform = object->ensureTransform()) {
            transform->setLocalPosition(position);
        }
    }
    return object;
}

}  // namespace

GrannySceneResource::GrannySceneResource(ResourceLoader* loader, std::shared_ptr<GrannyFileResource> file)
    : Resource(loader), m_file(std::move(file)) {
    if (m_file) {
        setURI(m_file->getURI());
    }
}

GrannySceneResource::~GrannySceneResource() = default;

void GrannySceneResource::spawnStaticModels(hydra::World& world, hydra::GameObjectHandle parent,
                                            const Vector3<float>& position,
                                            std::vector<hydra::GameObjectHandle>* handlesOut) {
    if (!m_file) {
        return;
    }
    // Tests presence, not emptiness: a file without static models stores an empty list and is not
    // gone through again.
    if (!m_static_batches) {
        const std::vector<const GrannyFileResource::ModelWithMetadata*> models = modelsOf(*m_file, false);
        m_static_batches = m_file->buildStaticBatchMeshes(models, GrannyMeshBuilder::staticLayout());
    }
    const std::shared_ptr<TextureResource> white =
        Resources::instance().get<TextureResource>(URI("builtin", "white"));
    for (const StaticBatchEntry& entry : *m_static_batches) {
        hydra::GameObject* const object = makeObject(world, parent, position);
        // A failed object is skipped without a placeholder, so positions in handlesOut need not
        // match batch numbers.
        if (object == nullptr) {
            continue;
        }
        object->setStatic(true);
        if (auto* const render = object->addComponent<hydra::MeshRenderComponent>()) {
            render->setMaterial(entry.material);
            render->setMesh(entry.mesh);
            // A billboard turns with the camera, so the static mark given above is taken back for
            // it.
            if ((entry.flags & kBillboardFlag) != 0) {
                object->setStatic(false);
                render->setBillboardMode(hydra::RenderComponent::ViewplaneAligned);
            }
            const std::optional<GrannyTextureKey>* const keys[2] = {&entry.texture0, &entry.texture1};
            for (int unit = 0; unit < 2; ++unit) {
                // A batch without a key leaves the unit untouched; a key whose texture the file
                // cannot find gets white instead.
                if (!*keys[unit]) {
                    continue;
                }
                std::shared_ptr<TextureResource> texture = m_file->findTexture(**keys[unit]);
                render->setTexture(unit, texture ? texture : white);
            }
        }
        if (handlesOut != nullptr) {
            handlesOut->push_back(hydra::GameObjectHandle(object));
        }
    }
}

void GrannySceneResource::spawnDynamicModels(hydra::World& world, hydra::GameObjectHandle parent,
                                             const Vector3<float>& position,
                                             std::map<std::string, hydra::GameObjectHandle>* namesOut) {
    if (!m_file) {
        return;
    }
    for (const GrannyFileResource::ModelWithMetadata* const model : modelsOf(*m_file, true)) {
        hydra::GameObject* const object = makeObject(world, parent, position);
        if (object == nullptr) {
            continue;
        }
        const std::shared_ptr<SkeletonResource> skeleton = m_file->getSkeletonResource(*model);
        // The local shared pointer keeps the skeleton resource alive while the component is being
        // constructed from the raw one.
        object->addComponent<hydra::SkeletonComponent>(skeleton.get());
        if (!model->meshes.empty()) {
            object->addComponent<hydra::SkeletonRenderComponent>();
        }
        // Two models named "door" leave two objects in the world but one entry here, so the first
        // is no longer reachable by name.
        if (namesOut != nullptr) {
            (*namesOut)[GrannyModel::modelName(*model)] = hydra::GameObjectHandle(object);
        }
    }
}

void GrannySceneResource::spawnAll(hydra::World& world, const hydra::GameObjectHandle& parent,
                                   const Vector3<float>& position,
                                   std::vector<hydra::GameObjectHandle>* handlesOut,
                                   std::map<std::string, hydra::GameObjectHandle>* namesOut) {
    spawnStaticModels(world, parent, position, handlesOut);
    spawnDynamicModels(world, parent, position, namesOut);
}

}  // namespace engine

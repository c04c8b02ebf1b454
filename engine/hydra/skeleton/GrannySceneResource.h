#pragma once
// A model file seen as a scene of an entity world: every model without animations becomes a static,
// batched mesh object (one object a batch, with a mesh render component), every model with animations
// an object with a skeleton component (and a skeleton render component when the model has meshes).
// The scene depends on the file resource of the same URI, which it keeps alive; the batches are built
// at the first static spawn and shared by every later one. The scene keeps no record of the objects it
// made: they belong to the world.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/hydra/GameObjectHandle.h"
#include "engine/math/Vector3.h"
#include "engine/models/StaticBatchEntry.h"
#include "engine/resources/Resource.h"

namespace engine {

class GrannyFileResource;

namespace hydra {
class World;
}

class GrannySceneResource : public Resource {
    KR_CLASS(GrannySceneResource, Resource)

    GrannySceneResource(ResourceLoader* loader, std::shared_ptr<GrannyFileResource> file);
    ~GrannySceneResource() override;

    // Each new object is a child of the parent's object when the parent handle is valid, else a root of
    // the world, with its local position at `position`; the handles (in spawn order) or the model
    // names (a later model of a name replaces an earlier one) go to the outputs given.
    void spawnStaticModels(hydra::World& world, hydra::GameObjectHandle parent,
                           const Vector3<float>& position,
                           std::vector<hydra::GameObjectHandle>* handlesOut = nullptr);
    void spawnDynamicModels(hydra::World& world, hydra::GameObjectHandle parent,
                            const Vector3<float>& position,
                            std::map<std::string, hydra::GameObjectHandle>* namesOut = nullptr);
    void spawnAll(hydra::World& world, const hydra::GameObjectHandle& parent, const Vector3<float>& position,
                  std::vector<hydra::GameObjectHandle>* handlesOut = nullptr,
                  std::map<std::string, hydra::GameObjectHandle>* namesOut = nullptr);

    [[nodiscard]] const std::shared_ptr<GrannyFileResource>& getFile() const { return m_file; }
    // Absent until the first static spawn.
    [[nodiscard]] const std::optional<std::vector<StaticBatchEntry>>& getStaticBatches() const {
        return m_static_batches;
    }

private:
    std::shared_ptr<GrannyFileResource> m_file;
    std::optional<std::vector<StaticBatchEntry>> m_static_batches;
};

}  // namespace engine

#pragma once
// A mesh resource as actors use it: something to draw, with optional bounds.

#include <optional>

#include "engine/math/BoundingBox.h"
#include "engine/resources/Resource.h"

namespace engine {

class MeshResource : public Resource {
    KR_CLASS(MeshResource, Resource)

    MeshResource() = default;
    explicit MeshResource(std::optional<BoundingBox> bounds) : m_bounds(bounds) {}
    MeshResource(ResourceLoader* loader, URI uri, std::optional<BoundingBox> bounds = std::nullopt)
        : Resource(loader, std::move(uri)), m_bounds(bounds) {}
    ~MeshResource() override;

    [[nodiscard]] virtual std::optional<BoundingBox> getBounds() const { return m_bounds; }

protected:
    std::optional<BoundingBox> m_bounds;
};

}  // namespace engine

#pragma once
// A texture that makes per-use instances of itself, as the renderer's texture instances do: each
// clone is a new object that remembers the texture it was made from.

#include <memory>

#include "engine/resources/TextureResource.h"

namespace kr::test {

class InstancedTexture final : public engine::TextureResource {
public:
    InstancedTexture() = default;
    explicit InstancedTexture(std::shared_ptr<InstancedTexture> source) : m_source(std::move(source)) {}

    [[nodiscard]] std::shared_ptr<engine::TextureResource> clone() override;

    // The texture this instance was made from (the original, through any number of copies).
    [[nodiscard]] const InstancedTexture* origin() const { return m_source ? m_source->origin() : this; }

private:
    std::shared_ptr<InstancedTexture> m_source;
};

}  // namespace kr::test

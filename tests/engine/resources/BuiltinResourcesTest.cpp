/*
 * Requests resources of the "builtin" database, which need no file, and checks how long they live
 * and who shares them. The material is one shared object, while each request for a render target
 * makes a new one. The counts are compared with a baseline taken inside the test, because the
 * manager is shared by the whole program and may already watch other instances.
 */
#include <gtest/gtest.h>

#include "engine/resources/Material.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/RenderTarget.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"

namespace {

using engine::Resources;
using engine::URI;

// Returns the one manager of the process, so what a test loads stays visible to later ones.
Resources& resources() {
    return Resources::instance();
}

TEST(BuiltinResources, SharedMaterialAndSpriteAndARenderTargetPerRequest) {
    const auto material = resources().get<engine::Material>(URI("builtin", "material/default_transparent"));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(resources().get<engine::Material>(URI("builtin", "material/default_transparent")), material);
    EXPECT_EQ(material->getURI(), URI("builtin", "material/default_transparent"));
    EXPECT_NE(material->getLoader(), nullptr);

    const auto sprite = resources().get<engine::MeshResource>(URI("builtin", "sprite"));
    ASSERT_NE(sprite, nullptr);
    ASSERT_TRUE(sprite->getBounds().has_value());
    // The sprite is a unit square centred on the origin, with a sliver of depth so that its box is
    // not quite flat.
    EXPECT_EQ(sprite->getBounds()->min, Vector3<float>(-0.5F, -0.5F, -0.00001F));
    EXPECT_EQ(sprite->getBounds()->max, Vector3<float>(0.5F, 0.5F, 0.00001F));

    // Asking for the wrong class gives nothing, even for a name that exists.
    EXPECT_EQ(resources().get<engine::MeshResource>(URI("builtin", "material/default_transparent")), nullptr);
    EXPECT_EQ(resources().get<engine::Material>(URI("builtin", "no such thing")), nullptr);

    // Clears instances that are already gone, so that the baseline counts only living ones.
    resources().pruneInstances();
    const std::size_t watched = resources().getInstanceCount();
    auto first = resources().get<engine::RenderTarget>(URI("builtin", "render_target"));
    auto second = resources().get<engine::RenderTarget>(URI("builtin", "render_target"));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getURI(), URI("builtin", "render_target"));
    // The target keeps its texture as a dependency, so that the texture is suspended after it.
    EXPECT_TRUE(first->hasDependency(first->getTextureInstance()));
    // Each target adds one watched instance, and its texture does not count separately.
    EXPECT_EQ(resources().getInstanceCount(), watched + 2);
    // Drops the only reference held here. The count is read after pruning, which removes the entry
    // of the target that has gone and leaves the second.
    first.reset();
    resources().pruneInstances();
    EXPECT_EQ(resources().getInstanceCount(), watched + 1);

    // Builtin resources survive the sweep of unreferenced ones.
    std::weak_ptr<engine::MeshResource> watch = sprite;
    // Remembers the id, so that the request after the sweep can be shown to return the same mesh.
    const auto spriteId = sprite->getId();
    resources().unloadUnreferencedResources();
    EXPECT_EQ(resources().get<engine::MeshResource>(URI("builtin", "sprite"))->getId(), spriteId);
}

}  // namespace

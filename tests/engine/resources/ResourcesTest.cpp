#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/resources/Material.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/RenderTarget.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureResource.h"

namespace {

using engine::LoadOptions;
using engine::LoadResult;
using engine::Resources;
using engine::URI;

Resources& resources() {
    return Resources::instance();
}

TEST(BuiltinResources, SharedMaterialAndSpriteAndARenderTargetPerRequest) {
    const auto material = resources().get<engine::Material>(URI("builtin", "material/default_transparent"));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(resources().get<engine::Material>(URI("builtin", "material/default_transparent")), material);
    EXPECT_EQ(material->getURI(), URI("builtin", "material/default_transparent"));

    const auto sprite = resources().get<engine::MeshResource>(URI("builtin", "sprite"));
    ASSERT_NE(sprite, nullptr);
    ASSERT_TRUE(sprite->getBounds().has_value());
    EXPECT_EQ(sprite->getBounds()->min, Vector3<float>(-0.5F, -0.5F, 0));
    EXPECT_EQ(sprite->getBounds()->max, Vector3<float>(0.5F, 0.5F, 0));

    // Asking for the wrong class gives nothing, even for a name that exists.
    EXPECT_EQ(resources().get<engine::MeshResource>(URI("builtin", "material/default_transparent")), nullptr);
    EXPECT_EQ(resources().get<engine::Material>(URI("builtin", "no such thing")), nullptr);

    const std::size_t watched = resources().watchedInstances();
    auto first = resources().get<engine::RenderTarget>(URI("builtin", "render_target"));
    auto second = resources().get<engine::RenderTarget>(URI("builtin", "render_target"));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(resources().watchedInstances(), watched + 2);
    first.reset();
    const auto runs = resources().pruneRuns();
    resources().pruneExpired();
    EXPECT_EQ(resources().pruneRuns(), runs + 1);
    EXPECT_EQ(resources().watchedInstances(), watched + 1);
}

TEST(Resources, LoadersRunInAscendingPriorityUntilOneProducesAResource) {
    std::vector<int> calls;
    const auto loader = [&calls](int priority, bool produces) {
        return [&calls, priority, produces](Resources&, const URI&, const LoadOptions&) {
            calls.push_back(priority);
            return produces ? LoadResult{std::make_shared<engine::TextureResource>(), false} : LoadResult{};
        };
    };
    resources().addLoader("prio", engine::TextureResource::staticClassInfo(), loader(30, true), 30);
    resources().addLoader("prio", engine::TextureResource::staticClassInfo(), loader(10, false), 10);
    resources().addLoader("prio", engine::TextureResource::staticClassInfo(), loader(20, true), 20);
    resources().addLoader("prio", engine::MeshResource::staticClassInfo(), loader(0, true),
                          0);  // another class
    const auto texture = resources().get<engine::TextureResource>(URI("assets", "a.prio"));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(calls, (std::vector<int>{10, 20}));
    EXPECT_EQ(texture->getURI(), URI("assets", "a.prio"));
    // Filed: the next request does not load.
    EXPECT_EQ(resources().get<engine::TextureResource>(URI("assets", "a.prio")), texture);
    EXPECT_EQ(calls.size(), 2U);
    // A request for a base class may run the loader of a derived one.
    calls.clear();
    EXPECT_NE(resources().get<engine::Resource>(URI("assets", "b.prio")), nullptr);
    EXPECT_EQ(calls, (std::vector<int>{0}));
}

TEST(Resources, OptionsReachTheLoader) {
    LoadOptions seen;
    resources().addBuiltinLoader(
        "options probe", engine::TextureResource::staticClassInfo(),
        [&seen](Resources&, const URI&, const LoadOptions& options) {
            seen = options;
            return LoadResult{std::make_shared<engine::TextureResource>(), true};
        },
        50);
    const LoadOptions options = Resources::createLoadOptions(engine::TextureOptions{5, false, false});
    ASSERT_NE(resources().get<engine::TextureResource>(URI("builtin", "options probe"), &options), nullptr);
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].first, "");
    EXPECT_EQ(std::get<engine::TextureOptions>(seen[0].second), (engine::TextureOptions{5, false, false}));
    ASSERT_NE(resources().get<engine::TextureResource>(URI("builtin", "options probe")), nullptr);
    EXPECT_TRUE(seen.empty());
}

TEST(ResourceTaskQueue, RunsTasksInOrderAndThoseQueuedMeanwhileNextTime) {
    engine::ResourceTaskQueue queue;
    std::vector<int> ran;
    queue.queueTask([&] { ran.push_back(1); });
    queue.queueTask([&] {
        ran.push_back(2);
        queue.queueTask([&] { ran.push_back(3); });
    });
    queue.flush();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(queue.pendingTasks(), 1U);
    queue.flush();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(queue.pendingTasks(), 0U);
}

TEST(Resources, SuspendAndResume) {
    resources().suspend();
    EXPECT_TRUE(resources().isSuspended());
    resources().resume();
    EXPECT_FALSE(resources().isSuspended());
}

}  // namespace

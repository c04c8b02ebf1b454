// The sprite render component: the built-in mesh, material and texture it takes when it is attached,
// and the texture-animation behaviours it keeps on its game object for its animated textures.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/URI.h"
#include "engine/hydra/SpriteRenderComponent.h"
#include "engine/hydra/TextureAnimationBehavior.h"
#include "engine/resources/AnimatedTextureData.h"
#include "engine/resources/Material.h"
#include "engine/resources/MeshResource.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureAnimation.h"
#include "engine/resources/TextureResource.h"
#include "tests/engine/hydra/RenderFixture.h"

namespace kr::test {
namespace {

using engine::URI;
using engine::hydra::GameObject;
using engine::hydra::SpriteRenderComponent;
using engine::hydra::TextureAnimationBehavior;
using TexturePtr = std::shared_ptr<engine::TextureResource>;

TexturePtr animatedTexture() {
    auto data = std::make_shared<engine::AnimatedTextureData>(nullptr);
    data->frames.push_back({"f", {}, {}, {}});
    data->animations.push_back({"a", true, {{0, "f", 0.5F}}});
    auto texture = std::make_shared<engine::TextureResource>();
    texture->setTextureAnimation(std::make_unique<engine::TextureAnimation>(nullptr, data));
    return texture;
}

// The built-in mesh and texture a sprite asks for, filed as the test's own (no GL context here);
// the transparent material is the one every actor has, the world's among them.
class SpriteRenderComponentTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        engine::Resources& resources = engine::Resources::instance();
        resources.unload(URI("builtin", "sprite"), true);
        resources.unload(URI("builtin", "white"), true);
        ASSERT_TRUE(resources.fileLoaded(URI("builtin", "sprite"), quad, nullptr));
        ASSERT_TRUE(resources.fileLoaded(URI("builtin", "white"), white, nullptr));
        transparent = resources.get<engine::Material>(
            engine::Material::builtinURI(engine::Material::DefaultTransparent));
        ASSERT_NE(transparent, nullptr);
    }
    void TearDown() override {
        engine::Resources& resources = engine::Resources::instance();
        resources.unload(URI("builtin", "sprite"), true);
        resources.unload(URI("builtin", "white"), true);
    }

    static std::vector<TextureAnimationBehavior*> players(const GameObject& object) {
        std::vector<engine::hydra::Component*> found;
        object.getAllComponents(found, TextureAnimationBehavior::staticClassInfo());
        std::vector<TextureAnimationBehavior*> out;
        for (engine::hydra::Component* const c : found) {
            out.push_back(static_cast<TextureAnimationBehavior*>(c));
        }
        return out;
    }

    std::shared_ptr<BoxMesh> quad =
        std::make_shared<BoxMesh>(engine::BoundingBox({-0.5F, -0.5F, 0}, {0.5F, 0.5F, 0}));
    std::shared_ptr<engine::Material> transparent;
    TexturePtr white = std::make_shared<engine::TextureResource>();
};

TEST_F(SpriteRenderComponentTest, AttachedItTakesTheBuiltinsAndIsVisible) {
    GameObject* const object = make("s");
    auto* const sprite = object->addComponent<SpriteRenderComponent>();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getMesh(), quad);
    EXPECT_EQ(sprite->getMaterial(), transparent);
    EXPECT_EQ(sprite->getTexture(), white);
    EXPECT_TRUE(sprite->isVisible());
    EXPECT_TRUE(recordOf(sprite).has(engine::hydra::RenderComponentRecord::kListed));
    EXPECT_EQ(sprite->getBounds(), quad->box.value());
    EXPECT_TRUE(players(*object).empty()) << "white does not animate";
}

// Each step sets unit 0 to a texture; the object then holds one behaviour per animated texture the
// sprite shows, playing it.
TEST_F(SpriteRenderComponentTest, AnimatedTexturesBringTheirBehaviourAndTakeItAway) {
    GameObject* const object = make("s");
    auto* const sprite = object->addComponent<SpriteRenderComponent>();
    const TexturePtr first = animatedTexture();
    const TexturePtr second = animatedTexture();
    const TexturePtr plain = std::make_shared<engine::TextureResource>();
    struct Step {
        int unit;
        TexturePtr texture;
        std::vector<TexturePtr> played;
    };
    const std::vector<Step> steps = {
        {0, first, {first}},         {0, first, {first}},  // the same texture again: nothing changes
        {0, second, {second}},  // an animated texture replaced by another: exactly one, the new one
        {1, first, {second, first}}, {0, plain, {first}}, {1, nullptr, {}},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        sprite->setTexture(steps[i].unit, steps[i].texture);
        std::vector<TexturePtr> played;
        for (const TextureAnimationBehavior* const behavior : players(*object)) {
            played.push_back(behavior->getTexture());
        }
        EXPECT_EQ(played, steps[i].played);
    }
}

TEST_F(SpriteRenderComponentTest, TheSameAnimatedTextureOnTwoObjectsLeavesTheOtherPlaying) {
    const TexturePtr shared = animatedTexture();
    GameObject* const a = make("a");
    GameObject* const b = make("b");
    auto* const first = a->addComponent<SpriteRenderComponent>();
    auto* const second = b->addComponent<SpriteRenderComponent>();
    first->setTexture(shared);
    second->setTexture(shared);
    first->setTexture(white);
    EXPECT_TRUE(players(*a).empty());
    ASSERT_EQ(players(*b).size(), 1U);
    EXPECT_EQ(players(*b)[0]->getTexture(), shared);
}

}  // namespace
}  // namespace kr::test

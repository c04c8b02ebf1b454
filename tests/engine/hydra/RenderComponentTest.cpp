// Render components: their flags and the visibility rule (and what the render system hears of it),
// the inherited colour, the scale, the billboard mode, the property message, the editable
// properties, and one render component per object.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/hydra/ChoiceFeature.h"
#include "engine/hydra/ClassMetadata.h"
#include "engine/hydra/GameObject_GatherPropertiesMessage.h"
#include "engine/hydra/MeshRenderComponent.h"
#include "engine/hydra/Property.h"
#include "engine/hydra/RenderComponentSetPropertyMessage.h"
#include "tests/engine/hydra/RenderFixture.h"

namespace kr::test {
namespace {

using engine::hydra::RenderComponent;
using engine::hydra::RenderComponentRecord;
using engine::hydra::RenderComponentSetPropertyMessage;
using Colour = Color<float>;

class RenderComponentTest : public RenderTest {};

TEST_F(RenderComponentTest, AFreshComponentInheritsColourAndIsHideableButNotVisible) {
    Tile* const t = tile(make("t"), false);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getFlags(), RenderComponent::kInheritsColor | RenderComponent::kHideable);
    EXPECT_FALSE(t->isVisible()) << "not hidden, but it has nothing to draw";
    EXPECT_FALSE(t->hasScale());
    EXPECT_EQ(t->getScale(), Vector3<float>(1, 1, 1));
    EXPECT_EQ(t->getColor(), Colour(1, 1, 1, 1));
    EXPECT_EQ(t->getBillboardMode(), 0U);
    EXPECT_EQ(t->getSubSystem(), tiles);
    EXPECT_EQ(t->getRenderSystem(), render);
    EXPECT_FALSE(recordOf(t).has(RenderComponentRecord::kListed));
    EXPECT_EQ(joined(hydraLog()), "");
}

// Each step changes one bit; the log shows what the sub-system heard, as the render system filed or
// unfiled the component at once.
TEST_F(RenderComponentTest, VisibilityFollowsContentHiddenAndHideable) {
    enum Op { Content, Hidden, Hideable };
    struct Step {
        Op op;
        bool value;
        bool visible;
        const char* heard;
    };
    const std::vector<Step> steps = {
        {Hidden, false, false, ""},
        {Content, true, true, "renderable:t"},
        {Hidden, true, false, "unrenderable:t"},
        {Hidden, true, false, ""},     // told once
        {Hideable, false, false, ""},  // takes effect at the next setHidden or setRenderable
        {Content, true, true, "renderable:t"},
        {Hidden, true, true, ""},  // not hideable: hiding changes nothing visible
        {Hideable, true, true, ""},
        {Hidden, true, false, "unrenderable:t"},
        {Hidden, false, true, "renderable:t"},
        {Content, false, false, "unrenderable:t"},
        {Hidden, false, false, ""},
    };
    Tile* const t = tile(make("t"), false);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        hydraLog().clear();
        const Step& s = steps[i];
        switch (s.op) {
            case Content:
                t->setRenderable(s.value);
                break;
            case Hidden:
                t->setHidden(s.value);
                break;
            case Hideable:
                t->setHideable(s.value);
                break;
        }
        EXPECT_EQ(t->isVisible(), s.visible);
        EXPECT_EQ(recordOf(t).has(RenderComponentRecord::kListed), s.visible);
        EXPECT_EQ(joined(hydraLog()), s.heard);
    }
}

TEST_F(RenderComponentTest, RemovalAndDestructionUnfileTheComponent) {
    engine::hydra::GameObject* const a = make("a");
    engine::hydra::GameObject* const b = make("b");
    Tile* const ta = tile(a);
    tile(b);
    hydraLog().clear();
    a->removeComponent(ta);
    EXPECT_EQ(joined(hydraLog()), "unrenderable:a");
    EXPECT_EQ(a->getRenderComponent(), nullptr);
    b->destroy();
    EXPECT_EQ(joined(hydraLog()), "unrenderable:a unrenderable:b");
    EXPECT_TRUE(render->getDynamicRecords().empty());
    EXPECT_EQ(render->getComponentCount(), 2);
    world.flushDestroyed();
    EXPECT_EQ(render->getComponentCount(), 0);
}

// The own colour times the own colours of the render components above, up to and including the
// first that does not inherit; objects without one are passed over; every product is clamped.
TEST_F(RenderComponentTest, TheGlobalColourMultipliesDownTheTree) {
    struct Case {
        const char* name;
        Colour grandparent;
        bool grandparentInherits;
        Colour parent;
        bool parentInherits;
        bool middleHasNone;
        Colour child;
        bool childInherits;
        Colour expected;
    };
    const Colour red(1, 0, 0, 1);
    const std::vector<Case> cases = {
        {"a parent that does not inherit stops the walk",
         red,
         true,
         {0.5F, 1, 1, 1},
         false,
         false,
         {0.8F, 0.6F, 0.4F, 1},
         true,
         {0.4F, 0.6F, 0.4F, 1}},
        {"inheriting all the way up",
         {0.5F, 0.5F, 1, 0.5F},
         true,
         {0.5F, 1, 1, 1},
         true,
         false,
         {0.8F, 0.6F, 0.4F, 1},
         true,
         {0.2F, 0.3F, 0.4F, 0.5F}},
        {"a child that does not inherit keeps its own",
         red,
         true,
         {0.5F, 1, 1, 1},
         true,
         false,
         {0.8F, 0.6F, 0.4F, 1},
         false,
         {0.8F, 0.6F, 0.4F, 1}},
        {"an object without a render component is passed over",
         {0.5F, 0.5F, 0.5F, 1},
         true,
         {},
         true,
         true,
         {0.8F, 0.6F, 0.4F, 1},
         true,
         {0.4F, 0.3F, 0.2F, 1}},
        {"every step is clamped to [0, 1]",
         {2, 2, 0.5F, 1},
         true,
         {3, -1, 4, 1},
         true,
         false,
         {0.5F, 0.5F, 0.5F, 2},
         true,
         {1, 0, 0.5F, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::hydra::GameObject* const grandparent = make("g");
        engine::hydra::GameObject* const parent = grandparent->spawn().get();
        engine::hydra::GameObject* const child = parent->spawn().get();
        Tile* const g = tile(grandparent);
        g->setColor(c.grandparent);
        g->setInheritsColor(c.grandparentInherits);
        if (!c.middleHasNone) {
            Tile* const p = tile(parent);
            p->setColor(c.parent);
            p->setInheritsColor(c.parentInherits);
        }
        Tile* const k = tile(child);
        k->setColor(c.child);
        k->setInheritsColor(c.childInherits);
        const Colour got = k->getGlobalColor();
        EXPECT_NEAR(got.r, c.expected.r, 1e-6F);
        EXPECT_NEAR(got.g, c.expected.g, 1e-6F);
        EXPECT_NEAR(got.b, c.expected.b, 1e-6F);
        EXPECT_NEAR(got.a, c.expected.a, 1e-6F);
        grandparent->destroy();
    }
}

TEST_F(RenderComponentTest, ScaleBillboardModeAndInheritanceAreTheirOwnBits) {
    Tile* const t = tile(make("t"));
    t->setScale({2, -3, 4});
    EXPECT_EQ(t->boundsChanges, 1);
    EXPECT_TRUE(t->hasScale());
    EXPECT_EQ(t->getScale(), Vector3<float>(2, -3, 4));
    engine::BoundingBox bounds;
    t->getLocalBounds(bounds);
    EXPECT_EQ(bounds, engine::BoundingBox({-1, -1.5F, -2}, {1, 1.5F, 2}));
    t->clearScale();
    EXPECT_EQ(t->boundsChanges, 1) << "clearing tells nothing";
    EXPECT_EQ(t->getScale(), Vector3<float>(1, 1, 1));

    const std::uint16_t before = t->getFlags();
    t->setBillboardMode(18);
    EXPECT_EQ(t->getBillboardMode(), 2U) << "the low four bits";
    t->setBillboardMode(-1);
    EXPECT_EQ(t->getBillboardMode(), 15U);
    t->setBillboardMode(1);
    EXPECT_EQ(t->getFlags() & ~RenderComponent::kBillboardMask, before & ~RenderComponent::kBillboardMask);
    t->setInheritsColor(false);
    EXPECT_FALSE(t->getInheritsColor());
    EXPECT_TRUE(t->isVisible()) << "none of these touch visibility";
    EXPECT_STREQ(RenderComponent::billboardModeName(1), "Viewplane Aligned");
}

// Property 0 takes a bool (hidden), property 1 a colour; anything else is ignored. The message
// reaches every render component class through the base's handler, and its clone carries the value.
TEST_F(RenderComponentTest, ThePropertyMessageHidesOrRecoloursOnlyWithTheRightValue) {
    struct Case {
        std::int32_t property;
        RenderComponentSetPropertyMessage::Value value;
        bool visible;
        Colour colour;
    };
    const Colour blue(0, 0, 1, 0.5F);
    const std::vector<Case> cases = {
        {RenderComponentSetPropertyMessage::Hidden, true, false, {1, 1, 1, 1}},
        {RenderComponentSetPropertyMessage::Hidden, blue, true, {1, 1, 1, 1}},
        {RenderComponentSetPropertyMessage::ColorProperty, blue, true, blue},
        {RenderComponentSetPropertyMessage::ColorProperty, true, true, {1, 1, 1, 1}},
        {7, true, true, {1, 1, 1, 1}},
        {-1, blue, true, {1, 1, 1, 1}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        engine::hydra::GameObject* const object = make("m");
        Slab* const s = object->addComponent<Slab>();
        s->setRenderable(true);
        RenderComponentSetPropertyMessage message(cases[i].property, cases[i].value);
        const std::unique_ptr<engine::hydra::Message> copy =
            engine::hydra::ClassMetadata::of(message.classInfo())->clone(message);
        object->sendMessage(copy.get());
        EXPECT_EQ(s->isVisible(), cases[i].visible);
        EXPECT_EQ(s->getColor(), cases[i].colour);
        object->destroy();
    }
}

TEST_F(RenderComponentTest, EditablePropertiesWriteBackOnlyWhileTheComponentLives) {
    engine::hydra::GameObject* const object = make("p");
    Tile* const t = tile(object);
    t->setBillboardMode(2);
    t->setColor({0.25F, 0.5F, 0.75F, 1});
    engine::Property root;
    engine::hydra::GameObject_GatherPropertiesMessage gather(&root);
    object->sendMessage(&gather);
    const engine::Property* const category = root.findChild("test::Tile");
    ASSERT_NE(category, nullptr);
    ASSERT_EQ(category->getChildren().size(), 4U);
    std::vector<std::string> names;
    for (const auto& child : category->getChildren()) {
        names.push_back(child->getName());
        EXPECT_TRUE(child->isWritable()) << child->getName();
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Scale", "Color", "Billboard Mode", "Inherits Color"}));

    const engine::Property& scale = *category->getChildren()[0];
    const engine::Property& colour = *category->getChildren()[1];
    const engine::Property& mode = *category->getChildren()[2];
    const engine::Property& inherits = *category->getChildren()[3];
    EXPECT_EQ(scale.getValue(),
              engine::Property::Value(engine::Property::Optional(std::optional<Vector3<float>>())));
    EXPECT_EQ(colour.getValue(), engine::Property::Value(Colour(0.25F, 0.5F, 0.75F, 1)));
    EXPECT_EQ(mode.getValue(), engine::Property::Value(engine::Property::Plain(2)));
    EXPECT_EQ(inherits.getValue(), engine::Property::Value(engine::Property::Plain(true)));
    ASSERT_EQ(mode.getFeatures().size(), 1U);
    const auto* const choices = dynamic_cast<const engine::ChoiceFeature<int>*>(mode.getFeatures()[0].get());
    ASSERT_NE(choices, nullptr);
    const std::vector<engine::ChoiceFeature<int>::Choice> expected = {
        {"No Billboarding", 0}, {"Viewplane Aligned", 1}, {"Viewpoint Aligned", 2}};
    EXPECT_EQ(choices->getChoices(), expected);

    using engine::Property;
    EXPECT_TRUE(scale.set(Property::Optional(std::optional<Vector3<float>>(Vector3<float>(1, 2, 3)))));
    EXPECT_EQ(t->getScale(), Vector3<float>(1, 2, 3));
    EXPECT_EQ(t->boundsChanges, 0) << "an editor's write stores the scale only";
    EXPECT_FALSE(scale.set(Property::Plain(Vector3<float>(4, 4, 4)))) << "a plain vector is refused";
    EXPECT_TRUE(scale.set(Property::Optional(std::optional<Vector3<float>>())));
    EXPECT_FALSE(t->hasScale()) << "an empty value empties the scale";
    EXPECT_TRUE(colour.set(Colour(1, 0, 0, 1)));
    EXPECT_EQ(t->getColor(), Colour(1, 0, 0, 1));
    EXPECT_FALSE(colour.set(Property::Plain(1.0F)));
    EXPECT_TRUE(mode.set(Property::Plain(17)));
    EXPECT_EQ(t->getBillboardMode(), 1U);
    EXPECT_FALSE(mode.set(Property::Plain(1.0F)));
    EXPECT_TRUE(inherits.set(Property::Plain(false)));
    EXPECT_FALSE(t->getInheritsColor());

    object->removeComponent(t);
    EXPECT_FALSE(colour.set(Colour(0, 1, 0, 1))) << "the component is gone";
    EXPECT_FALSE(scale.set(Property::Optional(std::optional<Vector3<float>>())));
    world.flushDestroyed();
    EXPECT_FALSE(mode.set(Property::Plain(0)));
}

TEST_F(RenderComponentTest, AnObjectHoldsOneRenderComponent) {
    engine::hydra::GameObject* const object = make("one");
    Tile* const t = tile(object);
    EXPECT_EQ(object->getRenderComponent(), t);
    EXPECT_EQ(object->addComponent<Tile>(), t) << "the existing one is of the class asked for";
    EXPECT_EQ(object->addComponent<Slab>(), nullptr) << "a Tile is no Slab";
    EXPECT_EQ(object->addComponent<engine::hydra::MeshRenderComponent>(), nullptr);
    EXPECT_EQ(object->addComponent<RenderComponent>(), t) << "a Tile is a render component";
}

}  // namespace
}  // namespace kr::test

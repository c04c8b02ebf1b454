/*
 * Effects built from short text documents are spawned under an owner actor, and the tests compare
 * the resulting actor tree, the playback time and the sprite's position with expected values. Time
 * enters in two ways: through the spawned root's tick, which moves a playing effect on, or
 * directly through seek and update on the resource. The later tests are about lifetime: a spawned
 * root keeps its effect alive, while an effect that is held elsewhere can outlive its actors. An
 * instance spawns just once, so a test that needs a fresh state loads a new one.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/effects/kRXEffectResource.h"
#include "engine/effects/kRXEffectSDObject.h"
#include "engine/effects/kRXEffectSharedData.h"
#include "engine/effects/kRXRootActor.h"
#include "engine/resources/MaterialBinding.h"
#include "engine/scene/SpriteActor.h"
#include "tests/support/EffectDocuments.h"

namespace {

using engine::ActorBase;
using engine::kRXEffectResource;
using engine::kRXRootActor;
using engine::SpriteActor;

// One second at 10 frames a second; the sprite moves along x from 0 to 10 linearly.
const std::string kLine =
    "effect_model { frame_count: 10 frames_per_second: 10 objects { name: \"s\" kind: 1 visible: true"
    " sprite { image: \"a.png\" } keyframes { frame: 0 location { x: 0 y: 0 z: 0 } }"
    " keyframes { frame: 10 location { x: 10 y: 0 z: 0 } } } }";

std::shared_ptr<kRXEffectResource> line() {
    return kr::test::loadEffect("line", kLine);
}

// Looks the actor up anew on each call, so it gives null once the tree is gone instead of a stale
// pointer. The document must have at least one object, since front() of an empty list is
// undefined.
ActorBase* firstActor(const kRXEffectResource& effect) {
    return effect.getActor(effect.getSharedData()->getObjects().front().get());
}

TEST(kRXEffectResource, SpawnsTheObjectTreeOnce) {
    const auto effect = kr::test::loadEffect(
        "spawn",
        "effect_model { frame_count: 10 frames_per_second: 10"
        " objects { name: \"s\" kind: 1 visible: true sprite { image: \"a.png\" }"
        "   children { name: \"hidden\" kind: 1 visible: false sprite { image: \"b.png\" }"
        "     children { name: \"lost\" kind: 1 visible: true sprite { image: \"missing.png\" } } } }"
        " objects { name: \"g\" kind: 3 visible: true sprite { image: \"c.png\" } } }");
    ASSERT_TRUE(effect);
    // Declared after the effect, so it is destroyed first and takes the spawned tree with it while
    // the effect still exists.
    ActorBase owner;
    const dbg::PrintCapture capture;
    kRXRootActor* const root = effect->spawn(&owner);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getOwner(), &owner);
    EXPECT_EQ(root->getEffect(), effect);
    EXPECT_EQ(effect->getRootActor(), root);
    // The root owns just the actors of the two top-level objects; "hidden" and "lost" hang below
    // the actor of their own parent.
    ASSERT_EQ(root->getNumOwned(), 2U);

    auto* const sprite = dynamic_cast<SpriteActor*>(root->getOwned(0));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getSize(), Vector2<float>(kr::test::kImageWidth, kr::test::kImageHeight));
    ASSERT_TRUE(sprite->getMaterialBinding());
    EXPECT_TRUE(sprite->getMaterialBinding()->getTexture(0));

    // A sprite object that is not visible is a plain actor; its children appear as usual.
    ActorBase* const hidden = sprite->getOwned(0);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(dynamic_cast<SpriteActor*>(hidden), nullptr);
    auto* const lost = dynamic_cast<SpriteActor*>(hidden->getOwned(0));
    ASSERT_NE(lost, nullptr);
    // A texture that cannot be loaded does not stop the spawn: the object still becomes a sprite
    // actor, but with no size, and the failure shows up as the one captured message.
    EXPECT_EQ(lost->getSize(), Vector2<float>(0, 0));
    EXPECT_EQ(capture.messages().size(), 1U);
    EXPECT_TRUE(capture.contains("kRXEffectResource::spawnChild - Child texture was not loaded!"));

    // A group object's sprite is ignored.
    EXPECT_EQ(dynamic_cast<SpriteActor*>(root->getOwned(1)), nullptr);

    EXPECT_EQ(effect->spawn(&owner), nullptr);
    EXPECT_TRUE(
        capture.contains("kRXEffectResource::spawn - This resource cannot spawn more than one effect."));
    // The refused second spawn must not leave an extra root behind. This has to be counted before
    // the next instance adds its own root to the same owner.
    EXPECT_EQ(owner.getNumOwned(), 1U);

    // Another instance of the same document spawns a tree of its own.
    const auto again = kr::test::loadEffect("spawn2", "");
    EXPECT_NE(again->spawn(&owner), nullptr);
}

TEST(kRXEffectResource, AnEmptyDocumentSpawnsABareRoot) {
    const auto effect = kr::test::loadEffect("bare", "");
    ActorBase owner;
    kRXRootActor* const root = effect->spawn(&owner);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getNumOwned(), 0U);
    root->tick(1.0F);
}

// Each step: an operation (or a tick of the root), then the time, playing flag and x shown.
TEST(kRXEffectResource, PlaybackOperations) {
    enum class Op { Play, Pause, Stop, Seek, Tick, Loop };
    struct Step {
        Op op;
        // Seconds for Tick and Seek, and nonzero for "on" with Loop; Play, Pause and Stop ignore
        // it.
        float value;
        float time;
        bool playing;
        float x;
        // End signals counted since the case began, not in this step alone.
        int ends;
    };
    struct Case {
        std::string name;
        std::vector<Step> steps;
    };
    // The duration is 10 frames / 10 a second = 1 s, so x is 10 times the time, held between 0 and
    // 10. Seek does not clamp the time itself: 4.0 stays 4.0 while x stops at 10. In the looping
    // case 0.75 + 0.5 = 1.25 wraps to 0.25; a tick of 2.0 makes 2.25, which loses one duration and
    // stays at 1.25; 0.25 more makes 1.5, which wraps to 0.5.
    const std::vector<Case> cases = {
        {"not playing: ticks do nothing", {{Op::Tick, 0.5F, 0, false, 0, 0}}},
        {"play waits for the tick", {{Op::Play, 0, 0, true, 0, 0}, {Op::Tick, 0.25F, 0.25F, true, 2.5F, 0}}},
        {"pause keeps the time",
         {{Op::Play, 0, 0, true, 0, 0},
          {Op::Tick, 0.5F, 0.5F, true, 5, 0},
          {Op::Pause, 0, 0.5F, false, 5, 0},
          {Op::Tick, 0.25F, 0.5F, false, 5, 0},
          {Op::Play, 0, 0.5F, true, 5, 0},
          {Op::Tick, 0.25F, 0.75F, true, 7.5F, 0}}},
        {"stop rewinds and shows the start",
         {{Op::Play, 0, 0, true, 0, 0},
          {Op::Tick, 0.5F, 0.5F, true, 5, 0},
          {Op::Stop, 0, 0, false, 0, 0},
          {Op::Tick, 0.5F, 0, false, 0, 0}}},
        {"seek shows at once and keeps playing as it was",
         {{Op::Seek, 0.3F, 0.3F, false, 3, 0},
          {Op::Seek, 4.0F, 4.0F, false, 10, 0},
          {Op::Seek, -1.0F, -1.0F, false, 0, 0},
          {Op::Play, 0, -1.0F, true, 0, 0},
          {Op::Seek, 0.5F, 0.5F, true, 5, 0}}},
        {"the end stops at the duration and fires once",
         {{Op::Play, 0, 0, true, 0, 0},
          {Op::Tick, 0.75F, 0.75F, true, 7.5F, 0},
          {Op::Tick, 0.5F, 1, false, 10, 1},
          {Op::Tick, 0.5F, 1, false, 10, 1},
          // Played again without a rewind, it ends again at once.
          {Op::Play, 0, 1, true, 10, 1},
          {Op::Tick, 0.1F, 1, false, 10, 2},
          {Op::Stop, 0, 0, false, 0, 2},
          {Op::Play, 0, 0, true, 0, 2},
          {Op::Tick, 0.5F, 0.5F, true, 5, 2}}},
        {"looping wraps by one duration and never ends",
         {{Op::Loop, 1, 0, false, 0, 0},
          {Op::Play, 0, 0, true, 0, 0},
          {Op::Tick, 0.75F, 0.75F, true, 7.5F, 0},
          {Op::Tick, 0.5F, 0.25F, true, 2.5F, 0},
          // Longer than the effect: once past the end until the next update wraps again.
          {Op::Tick, 2.0F, 1.25F, true, 10, 0},
          {Op::Tick, 0.25F, 0.5F, true, 5, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded again for each case, because an instance spawns once and its time, playing and
        // looping state would carry over.
        const auto effect = line();
        ActorBase owner;
        kRXRootActor* const root = effect->spawn(&owner);
        ASSERT_NE(root, nullptr);
        int ends = 0;
        // The callback takes the effect by reference. A copy of the shared pointer, stored in the
        // effect's own signal, would make the effect hold itself and never be freed.
        effect->getEndSignal().connect([&ends, &effect](kRXEffectResource* ended) {
            EXPECT_EQ(ended, effect.get());
            ++ends;
        });
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& s = c.steps[i];
            switch (s.op) {
                case Op::Play:
                    effect->play();
                    break;
                case Op::Pause:
                    effect->pause();
                    break;
                case Op::Stop:
                    effect->stop();
                    break;
                case Op::Seek:
                    effect->seek(s.value);
                    break;
                case Op::Tick:
                    root->tick(s.value);
                    break;
                case Op::Loop:
                    effect->setLooping(s.value != 0);
                    EXPECT_EQ(effect->isLooping(), s.value != 0);
                    break;
            }
            EXPECT_NEAR(effect->getTime(), s.time, 1e-6F);
            EXPECT_EQ(effect->isPlaying(), s.playing);
            // x is ten times the time, so its tolerance is ten times as wide as well.
            EXPECT_NEAR(firstActor(*effect)->getLocation().x, s.x, 1e-5F);
            EXPECT_EQ(ends, s.ends);
        }
    }
}

TEST(kRXEffectResource, TheRootKeepsItsInstanceAlive) {
    ActorBase owner;
    std::weak_ptr<kRXEffectResource> watched;
    {
        const auto effect = line();
        watched = effect;
        ASSERT_NE(effect->spawn(&owner), nullptr);
    }
    ASSERT_FALSE(watched.expired());
    // The locked pointer is a temporary that goes at the end of the statement, so the test adds no
    // lasting reference that would hide who keeps the instance alive.
    watched.lock()->play();
    ActorBase* const sprite = owner.getOwned(0)->getOwned(0);
    owner.getOwned(0)->tick(0.5F);
    EXPECT_FLOAT_EQ(sprite->getLocation().x, 5);
    owner.destroyOwned();
    owner.purgeDestroyed();
    // Checked after both calls: the owned actors are first marked for removal and then purged, and
    // with the root goes the last reference to the effect.
    EXPECT_TRUE(watched.expired());
}

// A script may hold the instance after its tree is gone; it then writes into no actor.
TEST(kRXEffectResource, AnInstanceThatOutlivesItsActorsAppliesNothing) {
    const auto effect = line();
    {
        ActorBase owner;
        ASSERT_NE(effect->spawn(&owner), nullptr);
        effect->seek(0.5F);
    }
    EXPECT_EQ(effect->getRootActor(), nullptr);
    EXPECT_EQ(firstActor(*effect), nullptr);
    effect->seek(0.75F);
    effect->stop();
    effect->play();
    // Playback runs on without actors: stop rewinds to 0, then 2.0 s is cut to the duration of 1.
    effect->update(2.0F);
    EXPECT_FLOAT_EQ(effect->getTime(), 1.0F);
    ActorBase other;
    // Losing the tree does not make the instance fresh again; it still counts as having spawned.
    EXPECT_EQ(effect->spawn(&other), nullptr);
}

// The end callback may let go of the last outside reference while the instance is updating.
TEST(kRXEffectResource, TheEndCallbackMayReleaseTheInstance) {
    auto effect = line();
    effect->getEndSignal().connect([&effect](kRXEffectResource* /*ended*/) { effect.reset(); });
    effect->play();
    // Nothing was spawned, so the local shared pointer is the one outside reference. The call goes
    // through a raw pointer because the callback empties that shared pointer in the middle of it.
    kRXEffectResource* const raw = effect.get();
    // 5 s is past the 1 s duration, so the end signal fires within this call. The raw pointer must
    // not be used afterwards.
    raw->update(5.0F);
    EXPECT_FALSE(effect);
}

}  // namespace

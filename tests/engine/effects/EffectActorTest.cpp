/*
 * Puts effect actors under an owner, gives them effects and commands, and lets time pass by
 * ticking the owner's tree. Ends are counted by a callback, so a tick that passes the end of the
 * effect shows whether the end was reported and to which actor. The effects come from one small
 * document that is written out and loaded anew under different names.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/effects/EffectActor.h"
#include "engine/effects/kRXEffectResource.h"
#include "engine/effects/kRXRootActor.h"
#include "tests/support/EffectDocuments.h"

namespace {

using engine::ActorBase;
using engine::EffectActor;
using engine::kRXEffectResource;

// 5 frames at 10 per second last 0.5 seconds, so a tick of 0.25 stays inside the effect and one of
// 1.0 passes its end.
const std::string kShort =
    "effect_model { frame_count: 5 frames_per_second: 10 objects { name: \"g\" kind: 0"
    " keyframes { frame: 5 location { x: 2 y: 4 z: 0 } } } }";

// An effect actor under `owner` with a counter of its end reports.
struct Placed {
    EffectActor* actor = nullptr;
    int ends = 0;
};

// The callback keeps a reference to placed, so placed must stay where it is while the actor can
// report an end. The result goes out through a parameter because ASSERT_NE needs a function
// returning void.
void place(ActorBase& owner, Placed& placed) {
    placed.actor = ActorBase::spawn(&owner, std::make_unique<EffectActor>());
    ASSERT_NE(placed.actor, nullptr);
    placed.actor->setOnEffectEnd([&placed](EffectActor* actor) {
        EXPECT_EQ(actor, placed.actor);
        ++placed.ends;
    });
}

TEST(EffectActor, WithoutAnEffectCommandsOnlyLog) {
    EffectActor actor;
    const dbg::PrintCapture capture;
    actor.play();
    actor.pause();
    actor.stop();
    actor.seek(1.0F);
    actor.setLooping(true);
    EXPECT_FALSE(actor.isLooping());
    EXPECT_FALSE(actor.getEffect());
    EXPECT_EQ(actor.getNumOwned(), 0U);
    for (const char* text : {"EffectActor::play - clicked", "EffectActor::pause - clicked",
                             "EffectActor::stop - clicked", "EffectActor::seek - clicked"}) {
        EXPECT_TRUE(capture.contains(text)) << text;
    }
}

TEST(EffectActor, PlaysAnEffectByURIAndReportsEachEnd) {
    ActorBase owner;
    Placed placed;
    place(owner, placed);
    placed.actor->setEffect(engine::URI(kr::test::writeEffect("short", kShort)));
    const auto effect = placed.actor->getEffect();
    ASSERT_TRUE(effect);
    ASSERT_EQ(placed.actor->getNumOwned(), 1U);
    EXPECT_EQ(effect->getRootActor(), placed.actor->getOwned(0));

    placed.actor->play();
    engine::tickActorTree(&owner, 0.25F);
    EXPECT_EQ(placed.ends, 0);
    engine::tickActorTree(&owner, 0.5F);
    EXPECT_EQ(placed.ends, 1);
    EXPECT_FALSE(effect->isPlaying());
    placed.actor->play();
    // A tick of 0.1 is enough for a second end, so playing after the end goes on from there
    // without rewinding; from the start it would take 0.5.
    engine::tickActorTree(&owner, 0.1F);
    EXPECT_EQ(placed.ends, 2);

    // Seeking reaches the effect.
    placed.actor->seek(0.25F);
    EXPECT_FLOAT_EQ(effect->getTime(), 0.25F);
    placed.actor->stop();
    EXPECT_EQ(effect->getTime(), 0.0F);

    placed.actor->setLooping(true);
    EXPECT_TRUE(placed.actor->isLooping());
    placed.actor->play();
    // 20 ticks of 0.2 make 4 seconds, eight lengths of the effect, and while looping none of these
    // ends is reported. The unchanged count also shows that the stop above reported nothing.
    for (int i = 0; i < 20; ++i) {
        engine::tickActorTree(&owner, 0.2F);
    }
    EXPECT_EQ(placed.ends, 2);

    // A URI that does not load changes nothing.
    placed.actor->setEffect(engine::URI("effects://absent.krx"));
    EXPECT_EQ(placed.actor->getEffect(), effect);
}

TEST(EffectActor, AnInstanceGivenToASecondActorMovesItsCommandsAndEnd) {
    ActorBase owner;
    Placed first;
    Placed second;
    place(owner, first);
    place(owner, second);
    const auto effect = kr::test::loadEffect("shared", kShort);
    first.actor->setEffect(effect);
    const dbg::PrintCapture capture;
    second.actor->setEffect(effect);
    EXPECT_TRUE(
        capture.contains("kRXEffectResource::spawn - This resource cannot spawn more than one effect."));
    // The tree stays under the first actor although commands and end reports now go through the
    // second.
    EXPECT_EQ(first.actor->getNumOwned(), 1U);
    EXPECT_EQ(second.actor->getNumOwned(), 0U);

    second.actor->play();
    EXPECT_TRUE(effect->isPlaying());
    engine::tickActorTree(&owner, 1.0F);
    EXPECT_EQ(first.ends, 0);
    EXPECT_EQ(second.ends, 1);

    // The second actor goes; the tree under the first plays on and reports its end to nobody.
    second.actor->destroy();
    owner.purgeDestroyed();
    first.actor->stop();
    effect->play();
    engine::tickActorTree(&owner, 1.0F);
    EXPECT_EQ(first.ends, 0);
    EXPECT_FALSE(effect->isPlaying());
}

TEST(EffectActor, ASecondEffectLeavesTheFirstTreePlaying) {
    ActorBase owner;
    Placed placed;
    place(owner, placed);
    const auto one = kr::test::loadEffect("one", kShort);
    const auto two = kr::test::loadEffect("two", kShort);
    placed.actor->setEffect(one);
    placed.actor->play();
    placed.actor->setEffect(two);
    EXPECT_EQ(placed.actor->getEffect(), two);
    EXPECT_EQ(placed.actor->getNumOwned(), 2U);
    engine::tickActorTree(&owner, 1.0F);
    // The second effect was never played, so this end comes from the first, which still reports to
    // the actor after being replaced.
    EXPECT_EQ(placed.ends, 1);

    // The typed null picks the setEffect that takes an instance; it clears the effect but removes
    // neither tree.
    placed.actor->setEffect(std::shared_ptr<kRXEffectResource>());
    EXPECT_FALSE(placed.actor->getEffect());
    EXPECT_EQ(placed.actor->getNumOwned(), 2U);
}

// The callback is looked up when the effect ends, so one set after the effect is called.
TEST(EffectActor, ACallbackSetAfterTheEffectIsCalled) {
    ActorBase owner;
    // place() does not fit here because it sets the callback before there is an effect.
    auto* const actor = ActorBase::spawn(&owner, std::make_unique<EffectActor>());
    actor->setEffect(kr::test::loadEffect("late", kShort));
    int ends = 0;
    actor->setOnEffectEnd([&ends](EffectActor* /*actor*/) { ++ends; });
    actor->play();
    engine::tickActorTree(&owner, 1.0F);
    EXPECT_EQ(ends, 1);
}

}  // namespace

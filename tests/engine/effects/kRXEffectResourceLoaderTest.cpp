/*
 * Writes small effect documents to files and asks for them by URI, so a request runs through
 * lookup, parsing and building in one go. The checks look at two levels: the instance, which is
 * new per request and holds the playback state, and the shared data under it, which holds the
 * objects and frame numbers. A refused document gives an empty pointer and a log line naming the
 * file.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/effects/kRXEffectResource.h"
#include "engine/effects/kRXEffectResourceLoader.h"
#include "engine/effects/kRXEffectSDSpriteObject.h"
#include "engine/effects/kRXEffectSharedData.h"
#include "engine/resources/Resources.h"
#include "tests/support/EffectDocuments.h"

namespace {

using engine::kRXEffectResource;
using engine::Resources;
using engine::URI;

std::shared_ptr<kRXEffectResource> get(const std::string& uri) {
    return Resources::instance().get<kRXEffectResource>(URI(uri));
}

TEST(kRXEffectResourceLoader, EveryRequestIsANewInstanceOverOneParse) {
    const std::string uri = kr::test::writeEffect(
        "shared", "effect_model { frame_count: 30 frames_per_second: 15 objects { name: \"a\" kind: 0 } }");
    const auto first = get(uri);
    const auto second = get(uri);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    ASSERT_NE(first->getSharedData(), nullptr);
    // The instances differ while the parsed document under them is one object, so a change to the
    // shared data would show in both.
    EXPECT_EQ(first->getSharedData(), second->getSharedData());
    ASSERT_EQ(first->getDependencyCount(), 1U);
    EXPECT_EQ(first->getDependency(0).get(), first->getSharedData());
    EXPECT_EQ(first->getSharedData()->getFrameCount(), 30);
    EXPECT_EQ(first->getSharedData()->getFrameRate(), 15);
    EXPECT_EQ(first->getSharedData()->getDocumentURI().getURI(), uri);
    EXPECT_FLOAT_EQ(first->getDuration(), 2.0F);
    EXPECT_FALSE(first->isPlaying());
    EXPECT_FALSE(first->isLooping());
    EXPECT_EQ(first->getTime(), 0.0F);
}

// Object kinds: only 1 is a sprite; the layers model changes nothing.
TEST(kRXEffectResourceLoader, BuildsTheObjectTreeInDocumentOrder) {
    const auto effect =
        kr::test::loadEffect("tree",
                             "effect_model { frame_count: 10 frames_per_second: 10"
                             "  objects { name: \"s\" kind: 1 visible: true sprite { image: \"a.png\" }"
                             "    children { name: \"g0\" kind: 0 } children { name: \"g2\" kind: 2 }"
                             "    children { name: \"g7\" kind: 7 } children { name: \"gm\" kind: -1 } }"
                             "  objects { name: \"g\" sprite { image: \"b.png\" } } }"
                             "layers_model { layers { name: \"l\" label: \"x\" keyframes { frame: 3 } } }");
    ASSERT_TRUE(effect);
    const auto& objects = effect->getSharedData()->getObjects();
    ASSERT_EQ(objects.size(), 2U);
    const auto* sprite = dynamic_cast<const engine::kRXEffectSDSpriteObject*>(objects[0].get());
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->getTexture());
    ASSERT_EQ(objects[0]->getChildren().size(), 4U);
    // Kinds 0, 2, 7 and -1 all build an object that is not a sprite; an unknown kind is not
    // refused and keeps its number, as -1 shows.
    for (const auto& child : objects[0]->getChildren()) {
        EXPECT_EQ(dynamic_cast<const engine::kRXEffectSDSpriteObject*>(child.get()), nullptr);
    }
    EXPECT_EQ(objects[0]->getChildren()[3]->getType(), -1);
    // This object has a sprite block but no kind, and the block alone does not make it a sprite.
    EXPECT_EQ(dynamic_cast<const engine::kRXEffectSDSpriteObject*>(objects[1].get()), nullptr);
}

TEST(kRXEffectResourceLoader, ADocumentWithoutEffectIsAnEmptyEffect) {
    const auto effect = kr::test::loadEffect("nothing", "");
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->getSharedData()->getFrameCount(), 0);
    // A document without an effect is accepted with rate 0, while the next test expects a stated
    // rate of 0 to be refused.
    EXPECT_EQ(effect->getSharedData()->getFrameRate(), 0);
    EXPECT_TRUE(effect->getSharedData()->getObjects().empty());
    EXPECT_EQ(effect->getDuration(), 0.0F);
}

TEST(kRXEffectResourceLoader, RefusesWhatIsNoPlayableDocument) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string message;
    };
    // The lengths are given because the bytes can contain zeros: built from the pointer alone, the
    // content of rate0.krx would lose its last byte.
    const std::vector<Case> cases = {
        {"junk.krx", std::string("\x0a\xff\xff\x12 not a message", 18), "is not a valid kRX document"},
        // frame_count is required.
        {"partial.krx", std::string("\xa2\x01\x02\x10\x1e", 5), "is not a valid kRX document"},
        {"rate0.krx", std::string("\xa2\x01\x04\x08\x1e\x10\x00", 7), "has the frame rate 0"},
        {"negative.krx", std::string("\xa2\x01\x0d\x08\x1e\x10\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 16),
         "has the frame rate -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string uri = kr::test::writeEffectBytes(c.name, c.bytes);
        // A new capture for each document, so a message logged for an earlier one cannot satisfy
        // this check.
        const dbg::PrintCapture capture;
        EXPECT_FALSE(get(uri));
        EXPECT_TRUE(capture.contains("kRXEffectResourceLoader::load - File '" + uri + "' " + c.message))
            << uri;
    }
    // A missing file has a message of its own, apart from those for content that is refused.
    const dbg::PrintCapture capture;
    EXPECT_FALSE(get("effects://absent.krx"));
    EXPECT_TRUE(
        capture.contains("kRXEffectResourceLoader::load - File 'effects://absent.krx' does not exist"));
}

TEST(kRXEffectResourceLoader, InstantiatesOnlySharedData) {
    // A plain Resource is not shared effect data, so instantiate must answer with an empty
    // resource instead of using it as such.
    const auto other = std::make_shared<engine::Resource>();
    const auto made =
        engine::kRXEffectResourceLoader::instance().instantiate(Resources::instance(), {}, other);
    EXPECT_FALSE(made.resource);
}

}  // namespace

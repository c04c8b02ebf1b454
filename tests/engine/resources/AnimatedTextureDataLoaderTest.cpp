/*
 * Writes animation files into a temporary folder mounted as a database and requests them through
 * the shared resource manager. A good file becomes one data object that is kept, and each request
 * gets a new player over it with its own timer and pause state. A bad file leaves one message and
 * a filed null resource, so later requests fail without reading it. Because results stay filed by
 * URI for the whole run, every file here needs a name of its own. The last test calls the loader
 * directly.
 */
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/resources/AnimatedTextureData.h"
#include "engine/resources/AnimatedTextureDataLoader.h"
#include "engine/resources/NullResource.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureAnimation.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/TempDir.h"

namespace {

using engine::AnimatedTextureData;
using engine::Resources;
using engine::TextureAnimation;
using engine::URI;

// Shares one mounted folder among its tests. The members are static because the suite's setup and
// teardown run without a fixture object.
class AnimationFiles : public ::testing::Test {
protected:
    // Runs once before the first test. The folder must be mounted under "animations" before a URI
    // with that scheme can be resolved.
    static void SetUpTestSuite() {
        s_dir = new kr::test::TempDir();
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder("animations", s_dir->path()));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    // Creates or overwrites the file and returns the URI to request it by. It loads nothing, so a
    // test can change a file after its URI was answered.
    static URI write(const std::string& name, const std::string& json) {
        s_dir->write(name, json);
        return URI("animations", name);
    }
    static std::shared_ptr<TextureAnimation> get(const URI& uri) {
        return Resources::instance().get<TextureAnimation>(uri);
    }

    static kr::test::TempDir* s_dir;
};

kr::test::TempDir* AnimationFiles::s_dir = nullptr;

// Holds odd values on purpose: a boolean and a text where numbers belong, a frame without geometry
// and an element that is no object. The animation "walk" names its frames in the opposite order to
// the list, so a key frame's index cannot be mistaken for a frame's index.
constexpr const char* kWalk = R"({
    "frames": [
        {"name": "a", "offset": {"x": 0.25, "y": 0.5}, "size": {"x": 0.25, "y": 0.5}},
        {"name": "b", "offset": {"x": true, "y": 0}, "size": {"x": 1, "y": "wide"}},
        {"name": "unused"},
        7
    ],
    "animations": [
        {"name": "walk", "key_frames": [{"frame": "b", "duration": 0.5}, {"frame": "a", "duration": 1}]},
        {"name": "once", "loops": false, "key_frames": [{"frame": "a", "duration": 0.1}]}
    ]
})";

TEST_F(AnimationFiles, AFileBecomesDataAndEachRequestAPlayerOfItsOwn) {
    const URI uri = write("walk.png.animation", kWalk);
    const auto first = get(uri);
    ASSERT_NE(first, nullptr);
    const AnimatedTextureData& data = first->getData();
    EXPECT_EQ(data.getURI(), uri);
    ASSERT_EQ(data.frames.size(), 3U);  // the element 7 is no object
    EXPECT_EQ(data.frames[0].transform.m[0], 0.25F);
    // Read as rows, the size stands on the diagonal and the offset in the last column, so the
    // corner (1, 1) lands on (0.25 + 0.25, 0.5 + 0.5) = (0.5, 1).
    const float expectedA[16] = {0.25F, 0, 0, 0.25F, 0, 0.5F, 0, 0.5F, 0, 0, 1, 1, 0, 0, 0, 1};
    EXPECT_TRUE(std::equal(std::begin(expectedA), std::end(expectedA), data.frames[0].transform.m));
    EXPECT_EQ(data.frames[1].offset, (Vector2<float>{1.0F, 0.0F}));  // true counts as 1
    EXPECT_EQ(data.frames[1].size, (Vector2<float>{1.0F, 0.0F}));    // a text keeps the default
    ASSERT_EQ(data.animations.size(), 2U);
    EXPECT_TRUE(data.animations[0].loops);  // without "loops"
    EXPECT_FALSE(data.animations[1].loops);
    // Frame names are resolved to positions in the frame list: "b" is 1 and "a" is 0.
    EXPECT_EQ(data.animations[0].key_frames[0].frame_index, 1);
    EXPECT_EQ(data.animations[0].key_frames[1].frame_index, 0);

    // The player starts on the first animation's first key frame, showing frame "b".
    EXPECT_EQ(first->getURI(), URI());
    EXPECT_EQ(first->getFrameIndex(), 1);
    // The timer starts at the full 0.5 of the first key frame.
    EXPECT_EQ(first->getTimer(), 0.5F);
    EXPECT_TRUE(
        first->hasDependency(Resources::instance().findLoaded(uri, TextureAnimation::staticClassInfo())));

    // The data was filed for the class players are asked for: the next request makes a new player
    // over the same data without reading the file, which is gone now.
    ASSERT_EQ(std::remove(s_dir->file("walk.png.animation").c_str()), 0);
    const auto second = get(uri);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    // Compares addresses: both players refer to the same data object.
    EXPECT_EQ(&second->getData(), &data);
    // A paused player ignores the update, while the other one uses up its 0.5 and moves on to key
    // frame 1, which shows frame "a". This also proves that the players share no playing state.
    first->pause();
    first->update(0.6F);
    second->update(0.6F);
    EXPECT_EQ(first->getKeyFrameIndex(), 0);
    EXPECT_EQ(second->getKeyFrameIndex(), 1);
    EXPECT_EQ(second->getFrameIndex(), 0);
}

// Every check names what it refused; the failed URI answers null later without reading the file.
TEST_F(AnimationFiles, EachCheckRefusesTheFileWithItsMessage) {
    const std::string frames = R"("frames": [{"name": "a"}, {"name": "b"}])";
    // Wraps a list of animations in its JSON key, so that each case spells out only the part that
    // is wrong.
    auto anims = [](const std::string& list) { return R"("animations": [)" + list + "]"; };
    const std::string good = R"({"name": "ok", "key_frames": [{"frame": "a", "duration": 1}]})";
    // Each text is sound up to the one check it should fail. A null frame counts as a frame
    // without a name, unlike the number 7 above, which is skipped. The duration 1e300 fits a
    // double but not a float, and is refused like a missing or negative one.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"{,}", "animated texture json error: parsing failed!"},
        {"[1]", "animated texture json error: the file is not a JSON object!"},
        {"{" + anims(good) + "}", "animated texture json error: at least one frame must exist!"},
        {R"({"frames": [null]})", "animated texture json error: frame name cannot be an empty string!"},
        {R"({"frames": [{"name": "a"}, {"name": "a"}]})",
         "animated texture json error: duplicate frame 'a' found!"},
        {"{" + frames + "}", "animated texture json error: at least one animation must exist!"},
        {"{" + frames + "," + anims(R"({"key_frames": []})") + "}",
         "animated texture json error: animation name cannot be an empty string!"},
        {"{" + frames + "," + anims(good + "," + good) + "}",
         "animated texture json error: duplicate animation 'ok' found!"},
        {"{" + frames + "," + anims(R"({"name": "x"})") + "}",
         "animated texture json error: animation 'x' must have at least one keyframe!"},
        {"{" + frames + "," + anims(R"({"name": "x", "key_frames": [{"duration": 1}]})") + "}",
         "animated texture json error: keyframe frame cannot be an empty string!"},
        {"{" + frames + "," + anims(R"({"name": "x", "key_frames": [{"frame": "c", "duration": 1}]})") + "}",
         "animated texture json error: keyframe frame 'c' does not exist in frame list!"},
        {"{" + frames + "," + anims(R"({"name": "x", "key_frames": [{"frame": "a"}]})") + "}",
         "animated texture json error: keyframe of animation 'x' must last a positive time!"},
        {"{" + frames + "," + anims(R"({"name": "x", "key_frames": [{"frame": "a", "duration": -1}]})") + "}",
         "animated texture json error: keyframe of animation 'x' must last a positive time!"},
        {"{" + frames + "," + anims(R"({"name": "x", "key_frames": [{"frame": "a", "duration": 1e300}]})") +
             "}",
         "animated texture json error: keyframe of animation 'x' must last a positive time!"},
    };
    int n = 0;
    for (const auto& [json, message] : cases) {
        // A fresh name per case is needed, since an earlier failure filed under the same URI would
        // answer in its place.
        const URI uri = write("bad" + std::to_string(n++) + ".animation", json);
        // Has to exist before the request to catch its message. The exact comparison also rules
        // out a second message.
        dbg::PrintCapture capture;
        EXPECT_EQ(get(uri), nullptr) << json;
        EXPECT_EQ(capture.messages(), std::vector<std::string>{message}) << json;
        // Made good now, the file is not read again: the failure was filed.
        s_dir->write(uri.path(), "{" + frames + "," + anims(good) + "}");
        EXPECT_EQ(get(uri), nullptr);
        // The failure is stored as a null resource, which findLoaded returns although get answers
        // null.
        const auto filed = Resources::instance().findLoaded(uri, TextureAnimation::staticClassInfo());
        EXPECT_NE(engine::NullResource::exact_cast(filed.get()), nullptr);
    }
    EXPECT_EQ(get(URI("animations", "missing.animation")), nullptr);
}

// Calls instantiate without going through the manager's cache. Data gives a player that is to be
// registered and has no source. The player itself, passed back in, is not animated texture data
// and gives an empty result.
TEST(AnimatedTextureDataLoader, InstantiatesOnlyAnimatedTextureData) {
    auto& loader = engine::AnimatedTextureDataLoader::instance();
    const auto data = std::make_shared<AnimatedTextureData>(&loader, URI("a", "b.animation"));
    const engine::ResourceFetchFunction fetch;
    const auto made = loader.instantiate(Resources::instance(), fetch, data);
    ASSERT_NE(TextureAnimation::fast_cast(made.resource.get()), nullptr);
    EXPECT_TRUE(made.registerInstance);
    EXPECT_EQ(made.source, nullptr);
    EXPECT_EQ(loader.instantiate(Resources::instance(), fetch, made.resource).resource, nullptr);
}

}  // namespace

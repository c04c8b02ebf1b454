/*
 * Checks what Lua scripts can see and do with textures, their animations and render targets, by
 * running snippets and comparing the text they return. One fixture builds a texture in C++ and
 * hands it to the script as a global, keeping only a weak pointer so that a test can tell when the
 * script has let go. The other writes pictures to a temporary folder, mounts it as "texbind" and
 * loads them through TextureResource.load. Snippets of one test share the Lua globals, so a row
 * can depend on what earlier rows set.
 */
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/renderer/OpenGLShaderMaterialLoader.h"
#include "engine/resources/AnimatedTextureData.h"
#include "engine/resources/RenderTarget.h"
#include "engine/resources/Resources.h"
#include "engine/resources/TextureAnimation.h"
#include "engine/resources/TextureResource.h"
#include "tests/engine/lua/bindings/BindingsFixture.h"
#include "tests/krlb/hostile/HostileValues.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/Pictures.h"
#include "tests/support/TempDir.h"

namespace kr::test {
namespace {

// Two animations over four frames: "walk" of three key frames, "jump" of two.
std::shared_ptr<engine::AnimatedTextureData> animationData() {
    auto data = std::make_shared<engine::AnimatedTextureData>(nullptr);
    for (int i = 0; i < 4; ++i) {
        engine::AnimatedTextureData::Frame frame;
        frame.name = "f" + std::to_string(i);
        // Frames are quarter-wide columns of full height: frame 1 starts at 0.25 and frame 3 at
        // 0.75, so the four fill the range from 0 to 1.
        frame.offset = {0.25F * static_cast<float>(i), 0};
        frame.size = {0.25F, 1};
        // Derived from the offset and the size, so both have to be set first.
        frame.transform = engine::AnimatedTextureData::frameTransform(frame.offset, frame.size);
        data->frames.push_back(frame);
    }
    // The order counts: the tests expect "walk", the first entry, from a new animation and after a
    // reset without arguments.
    for (const auto& [name, count] : {std::pair<const char*, int>{"walk", 3}, {"jump", 2}}) {
        engine::AnimatedTextureData::Animation animation;
        animation.name = name;
        animation.loops = true;
        for (int k = 0; k < count; ++k) {
            // Key frame k names frame k, so "walk" uses f0 to f2, "jump" uses f0 and f1, and f3
            // belongs to no animation.
            animation.key_frames.push_back({k, "f" + std::to_string(k), 0.5F});
        }
        data->animations.push_back(animation);
    }
    return data;
}

class TextureBindingsTest : public BindingsTest {
protected:
    // `tex`: a 100 by 50 texture with an animation, held by the script alone; `target`: a render
    // target without buffers.
    void SetUp() override {
        BindingsTest::SetUp();
        auto texture = std::make_shared<engine::TextureResource>(Vector2<int>(100, 50));
        texture->setTextureAnimation(std::make_unique<engine::TextureAnimation>(nullptr, animationData()));
        // Taken before the move below empties the local pointer. Being weak, it adds no owner, so
        // the script's reference is the one that counts.
        m_texture = texture;
        krlb::push(L, std::move(texture));
        lua_setglobal(L, "tex");
        krlb::push(L, std::make_shared<engine::RenderTarget>());
        lua_setglobal(L, "target");
    }

    // Expires once Lua has released the texture, so lock it and check the result before use.
    std::weak_ptr<engine::TextureResource> m_texture;
};

TEST_F(TextureBindingsTest, SizesOptionsWrapFilterAndConstants) {
    // The defaults are read before a later row changes wrap and filter on the same texture. A
    // fractional filter loses its fraction: 2.9 reads back as 2. Constants are joined without
    // separators, so "02345" is five values of one digit.
    expectResults({
        {"local s = tex:getSize() return s.x .. 'x' .. s.y", "100x50"},
        {"local s = tex:getMemorySize() return s.x .. 'x' .. s.y", "100x50"},
        {"return tex.format .. ' ' .. tostring(tex.mipmaps)", "5 false"},
        {"return tex.wrap .. ' ' .. tex.filter", "0 1"},
        {"tex.wrap = TextureResource.Wrap_Repeat tex.filter = 2.9 return tex.wrap .. ' ' .. tex.filter",
         "1 2"},
        {"return TextureResource.Format_RGBA .. TextureResource.Format_GrayAlpha .. "
         "TextureResource.Format_Alpha "
         ".. TextureResource.Format_Gray .. TextureResource.Format_Auto",
         "02345"},
        {"return TextureResource.Wrap_ClampToEdge .. TextureResource.Filter_Nearest .. "
         "TextureResource.Filter_Linear",
         "001"},
        {"return TextureResource.fast_cast(tex) ~= nil and Resource.fast_cast(tex).uri", "://"},
        {"return tostring(target.is_rendered) .. ' ' .. "
         "tostring(TextureResource.fast_cast(target.texture_resource) ~= nil)",
         "false true"},
        {"return RenderTarget.fast_cast(tex)", "nil"},
    });
}

TEST_F(TextureBindingsTest, AnimationStateResetPauseAndSpeed) {
    // The rows run on one animation, so their order matters: the reset to "jump" leaves it paused,
    // and the reset without arguments brings back "walk", unpaused. Key frame 7.8 is out of range
    // for the two key frames of "jump" and reads back as 1, the last one.
    expectResults({
        {"local s = TextureAnimationState(1, 'x', {}) "
         "return '[' .. s.animation .. '] ' .. s.key_frame .. ' ' .. s.timer .. ' ' .. tostring(s.paused)",
         "[] 0 0 false"},
        {"local s = tex.animation:getState() return s.animation .. ' ' .. s.key_frame", "walk 0"},
        // A state is a copy: changing it does nothing until it is passed to reset.
        {"local s = tex.animation:getState() s.animation = 'jump' return tex.animation:getState().animation",
         "walk"},
        {"local s = TextureAnimationState() s.animation = 'jump' s.key_frame = 7.8 s.paused = 1 "
         "tex.animation:reset(s) local now = tex.animation:getState() "
         "return now.animation .. ' ' .. now.key_frame .. ' ' .. tostring(now.paused)",
         "jump 1 true"},
        {"tex.animation:reset() local now = tex.animation:getState() "
         "return now.animation .. ' ' .. tostring(now.paused)",
         "walk false"},
        {"local s = TextureAnimationState() s.animation = 12 return s.animation", "12"},
        {"tex.animation:pause() return tostring(tex.animation:getState().paused)", "true"},
        {"tex.animation:resume() return tostring(tex.animation:getState().paused)", "false"},
    });
    ASSERT_EQ(run("tex.animation:setSpeed(0.25)"), "");
    // The speed is checked on the C++ side; the locked pointer keeps the texture alive while its
    // animation is read.
    const auto texture = m_texture.lock();
    ASSERT_NE(texture, nullptr);
    EXPECT_FLOAT_EQ(texture->getAnimation()->getSpeed(), 0.25F);
    // Only no argument or a single state fits reset: a number is not taken for a state, and an
    // extra argument is refused rather than ignored.
    for (const char* code : {"tex.animation:reset(1)", "tex.animation:reset(TextureAnimationState(), 1)"}) {
        EXPECT_NE(run(code).find("no matching overloaded function"), std::string::npos) << code;
    }
}

// A script that keeps only the animation keeps the texture that owns it.
TEST_F(TextureBindingsTest, AnAnimationKeepsItsTextureAlive) {
    ASSERT_EQ(run("anim = tex.animation tex = nil"), "");
    // Lua frees an object with a finalizer, and what only that object refers to, no earlier than
    // the cycle after the finalizer ran, hence two collections.
    collect();
    collect();
    EXPECT_FALSE(m_texture.expired());
    EXPECT_EQ(eval("return anim:getState().animation"), "walk");
    // Dropping the animation has to free the texture, which proves that the animation, and not
    // some leaked reference, kept it alive above.
    ASSERT_EQ(run("anim = nil"), "");
    collect();
    collect();
    EXPECT_TRUE(m_texture.expired());
}

TEST_F(TextureBindingsTest, EveryMemberRefusesHostileValuesAndNoneCrashes) {
    // Each row gives a class name and a Lua function that supplies an object of it; for the last
    // three, that is the fixture's own globals.
    const HostileReport report =
        runHostileTable(L, {{"TextureAnimationState", "function() return TextureAnimationState() end", ""},
                            {"TextureAnimation", "function() return tex.animation end", ""},
                            {"RenderTarget", "function() return target end", ""},
                            {"TextureResource", "function() return tex end", ""}});
    EXPECT_EQ(report.failures, std::vector<std::string>{});
    // These floors keep an empty failure list from passing when the table reached few members or
    // held no call that had to raise.
    EXPECT_GE(report.members, 20);
    EXPECT_GT(report.mustRaise, 0);
}

// Textures loaded by URI through the renderer's texture loader, in a headless ES 2.0 context.
class TextureLoadingTest : public EngineBindingsFixture<HeadlessGLTest> {
protected:
    void SetUp() override {
        EngineBindingsFixture<HeadlessGLTest>::SetUp();
        (void)writePicture(m_dir.file("wide.png"), "rng.integers(1, 256, (50, 100, 4))", "PNG32:");
        // Each load with parameters gets a file of its own: what is loaded already is not loaded again.
        for (const char* name : {"grey.png", "grey2.png"}) {
            (void)writePicture(m_dir.file(name), "rng.integers(0, 256, (4, 4))",
                               "-define png:color-type=0 -define png:bit-depth=8");
        }
        (void)writePicture(m_dir.file("wide2.png"), "rng.integers(1, 256, (4, 4, 4))", "PNG32:");
        // Mounted after the pictures are written. A failure here is fatal in SetUp, so the test
        // body does not run.
        ASSERT_TRUE(FolderArchonDb::mountFolder("texbind", m_dir.path()));
    }
    void TearDown() override {
        // The fixture's own teardown comes first, and the resources are unloaded after it.
        // Resources is one instance for the whole process, so a texture left loaded could be
        // handed to the next test instead of being read from its new folder.
        EngineBindingsFixture<HeadlessGLTest>::TearDown();
        engine::Resources& resources = engine::Resources::instance();
        resources.unload("texbind", ".*");
        resources.unloadUnreferencedResources();
        resources.flush();
    }

    // Destroyed with the fixture, after TearDown, so the folder outlasts the unloading.
    TempDir m_dir;
};

TEST_F(TextureLoadingTest, LoadAppliesTheFormatParametersAndEachUseWrapsApart) {
    // Without parameters the grey picture loads as 3, Format_Alpha; asking for Format_Gray gives
    // 4. Memory size is only bounded from below, as it may exceed the 100 by 50 picture. Two loads
    // of one URI give distinct script objects, so setting wrap to 1 on the second leaves 0 on the
    // first.
    expectResults({
        {"local t = TextureResource.load('texbind://wide.png') local s = t:getSize() "
         "return t.format .. ' ' .. s.x .. 'x' .. s.y",
         "0 100x50"},
        {"local m = TextureResource.load('texbind://wide.png'):getMemorySize() return m.x >= 100 and m.y >= "
         "50",
         "true"},
        {"return TextureResource.load('texbind://grey.png').format", "3"},
        {"return TextureResource.load('texbind://grey2.png', {format = TextureResource.Format_Gray}).format",
         "4"},
        {"return TextureResource.load('texbind://missing.png')", "nil"},
        {"local a = TextureResource.load('texbind://wide.png') local b = "
         "TextureResource.load('texbind://wide.png') "
         "a.wrap = 0 b.wrap = 1 return a.wrap .. b.wrap .. tostring(rawequal(a, b))",
         "01false"},
    });
    // A format that does not fit the image loads nothing.
    EXPECT_EQ(
        eval("return TextureResource.load('texbind://wide2.png', {format = TextureResource.Format_Alpha})"),
        "nil");
    // Calling with a colon passes the class itself as first argument, which no overload of load
    // accepts.
    EXPECT_NE(run("TextureResource:load('texbind://wide.png')").find("no matching overloaded function"),
              std::string::npos);
}

}  // namespace
}  // namespace kr::test

// A frame of text drawn: 100 `engine::Text` controls of 100 characters (10,000 glyphs) of one style
// whose glyphs are prepacked in its atlas, laid out and drawn every frame on a headless ES 2.0
// context with the built-in text material of the engine's shaders.
// - "BM_TextDraw/changed:1": every control gets a text that differs from the frame before (two sets
//   of texts in turn), so each frame shapes, breaks, wraps (at 300 units), aligns, fills the meshes
//   and draws; "changed:0": every control is given the same text again each frame.
// - A frame is the texts set, the engine's frame, the camera's batch generated and executed by the
//   ES 2.0 renderer and glFinish.
// - "ns/glyph": the frame's time per glyph, "layout_ns/glyph" the part of it spent in the controls'
//   setText (layout and mesh); the rest is the engine's frame and the draw; "allocs/frame": operator-new
//   calls per frame (HarfBuzz's and the GL driver's own mallocs are not counted); "vs_harfbuzz": the frame's
//   time over HarfBuzz shaping the same texts alone (hb_shape into a reused buffer), timed in turns in the
//   same run.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <hb-ft.h>
#include <hb.h>

#include "bench/support/AllocationCounter.h"
#include "bench/support/Alternating.h"
#include "engine/core/Timer.h"
#include "engine/localization/lstring.h"
#include "engine/renderer/OpenGLES20Renderer.h"
#include "engine/renderer/OpenGLShaderMaterialLoader.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/resources/Resources.h"
#include "engine/resources/iPhoneDeviceInfo.h"
#include "engine/scene/Engine.h"
#include "engine/scene/OrthographicCamera.h"
#include "engine/scene/RootGame.h"
#include "engine/scene/RootWindow.h"
#include "engine/scene/renderer/ActorRenderBatchGenerator.h"
#include "engine/ui/Text.h"
#include "os/display/GLContext.h"
#include "os/display/HeadlessGLContext.h"
#include "tests/support/FolderArchonDb.h"

namespace {

constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu";
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kTexts = 100;
constexpr int kLength = 100;
constexpr float kSize = 16.0F;
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// Words of two to nine letters, different for each text and each of the two sets.
std::vector<std::uint32_t> sentence(int text, int set) {
    std::vector<std::uint32_t> out;
    std::uint32_t seed = static_cast<std::uint32_t>(text * 7919 + set * 104729 + 1);
    while (out.size() < static_cast<std::size_t>(kLength)) {
        seed = seed * 1664525U + 1013904223U;
        const std::uint32_t length = 2 + (seed >> 24U) % 8;
        for (std::uint32_t i = 0; i < length && out.size() < static_cast<std::size_t>(kLength); ++i) {
            seed = seed * 1664525U + 1013904223U;
            out.push_back((i == 0 && (seed >> 30U) == 0 ? 'A' : 'a') + (seed >> 16U) % 26);
        }
        if (out.size() < static_cast<std::size_t>(kLength)) {
            out.push_back(' ');
        }
    }
    return out;
}

// HarfBuzz alone over the same texts: a reused buffer, shaped into.
struct Shaper {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
    hb_buffer_t* buffer = hb_buffer_create();

    Shaper() {
        FT_Init_FreeType(&library);
        FT_New_Face(library, kFont, 0, &face);
        FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(kSize * 64), static_cast<FT_F26Dot6>(kSize * 64), 72,
                         72);
        font = hb_ft_font_create(face, nullptr);
    }
    ~Shaper() {
        hb_buffer_destroy(buffer);
        hb_font_destroy(font);
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    Shaper(const Shaper&) = delete;
    Shaper& operator=(const Shaper&) = delete;

    void shape(const std::vector<std::vector<std::uint32_t>>& texts) {
        for (const auto& text : texts) {
            hb_buffer_clear_contents(buffer);
            hb_buffer_add_utf32(buffer, text.data(), static_cast<int>(text.size()), 0,
                                static_cast<int>(text.size()));
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(font, buffer, nullptr, 0);
            benchmark::DoNotOptimize(hb_buffer_get_glyph_positions(buffer, nullptr));
        }
    }
};

// The fonts' and the engine's packages, mounted once for the program.
bool mountPackages() {
    static const bool mounted = [] {
        auto fonts = kr::test::FolderArchonDb::mountFolder("fonts", kFontFolder);
        if (!fonts ||
            !kr::test::FolderArchonDb::mountFolder("engine", std::string(KR_SOURCE_DIR) + "/demo/engine")) {
            return false;
        }
        fonts->setWrapCharacters({' '});
        kr::test::FolderArchonDb::Style style;
        style.font = "fonts://DejaVuSans.ttf";
        style.size = kSize;
        for (std::uint32_t c = 32; c < 127; ++c) {
            style.characters.push_back(c);
        }
        style.prepack_glyphs = true;
        fonts->addLocalizedStyle("bench", std::move(style));
        return true;
    }();
    return mounted;
}

// An engine drawing on a headless context: a root window of 100 text controls in a grid, seen
// through a camera of one world unit a pixel.
struct Scene {
    std::unique_ptr<os::display::HeadlessGLContext> context;
    timer::ManualClock clock{5.0};
    engine::Engine engine;
    engine::RootWindow* root = nullptr;
    engine::OrthographicCamera* camera = nullptr;
    std::vector<engine::Text*> texts;
    std::vector<engine::localization::lstring> strings[2];
    std::vector<std::vector<std::uint32_t>> codes[2];
    engine::renderer::ActorRenderBatchGenerator generator;
    engine::renderer::RenderBatch batch;
    engine::renderer::OpenGLES20Renderer renderer;

    [[nodiscard]] bool start(std::string& error) {
        os::display::GLContextOptions options;
        options.width = kWidth;
        options.height = kHeight;
        context = os::display::HeadlessGLContext::create(options, error);
        if (!context || !context->makeCurrent()) {
            return false;
        }
        const auto info = os::display::currentGLInfo();
        if (!info || !mountPackages()) {
            error = "no GL version or the packages do not mount";
            return false;
        }
        engine::iPhoneDeviceInfo::instance().set("opengl.version.major", info->version.major);
        engine::iPhoneDeviceInfo::instance().set("display.scale", 1.0F);
        engine::Resources::instance().unload("builtin", ".*");
        engine.setViewSize({kWidth, kHeight});
        engine.initialize();
        engine.created();
        engine::OpenGLShaderMaterialLoader::instance().installBuiltinLoaders(engine::Resources::instance());
        root = engine::ActorBase::spawn(static_cast<engine::ActorBase*>(engine.getRoot()),
                                        std::make_unique<engine::RootWindow>(), engine::ActorDescription());
        camera = engine::ActorBase::spawn(static_cast<engine::ActorBase*>(engine.getRoot()),
                                          std::make_unique<engine::OrthographicCamera>(),
                                          engine::ActorDescription());
        // The frame after its spawning initialises the camera, so it is set up after that.
        clock.advance(0.016);
        engine.frame();
        engine.presented();
        camera->setWorldSize({kWidth, kHeight});
        camera->setViewportSize({kWidth, kHeight});
        camera->setClippingPlanes({-10, 10});
        camera->setScene(root);
        camera->setClearColor({0.2F, 0.4F, 0.6F, 1.0F});
        camera->setClearColorOn(true);
        root->setCamera(camera);
        engine::Text::Options textOptions;
        textOptions.height = kSize;
        textOptions.wrapping = 300;
        textOptions.align = engine::TextTextureResource::Center;
        for (int i = 0; i < kTexts; ++i) {
            for (int set = 0; set < 2; ++set) {
                codes[set].push_back(sentence(i, set));
                strings[set].push_back(engine::localization::lstring::fromCodePoints(codes[set].back()));
            }
            engine::Text* text =
                engine::ActorBase::spawn(static_cast<engine::ActorBase*>(root),
                                         std::make_unique<engine::Text>(), engine::ActorDescription());
            const int row = i / 10;
            text->setLocation({static_cast<float>(i % 10) * 100.0F - 450.0F,
                               static_cast<float>(row) * 70.0F - 320.0F, 0.0F});
            text->setStyle("bench");
            text->setOptions(textOptions);
            texts.push_back(text);
        }
        return true;
    }

    ~Scene() {
        if (camera == nullptr) {
            return;
        }
        engine.destroy();
        engine::Resources& resources = engine::Resources::instance();
        resources.unload("builtin", ".*");
        resources.unload("engine", "shader/.*");
        resources.unload("instance", "es20program/.*");
        resources.unloadUnreferencedResources();
        resources.flush();
        engine::iPhoneDeviceInfo::instance().erase("opengl.version.major");
        engine::iPhoneDeviceInfo::instance().erase("display.scale");
    }

    // Seconds spent giving the controls their texts, over every frame.
    double settingTexts = 0.0;

    void frame(int set) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kTexts; ++i) {
            texts[static_cast<std::size_t>(i)]->setText(strings[set][static_cast<std::size_t>(i)]);
        }
        settingTexts += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        clock.advance(0.016);
        engine.frame();
        engine.presented();
        batch.reset();
        generator.generate(batch, *camera);
        renderer.execute(batch);
        glFinish();
    }
};

void BM_TextDraw(benchmark::State& state) {
    const bool changed = state.range(0) != 0;
    Scene scene;
    std::string error;
    if (!scene.start(error)) {
        state.SkipWithError(("no text scene: " + error).c_str());
        return;
    }
    Shaper shaper;
    // Warm: meshes and buffers grown, programs linked, both sets drawn once.
    scene.frame(0);
    scene.frame(1);
    scene.frame(0);
    scene.settingTexts = 0.0;
    int set = 0;
    std::uint64_t allocations = 0;
    std::uint64_t frames = 0;
    const kr::bench::AlternatingTimes times = kr::bench::alternate(
        state,
        [&] {
            set = changed ? 1 - set : set;
            const std::uint64_t before = kr::bench::allocationCount();
            scene.frame(set);
            allocations += kr::bench::allocationCount() - before;
            ++frames;
        },
        [&] { shaper.shape(scene.codes[set]); });
    const double glyphs = static_cast<double>(frames) * kTexts * kLength;
    state.counters["ns/glyph"] = times.first * 1e9 / glyphs;
    state.counters["layout_ns/glyph"] = scene.settingTexts * 1e9 / glyphs;
    state.counters["hb_ns/glyph"] = times.second * 1e9 / glyphs;
    state.counters["vs_harfbuzz"] = times.first / times.second;
    state.counters["allocs/frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["quads/text"] =
        static_cast<double>(scene.texts.front()->getTextTexture()->getQuads().size());
}

BENCHMARK(BM_TextDraw)->ArgNames({"changed"})->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

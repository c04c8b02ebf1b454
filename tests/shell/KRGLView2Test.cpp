#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "engine/scene/Engine.h"
#include "os/display/HeadlessGLContext.h"
#include "shell/GameViewController.h"
#include "shell/KRGLView2.h"
#include "shell/KRGLView2Renderer.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

using shell::KRGLView2;
using shell::KRGLView2Delegate;
using shell::KRGLView2Renderer;

class LoggingDelegate : public KRGLView2Delegate {
public:
    LoggingDelegate(std::string name, std::vector<std::string>& log, bool hasWork)
        : m_name(std::move(name)), m_log(log), m_presents(hasWork) {}
    void renderFrame(KRGLView2& /*view*/, double /*frameTime*/) override {
        m_log.push_back(m_name + ":frame");
    }
    void madeDelegateActive(KRGLView2& /*view*/, KRGLView2Delegate* d) override {
        m_log.push_back(m_name + ":active:" + static_cast<LoggingDelegate*>(d)->m_name);
    }
    void madeDelegateInactive(KRGLView2& /*view*/, KRGLView2Delegate* d) override {
        m_log.push_back(m_name + ":inactive:" + static_cast<LoggingDelegate*>(d)->m_name);
    }
    void touchesBegan(KRGLView2& /*view*/, const std::vector<os::display::Touch>& t) override {
        m_log.push_back(m_name + ":touches:" + std::to_string(t.size()));
    }
    [[nodiscard]] bool hasPresentWork() const override { return m_presents; }
    void onPresentRenderbuffer() override {
        presentThread = std::this_thread::get_id();
        ++presents;
    }
    [[nodiscard]] std::optional<double> maxFramesPerSecond(KRGLView2& /*view*/) override { return fps; }

    std::optional<double> fps;
    std::thread::id presentThread;
    int presents = 0;

private:
    std::string m_name;
    std::vector<std::string>& m_log;
    bool m_presents;
};

// The stack: a push makes the old top inactive and the new one active for everyone; a pop brings the
// old top back; the present thread runs the top delegate's post-present work off the main thread, and
// frames after its pop draw without it; a delegate going away leaves nothing behind.
TEST(KRGLView2, TheDelegateStackDecidesWhoDrawsAndWhoGetsThePresentThread) {
    std::string error;
    const auto context = os::display::HeadlessGLContext::create({}, error);
    ASSERT_TRUE(context) << error;
    ASSERT_TRUE(context->makeCurrent());
    std::vector<std::string> log;
    LoggingDelegate first("first", log, false);
    LoggingDelegate second("second", log, true);
    second.fps = 30.0;
    KRGLView2 view(*context, 320, 480);
    EXPECT_DOUBLE_EQ(view.maxFramerate(), 1.0 / 60.0);
    view.pushDelegate(&first);
    view.pushDelegate(&second);
    EXPECT_DOUBLE_EQ(view.maxFramerate(), 1.0 / 30.0);
    view.drawView();
    view.touchesBegan({os::display::Touch{}, os::display::Touch{}});
    EXPECT_EQ(second.presents, 1);
    EXPECT_NE(second.presentThread, std::this_thread::get_id());
    view.popDelegate();
    view.drawView();
    EXPECT_EQ(second.presents, 1);
    EXPECT_DOUBLE_EQ(view.maxFramerate(), 1.0 / 60.0);
    EXPECT_EQ(log, (std::vector<std::string>{"first:active:first", "first:inactive:first",
                                             "first:active:second", "second:active:second", "second:frame",
                                             "second:touches:2", "first:inactive:second",
                                             "second:inactive:second", "first:active:first", "first:frame"}));
    view.pushDelegate(&second);
    view.removeDelegate(&first);
    view.removeDelegate(&second);
    EXPECT_EQ(view.currentDelegate(), nullptr);
    view.drawView();
    EXPECT_EQ(second.presents, 1);
    EXPECT_FALSE(view.nextFrameTime());
}

// The view paces itself by the times it is given: asked for 30 frames a second, a frame is due one
// period (1/30 s) after the one before and never drawn earlier; a frame drawn late keeps the schedule
// while the view is at most a period behind, and past that the view counts again from the late frame
// instead of drawing the missed ones back to back. The engine's post-present step runs once after
// every frame, on the present thread, never during one.
TEST(KRGLView2, PacesToTheDelegatesRateAndRunsThePresentStepOncePerFrame) {
    // The engine opens the audio system: into the null device, with no sound card and no sound server.
    const kr::test::ScopedEnvironment silent({{"ALSOFT_DRIVERS", std::string("null")}});
    std::string error;
    const auto context = os::display::HeadlessGLContext::create({}, error);
    ASSERT_TRUE(context) << error;
    ASSERT_TRUE(context->makeCurrent());
    engine::Engine engine;
    engine.initialize();
    engine.created();
    int framing = 0;
    int frames = 0;
    int presents = 0;
    bool overlapped = false;
    engine.addFrameCallback(
        engine::Engine::PreInput, &engine, [&](engine::Engine&, float) { ++frames; }, 0);
    engine.addFrameCallback(
        engine::Engine::PostPresent, &engine,
        [&](engine::Engine&, float) {
            overlapped = overlapped || framing != 0;
            ++presents;
        },
        0);
    const auto periods = [](double count) {
        return std::chrono::duration_cast<KRGLView2::Clock::duration>(
            std::chrono::duration<double>(count / 30.0));
    };
    const auto seconds = [](KRGLView2::Clock::duration d) {
        return std::chrono::duration<double>(d).count();
    };
    // How late each frame is drawn, and when the next one is then due, both in periods after the
    // frame's own due time. The times only go forward: the frame after one drawn 1.5 periods late is
    // already due, and drawn at the same time.
    struct Case {
        double late;
        double next;
    };
    std::vector<Case> cases(12, Case{0.0, 1.0});
    cases.insert(cases.end(), {{0.5, 1.0}, {1.5, 1.0}, {0.5, 1.0}, {3.0, 4.0}, {0.0, 1.0}});
    {
        KRGLView2 view(*context, 320, 480);
        shell::GameViewController controller(engine, view);
        controller.setMaxFramesPerSecond(30.0);
        EXPECT_DOUBLE_EQ(view.maxFramerate(), 1.0 / 30.0);
        view.setBeforePresent([&] { framing = 0; });
        controller.viewWillAppear();
        controller.viewDidAppear();
        ASSERT_TRUE(view.nextFrameTime());
        auto now = *view.nextFrameTime();
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const auto due = *view.nextFrameTime();
            if (due > now) {
                EXPECT_FALSE(view.drawIfDue(due - KRGLView2::Clock::duration(1))) << i;
            }
            now = due + periods(cases[i].late);
            framing = 1;
            ASSERT_TRUE(view.drawIfDue(now)) << i;
            EXPECT_NEAR(seconds(*view.nextFrameTime() - due), cases[i].next / 30.0, 1e-6) << i;
        }
        controller.viewWillDisappear();
        EXPECT_FALSE(view.nextFrameTime());
    }
    engine.destroy();
    EXPECT_EQ(frames, static_cast<int>(cases.size()));
    EXPECT_EQ(presents, static_cast<int>(cases.size()));
    EXPECT_FALSE(overlapped);
}

// Counts its frames and where they ran; clears the framebuffer red with a green block of 3 x 2 pixels
// at the bottom left (with the calls both OpenGL ES versions share).
class CountingDelegate : public KRGLView2Delegate {
public:
    void renderFrame(KRGLView2& view, double /*frameTime*/) override {
        ++frames;
        thread = std::this_thread::get_id();
        glDisable(GL_SCISSOR_TEST);
        glClearColor(1.0F, 0.0F, 0.0F, 1.0F);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 3, 2);
        glClearColor(0.0F, 1.0F, 0.0F, 1.0F);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        if (stopAt == frames) {
            view.stopAnimation();
        }
    }
    [[nodiscard]] bool hasPresentWork() const override { return true; }
    void onPresentRenderbuffer() override { ++presents; }

    int frames = 0;
    int presents = 0;
    int stopAt = -1;
    std::thread::id thread;
};

std::unique_ptr<os::display::HeadlessGLContext> contextOf(int version, int width, int height) {
    os::display::GLContextOptions options;
    options.es_version = version;
    options.width = width;
    options.height = height;
    std::string error;
    auto context = os::display::HeadlessGLContext::create(options, error);
    EXPECT_TRUE(context) << error;
    return context;
}

// The renderer type decides which context versions a view draws on: ES1 only on ES 1.1, ES2 only on
// 2.0 and later, the third on either. A view without a renderer still runs its delegate's frames but
// presents nothing, so no post-present work runs, and it has no picture to give.
TEST(KRGLView2, TheRendererTypeChoosesByTheContextsVersion) {
    struct Case {
        int context;
        int type;
        int renderer;  // -1: none
    };
    const Case cases[] = {
        {1, 0, 0}, {1, 1, -1}, {1, 2, 0}, {1, 3, -1}, {2, 0, -1}, {2, 1, 1}, {2, 2, 1}, {2, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("ES " + std::to_string(c.context) + " context, type " + std::to_string(c.type));
        const auto context = contextOf(c.context, 6, 4);
        ASSERT_TRUE(context);
        CountingDelegate delegate;
        KRGLView2 view(*context, 6, 4, KRGLView2::TimerType::DisplayLink, c.type);
        EXPECT_EQ(view.rendererType(), c.renderer);
        view.pushDelegate(&delegate);
        view.drawView();
        EXPECT_EQ(delegate.frames, 1);
        EXPECT_EQ(delegate.presents, c.renderer < 0 ? 0 : 1);
        EXPECT_EQ(view.getScreenshot().empty(), c.renderer < 0);
        view.popDelegate();
    }
}

// On both versions: the screenshot is the framebuffer top row first at its full size; every frame
// ends by discarding depth and stencil with the enumerants the default framebuffer takes (a wrong one
// would leave a GL error), and the colour survives it.
TEST(KRGLView2, AScreenshotIsTheFrameTopRowFirstAndTheFrameEndsWithoutAGLError) {
    for (const int version : {1, 2}) {
        SCOPED_TRACE("ES " + std::to_string(version));
        const auto context = contextOf(version, 6, 4);
        ASSERT_TRUE(context);
        CountingDelegate delegate;
        KRGLView2 view(*context, 3, 2);
        ASSERT_NE(view.renderer(), nullptr);
        EXPECT_TRUE(view.renderer()->discardSupported());
        view.pushDelegate(&delegate);
        shell::Screenshot shot;
        view.setBeforePresent([&] { shot = view.getScreenshot(); });
        view.drawView();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        ASSERT_EQ(shot.width, 6);
        ASSERT_EQ(shot.height, 4);
        for (int row = 0; row < 4; ++row) {
            for (int x = 0; x < 6; ++x) {
                const bool green = row >= 2 && x < 3;
                const std::uint8_t* pixel = shot.at(x, row);
                EXPECT_EQ(pixel[0], green ? 0 : 255) << x << ", " << row;
                EXPECT_EQ(pixel[1], green ? 255 : 0) << x << ", " << row;
                EXPECT_EQ(pixel[3], 255);
            }
        }
        view.popDelegate();
    }
}

// A white triangle on black whose long edge runs across the pixels at a slant, drawn with the ES 2
// API.
class EdgeDelegate : public KRGLView2Delegate {
public:
    ~EdgeDelegate() override {
        if (m_program != 0) {
            glDeleteProgram(m_program);
        }
    }
    void renderFrame(KRGLView2& /*view*/, double /*frameTime*/) override {
        if (m_program == 0) {
            m_program = glCreateProgram();
            const char* vertex = "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }";
            const char* fragment = "precision mediump float; void main() { gl_FragColor = vec4(1.0); }";
            for (const auto& [kind, source] :
                 {std::pair{GL_VERTEX_SHADER, vertex}, {GL_FRAGMENT_SHADER, fragment}}) {
                const GLuint shader = glCreateShader(kind);
                glShaderSource(shader, 1, &source, nullptr);
                glCompileShader(shader);
                glAttachShader(m_program, shader);
                glDeleteShader(shader);
            }
            glBindAttribLocation(m_program, 0, "p");
            glLinkProgram(m_program);
        }
        glClearColor(0.0F, 0.0F, 0.0F, 1.0F);
        glClear(GL_COLOR_BUFFER_BIT);
        const GLfloat corners[] = {-1.0F, -1.0F, 1.0F, -1.0F, -1.0F, 0.7F};
        glUseProgram(m_program);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, corners);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDisableVertexAttribArray(0);
    }

private:
    GLuint m_program = 0;
};

// At multisampling levels 2 and 4 an ES 2 view draws into a multisampled framebuffer of its own and
// resolves it, so the pixels an edge crosses come out between black and white, in the screenshot and
// in what is shown; at any other level every pixel is one or the other. An ES 1.1 view multisamples
// only where its context does, which a pbuffer never does.
TEST(KRGLView2, MultisamplingLevelsTwoAndFourSmoothEdges) {
    struct Case {
        int version;
        int level;
        int multisampled;  // the level the view reports
    };
    const Case cases[] = {{2, 0, 0}, {2, 2, 2}, {2, 3, 0}, {2, 4, 4}, {1, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("ES " + std::to_string(c.version) + ", level " + std::to_string(c.level));
        const auto context = contextOf(c.version, 64, 64);
        ASSERT_TRUE(context);
        KRGLView2 view(*context, 64, 64, KRGLView2::TimerType::DisplayLink, KRGLView2Renderer::ES2OrES1,
                       c.level);
        ASSERT_NE(view.renderer(), nullptr);
        EXPECT_EQ(view.renderer()->multiSamplingLevel(), c.multisampled);
        if (c.version == 1) {
            continue;
        }
        EdgeDelegate delegate;
        view.pushDelegate(&delegate);
        shell::Screenshot shot;
        view.setBeforePresent([&] { shot = view.getScreenshot(); });
        view.drawView();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // The shown framebuffer holds the resolved frame after the present too.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        std::vector<std::uint8_t> shown(64 * 64 * 4);
        glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, shown.data());
        ASSERT_FALSE(shot.empty());
        int between = 0;
        int shownBetween = 0;
        for (std::size_t i = 0; i < 64 * 64; ++i) {
            between += shot.rgba[i * 4] > 8 && shot.rgba[i * 4] < 247 ? 1 : 0;
            shownBetween += shown[i * 4] > 8 && shown[i * 4] < 247 ? 1 : 0;
        }
        if (c.multisampled == 0) {
            EXPECT_EQ(between, 0);
        } else {
            EXPECT_GE(between, 40);
        }
        EXPECT_EQ(shownBetween, between);
        view.popDelegate();
    }
}

// With the animation-thread timer the view's thread asks for every frame and waits until the main
// thread has drawn it; the frames run on the main thread, none is due by the clock, and stopping (also
// from inside a frame) ends the asking.
TEST(KRGLView2, TheAnimationThreadAsksTheMainThreadForEachFrame) {
    const auto context = contextOf(2, 6, 4);
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->makeCurrent());
    CountingDelegate delegate;
    delegate.stopAt = 5;
    KRGLView2 view(*context, 6, 4, KRGLView2::TimerType::AnimationThread);
    view.pushDelegate(&delegate);
    EXPECT_FALSE(view.runAnimationRequest(std::chrono::milliseconds(20)));
    view.startAnimation();
    EXPECT_FALSE(view.nextFrameTime());
    EXPECT_FALSE(view.drawIfDue(KRGLView2::Clock::now()));
    int answered = 0;
    while (view.isAnimating() && answered < 100) {
        answered += view.runAnimationRequest(std::chrono::milliseconds(5000)) ? 1 : 0;
    }
    EXPECT_EQ(delegate.frames, 5);
    EXPECT_EQ(answered, 5);
    EXPECT_EQ(delegate.presents, 5);
    EXPECT_EQ(delegate.thread, std::this_thread::get_id());
    EXPECT_FALSE(view.runAnimationRequest(std::chrono::milliseconds(20)));
    // Started again, it asks again; stopped from outside a frame, it stops.
    delegate.stopAt = -1;
    view.startAnimation();
    EXPECT_TRUE(view.runAnimationRequest(std::chrono::milliseconds(5000)));
    view.stopAnimation();
    EXPECT_FALSE(view.runAnimationRequest(std::chrono::milliseconds(20)));
    EXPECT_EQ(delegate.frames, 6);
    view.popDelegate();
}

}  // namespace

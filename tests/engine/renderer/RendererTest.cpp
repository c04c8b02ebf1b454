/*
 * Checks which renderer createRenderer() gives for the device's "opengl.version.major", and what
 * Renderable's casts accept. The factory tests put named or recording renderers in place for a
 * scope, set the version, create a renderer and look at its getName(). The version sits in the
 * shared device info, so each of these tests erases it as its last step. The cast test needs no
 * version: it passes null pointers and a small subclass through fast_cast and exact_cast.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/renderer/Renderable.h"
#include "engine/renderer/Renderer.h"
#include "engine/resources/iPhoneDeviceInfo.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/RecordingRenderer.h"

namespace {

using namespace engine::renderer;

// Draws nothing; its name tells a test which factory made it.
class NamedRenderer final : public Renderer {
public:
    explicit NamedRenderer(std::string name) : m_name(std::move(name)) {}
    [[nodiscard]] std::string getName() const override { return m_name; }
    void setClearColor(const Color<float>& /*color*/) override {}
    [[nodiscard]] std::unique_ptr<RenderBatch> createRenderBatch() override {
        return std::make_unique<RenderBatch>();
    }
    void execute(RenderBatch& /*batch*/) override {}

private:
    std::string m_name;
};

// "opengl.version.major" as the device says it, or absent.
void setMajorVersion(std::optional<int> major) {
    // One shared object holds the settings, so a version set here stays for later tests until it
    // is erased.
    auto& device = engine::iPhoneDeviceInfo::instance();
    if (major) {
        device.set("opengl.version.major", *major);
    } else {
        device.erase("opengl.version.major");
    }
}

TEST(RendererFactory, PicksTheFixedFunctionRendererUpToVersionOneAndTheShaderRendererAbove) {
    const ScopedRendererFactory fixed(RendererKind::FixedFunction,
                                      [] { return std::make_unique<NamedRenderer>("fixed"); });
    const ScopedRendererFactory shader(RendererKind::Shader,
                                       [] { return std::make_unique<NamedRenderer>("shader"); });
    struct Case {
        std::optional<int> major;
        const char* expected;
    };
    // The boundary lies between 1 and 2: absent, -3, 0 and 1 give "fixed", while 2 and 3 give
    // "shader".
    for (const Case& c : {Case{std::nullopt, "fixed"}, Case{0, "fixed"}, Case{1, "fixed"}, Case{-3, "fixed"},
                          Case{2, "shader"}, Case{3, "shader"}}) {
        setMajorVersion(c.major);
        const auto renderer = createRenderer();
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->getName(), c.expected) << c.major.value_or(-99);
    }
    // A version stored as another type counts as absent.
    engine::iPhoneDeviceInfo::instance().set("opengl.version.major", std::string("3"));
    // A string "3" read as the number 3 would have given "shader".
    EXPECT_EQ(createRenderer()->getName(), "fixed");
    setMajorVersion(std::nullopt);
}

TEST(RendererFactory, AKindWithoutABackEndGivesNoRendererAndSaysWhy) {
    // A null factory leaves the kind without a back end, and version 1 then asks for exactly that
    // kind.
    const ScopedRendererFactory none(RendererKind::FixedFunction, nullptr);
    setMajorVersion(1);
    dbg::PrintCapture capture;
    EXPECT_EQ(createRenderer(), nullptr);
    EXPECT_TRUE(capture.contains(
        "createRenderer - WARNING - OpenGL major version 1 needs the fixed-function renderer, "
        "which this build does not have"));
    setMajorVersion(std::nullopt);
}

TEST(RendererFactory, AScopedFactoryReplacesEveryKindAndRestoresThem) {
    // Version 3 holds for both halves: inside the scope the recording renderer answers, after it
    // the OpenGL ES 2.0 one.
    setMajorVersion(3);
    {
        const kr::test::UseRecordingRenderer recording;
        EXPECT_EQ(createRenderer()->getName(), "RecordingRenderer");
    }
    // Declared before the renderer, so the context is destroyed after it.
    const auto context = kr::test::makeCurrentGLContext(8, 8);
    ASSERT_NE(context, nullptr);
    const auto renderer = createRenderer();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->getName(), "OpenGLES20Renderer");
    EXPECT_NE(renderer->createRenderBatch(), nullptr);
    setMajorVersion(std::nullopt);
}

class TestRenderable : public Renderable {
    KR_CLASS(TestRenderable, Renderable)

    void render(engine::Engine& /*engine*/, RenderBatch& /*batch*/) override {}
};

TEST(Renderable, CastsTellTheExactClassFromASubclass) {
    // Casts compare the numbers the registry gives on first use.
    (void)engine::casting::class_registry::instance();
    // The static_cast gives the null pointer a type, which picks the non-const overload here and
    // the const one below.
    EXPECT_EQ(Renderable::exact_cast(static_cast<engine::class_base*>(nullptr)), nullptr);
    EXPECT_EQ(Renderable::fast_cast(static_cast<const engine::class_base*>(nullptr)), nullptr);
    TestRenderable renderable;
    engine::class_base* const base = &renderable;
    const engine::class_base* const constBase = &renderable;
    EXPECT_EQ(Renderable::fast_cast(base), &renderable);
    EXPECT_EQ(Renderable::fast_cast(constBase), &renderable);
    // The object's own class is TestRenderable, so an exact cast to its base fails where fast_cast
    // succeeds.
    EXPECT_EQ(Renderable::exact_cast(base), nullptr);
    EXPECT_EQ(Renderable::exact_cast(constBase), nullptr);
    EXPECT_EQ(TestRenderable::exact_cast(base), &renderable);
    EXPECT_EQ(engine::casting::class_registry::instance().findByName("engine::renderer::Renderable"),
              &Renderable::staticClassInfo());
}

}  // namespace

KR_CLASS_IMPL(TestRenderable, engine::renderer::Renderable, "TestRenderable")

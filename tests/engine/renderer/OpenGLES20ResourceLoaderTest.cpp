/*
 * Tests how GLSL sources become shaders and linked programs on OpenGL ES 2.0: where defines are
 * placed, the URIs that identify the results, refusals with their log messages, and rebuilding
 * after a lost context. The define injection is tested on plain strings; the other tests share a
 * fixture with a headless GL context and a temporary folder mounted as a database. Such a test
 * writes a file, loads it through the global resource manager with a stage and defines as options,
 * and may pass two of the shaders to a program load. Loaded resources outlive a test body, so the
 * fixture unloads them after each test.
 */
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/OpenGLES20GPUProgram.h"
#include "engine/renderer/OpenGLES20ResourceLoader.h"
#include "engine/renderer/OpenGLES20Shader.h"
#include "engine/renderer/OpenGLGPUProgramOptions.h"
#include "engine/renderer/OpenGLShaderOptions.h"
#include "engine/renderer/RenderBatch.h"
#include "engine/resources/Resources.h"
#include "tests/support/FolderArchonDb.h"
#include "tests/support/HeadlessGL.h"
#include "tests/support/ScopedDeviceSetting.h"
#include "tests/support/TempDir.h"

namespace {

using engine::OpenGLES20GPUProgram;
using engine::OpenGLES20ResourceLoader;
using engine::OpenGLES20Shader;
using engine::OpenGLGPUProgramOptions;
using engine::OpenGLGPUProgramResource;
using engine::OpenGLShader;
using engine::OpenGLShaderOptions;
using engine::Resources;
using engine::URI;

// The line of the first "0:<line>(<column>): error" of a Mesa compile log; -1 when there is none.
int errorLine(const std::string& log) {
    // A "0:" can also turn up inside other text, such as a path or a larger number, so a hit
    // counts only when digits, a "(" and a later "): error" follow; otherwise the search moves on
    // by one character. For "0:12(5): error" the digits end at the bracket and the result is 12.
    for (std::size_t at = log.find("0:"); at != std::string::npos; at = log.find("0:", at + 1)) {
        std::size_t end = at + 2;
        // The cast to unsigned char is needed because isdigit has undefined behaviour for negative
        // char values.
        while (end < log.size() && std::isdigit(static_cast<unsigned char>(log[end])) != 0) {
            ++end;
        }
        // The first condition demands at least one digit, which also keeps stoi from throwing on
        // an empty string.
        if (end > at + 2 && end < log.size() && log[end] == '(' &&
            log.find("): error", end) != std::string::npos) {
            return std::stoi(log.substr(at + 2, end - at - 2));
        }
    }
    return -1;
}

// A minimal pair that compiles and links: the two stages share no varyings, so neither depends on
// anything in the other.
constexpr const char* kVertex =
    "#version 100\nattribute vec3 v_position;\nvoid main() { gl_Position = vec4(v_position, 1.0); }\n";
constexpr const char* kFragment =
    "#version 100\nprecision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n";

// Shader files written for each test into a folder mounted as the database "glsl".
class ShaderLoading : public kr::test::HeadlessGLTest {
protected:
    // Runs once for the suite, so files written by one test are still in the folder for the next.
    // Give a new test its own file names, and never write "missing.vert", which a test expects to
    // be absent.
    static void SetUpTestSuite() {
        s_dir = new kr::test::TempDir();
        ASSERT_TRUE(kr::test::FolderArchonDb::mountFolder("glsl", s_dir->path()));
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    // Shaders and programs are cached under their URIs, so both kinds are dropped here; otherwise
    // a later test could get an object made by an earlier one. Programs live in the "instance"
    // database, not in "glsl", and need their own pattern. This comes before the base teardown so
    // that GL objects can go while the fixture still has its context.
    void TearDown() override {
        Resources::instance().unload("glsl", ".*");
        Resources::instance().unload("instance", "es20program/.*");
        Resources::instance().flush();
        HeadlessGLTest::TearDown();
    }

    // Returns the URI under which the file just written can be loaded, so a call can be passed
    // straight to shader().
    static URI write(const std::string& name, const std::string& text) {
        s_dir->write(name, text);
        return URI("glsl", name);
    }

    // A negative stage means that the extension decides: "vert" gives 0, the vertex stage, and
    // anything else gives 1, the fragment stage. A failed load comes back as null, which the
    // refusal tests rely on.
    static std::shared_ptr<OpenGLES20Shader> shader(const URI& uri, std::vector<std::string> defines = {},
                                                    std::int32_t stage = -1) {
        if (stage < 0) {
            stage = uri.getExtension() == "vert" ? 0 : 1;
        }
        const OpenGLShaderOptions options(stage, std::move(defines));
        return engine::casting::fast_cast<OpenGLES20Shader>(
            OpenGLShader::load(Resources::instance(), uri, options));
    }

    // Loads through the same cache as shader(), so the same pair of shaders gives the same program
    // object. Null stands for a refused pair as well as for a failed link.
    static std::shared_ptr<OpenGLES20GPUProgram> program(const std::shared_ptr<OpenGLShader>& vertex,
                                                         const std::shared_ptr<OpenGLShader>& fragment) {
        const OpenGLGPUProgramOptions options(vertex, fragment);
        return engine::casting::fast_cast<OpenGLES20GPUProgram>(
            OpenGLGPUProgramResource::load(Resources::instance(), options));
    }

    // Shared by the static helpers and all tests of the suite; valid from SetUpTestSuite to
    // TearDownTestSuite.
    static kr::test::TempDir* s_dir;
};

kr::test::TempDir* ShaderLoading::s_dir = nullptr;

TEST(OpenGLES20ResourceLoader, DefinesGoAfterTheVersionWithALineDirective) {
    struct Case {
        const char* source;
        std::vector<std::string> defines;
        const char* expected;
    };
    const Case cases[] = {
        {"#version 100\nvoid main() {}\n",
         {"VARYING_COLOR", "FOG"},
         "#version 100\n#define VARYING_COLOR\n#define FOG\n#line 1\n\nvoid main() {}\n"},
        {"\n\n  #version 100 // GLSL ES\nx\n",
         {"A", "", "B 2", "C"},
         "\n\n  #version 100 // GLSL ES\n#define A\n#define B 2\n#define C\n#line 3\n\nx\n"},
        {"void main() {}\n", {"A"}, "#define A\n#line 1\nvoid main() {}\n"},
        {"#version 300 es\nx\n", {"A"}, "#version 300 es\n#define A\n#line 1\n\nx\n"},
        {"#version 100\nx\n", {}, "#version 100\nx\n"},
        {"#version 100\nx\n", {"", ""}, "#version 100\nx\n"},
        {"#version\n100\nx\n", {"A"}, "#define A\n#line 1\n#version\n100\nx\n"},
        {"#versionx 100\n", {"A"}, "#define A\n#line 1\n#versionx 100\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(OpenGLES20ResourceLoader::injectDefines(c.source, c.defines), c.expected);
    }
}

// The compiler's own error messages show that the lines are the file's whatever was injected.
TEST_F(ShaderLoading, CompileErrorsNameTheLinesOfTheFile) {
    struct Case {
        const char* name;
        std::string text;
        int line;
    };
    const std::string body =
        "precision mediump float;\nvoid main() {\n    gl_FragColor = vec4(1.0);\n    undeclared_name;\n}\n";
    const Case cases[] = {
        {"version.frag", "#version 100\n" + body, 5},
        {"blank.frag", "\n\n\n#version 100\n" + body, 8},
        {"none.frag", body, 4},
    };
    for (const Case& c : cases) {
        const URI uri = write(c.name, c.text);
        // The first list names its type in full because the element type of the loop's range is
        // deduced from it; the bare braces after it cannot supply one.
        for (std::vector<std::string> defines :
             {std::vector<std::string>{}, {"ONE"}, {"ONE", "TWO"}, {"ONE", "TWO", "THREE 3"}}) {
            SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(defines.size()) + " defines");
            // A new capture for each define list, so the count of exactly one message covers a
            // single load.
            dbg::PrintCapture capture;
            EXPECT_EQ(shader(uri, defines), nullptr);
            const std::vector<std::string> messages = capture.messages();
            ASSERT_EQ(messages.size(), 1U);
            // Searching backwards from position 0 can match only at the start, so this checks a
            // prefix.
            EXPECT_EQ(messages[0].rfind("OpenGLES20ShaderLoader: Error loading shader: '", 0), 0U)
                << messages[0];
            EXPECT_EQ(errorLine(messages[0]), c.line) << messages[0];
        }
    }
}

TEST_F(ShaderLoading, EachDefineListIsItsOwnShaderUnderItsCanonicalUri) {
    const URI file = write("shader/es20/default.vert", kVertex);
    const auto plain = shader(file);
    const auto fog = shader(file, {"VARYING_COLOR", "FOG"});
    // The empty define is dropped before the URI is built, so this list has the same key as the
    // one for "fog" and must return the very same object.
    const auto again = shader(file, {"VARYING_COLOR", "", "FOG"});
    // Order is part of the key: the same two defines the other way round make a different shader.
    const auto swapped = shader(file, {"FOG", "VARYING_COLOR"});
    // The bar separates defines in the URI, so a bar inside a define has to be written as %7C, or
    // "A (1|2)" would read as two defines. The percent sign becomes %25 in turn, which keeps an
    // escaped bar distinct from a literal "%7C".
    const auto piped = shader(file, {"A (1|2)", "B (5%3)"});
    ASSERT_TRUE(plain && fog && again && swapped && piped);
    // Even without defines the URI carries an empty "?defines=", so it differs from the URI of the
    // source file.
    EXPECT_EQ(plain->getURI(), URI("glsl", "shader/es20/default.vert?defines="));
    EXPECT_EQ(fog->getURI(), URI("glsl", "shader/es20/default.vert?defines=VARYING_COLOR|FOG"));
    EXPECT_EQ(piped->getURI(), URI("glsl", "shader/es20/default.vert?defines=A (1%7C2)|B (5%253)"));
    EXPECT_EQ(again, fog);
    EXPECT_NE(swapped, fog);
    EXPECT_NE(plain, fog);
    EXPECT_EQ(fog->getSourceUri(), file);
    EXPECT_EQ(fog->getDefines(), (std::vector<std::string>{"VARYING_COLOR", "FOG"}));
    EXPECT_EQ(fog->getStage(), 0);
    EXPECT_EQ(fog->getEntryPoint(), "");
    GLint type = 0;
    // Asks GL itself which kind of shader was created, since getStage() could agree with the
    // options while the GL object did not.
    glGetShaderiv(fog->getGLName(), GL_SHADER_TYPE, &type);
    EXPECT_EQ(type, GL_VERTEX_SHADER);
}

TEST_F(ShaderLoading, OptionsAndExtensionsChooseTheStageOrAreRefused) {
    const URI glsl = write("plain.glsl", kFragment);
    // This load passes no options, so the stage has to come from the loader, which takes a ".glsl"
    // file as a fragment shader.
    const auto fromGlsl =
        engine::casting::fast_cast<OpenGLES20Shader>(Resources::instance().get<OpenGLShader>(glsl));
    ASSERT_NE(fromGlsl, nullptr);
    EXPECT_EQ(fromGlsl->getStage(), 1);

    const URI vert = write("a.vert", kVertex);
    struct Case {
        const char* name;
        OpenGLShaderOptions options;
        const char* message;
    };
    OpenGLShaderOptions badEntry(0, {});
    badEntry.m_entry_point = "start";
    OpenGLShaderOptions goodEntry(0, {"X"});
    goodEntry.m_entry_point = "main";
    // An empty message marks the case that must load; the others must return null and log the
    // given text. "main" is accepted as an explicit entry point and is then reported by the
    // shader, whereas a shader loaded without one reports an empty name.
    const Case cases[] = {
        {"stage 2", OpenGLShaderOptions(2, {}),
         "OpenGLES20ShaderLoader::load - 'glsl://a.vert' resolves to an unknown shader type"},
        {"another entry point", badEntry,
         "OpenGLES20ShaderLoader::load - 'glsl://a.vert', 'start' is an invalid name for the program entry "
         "point, only "
         "'main' is supported"},
        {"main", goodEntry, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbg::PrintCapture capture;
        const auto loaded = OpenGLShader::load(Resources::instance(), vert, c.options);
        EXPECT_EQ(loaded == nullptr, *c.message != '\0');
        if (*c.message != '\0') {
            EXPECT_TRUE(capture.contains(c.message)) << testing::PrintToString(capture.messages());
        } else {
            EXPECT_EQ(engine::casting::fast_cast<OpenGLES20Shader>(loaded)->getEntryPoint(), "main");
        }
    }
    // A missing file, an empty file and an unknown extension all give null without a message,
    // unlike the bad options above.
    dbg::PrintCapture capture;
    EXPECT_EQ(shader(URI("glsl", "missing.vert")), nullptr);
    EXPECT_EQ(shader(write("empty.frag", "")), nullptr);
    EXPECT_EQ(Resources::instance().get<OpenGLShader>(write("a.txt", kVertex)), nullptr);
    EXPECT_TRUE(capture.messages().empty());
}

TEST_F(ShaderLoading, ThePairIsLinkedOnceAndFiledByBothUris) {
    const auto vertex = shader(write("pair.vert", kVertex));
    const auto fragment = shader(write("pair.frag", kFragment));
    // The file is written again with the same text; the define alone makes this a second shader
    // and, further down, a second program.
    const auto other = shader(write("pair.frag", kFragment), {"OTHER"});
    ASSERT_TRUE(vertex && fragment && other);
    const auto first = program(vertex, fragment);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isLinked());
    EXPECT_EQ(first->getURI(),
              OpenGLES20ResourceLoader::makeProgramUri(vertex->getURI(), fragment->getURI()));
    // The length in front tells where the vertex URI ends, since the bar between the two URIs may
    // also occur inside them between defines. Here the vertex URI has 25 characters, so the path
    // starts with "es20program/25:".
    const std::string vertexUri = "glsl://pair.vert?defines=";
    EXPECT_EQ(first->getURI().getURI(), "instance://es20program/" + std::to_string(vertexUri.size()) + ":" +
                                            vertexUri + "|glsl://pair.frag?defines=");
    // The program lists both shaders as dependencies, which ties it to the shader resources it was
    // linked from.
    EXPECT_TRUE(first->hasDependency(vertex));
    EXPECT_TRUE(first->hasDependency(fragment));
    EXPECT_EQ(first->getVertexShader(), vertex.get());
    EXPECT_EQ(program(vertex, fragment), first);
    const auto second = program(vertex, other);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_NE(second->getGLName(), first->getGLName());

    // The hash names the pair by its URIs alone.
    EXPECT_EQ(OpenGLGPUProgramOptions(vertex, fragment, true).hash(),
              OpenGLGPUProgramOptions(vertex, fragment).hash());
    EXPECT_NE(OpenGLGPUProgramOptions(vertex, other).hash(),
              OpenGLGPUProgramOptions(vertex, fragment).hash());

    engine::renderer::RenderBatch batch;
    // Binding does not call for a draw here; it appends one record of two 32-bit words to the
    // batch. The upper half of the first word is 8, equal to the record's length in bytes, and the
    // second word is the program's GL name.
    first->bind(batch);
    ASSERT_EQ(batch.writeOffset(), 8U);
    std::uint32_t words[2] = {};
    // Copied out because the batch hands back raw bytes, which should not be read through a
    // pointer to another type.
    std::memcpy(words, batch.data(), sizeof words);
    EXPECT_EQ(words[0], (8U << 16) | 56U);
    EXPECT_EQ(words[1], first->getGLName());
}

TEST_F(ShaderLoading, ProgramsOfTheWrongShadersOrThatDoNotLinkAreRefused) {
    const auto vertex = shader(write("p.vert", kVertex));
    const auto fragment = shader(write("p.frag", kFragment));
    // A varying the fragment stage reads and the vertex stage never writes fails to link.
    const auto reading = shader(write(
        "reads.frag",
        "#version 100\nprecision mediump float;\nvarying vec4 c;\nvoid main() { gl_FragColor = c; }\n"));
    ASSERT_TRUE(vertex && fragment && reading);
    struct Case {
        const char* name;
        std::shared_ptr<OpenGLShader> vertex;
        std::shared_ptr<OpenGLShader> fragment;
        const char* message;
    };
    // Swapped stages are reported for the vertex slot, so that slot is checked before the fragment
    // one. The unlinkable pair passes both checks, as each shader compiles by itself, and fails
    // only at the link; its message names both URIs.
    const Case cases[] = {
        {"stages swapped", fragment, vertex,
         "OpenGLES20ResourceLoader::load - ERROR - No vertex shader or shader is not of correct type"},
        {"no fragment shader", vertex, nullptr,
         "OpenGLES20ResourceLoader::load - ERROR - No fragment shader or shader is not of correct type"},
        {"unlinkable", vertex, reading,
         "OpenGLES20ResourceLoader::load - ERROR - Unable to link vertex shader (glsl://p.vert?defines=) and "
         "fragment "
         "shader(glsl://reads.frag?defines=)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbg::PrintCapture capture;
        EXPECT_EQ(program(c.vertex, c.fragment), nullptr);
        EXPECT_TRUE(capture.contains(c.message)) << testing::PrintToString(capture.messages());
    }
    dbg::PrintCapture capture;
    // Asking for a program by URI without options gives the loader no shaders to link, so it must
    // log an error and return null.
    EXPECT_EQ(Resources::instance().get<engine::GPUProgramResource>(engine::GPUProgramResource::EMPTY),
              nullptr);
    EXPECT_TRUE(capture.contains(
        "OpenGLES20ResourceLoader::load - ERROR - No OpenGLGPUProgramOptions provided for loading a "
        "OpenGLES20GPUProgram"));
}

// After the context is lost and made again, every shader compiles and every program links anew.
TEST_F(ShaderLoading, AContextLossRebuildsShadersAndPrograms) {
    const auto vertex = shader(write("lost.vert", kVertex), {"A"});
    const auto fragment = shader(write("lost.frag", kFragment));
    const auto linked = program(vertex, fragment);
    ASSERT_TRUE(vertex && fragment && linked);
    // Kept from before the loss to show that the relinked program reports the same attributes.
    const auto attributes = linked->getAttributes();

    // Has to be set before suspend(), which is expected to give up the GL names when the context
    // will not survive.
    const kr::test::ScopedDeviceSetting nukes("platform.suspend.nukes_opengl_context", true);
    Resources::instance().suspend();
    EXPECT_EQ(vertex->getGLName(), 0U);
    EXPECT_EQ(linked->getGLName(), 0U);
    // The order matters: pending releases are flushed while the old context still exists, the old
    // context goes before the new one is made, and resume() needs the new one current to compile
    // and link.
    Resources::instance().flush();
    context.reset();
    context = kr::test::makeCurrentGLContext(kWidth, kHeight);
    ASSERT_NE(context, nullptr);
    Resources::instance().resume();
    // The same shared pointers are checked as before the loss, so the objects are rebuilt in place
    // and their holders need not load again. The new names are not compared with the old, because
    // a new context may hand out the same numbers.
    EXPECT_NE(vertex->getGLName(), 0U);
    EXPECT_NE(fragment->getGLName(), 0U);
    EXPECT_NE(linked->getGLName(), 0U);
    EXPECT_TRUE(linked->isLinked());
    // True only if the name belongs to a program in the new context, which a stale name or flag
    // would not show.
    EXPECT_EQ(glIsProgram(linked->getGLName()), GL_TRUE);
    EXPECT_EQ(linked->getAttributes(), attributes);
}

}  // namespace

/*
 * Checks the facts iPhoneDeviceInfo offers under string keys, each read through a getter for its
 * type that gives no value for another type. Model facts come from an identifier, machine facts
 * are compared with what shell commands and Python report, and locale, screen and bundle facts
 * with an environment the test sets up. Graphics keys appear only after installGraphicsInfo is
 * given a set of facts or queryGraphicsInfo reads them from the current OpenGL ES context. Made-up
 * facts cover the extension rules without a context; the last test uses real headless contexts.
 */
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/resources/RendererDebugLabelAPI.h"
#include "engine/resources/iPhoneDeviceInfo.h"
#include "os/device/Device.h"
#include "os/device/Screen.h"
#include "os/display/HeadlessGLContext.h"
#include "tests/support/Python.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace {

using engine::iPhoneDeviceInfo;
using Facts = iPhoneDeviceInfo::GraphicsFacts;

// Command output ends in a newline, which would make every comparison with a stored string fail.
[[nodiscard]] std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

[[nodiscard]] std::vector<int> integers(const std::string& text) {
    std::istringstream in(text);
    std::vector<int> values;
    // Reading stops at the first token that is no integer, so "12 34 x 5" gives 12 and 34.
    for (int value = 0; in >> value;) {
        values.push_back(value);
    }
    return values;
}

TEST(iPhoneDeviceInfo, TheModelTableNamesEveryIdentifier) {
    struct Case {
        const char* identifier;
        int kind;
        const char* name;
        int performance;
        int speed;
        int dpi;
    };
    // A model that is not in the table falls back to its family's unknown entry, as iPhone4,1
    // does, and so does the bare "iPhone". The iPad2 and iPad3 rows match with other minor
    // numbers, but iPad1,2 does not count as an iPad1. Case matters, and x86_64 has to match
    // whole: "iphone3,1" and "x86_64h" are unknown.
    const Case cases[] = {
        {"iPhone1,1", 1, "iphone1g", 0, 412, 163},
        {"iPhone1,2", 2, "iphone3g", 0, 412, 163},
        {"iPhone2,1", 3, "iphone3gs", 3, 600, 163},
        {"iPhone3,1", 4, "iphone4", 4, 800, 326},
        {"iPhone3,2", 4, "iphone4", 4, 800, 326},
        {"iPhone4,1", 5, "iphone_unknown", 4, 800, 326},
        {"iPhone", 5, "iphone_unknown", 4, 800, 326},
        {"iPod1,1", 6, "ipod1g", 0, 412, 163},
        {"iPod2,1", 7, "ipod2g", 1, 533, 163},
        {"iPod3,1", 8, "ipod3g", 3, 600, 163},
        {"iPod4,1", 9, "ipod4g", 4, 800, 326},
        {"iPod5,1", 10, "ipod_unknown", 4, 800, 326},
        {"iPad1,1", 11, "ipad1g", 4, 1000, 132},
        {"iPad1,2", 14, "ipad_unknown", 5, 1000, 264},
        {"iPad2,1", 12, "ipad2", 5, 1000, 132},
        {"iPad2,7", 12, "ipad2", 5, 1000, 132},
        {"iPad3,4", 13, "ipad3", 5, 1000, 264},
        {"iPad4,1", 14, "ipad_unknown", 5, 1000, 264},
        {"i386", 0, "iphone_simulator", 7, 800, 109},
        {"x86_64", 0, "iphone_simulator", 7, 800, 109},
        {"AppleTV2,1", 15, "unknown", 0, 800, 109},
        {"aarch64", 15, "unknown", 0, 800, 109},
        {"x86_64h", 15, "unknown", 0, 800, 109},
        {"iphone3,1", 15, "unknown", 0, 800, 109},
        {"", 15, "unknown", 0, 800, 109},
    };
    for (const Case& c : cases) {
        const iPhoneDeviceInfo info(c.identifier);
        EXPECT_EQ(info.deviceKind(), c.kind) << c.identifier;
        // The static lookup and the constructed object have to agree on the kind.
        EXPECT_EQ(iPhoneDeviceInfo::modelOf(c.identifier).kind, c.kind) << c.identifier;
        EXPECT_EQ(info.getString("hw.description"), c.identifier);
        EXPECT_EQ(info.getString("hw.name"), c.name) << c.identifier;
        EXPECT_EQ(info.getInt("hw.performance"), c.performance) << c.identifier;
        EXPECT_EQ(info.getInt("cpu.speed"), c.speed) << c.identifier;
        EXPECT_EQ(info.getInt("display.dpi"), c.dpi) << c.identifier;
        // Whatever the model, the architecture key keeps the platform's name.
        EXPECT_EQ(info.getString("cpu.architecture"), "arm") << c.identifier;
    }
}

TEST(iPhoneDeviceInfo, MachineFactsAreThoseTheSystemReports) {
    const iPhoneDeviceInfo info;
    // nproc counts the processors available to this process, which can be fewer than the machine
    // has.
    const kr::test::ProcessResult nproc = kr::test::runCommand("nproc");
    ASSERT_EQ(nproc.exit_code, 0);
    EXPECT_EQ(info.getInt("cpu.cores"), std::atoi(nproc.output.c_str()));

    // MemTotal in megabytes, and the kernel release's first two numbers.
    const std::vector<int> expected = integers(kr::test::runPython(R"(
import platform, re
mem = 0
for line in open('/proc/meminfo'):
    if line.startswith('MemTotal:'):
        mem = int(line.split()[1]) // 1024
parts = platform.release().split('.') + ['']
lead = lambda text: int(re.match(r'\d*', text).group() or 0)
print(mem, lead(parts[0]), lead(parts[1]))
)"));
    // MemTotal is given in kilobytes, so dividing by 1024 gives whole megabytes. Only leading
    // digits of a release part count, so "15-generic" reads as 15, and a release without a second
    // part gives 0. The size is checked first because indexing a shorter vector would be
    // undefined.
    ASSERT_EQ(expected.size(), 3U);
    EXPECT_EQ(info.getInt("memory.size"), expected[0]);
    EXPECT_EQ(info.getInt("platform.version.major"), expected[1]);
    EXPECT_EQ(info.getInt("platform.version.minor"), expected[2]);
    // Cache sizes in kilobytes, divided toward zero.
    EXPECT_EQ(info.getInt("cpu.cache.line_size"), static_cast<int>(os::device::cacheLineSize().value_or(0)));
    // A cache the system does not report counts as 0, and 32768 bytes read as 32. The line size
    // above stays in bytes.
    EXPECT_EQ(info.getInt("cpu.cache.l1_size"),
              static_cast<int>(os::device::dataCacheSize(1).value_or(0) / 1024));
    EXPECT_EQ(info.getInt("cpu.cache.l2_size"),
              static_cast<int>(os::device::dataCacheSize(2).value_or(0) / 1024));
    EXPECT_EQ(info.getInt("cpu.cache.l3_size"),
              static_cast<int>(os::device::dataCacheSize(3).value_or(0) / 1024));
    // The size is stored as an int, and the float getter does not convert it.
    EXPECT_EQ(info.getFloat("memory.size"), std::nullopt);

    const std::string machine = trimmed(kr::test::runCommand("uname -m").output);
    EXPECT_EQ(info.getString("hw.description"), machine);
    // The host's own name goes through the same table: x86_64 gives kind 0, aarch64 kind 15.
    EXPECT_EQ(info.deviceKind(), iPhoneDeviceInfo::modelOf(machine).kind);

    EXPECT_EQ(info.getString("platform.type"), "ios");
    EXPECT_EQ(info.getBool("platform.multitasking_supported"), true);
    EXPECT_EQ(info.getBool("platform.suspend.nukes_opengl_context"), false);
    EXPECT_EQ(info.getBool("hw.accelerometer_supported"), true);
    EXPECT_EQ(info.getBool("hw.gyroscope_supported"), false);
    EXPECT_EQ(info.getBool("hw.location_service_supported"), false);
    // A magnetometer shows up as in_magn_ files of a Linux IIO device, so the expected value
    // depends on the host. The key has to be spelled as it is here to be found.
    EXPECT_EQ(info.getBool("hw.magnetrometer_supported"),
              trimmed(kr::test::runPython(
                  "import glob; print(bool(glob.glob('/sys/bus/iio/devices/*/in_magn_*')))")) == "True");
    // No local player exists on this system.
    EXPECT_EQ(info.getBool("platform.gamecenter_supported"), false);
    // Graphics keys wait for a context.
    EXPECT_FALSE(info.has("opengl.version"));

    EXPECT_EQ(&iPhoneDeviceInfo::instance(), &iPhoneDeviceInfo::instance());
}

TEST(iPhoneDeviceInfo, GameCenterNeedsTheLocalPlayerAndVersionFourOne) {
    struct Case {
        bool available;
        int major;
        int minor;
        bool supported;
    };
    // The major number decides first: 5.0 passes although its minor is below 1, and 3.9 fails
    // although its minor is above. Without the local player even 6.1 is refused.
    const Case cases[] = {
        {true, 4, 1, true}, {true, 4, 0, false},  {true, 3, 9, false},  {true, 5, 0, true},
        {true, 6, 1, true}, {false, 6, 1, false}, {false, 4, 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(iPhoneDeviceInfo::isGameCenterSupported(c.available, c.major, c.minor), c.supported)
            << c.available << " " << c.major << "." << c.minor;
    }
}

TEST(iPhoneDeviceInfo, LocaleScreenIdiomAndBundleComeFromThePlatform) {
    const kr::test::TempDir bundle;
    bundle.write("Info.json", R"({"CFBundleDisplayName": "Runner", "CFBundleVersion": "1.0.3"})");
    {
        // With no value for LC_ALL and LC_MESSAGES, the language is the first entry of LANGUAGE,
        // fr, while the country comes from LANG, AT. The two need not belong together.
        const kr::test::ScopedEnvironment environment({{"KR_BUNDLE_DIR", bundle.path()},
                                                       {"LC_ALL", std::nullopt},
                                                       {"LC_MESSAGES", std::nullopt},
                                                       {"LANGUAGE", "fr:en"},
                                                       {"LANG", "de_AT.UTF-8"}});
        os::device::setMainScreen(os::device::ScreenDescription{320.0F, 480.0F, 2.0F});
        os::device::setUserInterfaceIdiom(os::device::UserInterfaceIdiom::Tablet);
        const iPhoneDeviceInfo info;
        // Screen and idiom are put back before the checks, so finding 2.0 and the tablet idiom
        // shows that the constructor stored them. They are global and would otherwise carry over
        // into later code, such as the block below.
        os::device::setMainScreen(std::nullopt);
        os::device::setUserInterfaceIdiom(os::device::UserInterfaceIdiom::Phone);

        EXPECT_EQ(info.getString("application.name"), "Runner");
        EXPECT_EQ(info.getString("application.version"), "1.0.3");
        // The changeset is read back from the object, so this fixes the form of the full version
        // and not the changeset itself.
        EXPECT_EQ(info.getString("application.full_version"),
                  "1.0.3/" + *info.getString("application.hg_changeset") + "/ios/full-release");
        EXPECT_EQ(info.getString("platform.language"), "fr");
        EXPECT_EQ(info.getString("platform.country"), "AT");
        EXPECT_EQ(info.getFloat("display.scale"), 2.0F);
        EXPECT_EQ(info.getInt("display.scale"), std::nullopt);
        EXPECT_EQ(info.getBool("ios.ipad_ui_idiom"), true);
    }
    {
        // Without a description of its own the bundle keeps the placeholders; the C locale names no
        // language or country; without a screen the scale is 1.
        const kr::test::ScopedEnvironment environment(
            {{"KR_BUNDLE_DIR", bundle.file("missing")}, {"LC_ALL", "C"}, {"LANGUAGE", std::nullopt}});
        // bundle.file("missing") names a path the test has not written, so there is no Info.json
        // to read there.
        const iPhoneDeviceInfo info;
        EXPECT_EQ(info.getString("application.name"), "<unknown application>");
        EXPECT_EQ(info.getString("application.version"), "<unknown version>");
        EXPECT_EQ(info.getString("platform.language"), "");
        EXPECT_EQ(info.getString("platform.country"), "");
        EXPECT_EQ(info.getFloat("display.scale"), 1.0F);
        EXPECT_EQ(info.getBool("ios.ipad_ui_idiom"), false);
    }
}

TEST(iPhoneDeviceInfo, NetworkKeysAreReadAtEachCall) {
    const iPhoneDeviceInfo info;
    // Getters, not stored values.
    EXPECT_EQ(info.get<bool>("net.connected"), std::nullopt);
    // get looks for a stored value of the very type asked for, while getBool and getString below
    // also call a getter stored under the key.
    EXPECT_EQ(info.get<std::string>("net.connection_type"), std::nullopt);
    const auto connected = info.getBool("net.connected");
    const auto type = info.getString("net.connection_type");
    ASSERT_TRUE(connected.has_value());
    ASSERT_TRUE(type.has_value());
    // Both sides ask the system anew, so the checks rely on the network staying the same in
    // between.
    EXPECT_EQ(*connected, info.isNetworkConnected());
    EXPECT_EQ(*type, info.getNetworkConnectionType());
    // Linux links never wait for a connection to be made, so whatever is reachable is connected.
    EXPECT_EQ(*connected, *type != "none") << *type;
}

// Entry points handed out by a resolver that knows the marker functions.
int g_pushed = 0;
// The counters are globals because a lambda that captures cannot become a plain function pointer.
int g_popped = 0;
int g_inserted = 0;

Facts::EntryPoint resolveMarkers(const char* name) {
    const std::string text = name;
    if (text == "glPushGroupMarkerEXT") {
        // The unary plus turns the lambda into a function pointer, which reinterpret_cast can then
        // convert to the general entry point type. It has to be cast back to its real signature
        // before it is called.
        return reinterpret_cast<Facts::EntryPoint>(+[](int, const char*) { ++g_pushed; });
    }
    if (text == "glPopGroupMarkerEXT") {
        return reinterpret_cast<Facts::EntryPoint>(+[] { ++g_popped; });
    }
    if (text == "glInsertEventMarkerEXT") {
        return reinterpret_cast<Facts::EntryPoint>(+[](int, const char*) { ++g_inserted; });
    }
    return nullptr;
}

// Stands for a context that lists the extension but has no functions for it.
Facts::EntryPoint resolveNothing(const char* /*name*/) {
    return nullptr;
}

TEST(iPhoneDeviceInfo, GraphicsKeysFollowTheApiAndTheExtensionList) {
    struct Case {
        const char* label;
        int api;
        const char* extensions;
        const char* version;
        bool limitedNpot;
        bool matrixPalette;
        bool pointSprites;
        bool framebufferObjects;
        bool fullNpot;
        bool vertexArrays;
        bool packedDepthStencil;
    };
    // ES 2.0 brings limited non-power-of-two textures, point sprites and framebuffer objects
    // without any extension, and has no matrix palette even when the extension is listed. On ES
    // 1.1 each of the seven flags needs its extension. The double space in the last row must not
    // upset the splitting.
    const Case cases[] = {
        {"es1 bare", 1, "", "es1.1", false, false, false, false, false, false, false},
        {"es1 full", 1,
         "GL_APPLE_texture_2D_limited_npot GL_OES_matrix_palette GL_OES_point_sprite "
         "GL_OES_framebuffer_object "
         "GL_ARB_texture_non_power_of_two GL_OES_vertex_array_object GL_OES_packed_depth_stencil",
         "es1.1", true, true, true, true, true, true, true},
        // Names count only when whole.
        {"es1 near names", 1, "GL_OES_point_sprites XGL_OES_matrix_palette GL_OES_framebuffer_object_x",
         "es1.1", false, false, false, false, false, false, false},
        {"es2 bare", 2, "", "es2.0", true, false, true, true, false, false, false},
        {"es2 with palette", 2, "GL_OES_matrix_palette  GL_OES_packed_depth_stencil", "es2.0", true, false,
         true, true, false, false, true},
    };
    for (const Case& c : cases) {
        // A new object for each case keeps keys of the case before from showing through, and the
        // fixed identifier keeps the host out of it.
        iPhoneDeviceInfo info("x86_64");
        Facts facts;
        facts.api = c.api;
        facts.renderer = "renderer";
        facts.extensions = c.extensions;
        facts.framebuffer_binding = 3;
        facts.max_texture_units = 8;
        facts.max_texture_size = 4096;
        info.installGraphicsInfo(facts);
        const int major = c.api == 1 ? 1 : 2;
        EXPECT_EQ(info.getString("opengl.version"), c.version) << c.label;
        EXPECT_EQ(info.getInt("opengl.version.major"), major) << c.label;
        EXPECT_EQ(info.getInt("opengl.version.minor"), major == 1 ? 1 : 0) << c.label;
        EXPECT_EQ(info.getBool("opengl.shaders.supported"), major == 2) << c.label;
        EXPECT_EQ(info.getBool("opengl.textures.limited_non_power_of_two_supported"), c.limitedNpot)
            << c.label;
        EXPECT_EQ(info.getBool("opengl.matrix_palette_supported"), c.matrixPalette) << c.label;
        EXPECT_EQ(info.getBool("opengl.point_sprites_supported"), c.pointSprites) << c.label;
        EXPECT_EQ(info.getBool("opengl.framebuffer_object_supported"), c.framebufferObjects) << c.label;
        EXPECT_EQ(info.getBool("opengl.textures.non_power_of_two_supported"), c.fullNpot) << c.label;
        EXPECT_EQ(info.getBool("opengl.vertex_array_object_supported"), c.vertexArrays) << c.label;
        EXPECT_EQ(info.getBool("opengl.stencil_buffer_supported"), c.packedDepthStencil) << c.label;
        EXPECT_EQ(info.getBool("opengl.packed_depth_stencil_supported"), c.packedDepthStencil) << c.label;
        // These hold in every case, even with an empty extension list.
        for (const char* key : {"opengl.pvrtc_supported", "opengl.discard_framebuffer_supported",
                                "opengl.solids_renderable_without_sorting"}) {
            EXPECT_EQ(info.getBool(key), true) << c.label << " " << key;
        }
        EXPECT_EQ(info.getBool("opengl.requires_framebuffer_bind_every_frame"), false) << c.label;
        EXPECT_EQ(info.getString("opengl.gpu.name"), "renderer") << c.label;
        EXPECT_EQ(info.getInt("opengl.default_framebuffer_id"), 3) << c.label;
        EXPECT_EQ(info.getInt("opengl.textures.num_units"), 8) << c.label;
        EXPECT_EQ(info.getVector2i("opengl.textures.max_size"), Vector2<int>(4096, 4096)) << c.label;
        // Without the extension the key is absent, not present with empty entry points.
        EXPECT_FALSE(info.has("opengl.debug_label_api")) << c.label;
    }

    // Queries the context does not answer.
    iPhoneDeviceInfo info("x86_64");
    info.installGraphicsInfo(Facts{});
    // An unanswered framebuffer query falls back to 1, while a binding of 0 that the context does
    // report is kept, as the ES 1 context below shows.
    EXPECT_EQ(info.getInt("opengl.default_framebuffer_id"), 1);
    EXPECT_EQ(info.getInt("opengl.textures.num_units"), 0);
    EXPECT_EQ(info.getVector2i("opengl.textures.max_size"), Vector2<int>(0, 0));
}

TEST(iPhoneDeviceInfo, DebugLabelsNeedTheMarkerExtensionAndItsEntryPoints) {
    struct Case {
        const char* extensions;
        Facts::EntryPointResolver resolve;
        bool present;
    };
    // APPLE_debug_marker counts in its spelling without the GL_ prefix, while debug_label and
    // KHR_debug do not make up for a marker extension. A resolver that finds nothing and a null
    // resolver both leave the key out.
    const Case cases[] = {
        {"GL_EXT_debug_marker", &resolveMarkers, true},
        {"GL_KHR_debug APPLE_debug_marker", &resolveMarkers, true},
        {"GL_EXT_debug_label GL_KHR_debug", &resolveMarkers, false},
        {"GL_EXT_debug_marker", &resolveNothing, false},
        {"GL_EXT_debug_marker", nullptr, false},
    };
    for (const Case& c : cases) {
        iPhoneDeviceInfo info("x86_64");
        Facts facts;
        facts.extensions = c.extensions;
        facts.resolve = c.resolve;
        info.installGraphicsInfo(facts);
        const auto api = info.get<engine::RendererDebugLabelAPI>("opengl.debug_label_api");
        ASSERT_EQ(api.has_value(), c.present) << c.extensions;
        if (api) {
            // The counters still hold the calls of an earlier row, so they start again from zero.
            g_pushed = g_popped = g_inserted = 0;
            // A length of 0 means that the marker text ends at its null; the 5 below is the length
            // of "event".
            api->push_group_marker(0, "pass");
            api->pop_group_marker();
            api->insert_event_marker(5, "event");
            EXPECT_EQ(g_pushed + g_popped + g_inserted, 3);
            // A later context without the extension takes the entry points away.
            info.installGraphicsInfo(Facts{});
            EXPECT_FALSE(info.has("opengl.debug_label_api"));
        }
    }
}

[[nodiscard]] std::string glText(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    // glGetString returns null on an error, and building a std::string from null is undefined.
    return text != nullptr ? text : "";
}

TEST(iPhoneDeviceInfo, GraphicsKeysComeFromTheCurrentContext) {
    for (const int major : {2, 1}) {
        os::display::GLContextOptions options;
        options.es_version = major;
        std::string error;
        const auto context = os::display::HeadlessGLContext::create(options, error);
        ASSERT_TRUE(context && context->makeCurrent()) << "OpenGL ES " << major << ": " << error;
        const int version = major;
        GLint maxSize = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
        GLuint framebuffer = 0;
        // A framebuffer of its own gives ES 2 a binding other than 0, so the key below can only
        // match if the binding was really queried. ES 1 keeps binding 0.
        if (major == 2) {
            glGenFramebuffers(1, &framebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        }
        // An error left by an earlier call does not stand for the context's answer.
        glEnable(0xFFFF);

        iPhoneDeviceInfo info("x86_64");
        // The bad glEnable leaves GL_INVALID_ENUM pending until glGetError reads it, so the query
        // has to clear it before judging its own calls.
        info.queryGraphicsInfo();
        EXPECT_EQ(info.getString("opengl.gpu.name"), glText(GL_RENDERER));
        EXPECT_EQ(info.getString("opengl.version"), version == 1 ? "es1.1" : "es2.0");
        EXPECT_EQ(info.getInt("opengl.version.major"), version == 1 ? 1 : 2);
        EXPECT_EQ(info.getVector2i("opengl.textures.max_size"), Vector2<int>(maxSize, maxSize));
        EXPECT_GT(maxSize, 0);
        // With a space at each end, a search for " name " finds whole names only, the first and
        // last in the list included.
        const std::string extensions = " " + glText(GL_EXTENSIONS) + " ";
        EXPECT_EQ(info.getBool("opengl.vertex_array_object_supported"),
                  extensions.find(" GL_OES_vertex_array_object ") != std::string::npos);
        EXPECT_EQ(info.getBool("opengl.packed_depth_stencil_supported"),
                  extensions.find(" GL_OES_packed_depth_stencil ") != std::string::npos);
        if (major == 2) {
            EXPECT_EQ(info.getInt("opengl.default_framebuffer_id"), static_cast<int>(framebuffer));
            // The fixed-function limit is no query of a later context.
            EXPECT_EQ(info.getInt("opengl.textures.num_units"), 0);
            // The framebuffer belongs to this context, so it is deleted while the context is still
            // current.
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &framebuffer);
        } else {
            EXPECT_EQ(info.getInt("opengl.default_framebuffer_id"), 0);
            GLint units = 0;
            glGetIntegerv(0x84E2, &units);  // GL_MAX_TEXTURE_UNITS
            EXPECT_EQ(info.getInt("opengl.textures.num_units"), units);
            // ES 1.1 guarantees at least two texture units, so a smaller number means that the
            // query failed.
            EXPECT_GE(units, 2);
            EXPECT_EQ(info.getBool("opengl.point_sprites_supported"),
                      extensions.find(" GL_OES_point_sprite ") != std::string::npos);
        }
    }

    // With no context current nothing is written, and the reason is told.
    iPhoneDeviceInfo info("x86_64");
    // The contexts of the loop have gone out of scope by now. The capture has to be in place
    // before the query prints its warning.
    dbg::PrintCapture capture;
    info.queryGraphicsInfo();
    EXPECT_FALSE(info.has("opengl.version"));
    // Stopping here on any other count keeps the index below in range.
    ASSERT_EQ(capture.messages().size(), 1U);
    EXPECT_EQ(
        capture.messages()[0],
        "iPhoneDeviceInfo::queryGraphicsInfo - WARNING - no OpenGL context is current; the graphics keys "
        "are left as they were");
}

}  // namespace

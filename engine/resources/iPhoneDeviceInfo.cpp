/*
 * Fills the device's property table in two stages. The constructor looks the hardware identifier
 * up in a model table and stores the result with bundle, system, cpu, memory, network and display
 * values. The graphics keys come from queryGraphicsInfo, which needs a current OpenGL context: it
 * collects plain facts, and installGraphicsInfo turns them into properties.
 */
#include "engine/resources/iPhoneDeviceInfo.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include "engine/core/dbg/Print.h"
#include "engine/resources/RendererDebugLabelAPI.h"
#include "os/bundle/InfoDictionary.h"
#include "os/device/Device.h"
#include "os/device/Locale.h"
#include "os/device/Location.h"
#include "os/device/Reachability.h"
#include "os/device/Screen.h"

namespace engine {

namespace {

// One identifier text, how it is matched, and the model it stands for. Rows for exact identifiers
// and longer prefixes must precede a general prefix that also fits, or they are never reached.
struct ModelRow {
    const char* identifier;
    bool prefix;  // the identifier begins with the text, rather than equals it
    iPhoneDeviceInfo::DeviceModel model;
};

// Tested from the top; the first row that matches decides.
constexpr ModelRow kModels[] = {
    {"iPhone1,1", false, {1, "iphone1g", 0, 412, 163}},
    {"iPhone1,2", false, {2, "iphone3g", 0, 412, 163}},
    {"iPhone2,1", false, {3, "iphone3gs", 3, 600, 163}},
    {"iPhone3,1", false, {4, "iphone4", 4, 800, 326}},
    {"iPhone3,2", false, {4, "iphone4", 4, 800, 326}},
    {"iPhone", true, {5, "iphone_unknown", 4, 800, 326}},
    {"iPod1,1", false, {6, "ipod1g", 0, 412, 163}},
    {"iPod2,1", false, {7, "ipod2g", 1, 533, 163}},
    {"iPod3,1", false, {8, "ipod3g", 3, 600, 163}},
    {"iPod4,1", false, {9, "ipod4g", 4, 800, 326}},
    {"iPod", true, {10, "ipod_unknown", 4, 800, 326}},
    {"iPad1,1", false, {11, "ipad1g", 4, 1000, 132}},
    {"iPad2,", true, {12, "ipad2", 5, 1000, 132}},
    {"iPad3,", true, {13, "ipad3", 5, 1000, 264}},
    {"iPad", true, {14, "ipad_unknown", 5, 1000, 264}},
    {"i386", false, {0, "iphone_simulator", 7, 800, 109}},
    {"x86_64", false, {0, "iphone_simulator", 7, 800, 109}},
};
constexpr iPhoneDeviceInfo::DeviceModel kUnknownModel{15, "unknown", 0, 800, 109};

// Only the fixed-function API has this limit; a later context answers it with an error.
constexpr GLenum kMaxTextureUnits = 0x84E2;

// Clips sizes above INT_MAX, which a bare narrowing could turn negative.
[[nodiscard]] int toInt(std::uint64_t value) {
    return static_cast<int>(std::min<std::uint64_t>(value, INT_MAX));
}

// Compares whole space-separated words, because a substring search would also accept a longer
// extension name that merely contains the one sought.
[[nodiscard]] bool hasExtension(std::string_view list, std::string_view name) {
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t end = std::min(list.find(' ', at), list.size());
        if (list.substr(at, end - at) == name) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

[[nodiscard]] std::string glString(GLenum name) {
    // glGetString returns null when no context is current, and a std::string must not be built
    // from null.
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text != nullptr ? std::string(text) : std::string();
}

// The value, or none when the context answers with an error.
[[nodiscard]] std::optional<int> glInteger(GLenum name) {
    // glGetError also reports errors left by earlier calls, so the flags must be clear on entry.
    // Reading the error takes it off again, so a refused query does not spoil the next one.
    GLint value = 0;
    glGetIntegerv(name, &value);
    return glGetError() == GL_NO_ERROR ? std::optional<int>(value) : std::nullopt;
}

[[nodiscard]] iPhoneDeviceInfo::GraphicsFacts::EntryPoint resolveEntryPoint(const char* name) {
    return eglGetProcAddress(name);
}

// "OpenGL ES-CM 1.1" (or the ES-CL profile) names the fixed-function API; every other version text,
// "OpenGL ES 3.2 Mesa", a later one.
[[nodiscard]] int apiOfVersionText(std::string_view version) {
    return version.rfind("OpenGL ES-C", 0) == 0 ? 1 : 2;
}

}  // namespace

iPhoneDeviceInfo& iPhoneDeviceInfo::instance() {
    static iPhoneDeviceInfo info;
    return info;
}

iPhoneDeviceInfo::iPhoneDeviceInfo() : iPhoneDeviceInfo(os::device::machine()) {}

iPhoneDeviceInfo::iPhoneDeviceInfo(std::string modelIdentifier) {
    // The model is a reference into static tables, not into modelIdentifier, so it stays valid
    // after that string is moved into the table further down.
    const DeviceModel& model = modelOf(modelIdentifier);
    m_device_kind = model.kind;
    PropertyTable& table = properties();

    // A bundle that does not describe itself keeps the names the base class gave.
    if (auto name = os::bundle::infoDictionaryString("CFBundleDisplayName")) {
        table["application.name"] = std::move(*name);
    }
    if (auto version = os::bundle::infoDictionaryString("CFBundleVersion")) {
        table["application.version"] = std::move(*version);
    }
    table["platform.type"] = std::string("ios");
    const int major = os::device::systemVersionComponent(0);
    const int minor = os::device::systemVersionComponent(1);
    table["platform.version.major"] = major;
    table["platform.version.minor"] = minor;
    table["platform.multitasking_supported"] = os::device::isMultitaskingSupported();
    // No game-network layer stands in for the platform's local player on this system yet.
    table["platform.gamecenter_supported"] = isGameCenterSupported(false, major, minor);
    table["platform.suspend.nukes_opengl_context"] = false;
    const std::vector<std::string> languages = os::device::preferredLanguages();
    table["platform.language"] = languages.empty() ? std::string() : languages.front();
    table["platform.country"] = os::device::currentCountryCode();

    table["cpu.cores"] = os::device::activeProcessorCount();
    table["cpu.speed"] = model.cpu_speed;
    // A size the system does not report becomes 0. The line size stays in bytes, while the cache
    // sizes are stored in KiB, 32768 bytes as 32, and the memory in MiB, rounded down.
    table["cpu.cache.line_size"] = toInt(os::device::cacheLineSize().value_or(0));
    table["cpu.cache.l1_size"] = toInt(os::device::dataCacheSize(1).value_or(0) / 1024);
    table["cpu.cache.l2_size"] = toInt(os::device::dataCacheSize(2).value_or(0) / 1024);
    table["cpu.cache.l3_size"] = toInt(os::device::dataCacheSize(3).value_or(0) / 1024);
    table["cpu.architecture"] = std::string("arm");
    table["memory.size"] = toInt(os::device::physicalMemory() / 1048576);

    table["hw.description"] = std::move(modelIdentifier);
    table["hw.name"] = std::string(model.name);
    table["hw.performance"] = model.performance;
    table["hw.accelerometer_supported"] = true;
    table["hw.gyroscope_supported"] = false;
    table["hw.magnetrometer_supported"] = os::device::headingAvailable();
    table["hw.location_service_supported"] = os::device::locationServicesEnabled();

    // Stored as callbacks that read the network state when run, so the answer is not frozen at
    // construction. They capture this and must not be run after the object is gone.
    table["net.connected"] = Getter<bool>([this] { return isNetworkConnected(); });
    table["net.connection_type"] = Getter<std::string>([this] { return getNetworkConnectionType(); });

    table["display.dpi"] = model.dpi;
    // Without a main screen the scale is taken as 1.
    const auto screen = os::device::mainScreen();
    table["display.scale"] = screen ? screen->scale : 1.0F;
    table["ios.ipad_ui_idiom"] = os::device::userInterfaceIdiom() == os::device::UserInterfaceIdiom::Tablet;
}

// The order of the rows matters: "iPad2,5" meets the prefix "iPad2," and gives ipad2, while
// "iPad7,1" falls through to the general "iPad" row and gives ipad_unknown. Matching is
// case-sensitive, and an identifier that fits no row, the empty one included, gives the unknown
// model.
const iPhoneDeviceInfo::DeviceModel& iPhoneDeviceInfo::modelOf(std::string_view identifier) {
    for (const ModelRow& row : kModels) {
        if (row.prefix ? identifier.rfind(row.identifier, 0) == 0 : identifier == row.identifier) {
            return row.model;
        }
    }
    return kUnknownModel;
}

// An empty version text is the sign that no context is current. Old errors are drained in at most
// 64 steps, so a context that keeps reporting errors cannot hang the call.
void iPhoneDeviceInfo::queryGraphicsInfo() {
    const std::string version = glString(GL_VERSION);
    if (version.empty()) {
        dbg::print(
            "iPhoneDeviceInfo::queryGraphicsInfo - WARNING - no OpenGL context is current; the graphics keys "
            "are left as they were");
        return;
    }
    // Errors left from earlier calls would read as answers refused.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
    GraphicsFacts facts;
    facts.api = apiOfVersionText(version);
    facts.renderer = glString(GL_RENDERER);
    facts.extensions = glString(GL_EXTENSIONS);
    facts.framebuffer_binding = glInteger(GL_FRAMEBUFFER_BINDING);
    // A context that refuses this name leaves the fact empty, which installGraphicsInfo stores as
    // 0 units.
    facts.max_texture_units = glInteger(kMaxTextureUnits);
    facts.max_texture_size = glInteger(GL_MAX_TEXTURE_SIZE);
    facts.resolve = &resolveEntryPoint;
    installGraphicsInfo(facts);
}

void iPhoneDeviceInfo::installGraphicsInfo(const GraphicsFacts& facts) {
    PropertyTable& table = properties();
    const bool fixedFunction = facts.api == 1;
    const auto listed = [&facts](std::string_view name) { return hasExtension(facts.extensions, name); };
    // The version follows from the api number alone: 1 gives es1.1 and anything else es2.0, even
    // for a context whose own text says 3.2.
    const int major = fixedFunction ? 1 : 2;
    const int minor = fixedFunction ? 1 : 0;

    table["opengl.version"] = "es" + std::to_string(major) + "." + std::to_string(minor);
    table["opengl.version.major"] = major;
    table["opengl.version.minor"] = minor;
    table["opengl.gpu.name"] = facts.renderer;
    table["opengl.shaders.supported"] = !fixedFunction;
    // The framebuffer bound when the facts were taken counts as the default one, so they must be
    // taken while it is bound. The 1 replaces just a refused answer; a binding of 0 is kept.
    table["opengl.default_framebuffer_id"] = facts.framebuffer_binding.value_or(1);
    table["opengl.textures.non_power_of_two_supported"] = listed("GL_ARB_texture_non_power_of_two");
    table["opengl.textures.num_units"] = facts.max_texture_units.value_or(0);
    const int maxSize = facts.max_texture_size.value_or(0);
    table["opengl.textures.max_size"] = Vector2<int>(maxSize, maxSize);
    table["opengl.vertex_array_object_supported"] = listed("GL_OES_vertex_array_object");
    table["opengl.pvrtc_supported"] = true;
    table["opengl.discard_framebuffer_supported"] = true;
    table["opengl.solids_renderable_without_sorting"] = true;
    table["opengl.stencil_buffer_supported"] = listed("GL_OES_packed_depth_stencil");
    table["opengl.packed_depth_stencil_supported"] = listed("GL_OES_packed_depth_stencil");
    table["opengl.requires_framebuffer_bind_every_frame"] = false;
    // The extension decides only for the fixed-function API, since a later one has the feature
    // built in; the same holds for point sprites and framebuffer objects below.
    table["opengl.textures.limited_non_power_of_two_supported"] =
        !fixedFunction || listed("GL_APPLE_texture_2D_limited_npot");
    table["opengl.matrix_palette_supported"] = fixedFunction && listed("GL_OES_matrix_palette");
    table["opengl.point_sprites_supported"] = !fixedFunction || listed("GL_OES_point_sprite");
    table["opengl.framebuffer_object_supported"] = !fixedFunction || listed("GL_OES_framebuffer_object");

    // A context without the markers must not keep the entry points of an earlier one.
    table.erase("opengl.debug_label_api");
    // The extension is checked first because eglGetProcAddress may return a non-null address for a
    // function the context does not support.
    if ((listed("APPLE_debug_marker") || listed("GL_EXT_debug_marker")) && facts.resolve != nullptr) {
        const auto push =
            reinterpret_cast<RendererDebugLabelAPI::PushGroupMarker>(facts.resolve("glPushGroupMarkerEXT"));
        const auto pop =
            reinterpret_cast<RendererDebugLabelAPI::PopGroupMarker>(facts.resolve("glPopGroupMarkerEXT"));
        const auto insert = reinterpret_cast<RendererDebugLabelAPI::InsertEventMarker>(
            facts.resolve("glInsertEventMarkerEXT"));
        // The key needs the three entry points together; if one is missing it stays absent.
        if (push != nullptr && pop != nullptr && insert != nullptr) {
            table["opengl.debug_label_api"] = RendererDebugLabelAPI(push, pop, insert);
        }
    }
}

// Reads the flags afresh on each call, as getNetworkConnectionType does, so the two can disagree
// if the network changes in between.
bool iPhoneDeviceInfo::isNetworkConnected() const {
    return os::device::isConnected(os::device::readReachabilityFlags());
}

std::string iPhoneDeviceInfo::getNetworkConnectionType() const {
    return os::device::connectionType(os::device::readReachabilityFlags());
}

// With a local player, version 4.0 gives false while 4.1 and 5.0 give true, as the minor number
// counts only at major 4. Without one the version does not matter.
bool iPhoneDeviceInfo::isGameCenterSupported(bool localPlayerAvailable, int versionMajor, int versionMinor) {
    return localPlayerAvailable && (versionMajor > 4 || (versionMajor == 4 && versionMinor >= 1));
}

}  // namespace engine

/*
 * Registers the keys that depend on the operating system, some as fixed values and the others as
 * functions that ask the system again at each query. create builds the object and then has the
 * base class fill the table, which calls back into registerPlatformProviders. Where a screen, a
 * dictionary entry or a language is missing, the answer is a default such as an empty string, 0 or
 * a scale of 1, so the query still finds a value. The identifier source is shared by the whole
 * process and does not belong to one service.
 */
#include "platform/information/InformationServiceiOS.h"

#include <limits>
#include <vector>

#include "os/bundle/InfoDictionary.h"
#include "os/device/Device.h"
#include "os/device/Locale.h"
#include "os/device/Reachability.h"
#include "os/device/Screen.h"

namespace platform::information {

namespace {

// A static inside a function is constructed at the first call, so a source can be installed during
// static initialisation, whatever order the program's statics are initialised in.
InformationServiceiOS::UniqueIdentifierSource& uniqueIdentifierSource() {
    static InformationServiceiOS::UniqueIdentifierSource source;
    return source;
}

// T becomes the type of the answer, so text is passed as std::string: a bare literal would be
// stored as const char* and no getValue could read it.
template <class T>
[[nodiscard]] InformationProvider constant(T value) {
    return [value] { return std::optional<std::any>(value); };
}

// The function runs at every query, and its return type is the type getValue must ask for.
template <class Function>
[[nodiscard]] InformationProvider computed(Function function) {
    return [function] { return std::optional<std::any>(function()); };
}

[[nodiscard]] bool isTablet() {
    return os::device::userInterfaceIdiom() == os::device::UserInterfaceIdiom::Tablet;
}

[[nodiscard]] std::string infoString(const char* key) {
    return os::bundle::infoDictionaryString(key).value_or(std::string());
}

[[nodiscard]] float displayScale() {
    const auto screen = os::device::mainScreen();
    return screen ? screen->scale : 1.0f;
}

// Height over width of the main screen in single precision; not a number without a screen.
[[nodiscard]] float aspectRatio() {
    const auto screen = os::device::mainScreen();
    // Avoids dividing by zero. Range comparisons with not-a-number are false, so both aspect ratio
    // keys below answer false without a screen.
    if (!screen || screen->width == 0.0f) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    return screen->height / screen->width;
}

[[nodiscard]] bool beginsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

InformationServiceiOS::InformationServiceiOS(const application::ApplicationData& launchRecord)
    : InformationService(launchRecord) {}

std::unique_ptr<InformationServiceiOS> InformationServiceiOS::create(
    const application::ApplicationData& launchRecord) {
    std::unique_ptr<InformationServiceiOS> service(new InformationServiceiOS(launchRecord));
    // Has to wait until the constructor is done: during the base constructor the virtual
    // registerPlatformProviders would not reach this class.
    service->registerProviders();
    return service;
}

void InformationServiceiOS::setUniqueIdentifierSource(const UniqueIdentifierSource& source) {
    // Replaces the source for every service at once; the next "hw.uuid" query uses it, even in a
    // service created earlier.
    uniqueIdentifierSource() = source;
}

bool InformationServiceiOS::isConnected(std::optional<std::uint32_t> flags) {
    return os::device::isConnected(flags);
}

std::string InformationServiceiOS::getConnectionType(std::optional<std::uint32_t> flags) {
    return os::device::connectionType(flags);
}

bool InformationServiceiOS::isConnected() const {
    // Reads the flags afresh, and getConnectionType does the same, so two calls in a row can
    // describe different network states.
    return isConnected(os::device::readReachabilityFlags());
}

std::string InformationServiceiOS::getConnectionType() const {
    return getConnectionType(os::device::readReachabilityFlags());
}

float InformationServiceiOS::getDisplayDensity(float scale, const std::string& model) {
    // The scale is tested first and the model counts only below 2: at scale 1, "iPad2,1" gives 132
    // and "x86_64" gives 109.
    if (scale >= 2.0f) {
        return 326.0f;
    }
    if (beginsWith(model, "iPhone") || beginsWith(model, "iPod")) {
        return 163.0f;
    }
    if (beginsWith(model, "iPad")) {
        return 132.0f;
    }
    return 109.0f;
}

void InformationServiceiOS::registerPlatformProviders() {
    const auto add = [this](const std::string& key, const InformationProvider& provider) {
        registerProvider(key, provider, false);
    };
    add("application.name", computed([] { return infoString("CFBundleDisplayName"); }));
    add("application.identifier", computed([] { return infoString("CFBundleIdentifier"); }));
    add("application.version", computed([] { return infoString("CFBundleVersion"); }));
    // loadConfiguration uses this answer as its selector, so the two strings must match the member
    // names in the configuration files.
    add("application.target", computed([] { return std::string(isTablet() ? "ipad" : "iphone"); }));
    add("application.storefront", constant(std::string("apple")));
    add("application.platform", constant(std::string("ios")));
    add("hw.uuid", computed([] {
            const UniqueIdentifierSource& source = uniqueIdentifierSource();
            return source ? source() : std::string();
        }));
    add("hw.description", computed([] { return os::device::machine(); }));
    add("hw.cpu.architecture", computed([] { return os::device::machine(); }));
    add("hw.cpu.cores", computed([] { return os::device::activeProcessorCount(); }));
    add("hw.cpu.speed", computed([] { return os::device::processorSpeed(); }));
    add("hw.accelerometer_supported", constant(false));
    add("hw.gyroscope_supported", constant(false));
    add("hw.compass_supported", constant(false));
    add("hw.location_supported", constant(false));
    add("hw.display.scale", computed([] { return displayScale(); }));
    add("hw.display.width", computed([] {
            const auto screen = os::device::mainScreen();
            return screen ? screen->width : 0.0f;
        }));
    add("hw.display.height", computed([] {
            const auto screen = os::device::mainScreen();
            return screen ? screen->height : 0.0f;
        }));
    add("hw.display.aspect_ratio", computed([] { return aspectRatio(); }));
    add("hw.display.dpi", computed([] { return getDisplayDensity(displayScale(), os::device::machine()); }));
    // Whole MiB in an int, since getValue offers no 64-bit integer: 8589934592 bytes give 8192.
    add("hw.memory.size", computed([] {
            return static_cast<int>(static_cast<std::int64_t>(os::device::physicalMemory()) / 1048576);
        }));
    add("hw.ios.is_ipad", computed([] { return isTablet(); }));
    add("hw.ios.is_4x3_aspect_ratio", computed([] {
            const float ratio = aspectRatio();
            return ratio >= 1.0f && ratio <= 2.0f;
        }));
    // The ratio is height over width: a screen 320 wide and 568 high gives 1.775 and passes, 320
    // by 480 gives 1.5 and fails, and a screen wider than high is below 1 and fails too.
    add("hw.ios.is_16x9_aspect_ratio", computed([] {
            const float ratio = aspectRatio();
            return static_cast<double>(ratio) >= 1.6 && ratio <= 2.0f;
        }));
    add("locale.language_code", computed([] {
            const std::vector<std::string> languages = os::device::preferredLanguages();
            return languages.empty() ? std::string() : languages.front();
        }));
    add("locale.country_code", computed([] { return os::device::currentCountryCode(); }));
    add("system.version.major", computed([] { return os::device::systemVersionComponent(0); }));
    add("system.version.minor", computed([] { return os::device::systemVersionComponent(1); }));
    add("system.version", computed([] { return os::device::systemVersion(); }));
    add("net.connected", computed([this] { return isConnected(); }));
    add("net.connection_type", computed([this] { return getConnectionType(); }));
}

}  // namespace platform::information

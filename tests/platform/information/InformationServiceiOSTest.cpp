/*
 * Checks the keys of the iOS information service against sources outside it, such as system
 * commands, Python, a described screen, an Info.json file and the environment. The fixture builds
 * folders, launch record and service once per test; the tests then change the surroundings and
 * expect the same service to give the new answer, which shows that these values are read at each
 * query. The density and reachability rules are static functions and are tested from tables
 * without a service. Main screen, idiom and identifier source belong to the whole process, so a
 * test that changes them has to see them put back.
 */
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/device/Device.h"
#include "os/device/Reachability.h"
#include "os/device/Screen.h"
#include "platform/application/ApplicationData.h"
#include "platform/information/InformationServiceiOS.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/Python.h"
#include "tests/support/ScopedEnvironment.h"

namespace {

using platform::application::ApplicationData;
using platform::information::InformationServiceiOS;

// Strips newlines and spaces from the end only, so "x86_64\n" becomes "x86_64". Other white space
// and the start of the text stay as they are.
[[nodiscard]] std::string trimmed(std::string text) {
    // The check for empty text comes first because back() on an empty string is undefined.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// A failing command is recorded as a test failure, but the test goes on with whatever was printed.
// A caller that passes the result to std::stoi gets an exception if that is not a number.
[[nodiscard]] std::string commandOutput(const std::string& command) {
    const kr::test::ProcessResult result = kr::test::runCommand(command);
    EXPECT_EQ(result.exit_code, 0) << command;
    return trimmed(result.output);
}

class InformationKeys : public ::testing::Test {
protected:
    // Returns the process-wide screen and idiom to no screen and Phone, even after a failed
    // expectation. TheIdiomChoosesTheTarget relies on that start, since it expects "iphone" before
    // it sets anything.
    ~InformationKeys() override {
        os::device::setMainScreen(std::nullopt);
        os::device::setUserInterfaceIdiom(os::device::UserInterfaceIdiom::Phone);
    }

    // The order of these members matters. The folders are in place before the service is created,
    // and destruction runs backwards, so the service goes before the record it reads from.
    kr::test::ProgramFolders m_folders;
    ApplicationData m_record;
    std::unique_ptr<InformationServiceiOS> m_service = InformationServiceiOS::create(m_record);
};

TEST_F(InformationKeys, DeviceKeysAgreeWithTheSystemsOwnTools) {
    const InformationServiceiOS& info = *m_service;
    // nproc obeys the two OpenMP variables, so they are removed from its environment to get the
    // count of usable processors.
    EXPECT_EQ(info.getValue<int>("hw.cpu.cores"),
              std::stoi(commandOutput("env -u OMP_NUM_THREADS -u OMP_THREAD_LIMIT nproc")));
    // /proc/meminfo gives kibibytes and the key gives whole mebibytes, rounded down: 16384000 kB
    // becomes 16000.
    EXPECT_EQ(info.getValue<int>("hw.memory.size"),
              std::stoi(kr::test::runPython("for line in open('/proc/meminfo'):\n"
                                            "    if line.startswith('MemTotal:'):\n"
                                            "        print(int(line.split()[1]) * 1024 // 1048576)\n")));
    EXPECT_EQ(info.getValue<std::string>("hw.description"), commandOutput("uname -m"));
    EXPECT_EQ(info.getValue<std::string>("hw.cpu.architecture"), commandOutput("uname -m"));
    const std::string release = commandOutput("uname -r");
    EXPECT_EQ(info.getValue<std::string>("system.version"), release);
    // Each part counts only by its leading digits, and a missing part or one without digits is 0.
    // A release "6.8.0-45-generic" gives "6 8", and "6" alone gives "6 0".
    const std::string parts = kr::test::runPython("import re\nv = " + kr::test::shellQuote(release) +
                                                  ".split('.')\n"
                                                  "num = lambda s: int(re.match(r'\\d*', s).group() or 0)\n"
                                                  "print(num(v[0]), num(v[1]) if len(v) > 1 else 0)\n");
    EXPECT_EQ(std::to_string(*info.getValue<int>("system.version.major")) + " " +
                  std::to_string(*info.getValue<int>("system.version.minor")),
              trimmed(parts));
    // The speed has no tool to compare with here, so only its range is checked. An absent value
    // turns into -1 and fails, while 0 is accepted.
    EXPECT_GE(info.getValue<int>("hw.cpu.speed").value_or(-1), 0);
    for (const char* sensor : {"hw.accelerometer_supported", "hw.gyroscope_supported", "hw.compass_supported",
                               "hw.location_supported"}) {
        // An unsupported sensor must answer false. A key without an answer is an empty optional,
        // which does not equal false.
        EXPECT_EQ(info.getValue<bool>(sensor), false) << sensor;
    }
    EXPECT_EQ(info.getValue<std::string>("application.storefront"), "apple");
    EXPECT_EQ(info.getValue<std::string>("application.platform"), "ios");
}

TEST_F(InformationKeys, TheIdiomChoosesTheTarget) {
    EXPECT_EQ(m_service->getValue<std::string>("application.target"), "iphone");
    EXPECT_EQ(m_service->getValue<bool>("hw.ios.is_ipad"), false);
    // The service already exists when the idiom changes, so the target cannot have been fixed at
    // creation.
    os::device::setUserInterfaceIdiom(os::device::UserInterfaceIdiom::Tablet);
    EXPECT_EQ(m_service->getValue<std::string>("application.target"), "ipad");
    EXPECT_EQ(m_service->getValue<bool>("hw.ios.is_ipad"), true);
}

TEST_F(InformationKeys, TheApplicationKeysComeFromTheBundlesInfoDictionary) {
    // Without an Info.json the key still answers, with an empty string.
    EXPECT_EQ(m_service->getValue<std::string>("application.name"), "");
    // The file is written after the service was created and after a first query, so the dictionary
    // must not be kept from either. The version comes from CFBundleVersion; the short version is
    // given another value and type so that a mix-up would show.
    m_folders.dir().write("bundle/Info.json",
                          R"({"CFBundleDisplayName": "Runner", "CFBundleIdentifier": "org.example.runner",
                              "CFBundleVersion": "1.0.3", "CFBundleShortVersionString": 4})");
    EXPECT_EQ(m_service->getValue<std::string>("application.name"), "Runner");
    EXPECT_EQ(m_service->getValue<std::string>("application.identifier"), "org.example.runner");
    EXPECT_EQ(m_service->getValue<std::string>("application.version"), "1.0.3");
    // A number where a string is expected gives an empty string, not "2", and the earlier "1.0.3"
    // must not linger.
    m_folders.dir().write("bundle/Info.json", R"({"CFBundleVersion": 2})");
    EXPECT_EQ(m_service->getValue<std::string>("application.version"), "");
}

TEST_F(InformationKeys, DisplayKeysFollowTheMainScreen) {
    struct Case {
        std::optional<os::device::ScreenDescription> screen;
        float scale, width, height, dpi;
        bool fourByThree, sixteenByNine;
    };
    // At scale 1 the density depends on the model of the machine running the test, so the expected
    // value is computed. The rule itself is checked with fixed models in
    // DisplayDensityByScaleThenModel.
    const float generic = InformationServiceiOS::getDisplayDensity(1.0f, os::device::machine());
    // The two aspect flags are tolerant and can both be true. Height over width is 1.775 for
    // 320x568 and 1.6 for 500x800, which set both; 1.5 and 1.33 set only the 4x3 flag; 2.25 for
    // 400x900 sets neither.
    const Case cases[] = {
        {std::nullopt, 1.0f, 0.0f, 0.0f, generic, false, false},
        {os::device::ScreenDescription{320.0f, 568.0f, 2.0f}, 2.0f, 320.0f, 568.0f, 326.0f, true, true},
        {os::device::ScreenDescription{320.0f, 480.0f, 1.0f}, 1.0f, 320.0f, 480.0f, generic, true, false},
        {os::device::ScreenDescription{768.0f, 1024.0f, 1.0f}, 1.0f, 768.0f, 1024.0f, generic, true, false},
        {os::device::ScreenDescription{500.0f, 800.0f, 1.0f}, 1.0f, 500.0f, 800.0f, generic, true, true},
        {os::device::ScreenDescription{400.0f, 900.0f, 1.0f}, 1.0f, 400.0f, 900.0f, generic, false, false},
    };
    for (const Case& c : cases) {
        os::device::setMainScreen(c.screen);
        const std::string label = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(m_service->getValue<float>("hw.display.scale"), c.scale) << label;
        EXPECT_EQ(m_service->getValue<float>("hw.display.width"), c.width) << label;
        EXPECT_EQ(m_service->getValue<float>("hw.display.height"), c.height) << label;
        EXPECT_EQ(m_service->getValue<float>("hw.display.dpi"), c.dpi) << label;
        EXPECT_EQ(m_service->getValue<bool>("hw.ios.is_4x3_aspect_ratio"), c.fourByThree) << label;
        EXPECT_EQ(m_service->getValue<bool>("hw.ios.is_16x9_aspect_ratio"), c.sixteenByNine) << label;
        const float ratio = m_service->getValue<float>("hw.display.aspect_ratio").value_or(-1.0f);
        if (c.screen) {
            EXPECT_EQ(ratio, c.height / c.width) << label;
        } else {
            // Without a screen both sides are 0, and 0/0 is NaN. NaN compares unequal even to
            // itself, so it needs isnan(), and the fallback of -1 keeps an absent key from passing
            // as NaN.
            EXPECT_TRUE(std::isnan(ratio));
        }
        EXPECT_EQ(m_service->getValue<int>("hw.display.width"), std::nullopt) << label;
    }
}

TEST(InformationServiceiOS, DisplayDensityByScaleThenModel) {
    struct Case {
        float scale;
        const char* model;
        float dpi;
    };
    // Scale is looked at first: 2 and 3 give 326 whatever the model, while 1.99 does not count as
    // 2. Below that the start of the model name decides, with upper and lower case kept apart:
    // "iPad2,1" gives 132, but "ipad2,1" and the too short "iPa" fall to the general 109.
    const Case cases[] = {
        {2.0f, "x86_64", 326.0f},    {3.0f, "iPod4,1", 326.0f}, {1.0f, "iPod4,1", 163.0f},
        {1.0f, "iPhone3,1", 163.0f}, {1.0f, "iPad2,1", 132.0f}, {1.0f, "iPa", 109.0f},
        {1.0f, "ipad2,1", 109.0f},   {1.99f, "x86_64", 109.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InformationServiceiOS::getDisplayDensity(c.scale, c.model), c.dpi)
            << c.scale << " " << c.model;
    }
}

TEST(InformationServiceiOS, NetworkKeysFromReachabilityFlags) {
    using namespace os::device;
    struct Case {
        std::optional<std::uint32_t> flags;
        bool connected;
        const char* type;
    };
    // Nothing counts as connected without the Reachable flag, so IsWWAN alone gives "none". With
    // it, ConnectionRequired blocks the connection unless IsWWAN is set, or the connection can
    // come up by itself on traffic or on demand. In the on-demand case InterventionRequired blocks
    // it again. Unreadable flags behave like 0.
    const Case cases[] = {
        {std::nullopt, false, "none"},
        {0u, false, "none"},
        {ReachabilityReachable, true, "lan"},
        {ReachabilityReachable | ReachabilityIsWWAN, true, "wwan"},
        {ReachabilityReachable | ReachabilityIsWWAN | ReachabilityConnectionRequired, true, "wwan"},
        {ReachabilityReachable | ReachabilityConnectionRequired, false, "none"},
        {ReachabilityReachable | ReachabilityConnectionRequired | ReachabilityConnectionOnTraffic, true,
         "lan"},
        {ReachabilityReachable | ReachabilityConnectionRequired | ReachabilityConnectionOnDemand, true,
         "lan"},
        {ReachabilityReachable | ReachabilityConnectionRequired | ReachabilityConnectionOnDemand |
             ReachabilityInterventionRequired,
         false, "none"},
        {ReachabilityIsWWAN, false, "none"},
    };
    for (const Case& c : cases) {
        const std::string label = c.flags ? std::to_string(*c.flags) : "unreadable";
        EXPECT_EQ(InformationServiceiOS::isConnected(c.flags), c.connected) << label;
        EXPECT_EQ(InformationServiceiOS::getConnectionType(c.flags), c.type) << label;
    }
}

TEST_F(InformationKeys, LocaleKeysComeFromTheEnvironment) {
    struct Case {
        const char* lang;
        const char* language;
        const char* country;
    };
    // The part before the underscore is the language, the part after it the country, and the
    // encoding behind the dot is dropped. "C" names no language, so both keys are empty strings,
    // and "fr" leaves only the country empty.
    const Case cases[] = {
        {"de_DE.UTF-8", "de", "DE"}, {"pt_BR", "pt", "BR"}, {"C.UTF-8", "", ""}, {"fr", "fr", ""}};
    for (const Case& c : cases) {
        // LC_ALL and LC_MESSAGES take precedence over LANG, and LANGUAGE can override it for
        // messages, so a value inherited from the caller's shell could hide the case under test.
        const kr::test::ScopedEnvironment environment({{"LANG", c.lang},
                                                       {"LC_ALL", std::nullopt},
                                                       {"LC_MESSAGES", std::nullopt},
                                                       {"LANGUAGE", std::nullopt}});
        EXPECT_EQ(m_service->getValue<std::string>("locale.language_code"), c.language) << c.lang;
        EXPECT_EQ(m_service->getValue<std::string>("locale.country_code"), c.country) << c.lang;
    }
}

TEST_F(InformationKeys, TheDeviceIdentifierComesFromTheInstalledSource) {
    // With no source installed the key answers with an empty string.
    EXPECT_EQ(m_service->getValue<std::string>("hw.uuid"), "");
    // The source is static, so it also serves the service that the fixture created earlier.
    InformationServiceiOS::setUniqueIdentifierSource(
        [] { return std::string("0C6E2F1A-1111-4222-8333-944455556666"); });
    EXPECT_EQ(m_service->getValue<std::string>("hw.uuid"), "0C6E2F1A-1111-4222-8333-944455556666");
    // Takes the source out again; the fixture's destructor does not do this, and a later test
    // would otherwise see the identifier.
    InformationServiceiOS::setUniqueIdentifierSource(nullptr);
}

TEST(InformationProcess, WithoutANetworkTheConnectionTypeIsNone) {
    // A new network namespace: directly as root, or inside a user namespace otherwise.
    std::string unshare;
    for (const char* command : {"unshare -n", "unshare -rn"}) {
        // Running "true" in the namespace finds out whether the command is permitted, before the
        // probe depends on it. Its error text is thrown away because a refusal is an expected
        // outcome.
        if (kr::test::runCommand(std::string(command) + " true 2>/dev/null").exit_code == 0) {
            unshare = command;
            break;
        }
    }
    if (unshare.empty()) {
        GTEST_SKIP() << "unshare -n is not permitted here";
    }
    // The directory is empty, so the probe runs without bundle or configuration and only the
    // network state decides the answers.
    const kr::test::TempDir dir;
    const kr::test::ProcessResult result =
        kr::test::runCommand(unshare + " " + kr::test::shellQuote(KR_INFORMATION_PROBE) + " " +
                             kr::test::shellQuote(dir.path()) + " net.connection_type net.connected");
    EXPECT_EQ(result.exit_code, 0);
    // A fresh network namespace has just a loopback interface that is down, so nothing is
    // reachable. The lines come in the order of the arguments, the first key as a string and the
    // second as a bool.
    EXPECT_EQ(result.output, "net.connection_type=none\nnet.connected=false\n");
}

}  // namespace

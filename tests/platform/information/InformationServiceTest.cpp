/*
 * Checks the shared part of the information service through a small subclass that supplies its own
 * target and a few fixed keys. Each test sets up the program folders first, then the launch
 * record, then the service, because the configuration strings are read from those folders when the
 * service registers its providers. Queries then go through getValue<T>, with matching and
 * mismatching types, and the tests tell a key without a provider from a provider without an
 * answer. The service keeps reading the record it was given, so the record has to outlive it.
 */
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/application/ApplicationData.h"
#include "platform/information/InformationService.h"
#include "tests/support/ProgramFolders.h"

namespace {

using platform::application::ApplicationData;
using platform::information::InformationService;

// A platform with a build target of its own choosing and one key of its own.
class TestInformationService : public InformationService {
public:
    // Construction and registration are two steps because registration reaches the virtual
    // registerPlatformProviders(), which would not dispatch to this class from a base constructor.
    // The constructor is private, so std::make_unique cannot call it and the pointer is wrapped by
    // hand.
    static std::unique_ptr<TestInformationService> create(const ApplicationData& record,
                                                          std::optional<std::string> target) {
        std::unique_ptr<TestInformationService> service(
            new TestInformationService(record, std::move(target)));
        service->registerProviders();
        return service;
    }

protected:
    void registerPlatformProviders() override {
        if (m_target) {
            // The target is copied into the closure, so the provider does not depend on this
            // object's member. The last argument, false, leaves an earlier provider in place, so
            // this target counts only because the key has no provider yet at this point.
            registerProvider(
                "application.target", [target = *m_target] { return std::optional<std::any>(target); },
                false);
        }
        // The f suffix matters: the std::any then holds a float, and only getValue<float> answers.
        // A plain 320.0 would be a double and turn the expectations below around.
        registerProvider(
            "hw.display.width", [] { return std::optional<std::any>(320.0f); }, false);
        // A provider that exists but gives an empty optional: hasProvider() is true while
        // getValue() has no answer.
        registerProvider(
            "net.silent", [] { return std::optional<std::any>(); }, false);
        // Registered again without replacing: the first provider stays.
        registerProvider(
            "hw.display.width", [] { return std::optional<std::any>(1.0f); }, false);
    }

private:
    TestInformationService(const ApplicationData& record, std::optional<std::string> target)
        : InformationService(record), m_target(std::move(target)) {}

    // Read during registration only. Without a value the base class answers application.target
    // itself.
    std::optional<std::string> m_target;
};

[[nodiscard]] std::string orderedBundle() {
    return kr::test::fixturePath("platform/services/fixtures/ordered");
}

TEST(InformationService, AnswersOnlyInTheTypeTheProviderGives) {
    const kr::test::ProgramFolders folders;
    const ApplicationData record;
    const auto service = TestInformationService::create(record, std::nullopt);

    EXPECT_EQ(InformationService::serviceName(), "information");
    EXPECT_EQ(service->getValue<std::string>("library.version"), "8");
    // The version is the string "8", and it is not parsed into a number for a caller who asks for
    // an int.
    EXPECT_EQ(service->getValue<int>("library.version"), std::nullopt);
    EXPECT_EQ(service->getValue<float>("hw.display.width"), 320.0f);
    EXPECT_EQ(service->getValue<int>("hw.display.width"), std::nullopt);
    EXPECT_EQ(service->getValue<double>("hw.display.width"), std::nullopt);
    EXPECT_EQ(service->getValue<int>("no.such.key"), std::nullopt);
    EXPECT_TRUE(service->hasProvider("net.silent"));
    EXPECT_EQ(service->getValue<std::string>("net.silent"), std::nullopt);
}

// One service is used throughout and never rebuilt, so a launch count fixed at creation would stay
// at 0 and fail here.
TEST(InformationService, TheLaunchKeysFollowTheRecordAtEveryQuery) {
    const kr::test::ProgramFolders folders;
    ApplicationData record;
    const auto service = TestInformationService::create(record, std::nullopt);
    EXPECT_EQ(service->getValue<int>("application.launch_count"), 0);

    record.recordLaunch(1'000'000);
    EXPECT_EQ(service->getValue<int>("application.launch_count"), 1);
    // The first launch has no earlier one to measure from, so the elapsed time is 0 and not an
    // absent value.
    EXPECT_EQ(service->getValue<double>("application.time_elapsed_since_last_launch"), 0.0);
    EXPECT_EQ(service->getValue<double>("application.time_elapsed_during_last_background"), 0.0);

    // The background time is 1'000'025 - 1'000'010 = 15 seconds. The launch interval runs from
    // launch to launch, 1'000'100 - 1'000'000 = 100, and the return to the foreground in between
    // does not restart it.
    record.recordEnterBackground(1'000'010);
    record.recordEnterForeground(1'000'025);
    record.recordLaunch(1'000'100);
    EXPECT_EQ(service->getValue<int>("application.launch_count"), 2);
    EXPECT_EQ(service->getValue<double>("application.time_elapsed_since_last_launch"), 100.0);
    EXPECT_EQ(service->getValue<double>("application.time_elapsed_during_last_background"), 15.0);
    EXPECT_EQ(service->getValue<int>("application.time_elapsed_since_last_launch"), std::nullopt);
}

TEST(InformationService, ServesTheStringsOfTheConfigurationFolderByTarget) {
    const kr::test::ProgramFolders folders(orderedBundle());
    const ApplicationData record;

    // An empty server means that the key must have no string answer for that target.
    struct Case {
        std::optional<std::string> target;
        std::optional<std::string> server;
    };
    const Case cases[] = {
        {"ipad", "tablet-server"}, {"iphone", "phone-server"}, {std::nullopt, std::nullopt}};
    for (const Case& c : cases) {
        // The target takes effect while providers are registered, so each case needs a service of
        // its own.
        const auto service = TestInformationService::create(record, c.target);
        const std::string label = c.target.value_or("no target");
        EXPECT_EQ(service->getValue<std::string>("greeting"), "hello") << label;
        // Without a target the member stays an object, which is not a configuration value.
        EXPECT_EQ(service->getValue<std::string>("server"), c.server) << label;
        // The file read later wins.
        EXPECT_EQ(service->getValue<std::string>("repeated"), "from b") << label;
        // Numbers, booleans, objects and arrays are not keys.
        EXPECT_FALSE(service->hasProvider("number")) << label;
        EXPECT_FALSE(service->hasProvider("flag")) << label;
        EXPECT_FALSE(service->hasProvider("nested")) << label;
        // The configuration never overrides a key of the service.
        EXPECT_EQ(service->getValue<std::string>("library.version"), "8") << label;
        // "television" is the answer of the base class when the platform registers no target.
        EXPECT_EQ(service->getValue<std::string>("application.target"),
                  c.target ? c.target : std::optional<std::string>("television"))
            << label;
        EXPECT_EQ(service->getConfigurationValue("greeting").has_value(), true) << label;
    }
}

// Folders made without a bundle hold no configuration. That is no error: the configuration keys
// are simply absent, while the keys of the service and the platform still answer.
TEST(InformationService, AMissingConfigurationFolderLeavesTheServiceWhole) {
    const kr::test::ProgramFolders folders;
    const ApplicationData record;
    const auto service = TestInformationService::create(record, "iphone");
    EXPECT_EQ(service->getValue<std::string>("application.target"), "iphone");
    EXPECT_EQ(service->getValue<std::string>("library.version"), "8");
    EXPECT_FALSE(service->hasProvider("greeting"));
    EXPECT_EQ(service->getConfigurationValue("greeting"), std::nullopt);
}

}  // namespace

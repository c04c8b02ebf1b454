/*
 * Checks how the application controller spreads launch, lifecycle, URL and pause events, using
 * doubles that write a line into one shared log instead of doing work. The listener is reached
 * through the lifecycle provider, the add-ons through the controller that owns them, and the
 * controller subclass logs its own overridden hooks. Since all of them append to the same vector,
 * comparing it with an expected list checks both which calls happened and their order across
 * objects. Each test declares the log before the objects that hold a reference to it, so it is
 * destroyed after them.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/evt/Event.h"
#include "shell/KRApplicationControllerAddon.h"
#include "shell/KRApplicationLifecycleProvider.h"
#include "shell/KRBaseApplicationController.h"
#include "shell/KRGLView2ForceRenderApplicationAddon.h"

namespace {

using shell::KRApplicationControllerAddon;
using shell::KRBaseApplicationController;

using Log = std::vector<std::string>;

// Stands for a party that hears events through the provider and not as an add-on. Its fixed
// "listener:" prefix sets its lines apart from those of the named add-ons.
class LoggingListener : public shell::KRApplicationLifecycleListener {
public:
    explicit LoggingListener(Log& log) : m_log(log) {}
    void didFinishLaunching() override { m_log.push_back("listener:launch"); }
    void applicationDidBecomeActive() override { m_log.push_back("listener:active"); }
    void applicationWillResignActive() override { m_log.push_back("listener:resign"); }
    void applicationWillTerminate() override { m_log.push_back("listener:terminate"); }
    void applicationWillEnterForeground() override { m_log.push_back("listener:foreground"); }
    void applicationDidEnterBackground() override { m_log.push_back("listener:background"); }
    // Logs before it answers, so the log shows that it was asked even when it declines the URL.
    [[nodiscard]] bool openURL(const std::string& url, const std::string& /*source*/) override {
        m_log.push_back("listener:url");
        return url == "listener://";
    }

private:
    Log& m_log;
};

class LoggingAddon : public KRApplicationControllerAddon {
public:
    LoggingAddon(std::string name, Log& log) : m_name(std::move(name)), m_log(log) {}
    void applicationDidFinishLaunching() override { m_log.push_back(m_name + ":launch"); }
    void applicationDidBecomeActive() override { m_log.push_back(m_name + ":active"); }
    void applicationWillResignActive() override { m_log.push_back(m_name + ":resign"); }
    void applicationWillTerminate() override { m_log.push_back(m_name + ":terminate"); }
    void applicationWillEnterForeground() override { m_log.push_back(m_name + ":foreground"); }
    void applicationDidEnterBackground() override { m_log.push_back(m_name + ":background"); }
    void heavyInitialization() override { m_log.push_back(m_name + ":heavy"); }
    [[nodiscard]] bool openURL(const std::string& url, const std::string& /*source*/) override {
        m_log.push_back(m_name + ":url");
        return url == m_name + "://";
    }

private:
    std::string m_name;
    Log& m_log;
};

// Fills the phases with log lines and registers two add-ons in its hook; pauses when told to.
class LoggingController : public KRBaseApplicationController {
public:
    LoggingController(shell::KRApplicationLifecycleProvider& provider, Log& log)
        : KRBaseApplicationController(provider), m_log(log) {}

    // Read each time the controller is asked about a pause, so a test can flip it between two
    // notifications.
    bool pauses = true;

protected:
    void appStartupInitPre() override { m_log.push_back("pre"); }
    void appStartupInitMid() override { m_log.push_back("mid"); }
    // Heavy initialization is started from here, which is why the add-ons' "heavy" lines follow
    // "post" in the expected launch log.
    void appStartupInitPost() override {
        m_log.push_back("post");
        doHeavyInitialization();
    }
    void registerApplicationAddons() override {
        m_log.push_back("register");
        registerAddon(std::make_unique<LoggingAddon>("first", m_log));
        registerAddon(std::make_unique<LoggingAddon>("second", m_log));
        // A null add-on must be ignored: the launch test counts two add-ons after this third call.
        registerAddon(nullptr);
    }
    [[nodiscard]] bool shouldPauseGameForNotification(const std::string& name) override {
        m_log.push_back("should:" + name);
        return pauses;
    }
    void pauseGameForNotification(const std::string& name) override { m_log.push_back("pause:" + name); }
    void resumeGameForNotification(const std::string& name) override { m_log.push_back("resume:" + name); }

private:
    Log& m_log;
};

// The launch runs its phases in order, with the add-ons registered before the provider's listeners
// and then each add-on hear of it; every later event reaches the listeners first and the add-ons in
// their order; an opened URL is handled when anyone handles it, and every add-on is still asked.
TEST(KRBaseApplicationController, LaunchesInPhasesAndFansEveryEventOutInOrder) {
    Log log;
    shell::KRApplicationLifecycleProvider provider;
    LoggingListener listener(log);
    provider.addLifecycleListener(&listener);
    LoggingController controller(provider, log);
    controller.applicationDidFinishLaunching();
    // The second launch must add nothing; the expected log holds each phase and each add-on once.
    controller.applicationDidFinishLaunching();
    EXPECT_EQ(log, (Log{"pre", "mid", "register", "listener:launch", "first:launch", "second:launch", "post",
                        "first:heavy", "second:heavy"}));
    EXPECT_EQ(controller.addonCount(), 2U);

    log.clear();
    controller.applicationWillResignActive();
    controller.applicationDidEnterBackground();
    controller.applicationWillEnterForeground();
    controller.applicationDidBecomeActive();
    controller.applicationWillTerminate();
    // Five events with three receivers each give fifteen lines, grouped by event and not by
    // receiver.
    EXPECT_EQ(log, (Log{"listener:resign", "first:resign", "second:resign", "listener:background",
                        "first:background", "second:background", "listener:foreground", "first:foreground",
                        "second:foreground", "listener:active", "first:active", "second:active",
                        "listener:terminate", "first:terminate", "second:terminate"}));

    struct Case {
        const char* url;
        bool handled;
    };
    for (const Case& c : {Case{"listener://", true}, Case{"first://", true}, Case{"nobody://", false}}) {
        log.clear();
        EXPECT_EQ(controller.openURL(c.url, "source"), c.handled) << c.url;
        EXPECT_EQ(log, (Log{"listener:url", "first:url", "second:url"})) << c.url;
    }
    EXPECT_DOUBLE_EQ(KRBaseApplicationController::calculateStartupInterstitialWaitTime(2.5), 3.5);
    // The provider was given the address of a local object, so the listener is taken out before it
    // goes out of scope.
    provider.removeLifecycleListener(&listener);
}

TEST(KRBaseApplicationController, FindsAddonsByClassAndByClassName) {
    Log log;
    shell::KRApplicationLifecycleProvider provider;
    LoggingController controller(provider, log);
    // With nothing registered yet, even the base class name finds no add-on.
    EXPECT_EQ(controller.addonByClassName("shell::KRApplicationControllerAddon"), nullptr);
    auto force = std::make_unique<shell::KRGLView2ForceRenderApplicationAddon>();
    // The address is taken before the move below, which leaves the unique_ptr empty.
    auto* const forceAddon = force.get();
    controller.registerAddon(std::make_unique<LoggingAddon>("plain", log));
    controller.registerAddon(std::move(force));
    EXPECT_EQ(controller.addonByClass(shell::KRGLView2ForceRenderApplicationAddon::staticClassInfo()),
              forceAddon);
    EXPECT_EQ(controller.addonByClassName("shell::KRGLView2ForceRenderApplicationAddon"), forceAddon);
    // The base class names every add-on; the first registered comes back.
    KRApplicationControllerAddon* const first =
        controller.addonByClassName("shell::KRApplicationControllerAddon");
    ASSERT_NE(first, nullptr);
    // The plain add-on was registered earlier, so the base class lookup must not return the
    // force-render one.
    EXPECT_NE(first, forceAddon);
    EXPECT_EQ(controller.addonByClassName("NoSuchAddon"), nullptr);
    EXPECT_EQ(controller.addonByClassName("engine::Image"), nullptr);
}

// The user data is the address of an int counter owned by the subscribing test.
void countPosts(void* userData, KRBaseApplicationController* /*controller*/) {
    ++*static_cast<int*>(userData);
}

// Notifications named for pausing and resuming pause the game once and resume it once, each posting
// its own notification; a pause the controller declines changes nothing; names no longer observed,
// and a controller that is gone, hear nothing.
TEST(KRBaseApplicationController, GamePauseNotificationsAlternateStrictly) {
    Log log;
    shell::KRApplicationLifecycleProvider provider;
    int paused = 0;
    int resumed = 0;
    // These notifications are reached through the class and not through a controller, so the
    // subscriptions outlast the controller in the inner block. They hold addresses of local
    // counters and must be removed before the test returns.
    KRBaseApplicationController::gamePausedNotification().subscribe(&countPosts, &paused);
    KRBaseApplicationController::gameResumedNotification().subscribe(&countPosts, &resumed);
    {
        LoggingController controller(provider, log);
        controller.registerNotificationForGamePause("test.interrupted");
        controller.registerNotificationForGameResume("test.continued");
        evt::EventRecord& interrupted = evt::record("test.interrupted");
        evt::EventRecord& continued = evt::record("test.continued");
        // A resume with no pause before it must leave no trace: the log checked below begins with
        // "should:test.interrupted".
        continued.fire(nullptr);
        interrupted.fire(nullptr);
        // While the game is paused the controller isn't even asked again, so "should:" appears
        // once for the two firings.
        interrupted.fire(nullptr);
        EXPECT_TRUE(controller.isGamePaused());
        continued.fire(nullptr);
        continued.fire(nullptr);
        EXPECT_FALSE(controller.isGamePaused());
        EXPECT_EQ(log, (Log{"should:test.interrupted", "pause:test.interrupted", "resume:test.continued"}));
        EXPECT_EQ(paused, 1);
        EXPECT_EQ(resumed, 1);

        log.clear();
        controller.pauses = false;
        interrupted.fire(nullptr);
        EXPECT_FALSE(controller.isGamePaused());
        // The question is logged but no "pause:" line follows, and the paused counter stays at 1
        // until the final check.
        EXPECT_EQ(log, (Log{"should:test.interrupted"}));
        controller.pauses = true;
        controller.unregisterNotificationForGamePause("test.interrupted");
        log.clear();
        interrupted.fire(nullptr);
        EXPECT_TRUE(log.empty());
        // Registered again so that the controller is destroyed while still observing both names.
        // The firings after the block then test that its destruction ends the observation, not the
        // earlier unregistering.
        controller.registerNotificationForGamePause("test.interrupted");
    }
    evt::record("test.interrupted").fire(nullptr);
    evt::record("test.continued").fire(nullptr);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(paused, 1);
    // Both the function and the user data are passed, matching the pair given to subscribe.
    KRBaseApplicationController::gamePausedNotification().unsubscribe(&countPosts, &paused);
    KRBaseApplicationController::gameResumedNotification().unsubscribe(&countPosts, &resumed);
}

}  // namespace

/*
 * Drives the launch phases, relays application events to the provider and the add-ons, and turns
 * named events into pausing and resuming the game. Registering a name creates an Observation whose
 * callback leads back to onPauseGameNotification or onResumeGameNotification. Those two share
 * m_game_paused, which decides whether the subclass hook runs and the static event fires. The maps
 * own the Observations while the events refer to them by raw pointer, so entries leave through
 * unobserve.
 */
#include "shell/KRBaseApplicationController.h"

#include <utility>

#include "engine/core/casting/ClassInfo.h"
#include "shell/KRApplicationControllerAddon.h"
#include "shell/KRApplicationLifecycleProvider.h"

namespace shell {

// One observed notification name: what its event calls back with.
struct KRBaseApplicationController::Observation {
    KRBaseApplicationController* controller = nullptr;
    std::string name;
    bool pause = true;
    // Kept so that unobserve can hand the event the callback that observe added.
    evt::Callback callback;

    static void notified(void* userData, void* /*poster*/) {
        auto* const self = static_cast<Observation*>(userData);
        // Copied: the handler may stop observing this very name.
        const std::string name = self->name;
        // The object is last read before the handler runs, since unregistering the name there
        // frees it.
        if (self->pause) {
            self->controller->onPauseGameNotification(name);
        } else {
            self->controller->onResumeGameNotification(name);
        }
    }
};

KRBaseApplicationController::KRBaseApplicationController(KRApplicationLifecycleProvider& provider)
    : m_lifecycle_provider(provider) {}

KRBaseApplicationController::~KRBaseApplicationController() {
    // Takes each callback off its event before the maps free the Observation it points to; a later
    // firing would otherwise reach freed memory.
    for (Observations* observations : {&m_pause_observations, &m_resume_observations}) {
        while (!observations->empty()) {
            unobserve(*observations, observations->begin()->first);
        }
    }
}

evt::Event<KRBaseApplicationController*>& KRBaseApplicationController::gamePausedNotification() {
    // Made on the first call and shared by all controllers; the fired argument tells a handler
    // which one paused.
    static evt::Event<KRBaseApplicationController*> event("__kr_game_paused_notification",
                                                          "Posted when the game pauses for a notification");
    return event;
}

evt::Event<KRBaseApplicationController*>& KRBaseApplicationController::gameResumedNotification() {
    static evt::Event<KRBaseApplicationController*> event(
        "__kr_game_resumed_notification", "Posted when the game resumes after a notification");
    return event;
}

void KRBaseApplicationController::registerAddon(std::unique_ptr<KRApplicationControllerAddon> addon) {
    if (addon) {
        m_addons.push_back(std::move(addon));
    }
}

KRApplicationControllerAddon* KRBaseApplicationController::addonByClass(
    const engine::casting::class_info& cls) const {
    for (const std::unique_ptr<KRApplicationControllerAddon>& addon : m_addons) {
        // Derived classes match too, so with a base and a derived add-on registered, asking for
        // the base returns whichever was registered first.
        if (addon->classInfo().isA(cls)) {
            return addon.get();
        }
    }
    return nullptr;
}

KRApplicationControllerAddon* KRBaseApplicationController::addonByClassName(const std::string& name) const {
    const engine::casting::class_info* const cls =
        engine::casting::class_registry::instance().findByName(name);
    return cls != nullptr ? addonByClass(*cls) : nullptr;
}

void KRBaseApplicationController::applicationDidFinishLaunching() {
    if (m_launched) {
        return;
    }
    // Set before the phases run, so a launch call made from inside one of them returns at once.
    m_launched = true;
    appStartupInitPre();
    appStartupInitMid();
    // The add-on list is complete before anyone hears of the launch.
    registerApplicationAddons();
    m_lifecycle_provider.didFinishLaunching();
    forEachAddon([](KRApplicationControllerAddon& addon) { addon.applicationDidFinishLaunching(); });
    appStartupInitPost();
}

void KRBaseApplicationController::doHeavyInitialization() {
    forEachAddon([](KRApplicationControllerAddon& addon) { addon.heavyInitialization(); });
}

void KRBaseApplicationController::applicationDidBecomeActive() {
    m_lifecycle_provider.applicationDidBecomeActive();
    forEachAddon([](KRApplicationControllerAddon& addon) { addon.applicationDidBecomeActive(); });
}

void KRBaseApplicationController::applicationWillResignActive() {
    m_lifecycle_provider.applicationWillResignActive();
    forEachAddon([](KRApplicationControllerAddon& addon) { addon.applicationWillResignActive(); });
}

void KRBaseApplicationController::applicationDidEnterBackground() {
    m_lifecycle_provider.applicationDidEnterBackground();
    forEachAddon([](KRApplicationControllerAddon& addon) { addon.applicationDidEnterBackground(); });
}

void KRBaseApplicationController::applicationWillEnterForeground() {
    m_lifecycle_provider.applicationWillEnterForeground();
    forEachAddon([](KRApplicationControllerAddon& addon) { addon.applicationWillEnterForeground(); });
}

void KRBaseApplicationController::applicationWillTerminate() {
    m_lifecycle_provider.applicationWillTerminate();
    forEachAddon([](KRApplicationControllerAddon& addon) { addon.applicationWillTerminate(); });
}

bool KRBaseApplicationController::openURL(const std::string& url, const std::string& sourceApplication) {
    bool handled = m_lifecycle_provider.openURL(url, sourceApplication);
    // Starts from the provider's answer. The add-on call is the left operand of ||, so it runs
    // even when handled is already true, and a later false cannot undo it.
    forEachAddon([&](KRApplicationControllerAddon& addon) {
        handled = addon.openURL(url, sourceApplication) || handled;
    });
    return handled;
}

void KRBaseApplicationController::willShowViewController(GameViewController& controller) {
    forEachAddon([&](KRApplicationControllerAddon& addon) { addon.willShowViewController(controller); });
}

void KRBaseApplicationController::didShowViewController(GameViewController& controller) {
    forEachAddon([&](KRApplicationControllerAddon& addon) { addon.didShowViewController(controller); });
}

void KRBaseApplicationController::observe(Observations& observations, const std::string& name, bool pause) {
    // A repeated registration keeps the first entry, so one name has at most one callback per map.
    if (observations.count(name) != 0) {
        return;
    }
    auto observation = std::make_unique<Observation>();
    observation->controller = this;
    observation->name = name;
    observation->pause = pause;
    // The event gets the Observation's address, which stays valid when the unique_ptr moves into
    // the map below, as only ownership changes hands.
    observation->callback = evt::Callback::fromFunction<void*>(&Observation::notified, observation.get());
    evt::record(name).add(observation->callback);
    observations.emplace(name, std::move(observation));
}

void KRBaseApplicationController::unobserve(Observations& observations, const std::string& name) {
    const auto found = observations.find(name);
    if (found == observations.end()) {
        return;
    }
    // The callback lives in the entry, so it is removed from the event before the erase. The name
    // may be a reference to the entry's own key, as it is from the destructor, and must not be
    // used after the erase.
    evt::record(name).remove(found->second->callback);
    observations.erase(found);
}

void KRBaseApplicationController::registerNotificationForGamePause(const std::string& name) {
    observe(m_pause_observations, name, true);
}

void KRBaseApplicationController::unregisterNotificationForGamePause(const std::string& name) {
    unobserve(m_pause_observations, name);
}

void KRBaseApplicationController::registerNotificationForGameResume(const std::string& name) {
    observe(m_resume_observations, name, false);
}

void KRBaseApplicationController::unregisterNotificationForGameResume(const std::string& name) {
    unobserve(m_resume_observations, name);
}

void KRBaseApplicationController::onPauseGameNotification(const std::string& name) {
    // A refusal by shouldPauseGameForNotification leaves the flag clear, so a resume that follows
    // does nothing either.
    if (m_game_paused || !shouldPauseGameForNotification(name)) {
        return;
    }
    // Set before the hook and the event, so a further pause arriving from within either is
    // ignored.
    m_game_paused = true;
    pauseGameForNotification(name);
    gamePausedNotification().fire(this);
}

void KRBaseApplicationController::onResumeGameNotification(const std::string& name) {
    // Only the flag is checked, not the name: a game paused under one name resumes under whichever
    // resume name comes first.
    if (!m_game_paused) {
        return;
    }
    // The flag is still set during this hook, so isGamePaused returns true and a pause arriving
    // within it is ignored. It is cleared before the event fires, so handlers there see a running
    // game and may pause it again.
    resumeGameForNotification(name);
    m_game_paused = false;
    gameResumedNotification().fire(this);
}

}  // namespace shell

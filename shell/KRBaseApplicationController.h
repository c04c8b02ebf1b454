#pragma once
// The reusable application controller: the order of the start-up phases, the add-ons, and the
// fan-out of every application event, first to the lifecycle provider (its listeners, then the
// platform service manager), then to each add-on in the order they were registered. A subclass fills
// the phases and does its own work in the event handlers after calling these.
//
// Game-pause notifications: a subclass may name notifications that pause and resume the game. They
// are named events here (evt): posting one is firing the event of its name. A pause notification
// pauses the game once (pauseGameForNotification) and posts "__kr_game_paused_notification"; the
// matching resume posts "__kr_game_resumed_notification"; a second pause while paused, or a resume
// while running, does nothing, so the two posted notifications alternate strictly.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/evt/Event.h"

namespace engine::casting {
struct class_info;
}  // namespace engine::casting

namespace shell {

class GameViewController;
class KRApplicationControllerAddon;
class KRApplicationLifecycleProvider;

class KRBaseApplicationController {
public:
    // The provider outlives the controller.
    explicit KRBaseApplicationController(KRApplicationLifecycleProvider& provider);
    KRBaseApplicationController(const KRBaseApplicationController&) = delete;
    KRBaseApplicationController& operator=(const KRBaseApplicationController&) = delete;
    // Stops observing every notification.
    virtual ~KRBaseApplicationController();

    // Posted with the controller when the game pauses or resumes for a notification.
    [[nodiscard]] static evt::Event<KRBaseApplicationController*>& gamePausedNotification();
    [[nodiscard]] static evt::Event<KRBaseApplicationController*>& gameResumedNotification();

    // Keeps the add-on (none is ignored); add-ons hear of events in the order they came.
    void registerAddon(std::unique_ptr<KRApplicationControllerAddon> addon);
    // The first add-on that is of the class (or derives from it); null when none is.
    [[nodiscard]] KRApplicationControllerAddon* addonByClass(const engine::casting::class_info& cls) const;
    // The same by the class's registered name ("shell::KRGLView2ForceRenderApplicationAddon"); null
    // for a name no class has.
    [[nodiscard]] KRApplicationControllerAddon* addonByClassName(const std::string& name) const;
    [[nodiscard]] std::size_t addonCount() const { return m_addons.size(); }
    [[nodiscard]] KRApplicationLifecycleProvider& lifecycleProvider() const { return m_lifecycle_provider; }

    // The launch: the pre phase, the middle phase, the add-ons' registration, the provider's launch,
    // each add-on's launch, the post phase. Runs once; later calls do nothing.
    void applicationDidFinishLaunching();
    // Sends heavyInitialization to every add-on in order; a subclass calls it from its post phase.
    void doHeavyInitialization();
    // How much longer a start-up interstitial may keep the game waiting, `elapsed` seconds in: 6
    // seconds in all.
    [[nodiscard]] static double calculateStartupInterstitialWaitTime(double elapsed) { return 6.0 - elapsed; }

    virtual void applicationDidBecomeActive();
    virtual void applicationWillResignActive();
    virtual void applicationDidEnterBackground();
    virtual void applicationWillEnterForeground();
    virtual void applicationWillTerminate();
    // True when the provider's listeners or any add-on handled it; every add-on is asked.
    [[nodiscard]] virtual bool openURL(const std::string& url, const std::string& sourceApplication);
    // Only the add-ons hear of the view controllers shown.
    virtual void willShowViewController(GameViewController& controller);
    virtual void didShowViewController(GameViewController& controller);

    void registerNotificationForGamePause(const std::string& name);
    void unregisterNotificationForGamePause(const std::string& name);
    void registerNotificationForGameResume(const std::string& name);
    void unregisterNotificationForGameResume(const std::string& name);
    void onPauseGameNotification(const std::string& name);
    void onResumeGameNotification(const std::string& name);
    [[nodiscard]] bool isGamePaused() const { return m_game_paused; }

protected:
    virtual void appStartupInitPre() {}
    virtual void appStartupInitMid() {}
    virtual void appStartupInitPost() {}
    // Where a subclass registers its add-ons.
    virtual void registerApplicationAddons() {}
    [[nodiscard]] virtual bool shouldPauseGameForNotification(const std::string& /*name*/) { return true; }
    virtual void pauseGameForNotification(const std::string& /*name*/) {}
    virtual void resumeGameForNotification(const std::string& /*name*/) {}

    template <class Call>
    void forEachAddon(Call call) const {
        for (const std::unique_ptr<KRApplicationControllerAddon>& addon : m_addons) {
            call(*addon);
        }
    }

private:
    struct Observation;
    using Observations = std::map<std::string, std::unique_ptr<Observation>>;

    void observe(Observations& observations, const std::string& name, bool pause);
    static void unobserve(Observations& observations, const std::string& name);

    KRApplicationLifecycleProvider& m_lifecycle_provider;
    std::vector<std::unique_ptr<KRApplicationControllerAddon>> m_addons;
    bool m_launched = false;
    bool m_game_paused = false;
    Observations m_pause_observations;
    Observations m_resume_observations;
};

}  // namespace shell

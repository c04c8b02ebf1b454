#pragma once
// The game's side of the application's lifecycle and the window's reports. Window events become the
// application's events: a minimised window resigns active and enters the background (the engine
// suspends), a restored one enters the foreground and becomes active (the engine resumes), and a
// close terminates (the engine is destroyed first, then the listeners hear of it). Touches go to the
// view, a new size to the view and the engine. Each lifecycle event reaches the lifecycle provider's
// listeners, the service manager and the add-ons first (KRBaseApplicationController); the engine, the
// audio and the scripts follow, except on termination, where the engine goes before anyone hears of it.
//
// The start-up phases are the runner's here (shell::Runner): the engine, the view and the view
// controller exist before this controller does, so its launch is the add-ons' registration and the
// provider's and the add-ons' launch. A game-pause notification stops the view and pauses the audio;
// its resume starts them again.

#include <functional>
#include <string>

#include "os/display/WindowEvent.h"
#include "shell/KRBaseApplicationController.h"

namespace engine {
class Engine;
}  // namespace engine

namespace shell {

class GameViewController;
class KRApplicationLifecycleProvider;
class KRGLView2;

class GameApplicationController final : public KRBaseApplicationController {
public:
    // All outlive the controller. Statistics are written into `statisticsFolder` when the application
    // resigns active.
    GameApplicationController(engine::Engine& engine, KRGLView2& view, GameViewController& viewController,
                              KRApplicationLifecycleProvider& provider, std::string statisticsFolder);

    // Runs on termination just before the engine is destroyed, while the script state still exists
    // (whatever holds script references lets them go there).
    void setBeforeDestroy(std::function<void()> hook) { m_before_destroy = std::move(hook); }

    // False once the application has terminated.
    bool handleWindowEvent(const os::display::WindowEvent& event);

    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationWillResignActive() override;
    void applicationDidBecomeActive() override;
    void applicationWillTerminate() override;

    // Puts the game view controller on screen: the add-ons hear that it will show, it appears (and
    // starts drawing), the add-ons hear that it showed.
    void installRootViewController();

    [[nodiscard]] bool isInBackground() const { return m_background; }
    [[nodiscard]] bool isTerminated() const { return m_terminated; }

protected:
    void pauseGameForNotification(const std::string& name) override;
    void resumeGameForNotification(const std::string& name) override;

private:
    void callScript(const char* name);

    engine::Engine& m_engine;
    KRGLView2& m_view;
    GameViewController& m_view_controller;
    std::string m_statistics_folder;
    std::function<void()> m_before_destroy;
    bool m_background = false;
    bool m_terminated = false;
};

}  // namespace shell

/*
 * Translates window events into calls on the view, the engine and the application's lifecycle
 * methods. Leaving the foreground runs resign-active and then enter-background; coming back runs
 * enter-foreground and then become-active, so scripts are called while the engine is not
 * suspended. A background flag filters repeated reports, and a termination flag closes the event
 * path for good. Notifications pause and resume drawing and audio without touching either flag.
 */
#include "shell/GameApplicationController.h"

#include <utility>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/scene/Engine.h"
#include "engine/scene/ScriptHook.h"
#include "shell/GameViewController.h"
#include "shell/KRApplicationLifecycleProvider.h"
#include "shell/KRGLView2.h"

namespace shell {

GameApplicationController::GameApplicationController(engine::Engine& engine, KRGLView2& view,
                                                     GameViewController& viewController,
                                                     KRApplicationLifecycleProvider& provider,
                                                     std::string statisticsFolder)
    : KRBaseApplicationController(provider),
      m_engine(engine),
      m_view(view),
      m_view_controller(viewController),
      m_statistics_folder(std::move(statisticsFolder)) {}

bool GameApplicationController::handleWindowEvent(const os::display::WindowEvent& event) {
    using Type = os::display::WindowEvent::Type;
    // After termination the engine is destroyed, so no event may reach it or the view.
    if (m_terminated) {
        return false;
    }
    // The view takes batches, while a window event carries a single touch; each report becomes a
    // batch of one.
    const std::vector<os::display::Touch> touches{event.touch};
    switch (event.type) {
        case Type::TouchBegan:
            m_view.touchesBegan(touches);
            break;
        case Type::TouchMoved:
            m_view.touchesMoved(touches);
            break;
        case Type::TouchEnded:
            m_view.touchesEnded(touches);
            break;
        case Type::TouchCancelled:
            m_view.touchesCancelled(touches);
            break;
        case Type::Resized:
            // The view and the engine each keep a size, and both must be told: touches are
            // normalised by the view's.
            m_view.setPointSize(event.width, event.height);
            m_engine.setViewSize({event.width, event.height});
            break;
        case Type::Minimized:
            // A window manager may report a minimised window twice; the application goes once.
            if (!m_background) {
                // The order matters: resigning calls the script while the engine still runs, and
                // entering the background then suspends it and sets the flag tested above.
                applicationWillResignActive();
                applicationDidEnterBackground();
            }
            break;
        case Type::Restored:
            // Also sent when a maximised window is restored; only a way back from the background counts.
            if (m_background) {
                // Mirrors the way out: the engine resumes first, so the script's didBecomeActive
                // finds it running.
                applicationWillEnterForeground();
                applicationDidBecomeActive();
            }
            break;
        case Type::CloseRequested:
            applicationWillTerminate();
            return false;
        // Losing focus alone neither pauses the game nor resumes it.
        case Type::FocusLost:
        case Type::FocusGained:
            break;
    }
    return true;
}

void GameApplicationController::callScript(const char* name) {
    engine::callScriptMethod(m_engine.getLua(), name, &m_engine);
}

void GameApplicationController::applicationDidEnterBackground() {
    // Set before the listeners are told, so one that asks isInBackground gets the new state.
    m_background = true;
    KRBaseApplicationController::applicationDidEnterBackground();
    m_engine.suspend();
}

void GameApplicationController::applicationWillEnterForeground() {
    m_background = false;
    KRBaseApplicationController::applicationWillEnterForeground();
    m_engine.resume();
}

void GameApplicationController::applicationWillResignActive() {
    KRBaseApplicationController::applicationWillResignActive();
    // Handed the folder because the statistics are saved at this point, ahead of the script call.
    m_view_controller.applicationWillResignActive(m_statistics_folder);
    engine::Audio::instance().setPaused(true);
    callScript("willResignActive");
}

void GameApplicationController::applicationDidBecomeActive() {
    KRBaseApplicationController::applicationDidBecomeActive();
    m_view_controller.applicationDidBecomeActive();
    engine::Audio::instance().setPaused(false);
    callScript("didBecomeActive");
}

void GameApplicationController::applicationWillTerminate() {
    // A close request and a direct call can both lead here; the engine must be destroyed once.
    if (m_terminated) {
        return;
    }
    // Set before the hook and the listeners run, so a call back into this method from one of them
    // returns at once.
    m_terminated = true;
    // Drawing stops first, so that no frame is drawn from an engine being torn down.
    m_view_controller.stopAnimation();
    // The engine goes before anything hears of the end.
    if (m_before_destroy) {
        m_before_destroy();
    }
    m_engine.destroy();
    KRBaseApplicationController::applicationWillTerminate();
}

// The calls are made in this fixed order, with the announcements enclosing the view controller's
// own appearance.
void GameApplicationController::installRootViewController() {
    willShowViewController(m_view_controller);
    m_view_controller.viewWillAppear();
    m_view_controller.viewDidAppear();
    didShowViewController(m_view_controller);
}

void GameApplicationController::pauseGameForNotification(const std::string& /*name*/) {
    // The engine is not suspended and the scripts are not called, unlike on the way to the
    // background. Pauses are not counted here, so a single resume undoes several.
    m_view_controller.stopAnimation();
    engine::Audio::instance().setPaused(true);
}

void GameApplicationController::resumeGameForNotification(const std::string& /*name*/) {
    m_view_controller.startAnimation();
    engine::Audio& audio = engine::Audio::instance();
    // The output is restarted before the pause is lifted, so that sound has a running output to
    // continue on.
    audio.restartOutput();
    audio.setPaused(false);
}

}  // namespace shell

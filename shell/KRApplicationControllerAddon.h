#pragma once
// An add-on of the application controller: told of every application event after the lifecycle
// provider's listeners, in the order the add-ons were registered, and of the view controllers the
// application is about to show and has shown. Every method does nothing unless a subclass overrides
// it. Add-ons carry class information, so the controller finds them by class or by class name.

#include <string>

#include "engine/core/casting/ClassInfo.h"

namespace shell {

class GameViewController;

class KRApplicationControllerAddon : public engine::class_base {
    KR_CLASS(KRApplicationControllerAddon, engine::class_base)

    KRApplicationControllerAddon() = default;
    KRApplicationControllerAddon(const KRApplicationControllerAddon&) = delete;
    KRApplicationControllerAddon& operator=(const KRApplicationControllerAddon&) = delete;
    ~KRApplicationControllerAddon() override;

    virtual void applicationDidFinishLaunching() {}
    virtual void applicationDidBecomeActive() {}
    virtual void applicationWillResignActive() {}
    virtual void applicationWillTerminate() {}
    virtual void applicationWillEnterForeground() {}
    virtual void applicationDidEnterBackground() {}
    // The start-up's heavy work, when the application controller asks for it.
    virtual void heavyInitialization() {}
    // True when the add-on handled the URL.
    [[nodiscard]] virtual bool openURL(const std::string& /*url*/, const std::string& /*sourceApplication*/) {
        return false;
    }
    virtual void willShowViewController(GameViewController& /*controller*/) {}
    virtual void didShowViewController(GameViewController& /*controller*/) {}
};

}  // namespace shell

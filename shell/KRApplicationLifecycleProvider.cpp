/*
 * Fans each application event out through KRDelegateSet::fire, so a listener may add or remove
 * listeners from inside its callback. Where the service manager is told as well, it is called
 * after the firing has ended and the listeners have reacted. Termination and opened URLs stop at
 * the listeners.
 */
#include "shell/KRApplicationLifecycleProvider.h"

#include "platform/services/ServiceManager.h"

namespace shell {

KRApplicationLifecycleListener::~KRApplicationLifecycleListener() = default;

void KRApplicationLifecycleProvider::didFinishLaunching() {
    m_listeners.fire([](KRApplicationLifecycleListener& l) { l.didFinishLaunching(); });
    // Read after the listeners have run, so a manager that one of them attaches during the launch
    // still gets this event.
    if (m_service_manager != nullptr) {
        m_service_manager->onApplicationDidFinishLaunching();
    }
}

void KRApplicationLifecycleProvider::applicationDidBecomeActive() {
    m_listeners.fire([](KRApplicationLifecycleListener& l) { l.applicationDidBecomeActive(); });
    if (m_service_manager != nullptr) {
        m_service_manager->onApplicationDidBecomeActive();
    }
}

void KRApplicationLifecycleProvider::applicationWillResignActive() {
    m_listeners.fire([](KRApplicationLifecycleListener& l) { l.applicationWillResignActive(); });
    if (m_service_manager != nullptr) {
        m_service_manager->onApplicationWillResignActive();
    }
}

void KRApplicationLifecycleProvider::applicationWillTerminate() {
    m_listeners.fire([](KRApplicationLifecycleListener& l) { l.applicationWillTerminate(); });
}

void KRApplicationLifecycleProvider::applicationWillEnterForeground() {
    m_listeners.fire([](KRApplicationLifecycleListener& l) { l.applicationWillEnterForeground(); });
    if (m_service_manager != nullptr) {
        m_service_manager->onApplicationWillEnterForeground();
    }
}

void KRApplicationLifecycleProvider::applicationDidEnterBackground() {
    m_listeners.fire([](KRApplicationLifecycleListener& l) { l.applicationDidEnterBackground(); });
    if (m_service_manager != nullptr) {
        m_service_manager->onApplicationDidEnterBackground();
    }
}

bool KRApplicationLifecycleProvider::openURL(const std::string& url, const std::string& sourceApplication) {
    bool handled = false;
    // The listener call stands left of the ||, so a URL already handled is still offered to the
    // remaining listeners; with answers true, then false, handled stays true.
    m_listeners.fire(
        [&](KRApplicationLifecycleListener& l) { handled = l.openURL(url, sourceApplication) || handled; });
    return handled;
}

}  // namespace shell

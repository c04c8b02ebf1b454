#pragma once
// The application's lifecycle as the shell reports it: each event goes first to the listener objects
// registered here, then to the platform service manager when one is attached.

#include <string>

#include "shell/KRDelegateSet.h"

namespace platform::services {
class ServiceManager;
}  // namespace platform::services

namespace shell {

class KRApplicationLifecycleListener {
public:
    KRApplicationLifecycleListener() = default;
    KRApplicationLifecycleListener(const KRApplicationLifecycleListener&) = delete;
    KRApplicationLifecycleListener& operator=(const KRApplicationLifecycleListener&) = delete;
    virtual ~KRApplicationLifecycleListener();

    virtual void didFinishLaunching() {}
    virtual void applicationDidBecomeActive() {}
    virtual void applicationWillResignActive() {}
    virtual void applicationWillTerminate() {}
    virtual void applicationWillEnterForeground() {}
    virtual void applicationDidEnterBackground() {}
    // True when the listener handled the URL.
    [[nodiscard]] virtual bool openURL(const std::string& /*url*/, const std::string& /*sourceApplication*/) {
        return false;
    }
};

class KRApplicationLifecycleProvider {
public:
    void addLifecycleListener(KRApplicationLifecycleListener* listener) { m_listeners.addDelegate(listener); }
    void removeLifecycleListener(KRApplicationLifecycleListener* listener) {
        m_listeners.removeDelegate(listener);
    }
    [[nodiscard]] KRDelegateSet<KRApplicationLifecycleListener>& listeners() { return m_listeners; }

    // Not owned; none tells only the listeners.
    void setServiceManager(platform::services::ServiceManager* manager) { m_service_manager = manager; }

    void didFinishLaunching();
    void applicationDidBecomeActive();
    void applicationWillResignActive();
    void applicationWillTerminate();
    void applicationWillEnterForeground();
    void applicationDidEnterBackground();
    // True when a listener handled it; the service manager never sees opened URLs.
    [[nodiscard]] bool openURL(const std::string& url, const std::string& sourceApplication);

private:
    KRDelegateSet<KRApplicationLifecycleListener> m_listeners;
    platform::services::ServiceManager* m_service_manager = nullptr;
};

}  // namespace shell

#pragma once
// An object that follows the application's lifecycle. Listeners add themselves to the service manager
// and must remove themselves before they are destroyed.

#include <map>
#include <string>

namespace platform::application {

class ApplicationLifecycleListener {
public:
    virtual ~ApplicationLifecycleListener();

    virtual void applicationDidFinishLaunching();
    virtual void applicationWillEnterForeground() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationDidBecomeActive() = 0;
    virtual void applicationWillResignActive() = 0;
    // True when the listener handled the URL.
    virtual bool applicationOpenURL(const std::string& url) = 0;
    // The token as hexadecimal text without spaces or angle brackets; empty when registration failed.
    virtual void applicationDidRegisterForRemoteNotifications(const std::string& deviceToken);
    virtual void applicationDidReceiveLocalNotification(const std::map<std::string, std::string>& data);
    virtual void applicationDidReceiveRemoteNotification(const std::map<std::string, std::string>& data);

protected:
    ApplicationLifecycleListener() = default;
    ApplicationLifecycleListener(const ApplicationLifecycleListener&) = default;
    ApplicationLifecycleListener& operator=(const ApplicationLifecycleListener&) = default;
};

}  // namespace platform::application

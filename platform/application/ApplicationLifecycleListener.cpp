/*
 * Gives the launch and notification callbacks empty bodies, so a listener overrides only those it
 * needs; the foreground, background, activation and URL callbacks are pure virtual and must be
 * implemented by every concrete listener.
 */
#include "platform/application/ApplicationLifecycleListener.h"

namespace platform::application {

ApplicationLifecycleListener::~ApplicationLifecycleListener() = default;

void ApplicationLifecycleListener::applicationDidFinishLaunching() {}

void ApplicationLifecycleListener::applicationDidRegisterForRemoteNotifications(
    const std::string& /*deviceToken*/) {}

void ApplicationLifecycleListener::applicationDidReceiveLocalNotification(
    const std::map<std::string, std::string>& /*data*/) {}

void ApplicationLifecycleListener::applicationDidReceiveRemoteNotification(
    const std::map<std::string, std::string>& /*data*/) {}

}  // namespace platform::application

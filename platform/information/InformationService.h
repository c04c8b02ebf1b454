#pragma once
// Answers questions about the application, the device, the locale, the system and the network by
// dotted key ("application.launch_count", "hw.display.scale", "net.connection_type").
//
// Each key has one provider, a function called at every query; answers are typed, and a query for
// another type than the answer holds finds nothing (there are no conversions: "hw.display.width" is
// a float, so asking for an int gives no value). Besides its own keys the service serves the string
// members of the JSON files in the folder "serviceconfigs/information" of the bundle, where an object
// with a member named after the build target ("iphone", "ipad") stands for that member's value; those
// keys never override a key of the service itself.

#include <any>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/services/core/Service.h"

namespace platform::application {
class ApplicationData;
}

namespace platform::information {

// No value when the provider has no answer; otherwise a std::string, bool, int, float or double.
using InformationProvider = std::function<std::optional<std::any>()>;

class InformationService : public services::Service {
public:
    // The name the service manager keeps the service under: "information".
    [[nodiscard]] static const std::string& serviceName();
    // The version of this service layer, answered as "library.version": "8".
    [[nodiscard]] static const std::string& libraryVersion();

    ~InformationService() override;

    // When `replace` is false an existing provider of the key stays.
    void registerProvider(const std::string& key, const InformationProvider& provider, bool replace);
    // Fills the key table: the common keys, the platform's keys, then the configuration keys.
    void registerProviders();
    void loadConfiguration();

    // The configuration string stored under the key, as a std::string.
    [[nodiscard]] std::optional<std::any> getConfigurationValue(const std::string& key) const;

    template <class T>
    [[nodiscard]] std::optional<T> getValue(const std::string& key) const;

    [[nodiscard]] bool hasProvider(const std::string& key) const { return m_providers.count(key) != 0; }

protected:
    // The launch record belongs to the service manager and outlives the service.
    explicit InformationService(const application::ApplicationData& launchRecord);

    virtual void registerPlatformProviders() = 0;

private:
    void registerCommonProviders();

    const application::ApplicationData& m_launch_record;
    std::map<std::string, std::string> m_configuration;
    std::map<std::string, InformationProvider> m_providers;
};

template <class T>
std::optional<T> InformationService::getValue(const std::string& key) const {
    static_assert(std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, int> ||
                      std::is_same_v<T, float> || std::is_same_v<T, double>,
                  "answers are std::string, bool, int, float or double");
    const auto found = m_providers.find(key);
    if (found == m_providers.end() || !found->second) {
        return std::nullopt;
    }
    const std::optional<std::any> answer = found->second();
    if (!answer) {
        return std::nullopt;
    }
    const T* value = std::any_cast<T>(&*answer);
    return value != nullptr ? std::optional<T>(*value) : std::nullopt;
}

}  // namespace platform::information

#pragma once
// One analytics event: a name and text parameters, sent to the service "analytics".

#include <map>
#include <string>

namespace platform::analytics {

class Event {
public:
    explicit Event(const std::string& name) : m_name(name) {}

    // Inserts the pair unless the key is there: a key keeps its first value.
    Event& addParameter(const std::string& key, const std::string& value);

    // Hands the event to the service "analytics"; without one it does nothing. The event stays as it
    // is and may be sent again. Main thread.
    void send() const;

    [[nodiscard]] const std::string& getName() const { return m_name; }
    // Ordered by name, byte-wise.
    [[nodiscard]] const std::map<std::string, std::string>& getParameters() const { return m_parameters; }

private:
    std::map<std::string, std::string> m_parameters;
    std::string m_name;
};

}  // namespace platform::analytics

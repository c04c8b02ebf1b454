#pragma once
// A sleep that writes what happens to it into a log: "+name" when started, "name:dt" when updated,
// "-name" when stopped and "~name" when deleted, and that can run a hook inside its update (as a
// script callback would).

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/actions/SleepAction.h"

namespace kr::test {

using ActionLog = std::vector<std::string>;

class TraceAction : public engine::actions::SleepAction {
public:
    TraceAction(std::string name, float duration, ActionLog& log, std::function<void()> onUpdate = {})
        : SleepAction(duration), m_name(std::move(name)), m_log(log), m_on_update(std::move(onUpdate)) {}
    ~TraceAction() override { m_log.push_back("~" + m_name); }

    void start() override {
        m_log.push_back("+" + m_name);
        SleepAction::start();
    }
    void update(float dt) override {
        SleepAction::update(dt);
        char text[32];
        std::snprintf(text, sizeof(text), ":%g", static_cast<double>(dt));
        m_log.push_back(m_name + text);
        if (m_on_update) {
            m_on_update();
        }
    }
    void stop() override {
        m_log.push_back("-" + m_name);
        SleepAction::stop();
    }

private:
    std::string m_name;
    ActionLog& m_log;
    std::function<void()> m_on_update;
};

// The log's entries joined by spaces, and emptied.
inline std::string take(ActionLog& log) {
    std::string text;
    for (const std::string& entry : log) {
        text += (text.empty() ? "" : " ") + entry;
    }
    log.clear();
    return text;
}

}  // namespace kr::test

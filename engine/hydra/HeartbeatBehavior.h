#pragma once
// Calls the "heartbeat" function of its script table with (table, behaviour, dt) once per period
// while it is started. Beats ride on the world's processing queue, so they come in fixed steps, each
// period rounded up to whole steps. Like LuaBehavior, it takes its table from LuaTableInitialData
// and then calls the table's "attached"; it calls nothing when detached.

#include <utility>

#include "engine/hydra/Behavior.h"
#include "krlb/Ref.h"

namespace engine::hydra {

class HeartbeatBehavior : public Behavior {
    KR_CLASS(HeartbeatBehavior, Behavior)

    static constexpr float kDefaultFrequency = 1.0F;

    HeartbeatBehavior() = default;
    ~HeartbeatBehavior() override = default;

    void attached(const class_base* initialData) override;
    void process(float dt) override;

    // Starts the beat anew: the next one comes a period after this call. Nothing once destroyed.
    void start();
    // A beat already asked for still comes due, and does nothing.
    void stop();
    void toggle();
    [[nodiscard]] bool isStarted() const { return m_started; }

    // The period in seconds; a negative or NaN period is stored as 0 (a beat every step).
    void setFrequency(float seconds) { m_frequency = seconds > 0.0F ? seconds : 0.0F; }
    [[nodiscard]] float getFrequency() const { return m_frequency; }

    [[nodiscard]] const krlb::Ref& getLua() const { return m_table; }
    void setLua(krlb::Ref table) { m_table = std::move(table); }

private:
    krlb::Ref m_table;
    bool m_started = false;
    float m_frequency = kDefaultFrequency;
};

}  // namespace engine::hydra

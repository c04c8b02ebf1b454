/*
 * Simulates an ad network in memory: a map of timed events moved by one clock, a table of currency
 * balances, and an ordered list of overlays keyed by owner. Work queued with schedule runs only
 * inside advance, which may run further events that those callbacks add. Awards raise a flag that
 * checkForUpdates later turns into one delegate call.
 */
#include "os/ads/LocalAdNetwork.h"

#include <algorithm>
#include <utility>

namespace os::ads {

float Overlay::alphaAt(double now) const {
    // A zero-length fade returns here, before the division. Fading 1 to 0 over 2 seconds from time
    // 10 gives t = 0.25 and alpha 0.75 at 10.5; earlier times clamp to alpha_from.
    if (fade_seconds <= 0.0 || now >= fade_start + fade_seconds) {
        return alpha_to;
    }
    const double t = std::max(0.0, (now - fade_start) / fade_seconds);
    return static_cast<float>(alpha_from + (alpha_to - alpha_from) * t);
}

LoadOutcome LocalAdNetwork::outcomeFor(const std::string& placement) const {
    const auto found = m_placement_outcomes.find(placement);
    return found == m_placement_outcomes.end() ? m_load_outcome : found->second;
}

void LocalAdNetwork::advance(double seconds) {
    const double end = m_now + std::max(0.0, seconds);
    while (true) {
        // The earliest due event, the first scheduled among equals; events that an event schedules
        // within the step run in the same step.
        auto next = m_events.end();
        for (auto it = m_events.begin(); it != m_events.end(); ++it) {
            if (it->second.due <= end &&
                (next == m_events.end() || it->second.due < next->second.due ||
                 (it->second.due == next->second.due && it->second.order < next->second.order))) {
                next = it;
            }
        }
        if (next == m_events.end()) {
            break;
        }
        // The clock stands at the event's due time while it runs, so delays count from there: in a
        // step from 0 to 1, an event due at 0.3 that schedules 0.5 more gets 0.8 and still runs.
        m_now = std::max(m_now, next->second.due);
        // Taken out of the map before the call, so the callback can schedule or cancel freely and
        // its own id no longer counts as scheduled.
        const Event event = std::move(next->second.event);
        m_events.erase(next);
        if (event) {
            event();
        }
    }
    m_now = end;
}

unsigned LocalAdNetwork::schedule(double delay, Event event) {
    // After the counter wraps, this skips 0 and ids still queued, so no pending event is
    // overwritten.
    do {
        ++m_next_id;
    } while (m_next_id == 0 || m_events.contains(m_next_id));
    m_events[m_next_id] = Scheduled{m_now + std::max(0.0, delay), m_next_order++, std::move(event)};
    return m_next_id;
}

void LocalAdNetwork::cancel(unsigned id) {
    m_events.erase(id);
}

bool LocalAdNetwork::isScheduled(unsigned id) const {
    return m_events.contains(id);
}

void LocalAdNetwork::checkForUpdates() {
    ++m_update_checks;
    if (!m_balances_changed) {
        return;
    }
    // Cleared before the call, so an award made by the delegate is reported at the next check.
    m_balances_changed = false;
    if (m_delegate) {
        // A copy: the delegate may replace itself.
        const auto delegate = m_delegate;
        delegate(*this);
    }
}

int LocalAdNetwork::getBalance(const std::string& currency) const {
    const auto found = m_balances.find(currency);
    return found == m_balances.end() ? 0 : found->second;
}

void LocalAdNetwork::decreaseBalance(const std::string& currency, int amount) {
    // A missing currency starts at 0 and nothing stops at zero: 3 less 5 leaves -2. Spending does
    // not raise the changed flag.
    m_balances[currency] -= amount;
}

void LocalAdNetwork::award(const std::string& currency, int amount) {
    m_balances[currency] += amount;
    m_balances_changed = true;
}

void LocalAdNetwork::interstitialClosed() {
    if (m_award_amount != 0 && !m_award_currency.empty()) {
        award(m_award_currency, m_award_amount);
    }
}

void LocalAdNetwork::putOnScreen(const void* owner, const Overlay& overlay) {
    // Keeps one overlay per owner; putting it up again moves it to the end of the order.
    removeFromScreen(owner);
    m_screen.emplace_back(owner, overlay);
}

void LocalAdNetwork::removeFromScreen(const void* owner) {
    std::erase_if(m_screen, [owner](const auto& entry) { return entry.first == owner; });
}

bool LocalAdNetwork::isOnScreen(const void* owner) const {
    return std::any_of(m_screen.begin(), m_screen.end(),
                       [owner](const auto& entry) { return entry.first == owner; });
}

// The pointer goes into the vector's storage, so don't keep it across putOnScreen or
// removeFromScreen.
Overlay* LocalAdNetwork::overlayOf(const void* owner) {
    for (auto& entry : m_screen) {
        if (entry.first == owner) {
            return &entry.second;
        }
    }
    return nullptr;
}

std::vector<Overlay> LocalAdNetwork::getOverlays() const {
    std::vector<Overlay> out;
    out.reserve(m_screen.size());
    for (const auto& entry : m_screen) {
        out.push_back(entry.second);
    }
    return out;
}

bool parseLoadOutcome(const std::string& text, LoadOutcome& out) {
    if (text == "succeed") {
        out = LoadOutcome::Succeed;
    } else if (text == "fail") {
        out = LoadOutcome::Fail;
    } else if (text == "never") {
        out = LoadOutcome::Never;
    } else {
        return false;
    }
    return true;
}

}  // namespace os::ads

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ads/AdShowConditionCollection.h"
#include "platform/ads/AdShowConditionTimeGate.h"
#include "tests/platform/ads/AdsFixture.h"

namespace kr::test {
namespace {

using platform::ads::AdShowConditionCollection;
using platform::ads::createShowConditions;

class AdShowConditionsTest : public AdsFixture {};

TEST_F(AdShowConditionsTest, ConditionsGateOnATableOfTimesAndLaunches) {
    // Each case: the conditions, the launch count and last background stay the information service
    // answers (-1: no answer), the seconds since start of a show (-1: none), seconds since start of
    // the last interstitial elsewhere (-1: none), the seconds since start of the test, and the answer.
    struct Case {
        const char* conditions;
        int launches;
        double background;
        int shown_at;
        int interstitial_at;
        int at;
        bool passes;
    };
    const Case cases[] = {
        {R"([])", -1, -1, -1, -1, 0, true},
        {R"([{"type": "time_gate", "value": 60}])", -1, -1, -1, -1, 0, true},
        {R"([{"type": "time_gate", "value": 60}])", -1, -1, 0, -1, 0, false},
        {R"([{"type": "time_gate", "value": 60}])", -1, -1, 0, -1, 60, false},
        {R"([{"type": "time_gate", "value": 60}])", -1, -1, 0, -1, 61, true},
        {R"([{"type": "global_time_gate", "value": 30}])", -1, -1, -1, -1, 0, true},
        {R"([{"type": "global_time_gate", "value": 30}])", -1, -1, -1, 0, 30, false},
        {R"([{"type": "global_time_gate", "value": 30}])", -1, -1, -1, 0, 31, true},
        {R"([{"type": "background_time_gate", "value": 0}])", -1, -1, -1, -1, 0, true},
        {R"([{"type": "background_time_gate", "value": 300}])", -1, 299.9, -1, -1, 0, false},
        {R"([{"type": "background_time_gate", "value": 300}])", -1, 300.0, -1, -1, 0, true},
        {R"([{"type": "background_time_gate", "value": 300}])", -1, -5.0, -1, -1, 0, false},
        {R"([{"type": "launch_count", "value": 3}])", 3, -1, -1, -1, 0, false},
        {R"([{"type": "launch_count", "value": 3}])", 4, -1, -1, -1, 0, true},
        {R"([{"type": "launch_count", "value": 3}])", -1, -1, -1, -1, 0, true},
        {R"([{"type": "launch_count", "value": -1}])", 100000, -1, -1, -1, 0, false},
        // Dropped items: a real value, a type of another spelling; the rest still count.
        {R"([{"type": "time_gate", "value": 60.0}, {"type": "Time_Gate", "value": 60}])", -1, -1, 0, -1, 0,
         true},
        {R"([{"type": "time_gate", "value": "60"}, {"type": "launch_count", "value": 3}])", 2, -1, 0, -1, 0,
         false},
        // The clock set back before the last show: the difference wraps and the gate passes.
        {R"([{"type": "time_gate", "value": 60}])", -1, -1, 10, -1, 5, true},
        // Every condition must pass.
        {R"([{"type": "launch_count", "value": 1}, {"type": "time_gate", "value": 60}])", 5, -1, 0, -1, 30,
         false},
    };
    const std::uint32_t start = now;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.conditions) + " at " + std::to_string(c.at));
        platform::ads::clearGlobalShowTime();
        answer("application.launch_count",
               c.launches < 0 ? std::nullopt : std::optional<std::any>(c.launches));
        answer("application.time_elapsed_during_last_background",
               c.background == -1.0 ? std::nullopt : std::optional<std::any>(c.background));
        const Json doc(c.conditions);
        const AdShowConditionCollection conditions = createShowConditions(doc.root());
        if (c.interstitial_at >= 0) {
            now = start + static_cast<std::uint32_t>(c.interstitial_at);
            platform::ads::recordGlobalShowTime();
        }
        if (c.shown_at >= 0) {
            now = start + static_cast<std::uint32_t>(c.shown_at);
            conditions.resetAll();
        }
        now = start + static_cast<std::uint32_t>(c.at);
        EXPECT_EQ(conditions.allPass(), c.passes);
        now = start;
    }
}

TEST_F(AdShowConditionsTest, AMissingMemberAlwaysPassesAndCopiesShareTheirState) {
    EXPECT_EQ(createShowConditions(platform::serialization::JsonObject::getNull()).size(), 0U);
    EXPECT_TRUE(createShowConditions(platform::serialization::JsonObject::getNull()).allPass());

    const Json doc(
        R"([{"type": "time_gate", "value": 10}, {"type": "launch_count", "value": 0}, {"value": 1}])");
    const AdShowConditionCollection first = createShowConditions(doc.root());
    EXPECT_EQ(first.size(), 2U);
    const AdShowConditionCollection copy = first;  // NOLINT(performance-unnecessary-copy-initialization)
    copy.resetAll();
    EXPECT_FALSE(first.allPass()) << "the copy reset the same time gate";
    now += 11;
    EXPECT_TRUE(first.allPass());
}

TEST_F(AdShowConditionsTest, WithoutAnInformationServiceLaunchesPassAndBackgroundStaysFail) {
    // The conditions ask the process's service manager; with its information service's keys absent
    // the launch count passes, and a stay never measured counts as 0.
    const Json doc(R"([{"type": "background_time_gate", "value": 1}])");
    EXPECT_FALSE(createShowConditions(doc.root()).allPass());
    const Json launches(R"([{"type": "launch_count", "value": 1000}])");
    EXPECT_TRUE(createShowConditions(launches.root()).allPass());
}

}  // namespace
}  // namespace kr::test

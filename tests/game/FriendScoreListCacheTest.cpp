#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "game/FriendScoreListCache.h"
#include "platform/facebook/FacebookService.h"
#include "platform/services/ServiceManager.h"
#include "platform/social/FriendCache.h"
#include "tests/game/GameFixture.h"

namespace kr::test {
namespace {

using game::FriendScoreListCache;
using platform::social::FriendScore;

std::uint32_t g_now = 0;
[[nodiscard]] std::uint32_t fakeClock() {
    return g_now;
}

// "provider:id=score" for each entry, in list order.
std::string listed(const FriendScoreListCache::Entries& entries) {
    std::string text;
    for (const auto& entry : entries) {
        text += (text.empty() ? "" : " ") + entry->m_person->m_providerId + ":" +
                entry->m_person->m_personId + "=" + std::to_string(entry->m_score);
    }
    return text;
}

FriendScoreListCache::Scores scores(const std::vector<std::pair<std::string, std::int64_t>>& given) {
    FriendScoreListCache::Scores made;
    for (const auto& [id, score] : given) {
        made.push_back(boost::make_shared<const FriendScore>(FriendScore{id, score}));
    }
    return made;
}

class FriendScoreListCacheTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        startSocialServices();
        cache.rebuild({});
    }
    void TearDown() override {
        cache.rebuild({});
        GameFixture::TearDown();
    }

    FriendScoreListCache& cache = FriendScoreListCache::instance();
};

// Scores reach only the friend of their own provider, sort the list (equal scores keep the friend
// cache's order), and stay with their friend when the list is made again.
TEST_F(FriendScoreListCacheTest, ScoresFollowTheirFriendsThroughRebuilds) {
    cache.loadCachedScores();
    EXPECT_EQ(listed(cache.snapshot()),
              "facebook:1=0 facebook:2=0 facebook:3=0 gamecenter:1=0 gamecenter:7=0");

    cache.applyScores(scores({{"2", 50}, {"1", -3}, {"9", 100}}), "facebook");
    const FriendScoreListCache::Entries before = cache.snapshot();
    EXPECT_EQ(listed(before), "facebook:2=50 facebook:1=0 facebook:3=0 gamecenter:1=0 gamecenter:7=0");

    cache.applyScores(scores({{"7", 80}, {"1", 20}, {"3", 70}}), "gamecenter");
    EXPECT_EQ(listed(cache.snapshot()),
              "gamecenter:7=80 facebook:2=50 gamecenter:1=20 facebook:1=0 facebook:3=0");
    // An earlier copy keeps its order; its entries are the list's own.
    EXPECT_EQ(listed(before), "facebook:2=50 facebook:1=0 facebook:3=0 gamecenter:1=20 gamecenter:7=80");

    cache.loadCachedScores();
    EXPECT_EQ(listed(cache.snapshot()),
              "gamecenter:7=80 facebook:2=50 gamecenter:1=20 facebook:1=0 facebook:3=0");
    cache.rebuild({});
    cache.loadCachedScores();
    EXPECT_EQ(listed(cache.snapshot()),
              "facebook:1=0 facebook:2=0 facebook:3=0 gamecenter:1=0 gamecenter:7=0");
}

// The full refresh goes through the friend cache's answer, which arrives in a later dispatch pass;
// the offline social network's failed answer leaves the scores as they were.
TEST_F(FriendScoreListCacheTest, AFullRefreshRebuildsWhenTheFriendCacheAnswers) {
    auto& services = platform::services::ServiceManager::instance();
    auto* const friends =
        services.getService<platform::social::FriendCache>(platform::social::FriendCache::kServiceName);
    auto* const network = services.getService<platform::facebook::FacebookService>("facebook");
    ASSERT_NE(friends, nullptr);
    ASSERT_NE(network, nullptr);
    friends->getTimeGate().setClock(&fakeClock);
    network->getTimeGate().setClock(&fakeClock);

    cache.loadCachedScores();
    cache.applyScores(scores({{"3", 9}}), "facebook");
    cache.rebuild({});
    cache.requestFullListRefresh();
    EXPECT_EQ(listed(cache.snapshot()), "");
    g_now += 1000000;
    friends->tick();
    EXPECT_EQ(listed(cache.snapshot()),
              "facebook:1=0 facebook:2=0 facebook:3=0 gamecenter:1=0 gamecenter:7=0");

    cache.applyScores(scores({{"3", 9}}), "facebook");
    cache.requestScoresRefresh();
    g_now += 1000000;
    network->tick();
    EXPECT_EQ(listed(cache.snapshot()),
              "facebook:3=9 facebook:1=0 facebook:2=0 gamecenter:1=0 gamecenter:7=0");
}

}  // namespace
}  // namespace kr::test

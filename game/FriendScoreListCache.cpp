/*
 * A full refresh runs as a chain: the friend cache answers, the list is rebuilt from it, the
 * scores are requested, and their answer is written into the entries. Rebuilding and applying
 * scores both end in a sort, which keeps the order valid after either. The callbacks capture
 * nothing and reach the list through instance(), so they hold no pointer that could go stale.
 */
#include "game/FriendScoreListCache.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>

#include <boost/make_shared.hpp>

#include "engine/core/dbg/Print.h"
#include "platform/facebook/FacebookService.h"
#include "platform/services/ServiceManager.h"

namespace game {

namespace {

using platform::social::Person;

// Two providers may use the same person id, so the provider is part of the identity.
[[nodiscard]] std::pair<std::string, std::string> keyOf(const Person& person) {
    return {person.m_providerId, person.m_personId};
}

// Looked up afresh on each call; the result may be null, which the callers test.
platform::social::FriendCache* friendCache() {
    return platform::services::ServiceManager::instance().getService<platform::social::FriendCache>(
        platform::social::FriendCache::kServiceName);
}

platform::facebook::FacebookService* socialNetwork() {
    return platform::services::ServiceManager::instance().getService<platform::facebook::FacebookService>(
        platform::facebook::FacebookService::kServiceName);
}

}  // namespace

FriendScoreListCache& FriendScoreListCache::instance() {
    static FriendScoreListCache cache;
    return cache;
}

void FriendScoreListCache::requestFullListRefresh() {
    platform::social::FriendCache* const cache = friendCache();
    if (cache == nullptr) {
        dbg::print("FriendScoreListCache::requestFullListRefresh - WARNING - no friend cache");
        return;
    }
    // Whatever the providers answered, the cache holds its best list now.
    (void)cache->refreshFriends([](unsigned /*request*/, const platform::social::FriendCache::Result&) {
        // The list comes first: scores are only given to friends already on it, so a newcomer's
        // score would be lost the other way round.
        instance().loadCachedScores();
        instance().requestScoresRefresh();
    });
}

void FriendScoreListCache::requestScoresRefresh() {
    platform::facebook::FacebookService* const network = socialNetwork();
    if (network == nullptr) {
        dbg::print("FriendScoreListCache::requestScoresRefresh - WARNING - no social network");
        return;
    }
    (void)network->requestFriendScores(
        [](unsigned /*request*/, const platform::facebook::FacebookService::Result& result) {
            const auto* const scores = std::get_if<Scores>(&result.second);
            // A failed answer, or one holding something other than scores, leaves the present
            // scores alone.
            if (result.first != platform::facebook::FacebookResponseCode_Success || scores == nullptr) {
                return;
            }
            instance().applyScores(*scores, platform::facebook::FacebookService::kServiceName);
        });
}

void FriendScoreListCache::loadCachedScores() {
    platform::social::FriendCache* const cache = friendCache();
    if (cache == nullptr) {
        dbg::print("FriendScoreListCache::loadCachedScores - WARNING - no friend cache");
        return;
    }
    rebuild(cache->queryAllFriends(platform::social::FriendSortOrder_None));
}

void FriendScoreListCache::rebuild(const platform::social::PersonList& persons) {
    // The old scores are gathered by identity before the list is replaced. If a friend stands on
    // it twice, emplace keeps the first, which is the higher score in a sorted list.
    std::map<std::pair<std::string, std::string>, std::uint64_t> known;
    for (const auto& entry : m_entries) {
        if (entry->m_person) {
            known.emplace(keyOf(*entry->m_person), entry->m_score);
        }
    }
    Entries rebuilt;
    rebuilt.reserve(persons.size());
    for (const auto& person : persons) {
        if (!person) {
            continue;
        }
        // A new entry is made even for a known friend, so snapshots taken earlier keep their own
        // entries.
        auto entry = boost::make_shared<FriendScoreEntry>();
        entry->m_person = person;
        const auto found = known.find(keyOf(*person));
        entry->m_score = found != known.end() ? found->second : 0;
        rebuilt.push_back(std::move(entry));
    }
    m_entries = std::move(rebuilt);
    sort();
}

void FriendScoreListCache::applyScores(const Scores& scores, const std::string& provider) {
    std::map<std::string, std::int64_t> byPerson;
    for (const auto& score : scores) {
        if (score) {
            // When the answer names a person twice, the later score wins.
            byPerson[score->m_personId] = score->m_score;
        }
    }
    for (const auto& entry : m_entries) {
        if (!entry->m_person || entry->m_person->m_providerId != provider) {
            continue;
        }
        const auto found = byPerson.find(entry->m_person->m_personId);
        if (found != byPerson.end()) {
            // The entry is changed in place, so a snapshot sharing it sees the new score. Testing
            // the sign before the cast keeps -5 from becoming a huge unsigned number. A friend
            // missing from the answer keeps the old score.
            entry->m_score = found->second > 0 ? static_cast<std::uint64_t>(found->second) : 0;
        }
    }
    sort();
}

void FriendScoreListCache::sort() {
    // Stability keeps ties in their previous order: A 0, B 50, C 0 becomes B, A, C.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const auto& a, const auto& b) { return a->m_score > b->m_score; });
}

}  // namespace game

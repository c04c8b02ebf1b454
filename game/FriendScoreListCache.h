#pragma once
// The player's friends with their scores, for the score lists the game shows. The friends are those
// of the friend cache ("friend_cache"), every active provider's; the scores come from the social
// network ("facebook") and are kept with their friend across refreshes of the list. The list is kept
// in descending score order, friends of equal score in the friend cache's order. Without the friend
// cache the list stays as it is; without the social network the scores do.
//
// Main thread only: the refreshes complete through the services' result pumps. There is one list,
// which every answer goes to.

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "game/FriendScoreEntry.h"
#include "platform/social/FriendCache.h"
#include "platform/social/FriendScore.h"

namespace game {

class FriendScoreListCache {
public:
    using Entries = std::vector<boost::shared_ptr<FriendScoreEntry>>;
    using Scores = std::vector<boost::shared_ptr<const platform::social::FriendScore>>;

    // The process-wide list, made on first use.
    [[nodiscard]] static FriendScoreListCache& instance();

    // Asks the friend cache for its providers' friends again; when it answers, the list is rebuilt
    // from what it holds and the scores are asked for.
    void requestFullListRefresh();
    // Asks the social network for the friends' scores; they join the list when it answers.
    void requestScoresRefresh();
    // Rebuilds the list from the friends the friend cache holds now, without asking anyone.
    void loadCachedScores();

    // Makes the list the given friends, in the order given, each keeping the score it had on the
    // list (the same person id of the same provider), 0 for a newcomer.
    void rebuild(const platform::social::PersonList& persons);
    // Gives the friends of `provider` their scores (keyed by person id). A negative score counts as 0;
    // a score for nobody on the list is dropped.
    void applyScores(const Scores& scores, const std::string& provider);

    // A copy of the list, which later refreshes leave alone (the entries themselves are shared).
    [[nodiscard]] Entries snapshot() const { return m_entries; }

private:
    FriendScoreListCache() = default;

    void sort();

    Entries m_entries;
};

}  // namespace game

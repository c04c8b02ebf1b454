#pragma once
// The service "friend_cache": the friends of every provider (the social network, the game network)
// in one place. Refreshes are requests; the queries answer from what the cache holds.

#include <string>
#include <variant>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "platform/services/core/AsyncService.h"
#include "platform/social/Person.h"

namespace platform::social {

using PersonList = std::vector<boost::shared_ptr<const Person>>;
using FriendCachePayload = std::variant<PersonList>;

// Names the script class of the cache's results.
struct FriendCacheResponse {};

// How a query sorts its persons: by alias, compared without regard to case.
enum FriendSortOrder : int {
    FriendSortOrder_None = 0,
    FriendSortOrder_Descending = 1,
    FriendSortOrder_Ascending = 2,
};

class FriendCache : public services::AsyncService<FriendCachePayload> {
public:
    static constexpr const char* kServiceName = "friend_cache";

    // Completes with 0 and the persons the ready providers gave.
    [[nodiscard]] virtual Future refreshFriends() = 0;
    unsigned refreshFriends(const Callback& callback) {
        return getCallbackDispatch().addCallback(refreshFriends(), callback);
    }
    // The same, for the named provider only.
    [[nodiscard]] virtual Future refreshFriendsForProvider(const std::string& provider) = 0;
    unsigned refreshFriendsForProvider(const std::string& provider, const Callback& callback) {
        return getCallbackDispatch().addCallback(refreshFriendsForProvider(provider), callback);
    }

    // The persons of every active provider, providers in name order, each provider's in its order;
    // then sorted as `order` says (an order that is none of FriendSortOrder's leaves them unsorted).
    [[nodiscard]] virtual PersonList queryAllFriends(int order) = 0;
    // The same, only the persons of that id.
    [[nodiscard]] virtual PersonList queryByFriendId(const std::string& personId, int order) = 0;
    // The persons of that provider; none for a provider the cache does not know or that is not active.
    [[nodiscard]] virtual PersonList queryAllFriendsFromProvider(const std::string& provider, int order) = 0;
};

// Sorts `persons` by alias as `order` says; stable, so persons of equal aliases keep their order.
void sortPersons(PersonList& persons, int order);

}  // namespace platform::social

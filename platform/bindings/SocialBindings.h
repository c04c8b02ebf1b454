#pragma once
// The script classes of the friend cache and the friend records: "FriendCacheHandle", "SocialFriend"
// (the base of the networks' "FacebookFriend" and "GamecenterPerson"), "FriendScore", "FriendCache"
// (its "get" answers the service "friend_cache", or nil) and "FriendCacheResponse".
//
// Persons and scores reach scripts as tables keyed by person id, each value holding a share of its
// record in the class of its run-time type; of several entries with one id the last stays.

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <lua.hpp>

#include "krlb/Krlb.h"
#include "platform/social/FriendCache.h"
#include "platform/social/FriendScore.h"

namespace platform::bindings {

void registerSocialBindings(lua_State* L);

// The service "friend_cache" of the service manager, or null.
[[nodiscard]] social::FriendCache* getFriendCache();

// A new table of person id to record.
template <class Record>
[[nodiscard]] krlb::Ref personTable(lua_State* L,
                                    const std::vector<boost::shared_ptr<const Record>>& records) {
    krlb::Ref table(L);
    table.push(L);
    for (const auto& record : records) {
        if (!record) {
            continue;
        }
        lua_pushlstring(L, record->m_personId.data(), record->m_personId.size());
        krlb::push(L, record);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
    return table;
}

// The friend-cache sort order of a script number: 1 and 2 as they are, anything else none.
[[nodiscard]] int sortOrderOf(double number);

}  // namespace platform::bindings

/*
 * Makes the friend cache, its friend records and their scores reachable from Lua. Registration
 * hangs small free functions on script classes as properties and methods, so scripts see converted
 * copies of record fields. Queries answer at once with a table from personTable, while refreshes
 * start a request and answer later through the callback adaptor. Refreshes for one provider keep
 * their handles in a process-wide map keyed by request id, and the completion of a request takes
 * its handle out again.
 */
#include "platform/bindings/SocialBindings.h"

#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "engine/localization/lstring.h"
#include "platform/bindings/LuaCallbackAdaptor.h"
#include "platform/bindings/PlatformBindings.h"
#include "platform/social/Person.h"

namespace platform::bindings {

namespace {

using social::FriendCache;
using social::FriendScore;
using social::Person;
using Adaptor = LuaCallbackAdaptor<social::FriendCacheResponse, social::FriendCachePayload>;
using Handle = Adaptor::CallbackHandle;
using Response = Adaptor::ResponseObject;

constexpr char kServiceKey[] = "friend_cache";

// Scripts get a new localized string on each call: the alias is re-encoded as UTF-8 bytes first,
// whatever encoding the record stores, and the caller owns the result.
std::unique_ptr<engine::localization::lstring> alias(const Person& person) {
    const std::vector<std::uint8_t> bytes = person.m_alias.getBytes(str::encodingUtf8);
    return std::make_unique<engine::localization::lstring>(
        engine::localization::lstring::fromUtf8(std::string(bytes.begin(), bytes.end())));
}
bool isValid(const Person& person) {
    return !person.m_personId.empty();
}
std::string personId(const Person& person) {
    return person.m_personId;
}
std::string providerId(const Person& person) {
    return person.m_providerId;
}
std::string photoURI(const Person& person) {
    return person.getPhotoURI();
}
std::string scorePersonId(const FriendScore& score) {
    return score.m_personId;
}
// Narrowed to float, so large scores lose their low digits: 16777217 comes out as 16777216.
float score(const FriendScore& entry) {
    return static_cast<float>(entry.m_score);
}

std::unique_ptr<Handle> refreshFriends(FriendCache& cache, const krlb::Function& callback) {
    return Adaptor::request(callback, [&](const Adaptor::ServiceCallback& completion) {
        return cache.refreshFriends(completion);
    });
}

// The handles of refreshFriendsForProvider, which scripts hold without owning them: each lives until
// its completion has run. Made after the adaptor, so it goes first at exit.
std::map<unsigned, std::unique_ptr<Handle>>& providerHandles() {
    (void)Adaptor::instance();
    static std::map<unsigned, std::unique_ptr<Handle>> handles;
    return handles;
}

// The cache gives out the id, so the request starts first and the handle is stored under that id
// afterwards. The completion captures nothing and finds the handle through the map; it must
// therefore run after the handle has been stored.
Handle* refreshFriendsForProvider(FriendCache& cache, const std::string& provider,
                                  const krlb::Function& callback) {
    auto& handles = providerHandles();
    const unsigned id =
        cache.refreshFriendsForProvider(provider, [](unsigned request, const Adaptor::Result& result) {
            // The adaptor is called before the erase, because the erase destroys the handle that
            // was made with the script's callback.
            Adaptor::instance().callback(request, result);
            providerHandles().erase(request);
        });
    auto handle = std::make_unique<Handle>(id, callback);
    // Taken before the move, which leaves the local pointer empty; the map owns the handle from
    // then on.
    Handle* const lent = handle.get();
    // A request the cache did not number (id 0) never completes; its handle waits for the next such
    // one and then goes, its script value reading as destroyed.
    handles[id] = std::move(handle);
    return lent;
}

krlb::Ref queryAllFriends(lua_State* L, FriendCache& cache, double order) {
    return personTable(L, cache.queryAllFriends(sortOrderOf(order)));
}
krlb::Ref queryByFriendId(lua_State* L, FriendCache& cache, const std::string& id, double order) {
    return personTable(L, cache.queryByFriendId(id, sortOrderOf(order)));
}
krlb::Ref queryAllFriendsFromProvider(lua_State* L, FriendCache& cache, const std::string& provider,
                                      double order) {
    return personTable(L, cache.queryAllFriendsFromProvider(provider, sortOrderOf(order)));
}

krlb::Ref friendList(lua_State* L, const Response& response) {
    return personTable(L, std::get<social::PersonList>(response.value));
}

}  // namespace

// The range is tested before the cast, since converting NaN or a number too large for an int is
// undefined. The cast drops the fraction: 1.9 counts as 1 and 2.99 as 2, while -0.5 becomes 0 and
// gives none.
int sortOrderOf(double number) {
    if (std::isnan(number) || number <= -1.0 || number >= 3.0) {
        return social::FriendSortOrder_None;
    }
    const int order = static_cast<int>(number);
    return order == social::FriendSortOrder_Descending || order == social::FriendSortOrder_Ascending
               ? order
               : social::FriendSortOrder_None;
}

social::FriendCache* getFriendCache() {
    return getService<FriendCache, kServiceKey>();
}

void registerSocialBindings(lua_State* L) {
    // Kept in a local because friendList is added to the response class at the end.
    auto response = bindRequestClasses<social::FriendCacheResponse, social::FriendCachePayload>(
        L, "FriendCacheHandle", "FriendCacheResponse");
    const krlb::Scope globals(krlb::globals(L));
    krlb::defineClass<Person>(globals, "SocialFriend")
        .readOnly<&personId>("personId")
        .method<&alias>("getAlias")
        .readOnly<&providerId>("providerId")
        .method<&isValid>("isValid")
        .readOnly<&photoURI>("photoURI");
    krlb::defineClass<FriendScore>(globals, "FriendScore")
        .readOnly<&scorePersonId>("personId")
        .readOnly<&score>("score");
    krlb::defineClass<FriendCache>(globals, "FriendCache")
        .defStatic<&getFriendCache>("get")
        .method<&refreshFriends>("refreshFriends")
        .method<&refreshFriendsForProvider>("refreshFriendsForProvider")
        .method<&queryAllFriends>("queryAllFriends")
        .method<&queryByFriendId>("queryByFriendId")
        .method<&queryAllFriendsFromProvider>("queryAllFriendsFromProvider");
    response.method<&friendList>("friendList");
}

}  // namespace platform::bindings

/*
 * Exercises the friend cache, Facebook and Game Center bindings in two ways. The first fixture
 * starts the configured services in a second process and runs scripts there; the services are
 * offline, so network requests complete with failure codes once the script calls pump(). The
 * second fixture keeps a Lua state in the test's own process and hands payloads directly to the
 * adaptor, which reaches the person and score tables that offline services leave empty. Both
 * compare text that the scripts build, with table keys sorted because Lua's order of iteration is
 * not fixed.
 */
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>
#include <lua.hpp>

#include "engine/localization/lstring.h"
#include "engine/lua/bindings/LStringBindings.h"
#include "krlb/Krlb.h"
#include "platform/bindings/FacebookBindings.h"
#include "platform/bindings/GameCenterBindings.h"
#include "platform/bindings/LuaCallbackAdaptor.h"
#include "platform/bindings/PlatformBindings.h"
#include "platform/bindings/SocialBindings.h"
#include "tests/platform/bindings/PlatformScriptRun.h"
#include "tests/support/TempDir.h"

namespace kr::test {
namespace {

namespace facebook = platform::facebook;
namespace gamekit = platform::gamekit;
namespace social = platform::social;

// Delivers the results of the three social services, as their result pumps would.
int pump(lua_State* /*L*/) {
    // Each service has its own collection and may be missing from the configuration, so each
    // getter is checked by itself. A run without any service can still call pump().
    if (auto* const cache = platform::bindings::getFriendCache()) {
        cache->getCallbackCollection().dispatchAll();
    }
    if (auto* const network = platform::bindings::getFacebookService()) {
        network->getCallbackCollection().dispatchAll();
    }
    if (auto* const network = platform::bindings::getGameCenterService()) {
        network->getCallbackCollection().dispatchAll();
    }
    return 0;
}

TEST(SocialScriptRun, DISABLED_Run) {
    PlatformChildHooks hooks;
    hooks.pump = &pump;
    // The friend entry depends on id 7 being among the configured friends. The three response
    // entries read the global `responses`, which recorder() fills when a request completes, so a
    // script must pump before it calls hostile(). The handle entries make a new request each time.
    hooks.hostile = {
        {"FriendCache", "function() return FriendCache.get() end", ""},
        {"SocialFriend", "function() return FriendCache.get():queryAllFriends()['7'] end", ""},
        {"FriendCacheHandle", "function() return FriendCache.get():refreshFriends(function() end) end", ""},
        {"FacebookService", "function() return FacebookService.get() end", ""},
        {"FacebookFriend", "function() return FacebookService.get():getMe() end", ""},
        {"FacebookHandle", "function() return FacebookService.get():requestLoadScore(function() end) end",
         ""},
        {"GameCenterService", "function() return GameCenterService.get() end", ""},
        {"GamecenterPerson", "function() return GameCenterService.get():getMe() end", ""},
        {"GameCenterHandle", "function() return GameCenterService.get():requestLogin(function() end) end",
         ""},
        {"FriendCacheResponse", "function() return responses.cache end", ""},
        {"FacebookResponse", "function() return responses.facebook end", ""},
        {"GameCenterResponse", "function() return responses.gamecenter end", ""},
    };
    // Reaching fewer than 50 members makes hostile() answer with a note instead of "none".
    hooks.hostileMembers = 50;
    runPlatformScriptChild(hooks);
}

const char* const kChild = "SocialScriptRun.DISABLED_Run";

// Id 1 exists at both providers, which shows which person a table keyed by id keeps for each
// order. Id 7 exists at one provider only, and the person with an empty id tests a friend that is
// stored and listed but not valid.
const char* const kConfiguration = R"({"services": [
    {"id": "friend_cache", "active": true, "dependencies": [], "params": {"friends": {
        "gamecenter": [{"id": "1", "alias": "Alice"}, {"id": "7", "alias": "carl"}],
        "facebook": [{"id": "1", "alias": "bob", "first_name": "Bob", "last_name": "Brown"},
                     {"id": "", "alias": "anon"}]}}},
    {"id": "facebook", "active": true, "dependencies": [], "params": {}},
    {"id": "gamecenter", "active": true, "dependencies": [], "params": {}}]})";

// Keeps one response of each service for the hostile table and records the completions.
const char* const kRecord = R"(
responses = {}
calls = {}
function recorder(kind)
    return function(handle, code, response)
        responses[kind] = response
        calls[#calls + 1] = kind .. ':' .. code
    end
end
local function keys(t)
    local k = {}
    for key in pairs(t) do k[#k + 1] = "'" .. key .. "'" end
    table.sort(k)
    return table.concat(k, ',')
end
_G.keys = keys
)";

class SocialBindingsTest : public ::testing::Test {
protected:
    void SetUp() override { (void)dir.write("bundle/serviceconfigs/social.json", kConfiguration); }
    // The helpers and the script form one chunk in a new process, so `responses` and `calls` start
    // empty in each run. keys() puts quotes around each key, which makes an empty id visible as ''
    // and tells it from an empty table, which prints nothing.
    std::string run(const std::string& script, bool hostile = false) {
        return runPlatformScript(dir.path(), kChild, std::string(kRecord) + script, hostile);
    }

    TempDir dir;
};

TEST_F(SocialBindingsTest, TheFriendCacheAnswersItsQueriesFromWhatItHolds) {
    // A table has room for one person per id, so the order passed to the query shows in the
    // provider of id 1: order 1 gives gamecenter, 2 gives facebook and 3 gives gamecenter. Order
    // 2.7 acts as 2, its fraction dropped. The person with the empty id has an alias but is not
    // valid. The false after it comes from pcall(): the friend with id 7 is from Game Center and
    // has no getFirstName, so reading that member raises an error. An unknown provider gives an
    // empty table, not an error.
    EXPECT_EQ(run(R"(
local cache = FriendCache.get()
local all = cache:queryAllFriends()
out(keys(all), all['1'].providerId, all['7'].providerId, all[''].providerId)
-- Of the two persons of id 1, the order decides which the table keeps (the last).
out(cache:queryAllFriends(1)['1'].providerId, cache:queryAllFriends(2)['1'].providerId,
    cache:queryAllFriends(3)['1'].providerId, cache:queryAllFriends(2.7)['1'].providerId)
local bob = cache:queryByFriendId('1', 2)['1']
out(keys(cache:queryByFriendId('1', 2)), bob.personId, text(bob:getAlias()), text(bob:getFirstName()),
    text(bob:getLastName()), bob.photoURI, bob:isValid())
local anon = cache:queryAllFriendsFromProvider('facebook', 0)['']
out(anon:isValid(), text(anon:getAlias()), (pcall(function() return all['7'].getFirstName end)))
out(keys(cache:queryAllFriendsFromProvider('twitter', 0)), keys(cache:queryAllFriendsFromProvider('gamecenter', 0)))
)"),
              "'','1','7' gamecenter gamecenter facebook|gamecenter facebook gamecenter facebook|"
              "'1' 1 bob Bob Brown ?://1_facebook.friend_photo true|false anon false| '1','7'");
}

TEST_F(SocialBindingsTest, RefreshesCompleteOfflineWithNoPersonsAndFreeTheProviderHandle) {
    // The two kinds of refresh differ in who owns the handle: Lua owns the one from
    // refreshFriends(), but not the one from refreshFriendsForProvider(). The unowned handle still
    // has its id inside its callback, which "fb:0::true" shows with an empty key list in the
    // middle. After pump() both unowned handles, the completed and the cancelled, report
    // themselves destroyed, while the owned one does not. A second cancel() is accepted. The last
    // line shows that a refresh bringing no persons leaves the stored friends as they were.
    EXPECT_EQ(run(R"(
local cache = FriendCache.get()
local got = {}
local owned = cache:refreshFriends(function(h, code, r) got[#got + 1] = 'all:' .. code .. ':' .. keys(r:friendList()) end)
local lent = cache:refreshFriendsForProvider('facebook', function(h, code, r)
    got[#got + 1] = 'fb:' .. code .. ':' .. keys(r:friendList()) .. ':' .. tostring(h:getHandle() > 0)
end)
local cancelled = cache:refreshFriendsForProvider('gamecenter', function() got[#got + 1] = 'never' end)
cancelled:cancel()
cancelled:cancel()
out(owned:_isOwned(), lent:_isOwned(), lent:getHandle() > 0, cancelled:getHandle())
out(#got)
pump()
out(table.concat(got, ' '), lent:_isDestroyed(), cancelled:_isDestroyed(), owned:_isDestroyed())
out(keys(cache:queryAllFriends()))
)"),
              "true false true 0|0|all:0: fb:0::true true true false|'','1','7'");
}

TEST_F(SocialBindingsTest, EveryNetworkRequestAnswersItsFailureWhileOffline) {
    // The first line ends with a blank because the first name is an empty text. logout() returns
    // no value and so adds nothing; a nil would have been printed. In "13 0 1" all thirteen
    // requests gave a handle, the cancelled one reads 0, and the error constant is 1, the code
    // each request then completes with. Nothing follows the codes since both lists are empty. The
    // handles are kept in a table until pump() has run, as a collected handle gets no completion.
    EXPECT_EQ(run(R"(
local fb = FacebookService.get()
local me = fb:getMe()
out(fb:isLoggedIn(), me:isValid(), me.providerId, text(me:getFirstName()), fb:logout())
local l = 'lstring'
local s = lstring('x')
local function cb(name) return function(h, code, r)
    calls[#calls + 1] = name .. ':' .. code .. ':' .. keys(r:scoreList()) .. keys(r:personList())
end end
local handles = {
    fb:requestLogin(true, cb('login')),
    fb:requestPublishFeedStory(s, 'link', s, s, 'pic', nil, cb('story')),
    fb:requestPublishFeedStoryToFriend('1', s, 'link', s, s, 'pic', cb('storyTo')),
    fb:requestSendAppRequest(s, cb('app')),
    fb:requestSendAppRequestToFriend('1', s, cb('appTo')),
    fb:requestExecuteOpenGraphAction('run', {a = 'b', c = 3}, cb('graph')),
    fb:requestFriendsList(cb('friends')),
    fb:requestFacebookPhoto('1', cb('photo')),
    fb:requestPostScore(12.9, cb('post')),
    fb:requestLoadScore(cb('load')),
    fb:requestDeleteScore(cb('delete')),
    fb:requestDeleteAllScores(cb('deleteAll')),
    fb:requestFriendScores(cb('scores')),
}
local skipped = fb:requestLoadScore(function() calls[#calls + 1] = 'cancelled' end)
skipped:cancel()
out(#handles, skipped:getHandle(), FacebookResponseCode.FacebookResponseCode_Error)
pump()
out(table.concat(calls, ' '))
)"),
              "false false facebook |13 0 1|login:1: story:1: storyTo:1: app:1: appTo:1: graph:1: "
              "friends:1: photo:1: post:1: load:1: delete:1: deleteAll:1: scores:1:");
    // The second run is a new process with its own `calls`. Neither display function returns a
    // value: the first stands in the middle of the argument list, where Lua fills in nil, and the
    // second stands last and adds nothing. Time scope 3 and player scope 2 complete with code 2,
    // the invalid parameter constant printed at the end, whereas the other requests fail with code
    // 1. A refused parameter therefore also arrives through the callback and raises no error in
    // the script.
    EXPECT_EQ(run(R"(
local gc = GameCenterService.get()
local me = gc:getMe()
out(gc:isLoggedIn(), rawequal(me, gc:getMe()) or me == gc:getMe(), me.providerId, me:isValid(),
    gc:getCompletionForAchievement('a'), gc:displayLeaderboardsUI('board'), gc:displayAchievementsUI())
local function cb(name) return function(h, code, r)
    calls[#calls + 1] = name .. ':' .. code .. ':' .. tostring(r:bool()) .. keys(r:scoreList()) .. keys(r:personList())
end end
local T, P = GameCenterLeaderboardScoresTimeScope, GameCenterLeaderboardPlayerScope
local handles = {
    gc:requestLogin(cb('login')),
    gc:postScore(1.9, 'board', cb('post')),
    gc:requestLeaderboardScores(T.LeaderboardScoresTimeScope_AllTime, P.LeaderboardPlayerScope_Friends, 1, 10,
                                'board', cb('scores')),
    gc:requestLeaderboardScores(3, 0, 1, 10, 'board', cb('time3')),
    gc:requestLeaderboardScores(0, 2, 1, 10, 'board', cb('player2')),
    gc:requestReportCompletion(nil, 'a', cb('report')),
    gc:requestFriendsList(cb('friends')),
}
pump()
out(table.concat(calls, ' '), GameCenterResponseCode.RequestResponseCode_InvalidParameter)
)"),
              "false true gamecenter false 0 nil|login:1:false post:1:false scores:1:false time3:2:false "
              "player2:2:false report:1:false friends:1:false 2");
}

TEST_F(SocialBindingsTest, WithoutTheServicesGetAnswersNil) {
    (void)dir.write("bundle/serviceconfigs/social.json", R"({"services": []})");
    // The configuration written by SetUp() has just been replaced by one with an empty service
    // list, so the child starts with none of the three.
    EXPECT_EQ(run("out(FriendCache.get(), FacebookService.get(), GameCenterService.get())"), "nil nil nil");
}

TEST_F(SocialBindingsTest, TheHostileValueTableCrashesNothing) {
    // One completed request for each service supplies the three response objects. `keep` holds the
    // handles until pump() has delivered them, since a dropped handle would leave its response
    // nil.
    EXPECT_EQ(run(R"(
local cache, fb, gc = FriendCache.get(), FacebookService.get(), GameCenterService.get()
local keep = {cache:refreshFriends(recorder('cache')), fb:requestFriendsList(recorder('facebook')),
              gc:requestFriendsList(recorder('gamecenter'))}
pump()
out(hostile())
)",
                  true),
              "none");
}

// Responses with the payloads that an online service would deliver, straight through the adaptors.
class SocialResponseTest : public ::testing::Test {
protected:
    // The bindings are registered in the same order as in the child process, lstring first, but no
    // services are started: complete() needs only the bound classes and the adaptor.
    SocialResponseTest() : L(luaL_newstate()) {
        luaL_openlibs(L);
        engine::lua::registerLStringBindings(L);
        platform::bindings::registerBindings(L);
    }
    ~SocialResponseTest() override { lua_close(L); }
    // Copying is ruled out because the destructor closes the state, and two copies would close it
    // twice.
    SocialResponseTest(const SocialResponseTest&) = delete;
    SocialResponseTest& operator=(const SocialResponseTest&) = delete;

    // Runs `callback` (a chunk returning a function) as the completion of a request given `result`;
    // what the function returns.
    template <class Response, class Variant>
    std::string complete(const std::string& callback, int code, const Variant& payload) {
        using Adaptor = platform::bindings::LuaCallbackAdaptor<Response, Variant>;
        // `result` is cleared first, so a callback that never runs yields "(no result)" and not
        // the text of an earlier call. The returned function is left on the stack for the next
        // line.
        EXPECT_EQ(luaL_dostring(L, ("result = nil; local f = " + callback + "; return f").c_str()), 0);
        // The function object keeps its own reference, so the stack slot can be popped before the
        // function is used.
        const krlb::Function function = krlb::Function::fromStack(L, -1);
        lua_pop(L, 1);
        const auto handle = Adaptor::request(function, [](const auto& /*completion*/) { return 4242u; });
        Adaptor::instance().callback(4242u, {code, payload});
        lua_getglobal(L, "result");
        // The text is copied before the pop, as the pointer belongs to Lua and may become invalid
        // once the value is off the stack. lua_isstring() also accepts numbers.
        std::string text = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(no result)";
        lua_pop(L, 1);
        return text;
    }

    lua_State* L;
};

// Takes the part of the child's text() function, which this fixture's own state does not have.
int lstringText(lua_State* S) {
    using Text = const ::engine::localization::lstring&;
    lua_pushstring(S, krlb::check<Text>(S, 1).toUtf8String().c_str());
    return 1;
}

// Shows each entry as its key with the score or the provider. Facebook persons also get their
// first name, because two persons of one id share the provider and would look alike. Game Center
// persons are left out of that, as they have no first name to ask for. A score of 0 would still be
// shown, since 0 counts as true in Lua's and/or expression.
const char* const kTables = R"(function(h, code, r)
    local parts = {}
    for _, name in ipairs({'personList', 'scoreList'}) do
        local t, k = r[name](r), {}
        for key, value in pairs(t) do
            local shown = name == 'scoreList' and value.score or value.providerId
            if name == 'personList' and value.providerId == 'facebook' then shown = shown .. text(value:getFirstName()) end
            k[#k + 1] = key .. '=' .. shown
        end
        table.sort(k)
        parts[#parts + 1] = name .. '{' .. table.concat(k, ',') .. '}'
    end
    result = code .. ' ' .. table.concat(parts, ' ')
end)";

TEST_F(SocialResponseTest, PersonAndScoreTablesKeepTheLastEntryOfAnId) {
    lua_register(L, "text", &lstringText);
    using FbPersons = std::vector<boost::shared_ptr<const facebook::Person>>;
    using Scores = std::vector<boost::shared_ptr<const social::FriendScore>>;
    // Ann and Ben share id 5, and the table is filled in the order of the list, so the later Ben
    // replaces Ann and "5=facebookBen" remains.
    const FbPersons friends{
        boost::make_shared<const facebook::Person>("5", platform::str::EncodedString("a"), "Ann", "A"),
        boost::make_shared<const facebook::Person>("5", platform::str::EncodedString("b"), "Ben", "B"),
        boost::make_shared<const facebook::Person>("6", platform::str::EncodedString("c"), "Cy", "C")};
    EXPECT_EQ((complete<facebook::FacebookResponse, facebook::FacebookResponseVariant>(
                  kTables, 0, facebook::FacebookResponseVariant(friends))),
              "0 personList{5=facebookBen,6=facebookCy} scoreList{}");
    // The key p comes twice, with 7 and then 9, and keeps 9. The negative score of q must pass
    // through unchanged.
    const Scores scores{boost::make_shared<const social::FriendScore>(social::FriendScore{"p", 7}),
                        boost::make_shared<const social::FriendScore>(social::FriendScore{"q", -3}),
                        boost::make_shared<const social::FriendScore>(social::FriendScore{"p", 9})};
    // A payload of scores leaves the person list an empty table and not nil, so the script can
    // loop over both lists without checking.
    EXPECT_EQ((complete<facebook::FacebookResponse, facebook::FacebookResponseVariant>(
                  kTables, 0, facebook::FacebookResponseVariant(scores))),
              "0 personList{} scoreList{p=9,q=-3}");
    // The same list fits the Game Center payload too, because both services share the score type.
    EXPECT_EQ((complete<gamekit::GameCenterResponse, gamekit::GameCenterResponseVariant>(
                  kTables, 0, gamekit::GameCenterResponseVariant(scores))),
              "0 personList{} scoreList{p=9,q=-3}");
    const std::vector<boost::shared_ptr<const gamekit::Person>> players{
        boost::make_shared<const gamekit::Person>("g", platform::str::EncodedString("G"))};
    EXPECT_EQ((complete<gamekit::GameCenterResponse, gamekit::GameCenterResponseVariant>(
                  kTables, 0, gamekit::GameCenterResponseVariant(players))),
              "0 personList{g=gamecenter} scoreList{}");
}

TEST_F(SocialResponseTest, AccessorsOfAnotherAlternativeAnswerTheirNeutralValue) {
    const char* const accessors = R"(function(h, code, r)
        result = table.concat({tostring(r:string()), tostring(r:integer())}, ' ')
    end)";
    using V = facebook::FacebookResponseVariant;
    // The text accessor gives an empty text for a number payload, so only the separating blank
    // stands before 41. The other way round, the number accessor gives 0 for a text payload.
    EXPECT_EQ((complete<facebook::FacebookResponse, V>(accessors, 0, V(41))), " 41");
    EXPECT_EQ((complete<facebook::FacebookResponse, V>(accessors, 0, V(std::string("s")))), "s 0");
    using G = gamekit::GameCenterResponseVariant;
    const char* const flag = "function(h, code, r) result = tostring(r:bool()) end";
    EXPECT_EQ((complete<gamekit::GameCenterResponse, G>(flag, 0, G(true))), "true");
    // An empty list of scores is still another alternative than a boolean, so bool() answers
    // false.
    EXPECT_EQ((complete<gamekit::GameCenterResponse, G>(
                  flag, 0, G(std::vector<boost::shared_ptr<const social::FriendScore>>()))),
              "false");
}

TEST_F(SocialResponseTest, OpenGraphParametersTakeOnlyStringsAndTheFirstOfAKey) {
    ASSERT_EQ(luaL_dostring(L, "return {name = 'run', count = 3, [4] = 'four', flag = true}"), 0);
    // The reference keeps the table alive after it is popped from the stack, where nothing else
    // would hold it.
    const krlb::Ref table = krlb::Ref::fromStack(L, -1);
    lua_pop(L, 1);
    const auto parameters = platform::bindings::openGraphParameters(table);
    // The number key and the non-string values give empty texts; two keys give the empty key text,
    // and one of them (the first in the table's order) stays.
    EXPECT_EQ(parameters.at("name"), "run");
    // at() throws for a missing key, so this also shows that an entry with a value of the wrong
    // kind is kept with an empty text and not dropped.
    EXPECT_EQ(parameters.at("count"), "");
    EXPECT_EQ(parameters.at("flag"), "");
    // The four entries are "name", "count", "flag" and the empty key that stands for the number
    // key 4.
    EXPECT_EQ(parameters.size(), 4u);
}

}  // namespace
}  // namespace kr::test

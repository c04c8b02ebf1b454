/*
 * Exposes the Facebook service, its persons and its responses to Lua. The request wrappers share
 * one path: they convert the script's arguments where needed, let Adaptor::request turn the Lua
 * callback into a completion, start the service call with it and return the handle. The result is
 * read from a response object, whose four accessors each look at one alternative of a variant.
 * Names, captions and messages cross as lstring and are converted to or from UTF-8 here, while
 * ids, links and action names pass as plain strings.
 */
#include "platform/bindings/FacebookBindings.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/localization/lstring.h"
#include "platform/bindings/LuaCallbackAdaptor.h"
#include "platform/bindings/PlatformBindings.h"
#include "platform/bindings/SocialBindings.h"

namespace platform::bindings {

namespace {

using engine::localization::lstring;
using facebook::FacebookService;
using facebook::Person;
using Adaptor = LuaCallbackAdaptor<facebook::FacebookResponse, facebook::FacebookResponseVariant>;
using Handle = Adaptor::CallbackHandle;
using Response = Adaptor::ResponseObject;
using Completion = Adaptor::ServiceCallback;

// Needs static storage, since it serves as a template argument of getService.
constexpr char kServiceKey[] = "facebook";

// Converts the stored UTF-8 at each call and hands over a new lstring, so nothing done to the
// result reaches the const Person.
std::unique_ptr<lstring> firstName(const Person& person) {
    return std::make_unique<lstring>(lstring::fromUtf8(person.m_firstName));
}
std::unique_ptr<lstring> lastName(const Person& person) {
    return std::make_unique<lstring>(lstring::fromUtf8(person.m_lastName));
}

// Null only when the service gives none.
boost::shared_ptr<const Person> getMe(FacebookService& service) {
    // Passed on as a shared_ptr, which shares ownership of the person instead of lending a bare
    // pointer.
    return service.getMe();
}

// The lambda refers to this call's arguments, so it must run before Adaptor::request returns; what
// may be kept for later is the completion, not the lambda. The other request wrappers depend on
// the same rule.
std::unique_ptr<Handle> requestLogin(FacebookService& service, bool allowLoginUI,
                                     const krlb::Function& callback) {
    return Adaptor::request(callback, [&](const Completion& completion) {
        return service.requestLogin(allowLoginUI, completion);
    });
}
std::unique_ptr<Handle> publishFeedStory(FacebookService& service, const lstring& name,
                                         const std::string& link, const lstring& caption,
                                         const lstring& description, const std::string& pictureURL,
                                         bool quietly, const krlb::Function& callback) {
    return Adaptor::request(callback, [&](const Completion& completion) {
        // Once converted, name, link, caption, description and picture URL are all plain text, so
        // two of them swapped would still compile. Keep the service's order.
        return service.requestPublishFeedStory(name.toUtf8String(), link, caption.toUtf8String(),
                                               description.toUtf8String(), pictureURL, quietly, completion);
    });
}
// Differs from publishFeedStory in the script's arguments: the friend's id comes first and there
// is no quietly flag. The callback is the seventh argument after the service in both.
std::unique_ptr<Handle> publishFeedStoryToFriend(FacebookService& service, const std::string& friendId,
                                                 const lstring& name, const std::string& link,
                                                 const lstring& caption, const lstring& description,
                                                 const std::string& pictureURL,
                                                 const krlb::Function& callback) {
    return Adaptor::request(callback, [&](const Completion& completion) {
        return service.requestPublishFeedStoryToFriend(friendId, name.toUtf8String(), link,
                                                       caption.toUtf8String(), description.toUtf8String(),
                                                       pictureURL, completion);
    });
}
std::unique_ptr<Handle> sendAppRequest(FacebookService& service, const lstring& message,
                                       const krlb::Function& callback) {
    return Adaptor::request(callback, [&](const Completion& completion) {
        return service.requestSendAppRequest(message.toUtf8String(), completion);
    });
}
std::unique_ptr<Handle> sendAppRequestToFriend(FacebookService& service, const std::string& friendId,
                                               const lstring& message, const krlb::Function& callback) {
    return Adaptor::request(callback, [&](const Completion& completion) {
        return service.requestSendAppRequestToFriend(friendId, message.toUtf8String(), completion);
    });
}

}  // namespace

// Entries in the table's own order; key and value count only as strings (other kinds give the empty
// text), and the first entry of a key text stays.
std::map<std::string, std::string> openGraphParameters(const krlb::Ref& table) {
    std::map<std::string, std::string> parameters;
    lua_State* const L = table.state();
    if (L == nullptr) {
        return parameters;
    }
    // lua_tolstring would change a number into a string in place, and doing that to a key confuses
    // lua_next. The type test keeps numbers away from it.
    const auto textOf = [L](int index) {
        if (lua_type(L, index) != LUA_TSTRING) {
            return std::string();
        }
        std::size_t length = 0;
        // The length keeps text with zero bytes whole. The copy is needed because the pointer
        // belongs to Lua and may become invalid once the value is popped.
        const char* const text = lua_tolstring(L, index, &length);
        return std::string(text, length);
    };
    table.push(L);
    // A nil key asks lua_next for the first entry. The table then lies just below the key, at -2,
    // at the start of each round.
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        // The table {x = 5, "a", "b"} gives x with an empty text, and both numbered entries fall
        // on the empty key, where the one met first stays.
        parameters.emplace(textOf(-2), textOf(-1));
        // Takes off the value only; lua_next needs the key to find the next entry.
        lua_pop(L, 1);
    }
    // At the end lua_next has already removed the key, so only the table is left to pop.
    lua_pop(L, 1);
    return parameters;
}

namespace {

std::unique_ptr<Handle> executeOpenGraphAction(FacebookService& service, const std::string& action,
                                               const krlb::Table& parameters,
                                               const krlb::Function& callback) {
    // Copied before the request starts, so the service sees only C++ strings and later changes to
    // the script's table do not reach it.
    const std::map<std::string, std::string> map = openGraphParameters(parameters);
    return Adaptor::request(callback, [&](const Completion& completion) {
        return service.requestExecuteOpenGraphAction(action, map, completion);
    });
}
std::unique_ptr<Handle> friendsList(FacebookService& service, const krlb::Function& callback) {
    return Adaptor::request(
        callback, [&](const Completion& completion) { return service.requestFriendsList(completion); });
}
std::unique_ptr<Handle> facebookPhoto(FacebookService& service, const std::string& friendId,
                                      const krlb::Function& callback) {
    return Adaptor::request(callback, [&](const Completion& completion) {
        return service.requestFacebookPhoto(friendId, completion);
    });
}
std::unique_ptr<Handle> postScore(FacebookService& service, int score, const krlb::Function& callback) {
    return Adaptor::request(
        callback, [&](const Completion& completion) { return service.requestPostScore(score, completion); });
}
std::unique_ptr<Handle> loadScore(FacebookService& service, const krlb::Function& callback) {
    return Adaptor::request(
        callback, [&](const Completion& completion) { return service.requestLoadScore(completion); });
}
std::unique_ptr<Handle> deleteScore(FacebookService& service, const krlb::Function& callback) {
    return Adaptor::request(
        callback, [&](const Completion& completion) { return service.requestDeleteScore(completion); });
}
std::unique_ptr<Handle> deleteAllScores(FacebookService& service, const krlb::Function& callback) {
    return Adaptor::request(
        callback, [&](const Completion& completion) { return service.requestDeleteAllScores(completion); });
}
std::unique_ptr<Handle> friendScores(FacebookService& service, const krlb::Function& callback) {
    return Adaptor::request(
        callback, [&](const Completion& completion) { return service.requestFriendScores(completion); });
}

// The accessors of another alternative than theirs answer with their neutral value.
std::string responseString(const Response& response) {
    // get_if gives null where std::get would throw, so a script may call this on a response that
    // carries a number or a list.
    const auto* const text = std::get_if<std::string>(&response.value);
    return text != nullptr ? *text : std::string();
}
float responseInteger(const Response& response) {
    const auto* const number = std::get_if<int>(&response.value);
    // A float holds whole numbers exactly up to 16777216; 16777217 would arrive as 16777216.
    return number != nullptr ? static_cast<float>(*number) : 0.0F;
}
krlb::Ref personList(lua_State* L, const Response& response) {
    const auto* const persons = std::get_if<std::vector<boost::shared_ptr<const Person>>>(&response.value);
    // The conditional yields a copy of the list, because its other branch is a temporary; the
    // persons themselves stay shared. An empty list takes the same way through personTable, so the
    // script's result has the same form in both cases.
    return personTable(L, persons != nullptr ? *persons : std::vector<boost::shared_ptr<const Person>>());
}
krlb::Ref scoreList(lua_State* L, const Response& response) {
    using Scores = std::vector<boost::shared_ptr<const social::FriendScore>>;
    // Alternatives are told apart by their exact type: a response that holds a list of persons
    // gives an empty list here.
    const auto* const scores = std::get_if<Scores>(&response.value);
    return personTable(L, scores != nullptr ? *scores : Scores());
}

}  // namespace

facebook::FacebookService* getFacebookService() {
    // Looked up at each call, so no pointer to the service is kept here.
    return getService<FacebookService, kServiceKey>();
}

void registerFacebookBindings(lua_State* L) {
    const krlb::Scope globals(krlb::globals(L));
    // social::Person is named as the base class, so only the two name getters are added here.
    krlb::defineClass<Person, social::Person>(globals, "FacebookFriend")
        .method<&firstName>("getFirstName")
        .method<&lastName>("getLastName");
    bindEnumTable(L, "FacebookResponseCode",
                  {{"FacebookResponseCode_Success", facebook::FacebookResponseCode_Success},
                   {"FacebookResponseCode_Error", facebook::FacebookResponseCode_Error}});
    // Scripts see the service's own request names, while the wrappers use shorter ones:
    // publishFeedStory is requestPublishFeedStory in a script. isLoggedIn and logout need no
    // conversion and are bound straight to the service.
    krlb::defineClass<FacebookService>(globals, "FacebookService")
        .defStatic<&getFacebookService>("get")
        .method<&FacebookService::isLoggedIn>("isLoggedIn")
        .method<&FacebookService::logout>("logout")
        .method<&getMe>("getMe")
        .method<&requestLogin>("requestLogin")
        .method<&publishFeedStory>("requestPublishFeedStory")
        .method<&publishFeedStoryToFriend>("requestPublishFeedStoryToFriend")
        .method<&sendAppRequest>("requestSendAppRequest")
        .method<&sendAppRequestToFriend>("requestSendAppRequestToFriend")
        .method<&executeOpenGraphAction>("requestExecuteOpenGraphAction")
        .method<&friendsList>("requestFriendsList")
        .method<&facebookPhoto>("requestFacebookPhoto")
        .method<&postScore>("requestPostScore")
        .method<&loadScore>("requestLoadScore")
        .method<&deleteScore>("requestDeleteScore")
        .method<&deleteAllScores>("requestDeleteAllScores")
        .method<&friendScores>("requestFriendScores");
    // The accessors take a Response, so they belong to the response class and not to the handle. A
    // script has to pick the one that fits the request it made, since a wrong choice gives a
    // neutral value and no error.
    bindRequestClasses<facebook::FacebookResponse, facebook::FacebookResponseVariant>(L, "FacebookHandle",
                                                                                      "FacebookResponse")
        .method<&responseString>("string")
        .method<&responseInteger>("integer")
        .method<&personList>("personList")
        .method<&scoreList>("scoreList");
}

}  // namespace platform::bindings

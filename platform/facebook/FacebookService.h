/*
 * Declares the interface through which the program talks to the social network. Each request
 * exists in two forms: a pure virtual one that returns a future, which an implementation supplies,
 * and a callback one written here, which calls the first and passes its future to add. There the
 * service's callback dispatch takes over and answers with the id of the callback. Results of
 * different kinds share one variant, so the caller has to know from the request which alternative
 * to read.
 */
#pragma once
// The service "facebook": the social network. Every request completes with 0 on success and 1 on
// failure; what the payload holds on completion is said at each request.

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "platform/facebook/Person.h"
#include "platform/services/core/AsyncService.h"
#include "platform/social/FriendScore.h"

namespace platform::facebook {

using FacebookResponseVariant =
    std::variant<bool, int, std::vector<boost::shared_ptr<const social::FriendScore>>, std::string,
                 boost::shared_ptr<const Person>, std::vector<boost::shared_ptr<const Person>>,
                 std::vector<std::uint8_t>>;

// The code tells the outcome; a payload of false is no sign of failure by itself.
enum FacebookResponseCode : int {
    FacebookResponseCode_Success = 0,
    FacebookResponseCode_Error = 1,
};

// Names the script class of the service's results.
struct FacebookResponse {};

// The payload's alternatives count from 0: bool, int, scores, string, one person, persons, bytes.
// The numbers in the comments below depend on that order, so a new alternative belongs at the end
// of the variant. A class that overrides one of the future forms hides the callback form of the
// same name from calls made through its own type; such calls go through this class or need a using
// declaration.
class FacebookService : public services::AsyncService<FacebookResponseVariant> {
public:
    static constexpr const char* kServiceName = "facebook";

    [[nodiscard]] virtual bool isLoggedIn() = 0;
    virtual void logout() = 0;
    // The logged-in user's saved record; an empty person when there is none.
    [[nodiscard]] virtual boost::shared_ptr<const Person> getMe() = 0;

    // Unless said otherwise, a request completes with false.
    [[nodiscard]] virtual Future requestLogin(bool allowLoginUI) = 0;
    // `quietly` publishes without the network's dialog.
    [[nodiscard]] virtual Future requestPublishFeedStory(const std::string& name, const std::string& link,
                                                         const std::string& caption,
                                                         const std::string& description,
                                                         const std::string& pictureURL, bool quietly) = 0;
    // Takes no quietly flag, unlike the form without a friend.
    [[nodiscard]] virtual Future requestPublishFeedStoryToFriend(
        const std::string& friendId, const std::string& name, const std::string& link,
        const std::string& caption, const std::string& description, const std::string& pictureURL) = 0;
    [[nodiscard]] virtual Future requestSendAppRequest(const std::string& message) = 0;
    [[nodiscard]] virtual Future requestSendAppRequestToFriend(const std::string& friendId,
                                                               const std::string& message) = 0;
    // The parameters are a map, so a name can occur once, and they are iterated in the order of
    // their names, not in the order of insertion.
    [[nodiscard]] virtual Future requestExecuteOpenGraphAction(
        const std::string& action, const std::map<std::string, std::string>& parameters) = 0;
    // Completes with the friends (alternative 5).
    [[nodiscard]] virtual Future requestFriendsList() = 0;
    // Completes with the photo's bytes (alternative 6).
    [[nodiscard]] virtual Future requestFacebookPhoto(const std::string& friendId) = 0;
    // The score is sent only; reading it back is the job of requestLoadScore, whose payload is the
    // int.
    [[nodiscard]] virtual Future requestPostScore(int score) = 0;
    // Completes with the player's score (alternative 1).
    [[nodiscard]] virtual Future requestLoadScore() = 0;
    // Completes with the friends' scores (alternative 2).
    [[nodiscard]] virtual Future requestFriendScores() = 0;
    [[nodiscard]] virtual Future requestDeleteScore() = 0;
    [[nodiscard]] virtual Future requestDeleteAllScores() = 0;

    // The callback forms: the future handed to the service's callback queue; the callback id.
    unsigned requestLogin(bool allowLoginUI, const Callback& callback) {
        return add(requestLogin(allowLoginUI), callback);
    }
    // Chosen over the future form by the extra callback argument, which comes last; the other
    // arguments are passed on unchanged and in the same order.
    unsigned requestPublishFeedStory(const std::string& name, const std::string& link,
                                     const std::string& caption, const std::string& description,
                                     const std::string& pictureURL, bool quietly, const Callback& callback) {
        return add(requestPublishFeedStory(name, link, caption, description, pictureURL, quietly), callback);
    }
    unsigned requestPublishFeedStoryToFriend(const std::string& friendId, const std::string& name,
                                             const std::string& link, const std::string& caption,
                                             const std::string& description, const std::string& pictureURL,
                                             const Callback& callback) {
        return add(requestPublishFeedStoryToFriend(friendId, name, link, caption, description, pictureURL),
                   callback);
    }
    unsigned requestSendAppRequest(const std::string& message, const Callback& callback) {
        return add(requestSendAppRequest(message), callback);
    }
    unsigned requestSendAppRequestToFriend(const std::string& friendId, const std::string& message,
                                           const Callback& callback) {
        return add(requestSendAppRequestToFriend(friendId, message), callback);
    }
    unsigned requestExecuteOpenGraphAction(const std::string& action,
                                           const std::map<std::string, std::string>& parameters,
                                           const Callback& callback) {
        return add(requestExecuteOpenGraphAction(action, parameters), callback);
    }
    // The inner call picks the overload without arguments, so this is no recursion.
    unsigned requestFriendsList(const Callback& callback) { return add(requestFriendsList(), callback); }
    unsigned requestFacebookPhoto(const std::string& friendId, const Callback& callback) {
        return add(requestFacebookPhoto(friendId), callback);
    }
    unsigned requestPostScore(int score, const Callback& callback) {
        return add(requestPostScore(score), callback);
    }
    unsigned requestLoadScore(const Callback& callback) { return add(requestLoadScore(), callback); }
    unsigned requestFriendScores(const Callback& callback) { return add(requestFriendScores(), callback); }
    unsigned requestDeleteScore(const Callback& callback) { return add(requestDeleteScore(), callback); }
    unsigned requestDeleteAllScores(const Callback& callback) {
        return add(requestDeleteAllScores(), callback);
    }

private:
    // The single place where a future meets its callback: the dispatch takes both, and its number
    // goes back to the caller unchanged. The future form is called to make the argument, so the
    // request has already been made when its callback is registered.
    unsigned add(const Future& future, const Callback& callback) {
        return getCallbackDispatch().addCallback(future, callback);
    }
};

}  // namespace platform::facebook

/*
 * Gives callers of the Facebook interface a whole service that needs no network. The login query
 * is answered inline with a constant, while the requests are overridden one by one and share the
 * private helper fail, which makes their future. The class adds no data member, so calls do not
 * affect one another and need no order.
 */
#pragma once
// The service "facebook" of this build: a social network that is never reached. Nobody is logged in,
// the saved record of the user is missing (getMe gives an empty person), and every request completes
// with FacebookResponseCode_Error and false.

#include "platform/facebook/FacebookService.h"

namespace os::social {

// An override hides the base class's other overloads of the same name, so the using-declarations
// bring those back for callers that hold this type. A request added here needs its own using line
// if the base overloads that name.
class OfflineFacebookService final : public platform::facebook::FacebookService {
public:
    using FacebookService::requestDeleteAllScores;
    using FacebookService::requestDeleteScore;
    using FacebookService::requestExecuteOpenGraphAction;
    using FacebookService::requestFacebookPhoto;
    using FacebookService::requestFriendScores;
    using FacebookService::requestFriendsList;
    using FacebookService::requestLoadScore;
    using FacebookService::requestLogin;
    using FacebookService::requestPostScore;
    using FacebookService::requestPublishFeedStory;
    using FacebookService::requestPublishFeedStoryToFriend;
    using FacebookService::requestSendAppRequest;
    using FacebookService::requestSendAppRequestToFriend;

    // Stays false after requestLogin too, so code that waits for a login must look at the
    // request's result instead.
    [[nodiscard]] bool isLoggedIn() override { return false; }
    // Has nothing to end, as no login succeeds here.
    void logout() override {}
    // Not null even though nobody is logged in, so test isLoggedIn and not the pointer.
    [[nodiscard]] boost::shared_ptr<const platform::facebook::Person> getMe() override;

    [[nodiscard]] Future requestLogin(bool allowLoginUI) override;
    [[nodiscard]] Future requestPublishFeedStory(const std::string& name, const std::string& link,
                                                 const std::string& caption, const std::string& description,
                                                 const std::string& pictureURL, bool quietly) override;
    [[nodiscard]] Future requestPublishFeedStoryToFriend(const std::string& friendId, const std::string& name,
                                                         const std::string& link, const std::string& caption,
                                                         const std::string& description,
                                                         const std::string& pictureURL) override;
    [[nodiscard]] Future requestSendAppRequest(const std::string& message) override;
    [[nodiscard]] Future requestSendAppRequestToFriend(const std::string& friendId,
                                                       const std::string& message) override;
    [[nodiscard]] Future requestExecuteOpenGraphAction(
        const std::string& action, const std::map<std::string, std::string>& parameters) override;
    [[nodiscard]] Future requestFriendsList() override;
    [[nodiscard]] Future requestFacebookPhoto(const std::string& friendId) override;
    [[nodiscard]] Future requestPostScore(int score) override;
    [[nodiscard]] Future requestLoadScore() override;
    [[nodiscard]] Future requestFriendScores() override;
    [[nodiscard]] Future requestDeleteScore() override;
    [[nodiscard]] Future requestDeleteAllScores() override;

private:
    // Takes no arguments because the requests above end with the same code and value.
    [[nodiscard]] Future fail();
};

}  // namespace os::social

#pragma once
// The service "twitter": the tweet sheet. tweet completes with 0 when the tweet was sent, 1 when the
// user cancelled, 2 when the sheet could not be prepared or shown, and 4 when the device cannot
// tweet; the payload is true exactly when the code is 0.

#include <string>
#include <variant>

#include "platform/services/core/AsyncService.h"

namespace platform::twitter {

using TwitterPayload = std::variant<bool>;

enum TwitterResponseCode : int {
    TwitterResponseCode_Success = 0,
    TwitterResponseCode_ErrorTweetCancelled = 1,
    TwitterResponseCode_ErrorInternal = 2,
    // The device cannot tweet; scripts see the plain number.
    TwitterResponseCode_CannotTweet = 4,
};

// Names the script class of the service's results.
struct TwitterResponse {};

class TwitterService : public services::AsyncService<TwitterPayload> {
public:
    ~TwitterService() override;

    static constexpr const char* kServiceName = "twitter";

    [[nodiscard]] virtual bool canTweet() = 0;
    // The message as UTF-8 text.
    [[nodiscard]] virtual Future tweet(const std::string& message) = 0;
    unsigned tweet(const std::string& message, const Callback& callback) {
        return getCallbackDispatch().addCallback(tweet(message), callback);
    }
};

}  // namespace platform::twitter

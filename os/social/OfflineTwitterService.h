#pragma once
// The service "twitter" of this build: the device cannot tweet, so every tweet completes with 4 (and
// false) without a sheet.

#include "platform/twitter/TwitterService.h"

namespace os::social {

class OfflineTwitterService final : public platform::twitter::TwitterService {
public:
    using TwitterService::tweet;

    [[nodiscard]] bool canTweet() override { return false; }
    [[nodiscard]] Future tweet(const std::string& message) override;
};

}  // namespace os::social

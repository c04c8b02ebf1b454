#pragma once
// The service "friend_cache" of this build. It holds the friends each provider gave last (the social
// network "facebook", the game network "gamecenter", and any other provider the configuration names),
// and a refresh asks again the providers that are ready, those whose service runs and is logged in.
// The networks of this build are offline, so a refresh completes with 0 and no persons, and the cache
// keeps what it holds.
//
// Service parameter "friends": {provider: [{"id": text, "alias": text, "first_name": text,
// "last_name": text}, ...], ...}, the friends held at start; a provider named there is active. A
// "facebook" friend is a social-network person, a "gamecenter" one a game-network player.

#include <map>
#include <string>

#include "platform/social/FriendCache.h"

namespace platform::serialization {
class JsonObject;
}

namespace os::social {

class LocalFriendCache final : public platform::social::FriendCache {
public:
    using Providers = std::map<std::string, platform::social::PersonList>;

    explicit LocalFriendCache(Providers providers) : m_providers(std::move(providers)) {}

    [[nodiscard]] Future refreshFriends() override;
    [[nodiscard]] Future refreshFriendsForProvider(const std::string& provider) override;
    [[nodiscard]] platform::social::PersonList queryAllFriends(int order) override;
    [[nodiscard]] platform::social::PersonList queryByFriendId(const std::string& personId,
                                                               int order) override;
    [[nodiscard]] platform::social::PersonList queryAllFriendsFromProvider(const std::string& provider,
                                                                           int order) override;

    // The providers and friends of the parameters; a malformed entry is skipped.
    [[nodiscard]] static Providers readProviders(const platform::serialization::JsonObject* params);

private:
    // Whether the provider's service runs and is logged in.
    [[nodiscard]] static bool isReady(const std::string& provider);
    [[nodiscard]] Future complete(const platform::social::PersonList& persons);

    Providers m_providers;
};

}  // namespace os::social

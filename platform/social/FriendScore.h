#pragma once

#include <cstdint>
#include <string>

namespace platform::social {

// One friend's score on a leaderboard.
struct FriendScore {
    std::string m_personId;
    std::int64_t m_score = 0;
};

}  // namespace platform::social

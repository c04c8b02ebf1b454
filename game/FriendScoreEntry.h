#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "platform/social/Person.h"

namespace game {

// One friend on the player's score list: the friend as the friend cache holds it (null when the entry
// stands for nobody) and the friend's best score.
struct FriendScoreEntry {
    boost::shared_ptr<const platform::social::Person> m_person;
    std::uint64_t m_score = 0;
};

}  // namespace game

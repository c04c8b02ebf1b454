/*
 * Defines Person's destructor and builds its photo name: person "42" of provider "net" gives
 * "?://42_net.friend_photo".
 */
#include "platform/social/Person.h"

namespace platform::social {

Person::~Person() = default;

std::string Person::getPhotoURI() const {
    return "?://" + m_personId + "_" + m_providerId + ".friend_photo";
}

}  // namespace platform::social

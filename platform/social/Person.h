#pragma once
// A friend as a provider (the social network, the game network) delivers it. Always shared as a
// pointer to const; the provider's own kinds derive from it.

#include <string>

#include "platform/str/EncodedString.h"

namespace platform::social {

class Person {
public:
    Person() = default;
    Person(std::string personId, str::EncodedString alias, std::string providerId)
        : m_personId(std::move(personId)), m_alias(std::move(alias)), m_providerId(std::move(providerId)) {}
    Person(const Person&) = default;
    Person& operator=(const Person&) = default;
    virtual ~Person();

    // "?://<person id>_<provider id>.friend_photo": the friend photo cache's name of the picture.
    [[nodiscard]] std::string getPhotoURI() const;

    std::string m_personId;
    str::EncodedString m_alias;  // the display name
    std::string m_providerId;
};

}  // namespace platform::social

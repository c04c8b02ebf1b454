#pragma once
// A player of the game network: the common record, nothing of its own.

#include <string>

#include "platform/social/Person.h"

namespace platform::gamekit {

class Person : public social::Person {
public:
    static constexpr const char* kProviderId = "gamecenter";

    Person() { m_providerId = kProviderId; }
    Person(std::string personId, str::EncodedString alias)
        : social::Person(std::move(personId), std::move(alias), kProviderId) {}
    Person(const Person&) = default;
    Person& operator=(const Person&) = default;
    ~Person() override;
};

}  // namespace platform::gamekit

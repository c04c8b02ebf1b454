#pragma once
// A friend on the social network: the common record with the first and last names (UTF-8).

#include <string>

#include "platform/social/Person.h"

namespace platform::facebook {

class Person : public social::Person {
public:
    static constexpr const char* kProviderId = "facebook";

    Person() { m_providerId = kProviderId; }
    Person(std::string personId, str::EncodedString alias, std::string firstName, std::string lastName)
        : social::Person(std::move(personId), std::move(alias), kProviderId),
          m_firstName(std::move(firstName)),
          m_lastName(std::move(lastName)) {}
    Person(const Person&) = default;
    Person& operator=(const Person&) = default;
    ~Person() override;

    std::string m_firstName;
    std::string m_lastName;
};

}  // namespace platform::facebook

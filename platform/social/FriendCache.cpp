/*
 * Orders a list of shared persons in place by alias, comparing with EncodedString::iless.
 */
#include "platform/social/FriendCache.h"

#include <algorithm>

namespace platform::social {

void sortPersons(PersonList& persons, int order) {
    if (order == FriendSortOrder_Ascending) {
        std::stable_sort(persons.begin(), persons.end(), [](const auto& a, const auto& b) {
            return str::EncodedString::iless(a->m_alias, b->m_alias);
        });
    } else if (order == FriendSortOrder_Descending) {
        // Descending swaps the arguments instead of negating the result: a negated comparison
        // would call equal aliases less than each other, which std::stable_sort does not allow.
        std::stable_sort(persons.begin(), persons.end(), [](const auto& a, const auto& b) {
            return str::EncodedString::iless(b->m_alias, a->m_alias);
        });
    }
}

}  // namespace platform::social

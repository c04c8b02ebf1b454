/*
 * Serves friend lists out of the service's JSON parameters instead of fetching them over a
 * network. The parameters are parsed once, when the factory builds the cache, into a map from
 * provider name to its persons, and the methods here only read that map afterwards. Queries copy
 * persons out and sort the copy, whatever the login state. Refreshes return futures, and they
 * include a provider's persons only while its service is present and logged in.
 */
#include "os/social/LocalFriendCache.h"

#include <memory>

#include <boost/make_shared.hpp>

#include "platform/facebook/FacebookService.h"
#include "platform/gamekit/GameCenterService.h"
#include "platform/serialization/JsonObject.h"
#include "platform/services/ServiceManager.h"
#include "platform/services/core/ServiceRegistry.h"

namespace os::social {

namespace {

using platform::social::PersonList;
namespace services = platform::services;

std::unique_ptr<services::Service> createService(const services::ServiceMap& /*services*/,
                                                 services::FacetMap& /*facets*/,
                                                 const platform::serialization::JsonObject* params) {
    return std::make_unique<LocalFriendCache>(LocalFriendCache::readProviders(params));
}

// Registration happens as a side effect of constructing this namespace-scope object, so the
// factory is known without any explicit call.
const services::ServiceFactoryRegistration kRegistration(platform::social::FriendCache::kServiceName,
                                                         &createService);

// The lookup result is dropped on purpose: a person without a name or alias is still accepted.
std::string text(const platform::serialization::JsonObject& entry, const char* key) {
    std::string value;
    (void)entry.getString(key, value);
    return value;
}

// The provider name picks the concrete type. Only the general type is passed the name, since the
// two specific ones are built without it.
boost::shared_ptr<const platform::social::Person> personOf(const std::string& provider,
                                                           const platform::serialization::JsonObject& entry) {
    const std::string id = text(entry, "id");
    const platform::str::EncodedString alias(text(entry, "alias"));
    if (provider == platform::facebook::Person::kProviderId) {
        return boost::make_shared<const platform::facebook::Person>(id, alias, text(entry, "first_name"),
                                                                    text(entry, "last_name"));
    }
    if (provider == platform::gamekit::Person::kProviderId) {
        return boost::make_shared<const platform::gamekit::Person>(id, alias);
    }
    return boost::make_shared<const platform::social::Person>(id, alias, provider);
}

}  // namespace

LocalFriendCache::Providers LocalFriendCache::readProviders(
    const platform::serialization::JsonObject* params) {
    Providers providers;
    const platform::serialization::JsonObject* const friends =
        params != nullptr ? params->getChildOrNull("friends") : nullptr;
    // Absent parameters, or "friends" that is not an object, give an empty map rather than an
    // error.
    if (friends == nullptr || !friends->isObject()) {
        return providers;
    }
    for (const auto& provider : friends->getChildren()) {
        if (!provider->isArray()) {
            continue;
        }
        // Indexing creates the entry, so a provider with an empty array is still held, with no
        // persons.
        PersonList& persons = providers[provider->getName()];
        for (const auto& entry : provider->getChildren()) {
            std::string id;
            // The id is the one required field: [{"id": "7"}, {"alias": "x"}] yields a single
            // person.
            if (entry->isObject() && entry->getString("id", id)) {
                persons.push_back(personOf(provider->getName(), *entry));
            }
        }
    }
    return providers;
}

// The name must match one of the two known services; any other provider counts as not ready, even
// though its persons can still be queried.
bool LocalFriendCache::isReady(const std::string& provider) {
    const services::ServiceManager& manager = services::ServiceManager::instance();
    if (provider == platform::facebook::FacebookService::kServiceName) {
        auto* const service = manager.getService<platform::facebook::FacebookService>(provider);
        return service != nullptr && service->isLoggedIn();
    }
    if (provider == platform::gamekit::GameCenterService::kServiceName) {
        auto* const service = manager.getService<platform::gamekit::GameCenterService>(provider);
        return service != nullptr && service->isLoggedIn();
    }
    return false;
}

// Sets the result before handing back the future, so no later step has to finish the request.
LocalFriendCache::Future LocalFriendCache::complete(const PersonList& persons) {
    auto [id, future] = getFutureDispatch().createFuture();
    (void)getFutureDispatch().setResult(id, 0, persons);
    return future;
}

// A provider that is ready would be asked for its friends here; none of this build's is, so the
// persons held stay and the refresh brings none.
LocalFriendCache::Future LocalFriendCache::refreshFriends() {
    PersonList refreshed;
    for (const auto& [provider, persons] : m_providers) {
        if (isReady(provider)) {
            refreshed.insert(refreshed.end(), persons.begin(), persons.end());
        }
    }
    return complete(refreshed);
}

LocalFriendCache::Future LocalFriendCache::refreshFriendsForProvider(const std::string& provider) {
    const auto found = m_providers.find(provider);
    // The lookup is tested first, so the end iterator is never dereferenced. An unknown provider
    // and one that is not ready both give an empty list.
    return complete(found != m_providers.end() && isReady(provider) ? found->second : PersonList());
}

PersonList LocalFriendCache::queryAllFriends(int order) {
    PersonList all;
    for (const auto& [provider, persons] : m_providers) {
        all.insert(all.end(), persons.begin(), persons.end());
    }
    // Sorting works on the joined copy, which leaves the stored lists in the order they were read.
    platform::social::sortPersons(all, order);
    return all;
}

PersonList LocalFriendCache::queryByFriendId(const std::string& personId, int order) {
    PersonList found;
    for (const auto& [provider, persons] : m_providers) {
        // The search does not stop at a match, because ids may repeat across providers: "7" held
        // under two of them returns two persons.
        for (const auto& person : persons) {
            if (person->m_personId == personId) {
                found.push_back(person);
            }
        }
    }
    platform::social::sortPersons(found, order);
    return found;
}

PersonList LocalFriendCache::queryAllFriendsFromProvider(const std::string& provider, int order) {
    const auto found = m_providers.find(provider);
    // Takes a copy, so that sorting does not reorder the stored list; an unknown provider gives an
    // empty one.
    PersonList persons = found != m_providers.end() ? found->second : PersonList();
    platform::social::sortPersons(persons, order);
    return persons;
}

}  // namespace os::social

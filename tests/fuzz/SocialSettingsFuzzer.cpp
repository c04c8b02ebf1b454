// Service parameters of the friend cache and the platform dialogs, as a configuration file brings them:
// read into friends and answers, then queried in every sort order.

#include <cstddef>
#include <cstdint>
#include <string>

#include "os/dialogs/LocalPlatformUIService.h"
#include "os/social/LocalFriendCache.h"
#include "platform/serialization/JsonObject.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    unsigned id = 0;
    platform::serialization::loadJsonDocument(std::string(reinterpret_cast<const char*>(data), size), {}, id);
    if (const platform::serialization::JsonObject* root = platform::serialization::getJsonDocument(id)) {
        os::social::LocalFriendCache cache(os::social::LocalFriendCache::readProviders(root));
        for (int order = 0; order < 3; ++order) {
            for (const auto& person : cache.queryAllFriends(order)) {
                (void)cache.queryByFriendId(person->m_personId, order);
                (void)cache.queryAllFriendsFromProvider(person->m_providerId, order);
                (void)person->getPhotoURI();
            }
        }
        (void)os::dialogs::DialogAnswers::read(root);
    }
    platform::serialization::releaseJsonDocument(id);
    return 0;
}

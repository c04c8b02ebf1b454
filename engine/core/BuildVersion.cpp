#include "engine/core/BuildVersion.h"

#include "engine/core/BuildVersionValues.h"

namespace engine {

namespace {

std::string describe(const char* title, const char* url, const char* revision, const char* date) {
    return std::string(title) + "\n \tPush URL: " + url + "\n \tRevision: " + revision +
           "\n \tDate: " + date + "\n";
}

}  // namespace

const std::string& BuildVersion::projectRevision() {
    static const std::string revision = KR_BUILD_PROJECT_REVISION;
    return revision;
}

const std::string& BuildVersion::versionText() {
    // Built on first use, so that install-event subscribers running during static initialisation find it.
    static const std::string text = describe("Project Version Info:", KR_BUILD_PROJECT_URL,
                                             KR_BUILD_PROJECT_REVISION, KR_BUILD_PROJECT_DATE) +
                                    " \n" +
                                    describe(" Shared Version Info:", KR_BUILD_SHARED_URL,
                                             KR_BUILD_SHARED_REVISION, KR_BUILD_SHARED_DATE);
    return text;
}

}  // namespace engine

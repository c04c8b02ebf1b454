#pragma once
// What the ads tests share: the program's folders in a temporary directory, the process's service
// manager started over them, information answers that a test sets, a clock it walks, and JSON
// documents held for a test's life.

#include <any>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/ads/AdShowCondition.h"
#include "platform/information/InformationService.h"
#include "platform/serialization/JsonObject.h"
#include "platform/services/ServiceManager.h"
#include "tests/support/ProgramFolders.h"

namespace kr::test {

class Json {
public:
    explicit Json(const std::string& text) {
        platform::serialization::loadJsonDocument(text, {}, m_id);
        EXPECT_NE(m_id, 0U) << text;
    }
    Json(const Json&) = delete;
    Json& operator=(const Json&) = delete;
    ~Json() { platform::serialization::releaseJsonDocument(m_id); }
    [[nodiscard]] const platform::serialization::JsonObject* root() const {
        return platform::serialization::getJsonDocument(m_id);
    }

private:
    unsigned m_id = 0;
};

class AdsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::services::ServiceManager::instance().startup();
        for (const char* key :
             {"application.launch_count", "application.time_elapsed_since_last_launch",
              "application.time_elapsed_during_last_background", "library.version", "application.version",
              "hw.display.width", "hw.display.height", "application.storefront", "hw.uuid"}) {
            answer(key, std::nullopt);
        }
        platform::ads::setShowTimeSource([this] { return now; });
        platform::ads::clearGlobalShowTime();
    }
    void TearDown() override {
        platform::ads::setShowTimeSource(nullptr);
        platform::ads::clearGlobalShowTime();
    }

    static platform::information::InformationService& information() {
        return *platform::services::ServiceManager::instance().getInformationService();
    }
    // The information service answers `value` for `key` (nothing for no value).
    static void answer(const std::string& key, std::optional<std::any> value) {
        information().registerProvider(
            key, [value] { return value; }, true);
    }

    ProgramFolders folders;
    std::uint32_t now = 1000000;
};

}  // namespace kr::test

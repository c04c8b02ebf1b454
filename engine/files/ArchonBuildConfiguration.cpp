#include "engine/files/ArchonBuildConfiguration.h"

namespace engine {

const ArchonBuildConfiguration& ArchonBuildConfiguration::defaults() {
    // Built on first use, so that install-event subscribers running during static initialisation find it.
    static const ArchonBuildConfiguration configuration{
        "Kindlewright",
        "1.1.2",
        "ios",
        {"de", "en", "es", "fr", "it", "ja", "ko", "pt", "ru", "zh-Hans", "zh-Hant"},
        "en",
        {"low-quality", "high-quality", "high-quality-4x3"},
        {},
    };
    return configuration;
}

}  // namespace engine

/*
 * Gives both controller operations their "nothing" answer whatever the argument, so consulting
 * this controller changes no URI and yields no database.
 */
#include "engine/files/ArchonV1URITranslatorController.h"

KR_CLASS_IMPL(engine::ArchonV1URITranslatorController, engine::ArchonController,
              "engine::ArchonV1URITranslatorController")

namespace engine {

std::optional<URI> ArchonV1URITranslatorController::translate(const URI& /*uri*/) {
    return std::nullopt;
}

std::shared_ptr<ArchonDb> ArchonV1URITranslatorController::createDb(const std::string& /*name*/) {
    return nullptr;
}

}  // namespace engine

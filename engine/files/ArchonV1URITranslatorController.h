#pragma once
// The registry extension that would carry URIs of the first package layout over to the current one.
// Packages of that layout are not made any more, so it translates nothing and supplies no database;
// the class stays known by its record, for code that looks controllers up by class.

#include "engine/files/ArchonController.h"

namespace engine {

class ArchonV1URITranslatorController : public ArchonController {
    KR_CLASS(ArchonV1URITranslatorController, ArchonController)

    [[nodiscard]] std::optional<URI> translate(const URI& uri) override;
    [[nodiscard]] std::shared_ptr<ArchonDb> createDb(const std::string& name) override;
};

}  // namespace engine

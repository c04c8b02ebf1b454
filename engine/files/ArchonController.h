#pragma once
// An extension of the registry, consulted in the order added: it may redirect a URI before it is
// opened and supply the database for a name before the program's own packages are looked for.

#include <memory>
#include <optional>
#include <string>

#include "engine/core/URI.h"
#include "engine/core/casting/ClassInfo.h"

namespace engine {

class ArchonDb;

class ArchonController : public class_base {
    KR_CLASS(ArchonController, class_base)

    // A replacement for the URI, or nothing to leave it alone.
    [[nodiscard]] virtual std::optional<URI> translate(const URI& uri) = 0;
    // A database for the name, or empty.
    [[nodiscard]] virtual std::shared_ptr<ArchonDb> createDb(const std::string& name) = 0;
};

}  // namespace engine

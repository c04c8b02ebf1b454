#pragma once
// The build's version-control identity, fixed when the program is built: the revision of the program's
// own checkout and a text describing it and the engine's checkout. Outside a checkout the values read
// "unknown".

#include <string>

namespace engine {

class BuildVersion {
public:
    // The first twelve hexadecimal digits of the program's revision.
    [[nodiscard]] static const std::string& projectRevision();
    // "Project Version Info:" and " Shared Version Info:" blocks, each with its push URL, revision and
    // date lines.
    [[nodiscard]] static const std::string& versionText();

    // Writes "application.hg_changeset" and "application.__version_cpp" (both std::string values) into a
    // device information property table, replacing what they held. The table maps static key texts to
    // values of any type through its index operation.
    template <class PropertyTable>
    static void install(PropertyTable& table) {
        table["application.hg_changeset"] = projectRevision();
        table["application.__version_cpp"] = versionText();
    }
};

}  // namespace engine

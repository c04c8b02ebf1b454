#pragma once
// Demo packages that tests write: the folders "engine", "scripts" and "assets" made by the package
// writer for every configuration of the build, holding a demo script and further files of the test's
// own. "scripts" is guarded as the program guards it, except that every file written here passes too:
// the guard is registered for the process before any registry initialises, in place of the shipped
// one, so a test program that links this has no other guard for "scripts".

#include <optional>
#include <string>
#include <vector>

namespace kr::test {

class TempDir;

struct ExtraFile {
    std::string package;
    std::string name;  // the stored and symbolic name in the package
    std::string bytes;
};

// A package's localization: the names of extra files of that package that are its strings (for
// every language of the build) and its text styles, each in the package writer's source form; empty
// for none.
struct PackageLocalization {
    std::string package;
    std::string strings;
    std::string styles;
};

// The packages in `dir`'s sub-folder `folder`; the folder that holds them ("<name>.archondb") is
// returned. `script` becomes "scripts://demo.lua" (none for none).
[[nodiscard]] std::string demoPackages(const TempDir& dir, const std::string& folder,
                                       const std::optional<std::string>& script,
                                       const std::vector<ExtraFile>& extras = {},
                                       const std::vector<PackageLocalization>& localization = {});

// Every file below the source tree's folder `folder` as an extra file of `package`, named by its
// path below that folder.
[[nodiscard]] std::vector<ExtraFile> sourceFiles(const std::string& package, const std::string& folder);

}  // namespace kr::test

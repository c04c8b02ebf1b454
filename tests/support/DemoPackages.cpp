/*
 * Builds small package sets for tests and lets their scripts past the guard on "scripts". Source
 * files are written below a folder's "src", their digests are noted, and the package writer turns
 * each package folder into an archive under "packages". When a script is later validated, the
 * guard tries the shipped rules first and then looks its digest up among those noted. That set is
 * shared by the whole process and only grows, so packages from earlier calls keep passing.
 */
#include "tests/support/DemoPackages.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <span>

#include <gtest/gtest.h>

#include "engine/archon/ScriptsArchonDbSecurityProvider.h"
#include "engine/files/Archon.h"
#include "engine/files/ArchonBuildConfiguration.h"
#include "engine/files/MD5.h"
#include "engine/files/VerifiedFile.h"
#include "tests/support/Python.h"
#include "tests/support/TempDir.h"
#include "tools/archondb/PackageDescription.h"
#include "tools/archondb/PackageWriter.h"

namespace kr::test {

namespace {

// Guards "scripts" as the shipped provider does, and lets through the files the tests write.
class DemoScriptsProvider : public engine::ArchonDbSecurityProvider {
public:
    // The file is passed by reference and may be replaced, so it is checked for null after the
    // shipped provider has had it. A test's file is judged by content alone; its stored name plays
    // no part.
    [[nodiscard]] bool validate(const std::string& storedName, std::shared_ptr<engine::File>& file) override {
        if (m_shipped.validate(storedName, file)) {
            return true;
        }
        if (!file) {
            return false;
        }
        std::vector<std::uint8_t> bytes;
        file->readAll(bytes);
        if (allowed().count(engine::md5Digest(bytes)) == 0) {
            return false;
        }
        // Hands on the very bytes that were hashed, so later reads don't go back to the source.
        file = std::make_shared<engine::VerifiedFile>(file->getURI(), std::move(bytes));
        return true;
    }

    static std::set<engine::MD5::Digest>& allowed() {
        // Built at first use, so it doesn't depend on the order in which static objects are
        // initialised.
        static std::set<engine::MD5::Digest> digests;
        return digests;
    }

private:
    engine::detail::ScriptsArchonDbSecurityProvider m_shipped{
        engine::detail::ScriptsArchonDbSecurityProvider::shippedTable()};
};

// Registered during static initialisation, before any digest is noted. That works because the set
// is consulted at each validation, not copied here.
const bool g_scripts_guarded = [] {
    engine::Archon::instance().registerSecurityProvider("scripts", std::make_unique<DemoScriptsProvider>());
    return true;
}();

}  // namespace

std::string demoPackages(const TempDir& dir, const std::string& folder,
                         const std::optional<std::string>& script, const std::vector<ExtraFile>& extras,
                         const std::vector<PackageLocalization>& localization) {
    std::vector<ExtraFile> files = extras;
    if (script) {
        files.push_back({"scripts", "demo.lua", *script});
    }
    for (const ExtraFile& file : files) {
        dir.write(folder + "/src/" + file.package + "/" + file.name, file.bytes);
        // Noted for every package, though only the guard of "scripts" looks here.
        DemoScriptsProvider::allowed().insert(engine::md5Digest(
            std::span(reinterpret_cast<const std::uint8_t*>(file.bytes.data()), file.bytes.size())));
    }
    // Just these three are packed, so an extra file has to name one of them to end up in an
    // archive.
    for (const std::string package : {"engine", "scripts", "assets"}) {
        // A package without files still needs its folder as the writer's source.
        std::filesystem::create_directories(dir.file(folder + "/src/" + package));
        kr::tools::PackageDescription description;
        description.name = package;
        description.subconfigs = engine::ArchonBuildConfiguration::defaults().supported_subconfigs;
        description.languages = engine::ArchonBuildConfiguration::defaults().supported_languages;
        for (const PackageLocalization& localized : localization) {
            if (localized.package != package) {
                continue;
            }
            if (!localized.strings.empty()) {
                // Each language gets the same strings file. If several entries name one package,
                // the later non-empty value replaces the earlier one.
                for (const std::string& language : description.languages) {
                    description.strings[language] = localized.strings;
                }
            }
            if (!localized.styles.empty()) {
                description.styles[""] = localized.styles;
            }
        }
        std::string error;
        // A failure is reported with the writer's message, and the remaining packages are still
        // attempted.
        EXPECT_TRUE(kr::tools::PackageWriter::write(description, dir.file(folder + "/src/" + package),
                                                    dir.file(folder + "/packages"), error))
            << error;
    }
    return dir.file(folder + "/packages");
}

std::vector<ExtraFile> sourceFiles(const std::string& package, const std::string& folder) {
    std::vector<ExtraFile> files;
    const std::filesystem::path root = std::filesystem::path(sourceDir()) / folder;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        // Binary mode keeps the bytes as they are on disk, which the digests are taken over.
        std::ifstream in(entry.path(), std::ios::binary);
        // Names use forward slashes on every platform: "ui/menu.lua" for that file below the root.
        // The iteration order is unspecified, so callers can't rely on the order of the result.
        files.push_back({package, std::filesystem::relative(entry.path(), root).generic_string(),
                         std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
    }
    return files;
}

}  // namespace kr::test

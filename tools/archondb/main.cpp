// archondb_pack: builds the asset database package "<name>.archondb" from a folder of assets.
//
//   archondb_pack [--description FILE] [--name NAME] [--digest-table FILE] SOURCE_DIR OUTPUT_DIR
//
// The description (tools/archondb/PackageDescription.h) says which configurations, variants, blobs
// and localization files the package holds; without one, the package has one configuration ("", "en")
// holding every file of SOURCE_DIR under its relative path. NAME overrides the description's name;
// without either, the name is SOURCE_DIR's last component. --digest-table also writes the C++ source
// of the table of every stored file's MD5 digest (tools/archondb/DigestTableWriter.h).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/archondb/DigestTableWriter.h"
#include "tools/archondb/PackageDescription.h"
#include "tools/archondb/PackageWriter.h"

namespace {

int usage() {
    std::fputs(
        "usage: archondb_pack [--description FILE] [--name NAME] [--digest-table FILE] SOURCE_DIR "
        "OUTPUT_DIR\n",
        stderr);
    return 2;
}

int failed(const std::string& why) {
    std::fprintf(stderr, "archondb_pack: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string descriptionFile;
    std::string name;
    std::string digestTable;
    std::vector<std::string> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--description" || arg == "--name" || arg == "--digest-table") && i + 1 < argc) {
            (arg == "--name" ? name : arg == "--description" ? descriptionFile : digestTable) = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else {
            folders.push_back(arg);
        }
    }
    if (folders.size() != 2) {
        return usage();
    }
    kr::tools::PackageDescription description;
    if (!descriptionFile.empty()) {
        std::ifstream in(descriptionFile, std::ios::binary);
        if (!in) {
            return failed("the description '" + descriptionFile + "' cannot be read");
        }
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        auto parsed = kr::tools::PackageDescription::fromJson(text, error);
        if (!parsed) {
            return failed(descriptionFile + ": " + error);
        }
        description = std::move(*parsed);
    }
    if (!name.empty()) {
        description.name = name;
    } else if (description.name.empty()) {
        std::filesystem::path source = std::filesystem::path(folders[0]).lexically_normal();
        if (!source.has_filename()) {
            source = source.parent_path();
        }
        description.name = source.filename().string();
    }
    std::string error;
    kr::tools::PackageWriter::Digests digests;
    if (!kr::tools::PackageWriter::write(description, folders[0], folders[1], error, &digests)) {
        return failed(error);
    }
    if (!digestTable.empty() &&
        !kr::tools::DigestTableWriter::write(
            digestTable, kr::tools::DigestTableWriter::source(digests, description.name), error)) {
        return failed(error);
    }
    return 0;
}

// archondb_pack: builds the asset database package "<name>.archondb" from a folder of assets.
//
//   archondb_pack [--description FILE] [--name NAME] [--digest-table FILE]
//                 [--also DESCRIPTION SOURCE_DIR OUTPUT_DIR]... SOURCE_DIR OUTPUT_DIR
//
// The description (tools/archondb/PackageDescription.h) says which configurations, variants, blobs
// and localization files the package holds; without one, the package has one configuration ("", "en")
// holding every file of SOURCE_DIR under its relative path. NAME overrides the description's name;
// without either, the name is SOURCE_DIR's last component. --digest-table also writes the C++ source
// of the table of every stored file's MD5 digest (tools/archondb/DigestTableWriter.h). Each --also
// packs one more package by its description, whose files the same table lists: the engine is built with
// one table, and both the demo's and the game's scripts must pass it. A stored name that two packages
// hold with different contents cannot be in one table and fails the run.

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
        "usage: archondb_pack [--description FILE] [--name NAME] [--digest-table FILE]\n"
        "                     [--also DESCRIPTION SOURCE_DIR OUTPUT_DIR]... SOURCE_DIR OUTPUT_DIR\n",
        stderr);
    return 2;
}

int failed(const std::string& why) {
    std::fprintf(stderr, "archondb_pack: %s\n", why.c_str());
    return 1;
}

struct Package {
    std::string description_file;
    std::string source;
    std::string output;
};

// Reads the description file; false, with `error` set, when it cannot be read or parsed.
bool readDescription(const std::string& file, kr::tools::PackageDescription& description,
                     std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "the description '" + file + "' cannot be read";
        return false;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = kr::tools::PackageDescription::fromJson(text, error);
    if (!parsed) {
        error = file + ": " + error;
        return false;
    }
    description = std::move(*parsed);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string descriptionFile;
    std::string name;
    std::string digestTable;
    std::vector<std::string> folders;
    std::vector<Package> also;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--also" && i + 3 < argc) {
            also.push_back({argv[i + 1], argv[i + 2], argv[i + 3]});
            i += 3;
        } else if ((arg == "--description" || arg == "--name" || arg == "--digest-table") && i + 1 < argc) {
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
        std::string error;
        if (!readDescription(descriptionFile, description, error)) {
            return failed(error);
        }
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
    for (const Package& package : also) {
        kr::tools::PackageDescription more;
        kr::tools::PackageWriter::Digests moreDigests;
        if (!readDescription(package.description_file, more, error) ||
            !kr::tools::PackageWriter::write(more, package.source, package.output, error, &moreDigests)) {
            return failed(error);
        }
        for (auto& [stored, digest] : moreDigests) {
            const auto [at, added] = digests.emplace(stored, digest);
            if (!added && at->second != digest) {
                return failed("'" + stored + "' is stored by two packages with different contents");
            }
        }
    }
    if (!digestTable.empty() &&
        !kr::tools::DigestTableWriter::write(
            digestTable, kr::tools::DigestTableWriter::source(digests, description.name), error)) {
        return failed(error);
    }
    return 0;
}

/*
 * Turns the bytes of a manifest into the asset, blob and symbolic name lists of one configuration.
 * A ManifestReading first walks the records up to the chosen entry and fills a head and a body,
 * taking the body from the manifest itself or from a separate body file. ArchonManifest::read then
 * joins the string tables of the two and resolves ids through the result, assets before symbolic
 * names because the second are checked against the first. The first failure prints its reason and
 * ends the read with nullopt, so a partly filled manifest never gets out.
 */
#include "engine/archon/ArchonManifest.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/dbg/Print.h"
#include "engine/files/LocalFile.h"
#include "engine/serialization/DelimitedMessageReader.h"
#include "engine/serialization/protobuf/archon.pb.h"

namespace engine {

namespace {

using serialization::DelimitedMessageReader;
using serialization::protobuf::archon::ArchonDb;
using serialization::protobuf::archon::ArchonDb_Config;
using serialization::protobuf::archon::ArchonDb_ConfigBody;

// Holds references only, so the database name and the file reader must outlive it; read() keeps
// one on its stack for the length of the call.
class ManifestReading {
public:
    ManifestReading(const std::string& databaseName, const ArchonManifest::StoredFileReader& readStored)
        : m_database_name(databaseName), m_read_stored(readStored) {}

    // Prints why and returns false, so that every failure reads `return refuse(...)`.
    bool refuse(const std::string& why) const {
        dbg::print("ArchonManifest::read - WARNING - manifest of '%s' refused: %s", m_database_name.c_str(),
                   why.c_str());
        return false;
    }

    bool readChosenBody(const std::vector<std::uint8_t>& bytes, const std::string& subConfig,
                        const std::string& language, ArchonDb& head, ArchonDb_ConfigBody& body) {
        if (bytes.empty()) {
            return refuse("the file is empty");
        }
        DelimitedMessageReader reader(bytes.data(), bytes.size());
        if (!reader.read(head)) {
            return refuse("head: " + reader.error());
        }
        const std::uint32_t count = head.config_count();
        ArchonDb_Config config;
        // With three inline entries of which the second is wanted, this reads Config 1, skips body
        // 1, reads Config 2 and then body 2, and returns.
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::string entry =
                "configuration " + std::to_string(i + 1) + " of " + std::to_string(count);
            if (!reader.read(config)) {
                return refuse(entry + ": " + reader.error());
            }
            if (config.subconfig() == subConfig && config.language() == language) {
                if (config.has_body_file()) {
                    return readBodyFile(config, body);
                }
                // refuse() returns false, so the expression is true only when the body was read,
                // and the error is asked for only after a failure.
                return reader.read(body) || refuse(entry + ": " + reader.error());
            }
            // An unwanted inline body still has to be stepped over, or the next read would take it
            // for a Config. An entry with a body file has no such record, and a skip there would
            // swallow the next Config.
            if (!config.has_body_file() && !reader.skip()) {
                return refuse(entry + ": " + reader.error());
            }
        }
        // The body is still as the caller made it, empty, so the loops in read() have nothing to
        // go through.
        if (count == 0) {
            return true;
        }
        return refuse("none of its " + std::to_string(count) + " configurations is for sub-configuration '" +
                      subConfig + "' and language '" + language + "'");
    }

    bool readBodyFile(const ArchonDb_Config& config, ArchonDb_ConfigBody& body) {
        const std::string& name = config.body_file();
        if (!isRelativeNameInside(name)) {
            return refuse("the body file '" + name + "' could leave the package");
        }
        std::vector<std::uint8_t> bytes;
        // Calling an empty std::function would throw, so it is tested first and counts as a
        // missing file.
        if (!m_read_stored || !m_read_stored(name, bytes) || bytes.empty()) {
            return refuse("the body file '" + name + "' is missing or empty");
        }
        DelimitedMessageReader reader(bytes.data(), bytes.size());
        ArchonDb_Config own;
        if (!reader.read(own)) {
            return refuse("body file '" + name + "': " + reader.error());
        }
        // A body file that parses can still belong to another entry: if the manifest asks for
        // language "en" and the file's own Config says "fr", it is refused before its body is
        // read.
        if (own.subconfig() != config.subconfig() || own.language() != config.language()) {
            return refuse("the body file '" + name + "' is for sub-configuration '" + own.subconfig() +
                          "' and language '" + own.language() + "'");
        }
        return reader.read(body) || refuse("body file '" + name + "': " + reader.error());
    }

private:
    const std::string& m_database_name;
    const ArchonManifest::StoredFileReader& m_read_stored;
};

}  // namespace

std::optional<ArchonManifest> ArchonManifest::read(const std::vector<std::uint8_t>& bytes,
                                                   const std::string& subConfig, const std::string& language,
                                                   const StoredFileReader& readStored,
                                                   const std::string& databaseName) {
    ManifestReading reading(databaseName, readStored);
    ArchonDb head;
    ArchonDb_ConfigBody body;
    if (!reading.readChosenBody(bytes, subConfig, language, head, body)) {
        return std::nullopt;
    }

    // The values point into head and body instead of copying, so both messages must stay alive and
    // unchanged until the last lookup.
    std::unordered_map<std::uint32_t, const std::string*> strings;
    // Each count is widened before the addition, so that the sum is not made in int, where it
    // could overflow.
    strings.reserve(static_cast<std::size_t>(head.strings_size()) +
                    static_cast<std::size_t>(body.strings_size()));
    for (const auto& entry : head.strings()) {
        strings[entry.id()] = &entry.value();
    }
    // The body comes second so that it wins: if id 7 is "a" in the head and "b" in the body, 7
    // gives "b".
    for (const auto& entry : body.strings()) {
        strings[entry.id()] = &entry.value();
    }
    // A null result means that the reason is already printed, so callers only have to return
    // nullopt.
    const auto lookUp = [&](std::uint32_t id, std::string_view what) -> const std::string* {
        const auto found = strings.find(id);
        if (found == strings.end()) {
            reading.refuse(std::string(what) + " names the string " + std::to_string(id) +
                           ", which the string table lacks");
            return nullptr;
        }
        return found->second;
    };
    // For ids whose string is used as the name of a stored file; it adds the path check to
    // lookUp().
    const auto storedName = [&](std::uint32_t id, std::string_view what) -> const std::string* {
        const std::string* name = lookUp(id, what);
        if (name != nullptr && !isRelativeNameInside(*name)) {
            reading.refuse(std::string(what) + " '" + *name + "' could leave the package");
            return nullptr;
        }
        return name;
    };

    ArchonManifest manifest;
    // The views look into the strings of head and body, not into m_assets, where growth of the
    // vector could move the characters of short strings.
    std::unordered_set<std::string_view> assets;
    for (const auto& asset : body.assets()) {
        const std::string* name = storedName(asset.path_id(), "an asset");
        if (name == nullptr) {
            return std::nullopt;
        }
        // A repeated asset is dropped without a diagnostic and keeps its first place: "a", "b",
        // "a" gives "a", "b".
        if (assets.insert(*name).second) {
            manifest.m_assets.push_back(*name);
        }
    }
    std::unordered_set<std::string_view> symbols;
    for (const auto& symbolic : body.symbolic_names()) {
        const std::string* name = lookUp(symbolic.name_id(), "a symbolic name");
        if (name == nullptr) {
            return std::nullopt;
        }
        // Unlike an asset, a repeated symbolic name is an error, even when both entries give the
        // same path.
        if (!symbols.insert(*name).second) {
            reading.refuse("the symbolic name '" + *name + "' comes twice");
            return std::nullopt;
        }
        const std::string* path = lookUp(symbolic.path_id(), "the symbolic name '" + *name + "'");
        if (path == nullptr) {
            return std::nullopt;
        }
        // This also stands in for the path check that lookUp() does not make, since each name in
        // the set has passed storedName().
        if (assets.count(*path) == 0) {
            reading.refuse("the symbolic name '" + *name + "' stands for '" + *path +
                           "', which is not an asset");
            return std::nullopt;
        }
        manifest.m_symbolic_names.push_back({*name, *path});
    }
    // Repeats are kept here, unlike among the assets.
    for (const auto& blob : body.blobs()) {
        const std::string* name = storedName(blob.path_id(), "a blob file");
        if (name == nullptr) {
            return std::nullopt;
        }
        manifest.m_blobs.push_back(*name);
    }
    return manifest;
}

}  // namespace engine

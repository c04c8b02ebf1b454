/*
 * Builds an asset package folder from a PackageDescription and a source folder.
 * PackageWriter::write makes one Build, whose run goes through fixed steps: list the source files,
 * give each configuration its map from symbolic to stored names, compile the localization JSON to
 * protobuf, add aliases, pack blobs, encode the manifest and write the folder. Each step fills
 * members that later ones read, with m_stored as the central list of what the package contains. A
 * failing step sets the caller's error and stops the chain, and the output folder is first touched
 * in the last step.
 */
#include "tools/archondb/PackageWriter.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include <boost/regex.hpp>
#include <jansson.h>
#include <unistd.h>

#include "engine/files/LocalFile.h"
#include "engine/files/MD5.h"
#include "engine/serialization/Serialization.h"
#include "engine/serialization/protobuf/archon.pb.h"

namespace kr::tools {

namespace {

namespace fs = std::filesystem;
namespace archon = engine::serialization::protobuf::archon;

// The symbolic names a configuration uses for its localization, whatever its language. The stored
// files behind them differ by language.
constexpr const char* kStringsName = "localization/lstrings.lstrings";
constexpr const char* kStylesName = "localization/styles.styles";

struct JsonReleaser {
    void operator()(json_t* value) const { json_decref(value); }
};

// A stored file of the package: copied from a source file, or made here.
struct Stored {
    std::string source;  // empty for generated contents
    // Stays empty for a file that has a source. Its bytes are read only when it is packed or
    // written, so that the sources are not all held in memory at once.
    std::string contents;
};

// One pair of sub-configuration and language. Each stored name in `symbolic` must also be in
// `assets`: the steps below add to both or check one against the other, and the manifest looks up
// ids for both.
struct Configuration {
    std::string subconfig;
    std::string language;
    std::map<std::string, std::string> symbolic;  // symbolic name -> stored name
    std::set<std::string> assets;
};

// False when the file cannot be opened or reading breaks off. An empty file is a success with
// empty contents.
bool readFile(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeFile(const fs::path& path, const std::string& contents) {
    std::error_code error;
    // A failure here is not examined, since opening the file then fails and the result below
    // reports it.
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    out.close();
    return !out.fail();
}

// An empty list means no restriction, so a variant without "languages" applies to each of them.
bool listed(const std::vector<std::string>& list, const std::string& value) {
    return list.empty() || std::find(list.begin(), list.end(), value) != list.end();
}

// Code points of UTF-8 text; nothing for text that is not UTF-8 (overlong forms and surrogates too).
std::optional<std::vector<std::uint32_t>> decodeUtf8(const std::string& text) {
    std::vector<std::uint32_t> out;
    // The lead byte tells how many bytes follow and gives the top bits; each following byte adds
    // six more. For C3 A9 the lead leaves 3, and 3 * 64 + 0x29 is 0xE9. `i` moves by the whole
    // sequence at the end of the body.
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1FU;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0FU;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07U;
        } else {
            return std::nullopt;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes are read:
        // a two-byte lead at the last position has i + 1 equal to the size.
        if (i + static_cast<std::size_t>(extra) >= text.size() && extra > 0) {
            return std::nullopt;
        }
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            code = (code << 6) | (next & 0x3FU);
        }
        // Indexed by the number of following bytes: the smallest code that needs that length. C0
        // 80 decodes to 0, which is below 0x80, and is refused as overlong.
        static constexpr std::uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return std::nullopt;
        }
        out.push_back(code);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Carries out a single build. It keeps references to the description and the error text, which
// must outlive it, and its members only ever grow, so a second run on the same object would mix
// with the first.
class Build {
public:
    Build(const PackageDescription& description, std::string sourceDir, std::string& error)
        : m_description(description), m_source(std::move(sourceDir)), m_error(error) {}

    bool fail(const std::string& why) {
        m_error = why;
        return false;
    }

    bool run(const std::string& outputDir) {
        const std::string& name = m_description.name;
        // The name becomes one path component of both the final and the partial folder. A slash or
        // ".." would move them elsewhere, and a zero byte would cut the path short in the system
        // calls.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
            name.find('\0') != std::string::npos) {
            return fail("the database name '" + name + "' cannot name a package folder");
        }
        std::error_code fsError;
        if (!fs::is_directory(m_source, fsError)) {
            return fail("the source folder '" + m_source + "' does not exist");
        }
        // The configurations are the product of the two lists, so either being empty would give a
        // package with none. The description's defaults avoid this, but an explicit [] in the JSON
        // does not.
        if (m_description.subconfigs.empty() || m_description.languages.empty()) {
            return fail("a package needs at least one sub-configuration and one language");
        }
        // The order is needed. Localization and aliases extend existing configurations, blobs
        // choose from the finished m_stored, the manifest names the blobs an asset went into, and
        // the digests are complete only after writing. The && stops at the first failure, so its
        // message is not overwritten.
        return compileExcludes() && listSources() && makeConfigurations() && makeLocalization() &&
               addSymbolicNames() && packBlobs() && makeManifest() && writePackage(outputDir);
    }

    // Moves the digests out, so it is meant for one call after a successful run.
    [[nodiscard]] PackageWriter::Digests takeDigests() { return std::move(m_digests); }

private:
    bool compileExcludes() {
        for (const std::string& pattern : m_description.exclude) {
            // With no_except, boost reports a bad pattern through status() and does not throw,
            // which lets it become an ordinary error message.
            boost::regex expression(pattern, boost::regex::perl | boost::regex::no_except);
            if (expression.status() != 0) {
                return fail("the exclude pattern '" + pattern + "' does not compile");
            }
            m_excludes.push_back(std::move(expression));
        }
        return true;
    }

    bool excluded(const std::string& relative) const {
        // A search, not a full match: "tmp" drops both "a/tmp/x.png" and "atmp.png". A pattern has
        // to carry its own ^ and $ to be stricter.
        return std::any_of(m_excludes.begin(), m_excludes.end(), [&](const boost::regex& expression) {
            return boost::regex_search(relative, expression);
        });
    }

    // Every regular file of the source folder, by relative path, in name order.
    bool listSources() {
        // The localization sources are compiled into generated files, so they are kept out of the
        // plain assets. Normalizing makes "./text/en.json" equal to the relative path
        // "text/en.json" found by the walk.
        std::set<std::string> inputs;
        for (const auto& [language, file] : m_description.strings) {
            inputs.insert(fs::path(file).lexically_normal().generic_string());
        }
        for (const auto& [language, file] : m_description.styles) {
            inputs.insert(fs::path(file).lexically_normal().generic_string());
        }
        std::error_code error;
        // The overloads with an error code are used throughout, so a folder that cannot be read
        // ends the loop and is reported after it, not thrown.
        for (fs::recursive_directory_iterator it(m_source, error), end; !error && it != end;
             it.increment(error)) {
            if (!it->is_regular_file(error)) {
                continue;
            }
            const std::string relative = fs::relative(it->path(), m_source, error).generic_string();
            if (relative.empty() || inputs.count(relative) != 0 || excluded(relative)) {
                continue;
            }
            if (!engine::isRelativeNameInside(relative)) {
                return fail("the source file '" + relative + "' cannot be a stored name");
            }
            m_files.push_back(relative);
        }
        if (error) {
            return fail("the source folder '" + m_source + "' cannot be read: " + error.message());
        }
        // Directory iteration has no defined order; sorting keeps the later steps independent of
        // it.
        std::sort(m_files.begin(), m_files.end());
        return true;
    }

    // The variant folder that holds a source file, or nothing.
    const PackageDescription::Variant* variantOf(const std::string& relative) const {
        // A file belongs to the first listed variant whose folder contains it. The slash at the
        // end of the prefix keeps the folder "hd" from claiming "hdr/a.png".
        for (const auto& variant : m_description.variants) {
            const std::string prefix = fs::path(variant.folder).lexically_normal().generic_string() + "/";
            if (relative.compare(0, prefix.size(), prefix) == 0) {
                return &variant;
            }
        }
        return nullptr;
    }

    bool makeConfigurations() {
        for (const auto& variant : m_description.variants) {
            if (!engine::isRelativeNameInside(variant.folder)) {
                return fail("the variant folder '" + variant.folder + "' is not inside the source folder");
            }
        }
        // Sub-configurations form the outer loop, so ["", "x"] with ["en", "de"] gives en, de, x
        // en, x de. The numbering of body files and the manifest follow this order.
        for (const std::string& subconfig : m_description.subconfigs) {
            for (const std::string& language : m_description.languages) {
                Configuration configuration{subconfig, language, {}, {}};
                // Plain files come first, each under its own path, so that variants can then
                // replace them. Files in variant folders are skipped here, even when the variant
                // does not apply to this configuration.
                for (const std::string& file : m_files) {
                    if (variantOf(file) == nullptr) {
                        configuration.symbolic[file] = file;
                    }
                }
                for (const auto& variant : m_description.variants) {
                    if (!listed(variant.subconfigs, subconfig) || !listed(variant.languages, language)) {
                        continue;
                    }
                    const std::string prefix =
                        fs::path(variant.folder).lexically_normal().generic_string() + "/";
                    for (const std::string& file : m_files) {
                        if (variantOf(file) == &variant) {
                            // With the folder "hd", the file "hd/ui/a.png" takes over the symbolic
                            // name "ui/a.png". Plain assignment lets a later variant override an
                            // earlier one, and also adds names that have no plain file.
                            configuration.symbolic[file.substr(prefix.size())] = file;
                        }
                    }
                }
                // Runs over the finished map, so a plain file that a variant replaced is no asset
                // of this configuration. One replaced in each configuration never reaches m_stored
                // and is not packed. Configurations share files, and emplace leaves an entry that
                // is already there.
                for (const auto& [symbolic, stored] : configuration.symbolic) {
                    configuration.assets.insert(stored);
                    m_stored.emplace(stored, Stored{(fs::path(m_source) / stored).string(), {}});
                }
                m_configurations.push_back(std::move(configuration));
            }
        }
        return true;
    }

    // The path comes from the description, so it is checked to lie inside the source folder before
    // it is opened.
    bool sourceOf(const std::string& file, std::string& contents, const std::string& what) {
        if (!engine::isRelativeNameInside(file) || !readFile(fs::path(m_source) / file, contents)) {
            return fail("the " + what + " file '" + file + "' cannot be read from the source folder");
        }
        return true;
    }

    bool loadJson(const std::string& file, const std::string& what,
                  std::unique_ptr<json_t, JsonReleaser>& out) {
        std::string text;
        if (!sourceOf(file, text, what)) {
            return false;
        }
        json_error_t parseError;
        out.reset(json_loadb(text.data(), text.size(), JSON_REJECT_DUPLICATES, &parseError));
        if (!out) {
            return fail(file + ": line " + std::to_string(parseError.line) + ": " + parseError.text);
        }
        // The object check lets the callers iterate over keys without testing again; a JSON array
        // is refused here.
        return json_is_object(out.get()) || fail(file + ": the " + what + " must be a JSON object");
    }

    // A text as a string of UTF-8 or an array of code points.
    // On failure, `problem` says what is wrong after the name of the value.
    static bool codePoints(json_t* value, std::vector<std::uint32_t>& out, std::string& problem) {
        if (json_is_string(value)) {
            const auto decoded = decodeUtf8(std::string(json_string_value(value), json_string_length(value)));
            if (!decoded) {
                problem = " is not UTF-8";
                return false;
            }
            // The messages store code points, not bytes: a string holding the bytes C3 A9 gives
            // the single number 233.
            out = *decoded;
            return true;
        }
        if (!json_is_array(value)) {
            problem = " must be a string or an array of code points";
            return false;
        }
        // Both forms replace what `out` held, so makeStyles can reuse one vector without
        // characters carrying over from one style to the next.
        out.clear();
        std::size_t index = 0;
        json_t* item = nullptr;
        json_array_foreach(value, index, item) {
            // The bound is that of the 32-bit field the value goes into. It is checked before the
            // cast, which would otherwise wrap a negative or larger number to some other code.
            if (!json_is_integer(item) || json_integer_value(item) < 0 ||
                json_integer_value(item) > 0xFFFFFFFFLL) {
                // Continues the name that the caller puts in front, giving for example: "title"[2]
                // is not a code point.
                problem = "[" + std::to_string(index) + "] is not a code point";
                return false;
            }
            out.push_back(static_cast<std::uint32_t>(json_integer_value(item)));
        }
        return true;
    }

    bool makeStrings(const std::string& language, const std::string& file, std::string& contents) {
        std::unique_ptr<json_t, JsonReleaser> root;
        if (!loadJson(file, "strings", root)) {
            return false;
        }
        archon::LocalizedStrings strings;
        strings.set_string_1(language);
        // Ordered by key, so that the generated file depends neither on the order in the JSON nor
        // on how jansson iterates. The values are borrowed from `root`, which lives until the end
        // of the function.
        std::map<std::string, json_t*> sorted;
        const char* key = nullptr;
        json_t* value = nullptr;
        json_object_foreach(root.get(), key, value) {
            sorted.emplace(key, value);
        }
        for (const auto& [name, text] : sorted) {
            archon::LocalizedString* entry = strings.add_strings();
            entry->set_key(name);
            std::vector<std::uint32_t> points;
            std::string problem;
            if (!codePoints(text, points, problem)) {
                // Once, on the way out of the loop.
                // NOLINTNEXTLINE(performance-inefficient-string-concatenation)
                return fail(file + ": \"" + name + "\"" + problem);
            }
            entry->mutable_text()->Add(points.begin(), points.end());
        }
        return engine::serialization::serializeToString(strings, contents) || fail(file + ": too large");
    }

    bool makeStyles(const std::string& language, const std::string& file, std::string& contents) {
        std::unique_ptr<json_t, JsonReleaser> root;
        if (!loadJson(file, "styles", root)) {
            return false;
        }
        archon::LocalizedStyles styles;
        // A file without a language of its own is marked with "*" inside the message.
        styles.set_string_1(language.empty() ? "*" : language);
        std::vector<std::uint32_t> points;
        if (json_t* wrap = json_object_get(root.get(), "wrap_characters")) {
            std::string problem;
            if (!codePoints(wrap, points, problem)) {
                return fail(file + ": \"wrap_characters\"" + problem);
            }
            styles.mutable_wrap_characters()->Add(points.begin(), points.end());
        }
        json_t* list = json_object_get(root.get(), "styles");
        // "styles" may be absent: the loop below then runs zero times, as jansson gives a null
        // array the size 0.
        if (list != nullptr && !json_is_array(list)) {
            return fail(file + ": \"styles\" must be an array");
        }
        std::size_t index = 0;
        json_t* item = nullptr;
        json_array_foreach(list, index, item) {
            // Counts from 1 for the reader of the message, so index 0 is "style 1".
            const std::string what = file + ": style " + std::to_string(index + 1);
            // Looking up a member of something that is not an object gives null, so the order of
            // lookup and type test does not matter.
            json_t* name = json_object_get(item, "name");
            if (!json_is_object(item) || !json_is_string(name)) {
                return fail(what + " needs a \"name\"");
            }
            archon::LocalizedStyle* style = styles.add_styles();
            style->set_name(json_string_value(name));
            const char* key = nullptr;
            json_t* value = nullptr;
            // Going over the keys present, and not over the known fields, leaves absent fields
            // unset in the message. It also sends a key that is unknown or has the wrong type to
            // the last branch: "size": "12" is refused because it is a string.
            json_object_foreach(item, key, value) {
                const std::string field = key;
                const bool number = json_is_number(value);
                const bool flag = json_is_boolean(value);
                // Already stored above; the empty branch only keeps the name from ending in the
                // error branch.
                if (field == "name") {
                } else if (field == "font" && json_is_string(value)) {
                    style->set_font(json_string_value(value));
                } else if (field == "size" && number) {
                    style->set_size(static_cast<float>(json_number_value(value)));
                } else if (field == "outline_width" && number) {
                    style->set_outline_width(static_cast<float>(json_number_value(value)));
                } else if (field == "bool_4" && flag) {
                    style->set_bool_4(json_is_true(value));
                } else if (field == "prepack_glyphs" && flag) {
                    style->set_prepack_glyphs(json_is_true(value));
                } else if (field == "hinting" && flag) {
                    style->set_hinting(json_is_true(value));
                } else if (field == "prepack_characters") {
                    std::string problem;
                    if (!codePoints(value, points, problem)) {
                        // NOLINTNEXTLINE(performance-inefficient-string-concatenation)
                        return fail(what + " \"prepack_characters\"" + problem);
                    }
                    style->mutable_prepack_characters()->Add(points.begin(), points.end());
                } else {
                    // NOLINTNEXTLINE(performance-inefficient-string-concatenation)
                    return fail(what + ": \"" + field + "\" is not a style field of that type");
                }
            }
        }
        return engine::serialization::serializeToString(styles, contents) || fail(file + ": too large");
    }

    // The localization files are assets under their usual symbolic names, one stored file per
    // language (styles: one for all when a single file is given).
    bool makeLocalization() {
        for (const auto& [language, file] : m_description.strings) {
            std::string contents;
            if (!makeStrings(language, file, contents)) {
                return false;
            }
            // The language becomes exactly one folder level in the stored name, so "en/US" is
            // refused.
            if (!engine::isRelativeNameInside(language) || language.find('/') != std::string::npos) {
                return fail("the language '" + language + "' cannot name a folder");
            }
            // The language is part of the stored name, because the files of different languages
            // lie side by side in one package and only share their symbolic name.
            m_generated["localization/" + language + "/lstrings.lstrings"] = std::move(contents);
        }
        for (const auto& [language, file] : m_description.styles) {
            std::string contents;
            if (!makeStyles(language, file, contents)) {
                return false;
            }
            if (!language.empty() &&
                (!engine::isRelativeNameInside(language) || language.find('/') != std::string::npos)) {
                return fail("the language '" + language + "' cannot name a folder");
            }
            m_generated[language.empty() ? std::string(kStylesName)
                                         : "localization/" + language + "/styles.styles"] =
                std::move(contents);
        }
        // Each configuration gets the files of its own language. One whose language has no strings
        // file is left without that symbolic name, which is not an error.
        for (Configuration& configuration : m_configurations) {
            const auto strings = m_description.strings.find(configuration.language);
            if (strings != m_description.strings.end() &&
                !addGenerated(configuration, kStringsName,
                              "localization/" + configuration.language + "/lstrings.lstrings")) {
                return false;
            }
            // Styles made for the language win; the shared file is only a fallback. The flag is
            // taken before `styles` is reassigned, since it also decides the stored name below.
            auto styles = m_description.styles.find(configuration.language);
            const bool perLanguage = styles != m_description.styles.end();
            if (!perLanguage) {
                styles = m_description.styles.find("");
            }
            if (styles != m_description.styles.end() &&
                !addGenerated(configuration, kStylesName,
                              perLanguage ? "localization/" + configuration.language + "/styles.styles"
                                          : kStylesName)) {
                return false;
            }
        }
        // Only now, after the loop: addGenerated takes a name found in m_stored for a source file.
        // Adding earlier would make the second of two configurations with the same language fail.
        for (auto& [stored, contents] : m_generated) {
            m_stored.emplace(stored, Stored{{}, std::move(contents)});
        }
        return true;
    }

    bool addGenerated(Configuration& configuration, const std::string& symbolic, const std::string& stored) {
        // Either name may clash: the symbolic one with a plain or variant file of this
        // configuration, the stored one with a source file that happens to have the generated
        // path.
        if (configuration.symbolic.count(symbolic) != 0 || m_stored.count(stored) != 0) {
            return fail("'" + symbolic + "' is both a source file and made from the localization sources");
        }
        configuration.symbolic[symbolic] = stored;
        configuration.assets.insert(stored);
        return true;
    }

    bool addSymbolicNames() {
        for (const auto& [alias, stored] : m_description.symbolic_names) {
            // An alias is added only where its asset exists, so one that points to a variant's
            // file may appear in some configurations and not in others. Reaching none of them is
            // taken as a mistake in the description.
            bool anywhere = false;
            for (Configuration& configuration : m_configurations) {
                if (configuration.assets.count(stored) != 0) {
                    configuration.symbolic[alias] = stored;
                    anywhere = true;
                }
            }
            if (!anywhere) {
                // NOLINTNEXTLINE(performance-inefficient-string-concatenation)
                return fail("the symbolic name '" + alias + "' stands for '" + stored +
                            "', which is no asset");
            }
        }
        return true;
    }

    bool packBlobs() {
        std::vector<boost::regex> includes;
        // Patterns and names are checked for the whole list before any file is read. The set finds
        // two blobs with one name; the other tests keep a blob from taking the path of the
        // manifest or of a stored file.
        std::set<std::string> names;
        for (const auto& blob : m_description.blobs) {
            boost::regex expression(blob.include, boost::regex::perl | boost::regex::no_except);
            if (expression.status() != 0) {
                return fail("the blob pattern '" + blob.include + "' does not compile");
            }
            if (!engine::isRelativeNameInside(blob.file) || blob.file == "manifest.db" ||
                m_stored.count(blob.file) != 0 || !names.insert(blob.file).second) {
                return fail("the blob file '" + blob.file + "' cannot be a stored file of its own");
            }
            includes.push_back(std::move(expression));
        }
        // Keeps index b the same in the description, the patterns and the contents. A blob whose
        // pattern matches nothing is still written, with an empty index.
        m_blob_contents.resize(m_description.blobs.size());
        for (std::size_t b = 0; b < includes.size(); ++b) {
            archon::ArchonBlob index;
            std::string data;
            // The map's order makes entries and data run by stored name, so equal inputs give
            // equal blobs.
            for (const auto& [stored, file] : m_stored) {
                // Assets already in an earlier blob are passed over, so each is packed once even
                // when several patterns find it.
                if (m_blob_of.count(stored) != 0 || !boost::regex_search(stored, includes[b])) {
                    continue;
                }
                std::string contents = file.contents;
                if (!file.source.empty() && !readFile(file.source, contents)) {
                    return fail("the source file '" + stored + "' cannot be read");
                }
                // Offsets and sizes are 32-bit fields, so the sum is tested before the casts below
                // could cut it off.
                if (data.size() + contents.size() > 0xFFFFFFFFULL) {
                    return fail("the blob file '" + m_description.blobs[b].file + "' would exceed 4 GiB");
                }
                // The digest is of the asset, not of the blob file around it. Blob files, body
                // files and the manifest get no digest.
                m_digests[stored] = digestOf(contents);
                archon::ArchonBlob_Entry* entry = index.add_entries();
                entry->set_name(stored);
                // Counted from the start of the data, not of the file: after a first entry of 10
                // bytes the second has offset 10. A reader must add the length field and the index
                // size.
                entry->set_offset(static_cast<std::uint32_t>(data.size()));
                entry->set_size(static_cast<std::uint32_t>(contents.size()));
                data += contents;
                m_blob_of[stored] = b;
            }
            std::string indexBytes;
            if (!engine::serialization::serializeToString(index, indexBytes)) {
                return fail("the index of '" + m_description.blobs[b].file + "' is too large");
            }
            const auto n = static_cast<std::uint32_t>(indexBytes.size());
            std::string& out = m_blob_contents[b];
            // The file starts with the index size in four bytes, lowest first, so 300 is written
            // as 2C 01 00 00. The index and then the joined contents follow.
            for (int shift = 0; shift < 32; shift += 8) {
                out.push_back(static_cast<char>((n >> shift) & 0xFFU));
            }
            out += indexBytes;
            out += data;
        }
        return true;
    }

    static engine::MD5::Digest digestOf(const std::string& contents) {
        return engine::md5Digest(
            std::span(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()));
    }

    std::uint32_t idOf(const std::string& text) {
        // emplace leaves a known text alone, so it keeps its id; a new one gets the next number,
        // starting at 1. Entries are never removed, so the size cannot give an id twice.
        return m_ids.emplace(text, static_cast<std::uint32_t>(m_ids.size() + 1)).first->second;
    }

    bool makeManifest() {
        // The string ids, in the order the bodies first use them.
        std::vector<std::vector<std::string>> used(m_configurations.size());
        // A plain file has the same text as stored and as symbolic name, so it occurs twice in
        // `used`. The sets bring that down to one, as the counting of users below needs.
        std::vector<std::set<std::string>> usedSets(m_configurations.size());
        std::vector<std::vector<std::size_t>> blobsOf(m_configurations.size());
        for (std::size_t c = 0; c < m_configurations.size(); ++c) {
            const Configuration& configuration = m_configurations[c];
            // A set, so that a blob holding many assets of a configuration is named once, and in
            // the order of the description.
            std::set<std::size_t> blobs;
            for (const std::string& stored : configuration.assets) {
                used[c].push_back(stored);
                if (const auto blob = m_blob_of.find(stored); blob != m_blob_of.end()) {
                    blobs.insert(blob->second);
                }
            }
            for (const auto& [symbolic, stored] : configuration.symbolic) {
                used[c].push_back(symbolic);
            }
            for (const std::size_t blob : blobs) {
                used[c].push_back(m_description.blobs[blob].file);
                blobsOf[c].push_back(blob);
            }
            // Numbered configuration by configuration. If the first uses a and b and the second a
            // and c, their ids are 1, 2 and 3.
            for (const std::string& text : used[c]) {
                idOf(text);
            }
            usedSets[c].insert(used[c].begin(), used[c].end());
        }
        std::map<std::string, std::size_t> users;
        for (const auto& texts : usedSets) {
            for (const std::string& text : texts) {
                // Counts configurations, not occurrences. In that example a has two users, b and c
                // one each.
                ++users[text];
            }
        }
        // m_ids is sorted by text; this copy is sorted by id, the order in which the strings are
        // written.
        std::vector<std::pair<std::uint32_t, std::string>> byId;
        for (const auto& [text, id] : m_ids) {
            byId.emplace_back(id, text);
        }
        std::sort(byId.begin(), byId.end());

        archon::ArchonDb head;
        head.set_config_count(static_cast<std::uint32_t>(m_configurations.size()));
        for (const auto& [id, text] : byId) {
            // A string that each configuration uses is written once in the head; the rest go into
            // the bodies that need them. With a single configuration the head takes them all.
            if (users[text] == m_configurations.size()) {
                archon::ArchonDb_String* entry = head.add_strings();
                entry->set_id(id);
                entry->set_value(text);
            }
        }
        // The manifest is a row of length-delimited messages: this head first, then for each
        // configuration its config, followed directly by its body unless bodies have files of
        // their own.
        if (!engine::serialization::appendDelimited(head, m_manifest)) {
            return fail("the manifest head is too large");
        }
        for (std::size_t c = 0; c < m_configurations.size(); ++c) {
            const Configuration& configuration = m_configurations[c];
            archon::ArchonDb_Config config;
            if (!configuration.subconfig.empty()) {
                config.set_subconfig(configuration.subconfig);
            }
            config.set_language(configuration.language);
            archon::ArchonDb_ConfigBody body;
            for (const auto& [id, text] : byId) {
                // The exact complement of the test for the head, so a configuration finds each of
                // its strings in the head or in its own body, and in only one of them.
                if (users[text] != m_configurations.size() && usedSets[c].count(text) != 0) {
                    archon::ArchonDb_String* entry = body.add_strings();
                    entry->set_id(id);
                    entry->set_value(text);
                }
            }
            for (const std::string& stored : configuration.assets) {
                // at() cannot miss here, because the first loop gave ids to the same assets, blobs
                // and symbolic names. A new kind of name in the body must be added there as well.
                body.add_assets()->set_path_id(m_ids.at(stored));
            }
            for (const std::size_t blob : blobsOf[c]) {
                body.add_blobs()->set_path_id(m_ids.at(m_description.blobs[blob].file));
            }
            for (const auto& [symbolic, stored] : configuration.symbolic) {
                archon::ArchonDb_SymbolicName* entry = body.add_symbolic_names();
                entry->set_name_id(m_ids.at(symbolic));
                entry->set_path_id(m_ids.at(stored));
            }
            bool written = true;
            if (m_description.body_files) {
                const std::string name = "configs/" + std::to_string(c + 1) + ".body";
                // Body files are no part of m_stored, so a source file with such a name would
                // otherwise be written to the same path and lost.
                if (m_stored.count(name) != 0) {
                    return fail("the body file '" + name + "' is also a source file");
                }
                config.set_body_file(name);
                std::string file;
                // The manifest's config names the body file, while the copy at the start of that
                // file leaves the field out. The file therefore holds a config and a body, just as
                // the manifest would without separate files.
                archon::ArchonDb_Config own = config;
                own.clear_body_file();
                written = engine::serialization::appendDelimited(own, file) &&
                          engine::serialization::appendDelimited(body, file);
                m_body_files[name] = std::move(file);
                written = written && engine::serialization::appendDelimited(config, m_manifest);
            } else {
                written = engine::serialization::appendDelimited(config, m_manifest) &&
                          engine::serialization::appendDelimited(body, m_manifest);
            }
            if (!written) {
                return fail("configuration " + std::to_string(c + 1) + " is too large");
            }
        }
        return true;
    }

    bool writePackage(const std::string& outputDir) {
        std::error_code error;
        fs::create_directories(outputDir, error);
        const fs::path target = fs::path(outputDir) / (m_description.name + ".archondb");
        // The package is put together in a folder beside the target, so the final rename stays on
        // one file system. The process id keeps simultaneous builds apart.
        const fs::path partial = fs::path(outputDir) /
                                 ("." + m_description.name + ".archondb.partial-" + std::to_string(getpid()));
        // Clears what an earlier process with the same id may have left. It also matters for the
        // check below, since create_directories returns false for a folder that already exists.
        fs::remove_all(partial, error);
        // Common exit for failures from here on: it removes the partial folder and reports the
        // reason, so a failed build leaves no half-written files.
        const auto abandon = [&](const std::string& why) {
            std::error_code ignored;
            fs::remove_all(partial, ignored);
            return fail(why);
        };
        if (!fs::create_directories(partial, error)) {
            return abandon("the folder '" + partial.string() + "' cannot be made");
        }
        for (const auto& [stored, file] : m_stored) {
            // An asset in a blob has no file of its own, and packBlobs has already recorded its
            // digest.
            if (m_blob_of.count(stored) != 0) {
                continue;
            }
            std::string contents = file.contents;
            if (!file.source.empty() && !readFile(file.source, contents)) {
                return abandon("the source file '" + stored + "' cannot be read");
            }
            if (!writeFile(partial / stored, contents)) {
                return abandon("'" + stored + "' cannot be written");
            }
            // Taken from the same buffer that was written, so the digest fits the stored bytes
            // even if the source changes meanwhile.
            m_digests[stored] = digestOf(contents);
        }
        for (std::size_t b = 0; b < m_blob_contents.size(); ++b) {
            if (!writeFile(partial / m_description.blobs[b].file, m_blob_contents[b])) {
                return abandon("the blob file '" + m_description.blobs[b].file + "' cannot be written");
            }
        }
        for (const auto& [name, contents] : m_body_files) {
            if (!writeFile(partial / name, contents)) {
                return abandon("the body file '" + name + "' cannot be written");
            }
        }
        if (!writeFile(partial / "manifest.db", m_manifest)) {
            return abandon("the manifest cannot be written");
        }
        // A rename cannot replace a folder that has contents, so the old package goes first. If it
        // could not be removed, the rename fails and its error is the one reported.
        fs::remove_all(target, error);
        fs::rename(partial, target, error);
        if (error) {
            return abandon("the package '" + target.string() +
                           "' cannot be put in place: " + error.message());
        }
        return true;
    }

    const PackageDescription& m_description;
    std::string m_source;
    std::string& m_error;
    std::vector<boost::regex> m_excludes;
    std::vector<std::string> m_files;
    std::vector<Configuration> m_configurations;
    std::map<std::string, Stored> m_stored;  // every stored file, by stored name
    std::map<std::string, std::string> m_generated;
    // Stored name to index in the description's blobs. A name absent here is written as a separate
    // file.
    std::map<std::string, std::size_t> m_blob_of;
    std::vector<std::string> m_blob_contents;
    // One numbering for the whole manifest: stored, symbolic and blob names share it, so equal
    // texts have one id whatever their role.
    std::map<std::string, std::uint32_t> m_ids;
    std::map<std::string, std::string> m_body_files;
    std::string m_manifest;
    PackageWriter::Digests m_digests;
};

}  // namespace

// The error is cleared first, so it is empty after a success. The caller's digests are touched
// only when the package is in place and keep their old value after a failure; null means they are
// not wanted.
bool PackageWriter::write(const PackageDescription& description, const std::string& sourceDir,
                          const std::string& outputDir, std::string& error, Digests* digests) {
    error.clear();
    Build build(description, sourceDir, error);
    if (!build.run(outputDir)) {
        return false;
    }
    if (digests != nullptr) {
        *digests = build.takeDigests();
    }
    return true;
}

}  // namespace kr::tools

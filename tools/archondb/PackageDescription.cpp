/*
 * Parses the JSON text of a package description into a PackageDescription, checking types and key
 * names strictly on the way. fromJson loads the document, takes the top-level members one by one
 * and hands each to a Reader, whose methods check the type, fill the matching field and leave a
 * message naming the offending value. The first failure ends the parse with no result. Absent
 * members keep the defaults of the struct; whether names, folders and patterns make sense is left
 * to the package writer.
 */
#include "tools/archondb/PackageDescription.h"

#include <functional>
#include <memory>
#include <set>

#include <jansson.h>

namespace kr::tools {

namespace {

// Lets a unique_ptr own the document root. Values got from json_object_get or the foreach macros
// are borrowed from it, so they are not released and must not be used after the root is gone.
struct JsonReleaser {
    void operator()(json_t* value) const { json_decref(value); }
};

// Holds only a reference to the caller's error text. Its methods return false exactly when they
// have set that text, which lets callers chain them with && and ||.
class Reader {
public:
    explicit Reader(std::string& error) : m_error(error) {}

    bool fail(const std::string& why) {
        m_error = why;
        return false;
    }

    // Jansson's type test is false for a null pointer too, so passing the result of a failed
    // lookup gives the same refusal. That is what makes "folder", "file" and "include" mandatory
    // below.
    bool string(json_t* value, const std::string& what, std::string& out) {
        if (!json_is_string(value)) {
            return fail(what + " must be a string");
        }
        out.assign(json_string_value(value), json_string_length(value));
        return true;
    }

    bool strings(json_t* value, const std::string& what, std::vector<std::string>& out) {
        if (!json_is_array(value)) {
            return fail(what + " must be an array of strings");
        }
        // Clears the defaults first, so that a given list replaces them: "languages": ["de"]
        // yields de alone, not en and de.
        out.clear();
        std::size_t index = 0;
        json_t* item = nullptr;
        json_array_foreach(value, index, item) {
            std::string text;
            // The index becomes part of the name, so a wrong second language reads: "languages"[1]
            // must be a string.
            if (!string(item, what + "[" + std::to_string(index) + "]", text)) {
                return false;
            }
            out.push_back(std::move(text));
        }
        return true;
    }

    bool stringMap(json_t* value, const std::string& what, std::map<std::string, std::string>& out) {
        if (!json_is_object(value)) {
            return fail(what + " must be an object of strings");
        }
        const char* key = nullptr;
        json_t* item = nullptr;
        json_object_foreach(value, key, item) {
            // Writes straight into the map. If a value is refused, its key is left behind with an
            // empty text, which does no harm as the whole description is then dropped.
            if (!string(item, what + "." + key, out[key])) {
                return false;
            }
        }
        return true;
    }

    // Calls `each` with every item of an array of objects whose keys are all among `known`, and the
    // item's name for messages.
    bool objects(json_t* value, const std::string& what, const std::set<std::string>& known,
                 const std::function<bool(json_t*, const std::string&)>& each) {
        if (!json_is_array(value)) {
            return fail(what + " must be an array of objects");
        }
        std::size_t index = 0;
        json_t* item = nullptr;
        json_array_foreach(value, index, item) {
            const std::string name = what + "[" + std::to_string(index) + "]";
            if (!json_is_object(item)) {
                return fail(name + " must be an object");
            }
            // The keys are checked before the callback runs, so a misspelt key is reported as
            // unknown even when it also leaves a required one absent. A callback returning false
            // must have set the error itself.
            if (!onlyKeys(item, name, known) || !each(item, name)) {
                return false;
            }
        }
        return true;
    }

    // Every key of `object` must be one of `known`.
    bool onlyKeys(json_t* object, const std::string& what, const std::set<std::string>& known) {
        const char* key = nullptr;
        json_t* item = nullptr;
        json_object_foreach(object, key, item) {
            // Refusing unknown keys turns a typing error such as "exlude" into a message;
            // otherwise the setting would silently have no effect.
            if (known.count(key) == 0) {
                return fail(what + " has the unknown key \"" + key + "\"");
            }
        }
        return true;
    }

private:
    std::string& m_error;
};

}  // namespace

std::optional<PackageDescription> PackageDescription::fromJson(const std::string& text, std::string& error) {
    json_error_t parseError;
    // A key given twice is a parse error because of the flag; without it the later value would
    // quietly replace the earlier. Going by length, the text needs no terminator.
    const std::unique_ptr<json_t, JsonReleaser> root(
        json_loadb(text.data(), text.size(), JSON_REJECT_DUPLICATES, &parseError));
    if (!root) {
        error = "line " + std::to_string(parseError.line) + ": " + parseError.text;
        return std::nullopt;
    }
    Reader read(error);
    if (!json_is_object(root.get())) {
        read.fail("the description must be a JSON object");
        return std::nullopt;
    }
    if (!read.onlyKeys(root.get(), "the description",
                       {"name", "subconfigs", "languages", "exclude", "variants", "symbolic_names", "blobs",
                        "body_files", "localization"})) {
        return std::nullopt;
    }
    PackageDescription description;
    json_t* value = nullptr;
    // Looks a member up, keeps it in `value` and returns it, so that `member(k) &&
    // !read...(value)` skips absent keys. The lookup must stay on the left of the &&, which
    // guarantees it runs before `value` is used. An explicit JSON null is not absent: it is a
    // value of the wrong type and is refused.
    const auto member = [&](const char* key) { return value = json_object_get(root.get(), key); };
    if (member("name") && !read.string(value, "\"name\"", description.name)) {
        return std::nullopt;
    }
    if (member("subconfigs") && !read.strings(value, "\"subconfigs\"", description.subconfigs)) {
        return std::nullopt;
    }
    if (member("languages") && !read.strings(value, "\"languages\"", description.languages)) {
        return std::nullopt;
    }
    if (member("exclude") && !read.strings(value, "\"exclude\"", description.exclude)) {
        return std::nullopt;
    }
    if (member("symbolic_names") &&
        !read.stringMap(value, "\"symbolic_names\"", description.symbolic_names)) {
        return std::nullopt;
    }
    if (member("body_files")) {
        if (!json_is_boolean(value)) {
            read.fail("\"body_files\" must be true or false");
            return std::nullopt;
        }
        description.body_files = json_is_true(value);
    }
    // An absent list counts as success and leaves `out` empty, which the package writer takes as
    // applying to every sub-configuration or language.
    const auto optionalStrings = [&](json_t* object, const char* key, const std::string& what,
                                     std::vector<std::string>& out) {
        json_t* list = json_object_get(object, key);
        return list == nullptr || read.strings(list, what + "." + key, out);
    };
    if (member("variants") &&
        !read.objects(value, "\"variants\"", {"folder", "subconfigs", "languages"},
                      [&](json_t* item, const std::string& what) {
                          Variant variant;
                          if (!read.string(json_object_get(item, "folder"), what + ".folder",
                                           variant.folder) ||
                              !optionalStrings(item, "subconfigs", what, variant.subconfigs) ||
                              !optionalStrings(item, "languages", what, variant.languages)) {
                              return false;
                          }
                          // The order of the array is kept, because later variants override
                          // earlier ones when the configurations are made.
                          description.variants.push_back(std::move(variant));
                          return true;
                      })) {
        return std::nullopt;
    }
    if (member("blobs") &&
        !read.objects(value, "\"blobs\"", {"file", "include"}, [&](json_t* item, const std::string& what) {
            Blob blob;
            if (!read.string(json_object_get(item, "file"), what + ".file", blob.file) ||
                !read.string(json_object_get(item, "include"), what + ".include", blob.include)) {
                return false;
            }
            // Order matters here too: the package writer lets the first blob whose pattern matches
            // take an asset.
            description.blobs.push_back(std::move(blob));
            return true;
        })) {
        return std::nullopt;
    }
    if (member("localization")) {
        json_t* localization = value;
        if (!json_is_object(localization) ||
            !read.onlyKeys(localization, "\"localization\"", {"strings", "styles"})) {
            if (error.empty()) {
                read.fail("\"localization\" must be an object");
            }
            return std::nullopt;
        }
        json_t* strings = json_object_get(localization, "strings");
        if (strings != nullptr && !read.stringMap(strings, "\"localization\".strings", description.strings)) {
            return std::nullopt;
        }
        json_t* styles = json_object_get(localization, "styles");
        // A plain string stands for one styles file shared by the languages and is filed under the
        // empty language; an object gives a file for each language it names.
        if (json_is_string(styles)) {
            description.styles[""] = json_string_value(styles);
        } else if (styles != nullptr &&
                   !read.stringMap(styles, "\"localization\".styles", description.styles)) {
            return std::nullopt;
        }
    }
    return description;
}

}  // namespace kr::tools

/*
 * Parses JSON text with Jansson and copies it into a tree of JsonObject nodes, so the parser's own
 * values are freed before loadJsonDocument returns. The tree goes into one table for the whole
 * process, under a number that getJsonDocument and releaseJsonDocument take. While copying, an
 * object with a member named by a selector is replaced by that member's value. The table owns the
 * trees: a pointer to a document or to a node in it is good until the document is released.
 */
#include "platform/serialization/JsonObject.h"

#include <algorithm>
#include <cstdint>

#include <jansson.h>

namespace platform::serialization {

namespace {

// Repeated keys make the document ambiguous; what follows the first value is not ours to judge.
constexpr std::size_t kLoadFlags = JSON_REJECT_DUPLICATES | JSON_DISABLE_EOF_CHECK;

// The first document gets number 1, which leaves 0 to mean failure. lastId is not lowered on
// release, so a released number does not go to the next document.
struct DocumentTable {
    std::map<unsigned, std::unique_ptr<JsonObject>> documents;
    unsigned lastId = 0;
};

DocumentTable& documentTable() {
    static DocumentTable table;
    return table;
}

struct JsonReleaser {
    void operator()(json_t* value) const { json_decref(value); }
};

}  // namespace

struct JsonObjectBuilder {
    const std::vector<std::string>& selectors;

    [[nodiscard]] bool isSelector(const char* key) const {
        return std::find(selectors.begin(), selectors.end(), key) != selectors.end();
    }

    void convert(JsonObject& node, json_t* value, const std::string& name) const {
        switch (json_typeof(value)) {
            case JSON_OBJECT: {
                const char* key = nullptr;
                json_t* member = nullptr;
                json_object_foreach(value, key, member) {
                    if (isSelector(key)) {
                        // The same node and name are passed on, so the selected value takes the
                        // object's place: with the selector "ipad", {"a": {"iphone": "x", "ipad":
                        // "y"}} becomes a = "y". The first matching member met wins, whatever the
                        // order of the selectors.
                        convert(node, member, name);
                        return;
                    }
                }
                node.m_name = name;
                node.m_type = JsonObject::TypeObject;
                json_object_foreach(value, key, member) {
                    auto child = std::make_unique<JsonObject>();
                    convert(*child, member, key);
                    // The map borrows the pointer while m_children owns the node, so this comes
                    // before the move empties child. Keys cannot clash, because the parser
                    // rejected duplicates.
                    node.m_members.emplace(key, child.get());
                    node.m_children.push_back(std::move(child));
                }
                break;
            }
            case JSON_ARRAY: {
                node.m_name = name;
                node.m_type = JsonObject::TypeArray;
                const std::size_t size = json_array_size(value);
                node.m_children.reserve(size);
                for (std::size_t i = 0; i < size; ++i) {
                    auto child = std::make_unique<JsonObject>();
                    convert(*child, json_array_get(value, i), "_array_entry_");
                    node.m_children.push_back(std::move(child));
                }
                break;
            }
            case JSON_STRING:
                setValue(node, std::string(json_string_value(value), json_string_length(value)), name);
                break;
            case JSON_INTEGER: {
                // Keeps the low 32 bits, as the int readers of these files always have.
                const auto wide = static_cast<std::uint64_t>(json_integer_value(value));
                // So 4294967301, which is 2^32 + 5, is stored as 5.
                setValue(node, static_cast<int>(static_cast<std::uint32_t>(wide)), name);
                break;
            }
            case JSON_REAL:
                setValue(node, json_real_value(value), name);
                break;
            case JSON_TRUE:
                setValue(node, true, name);
                break;
            case JSON_FALSE:
                setValue(node, false, name);
                break;
            // The node stays as constructed and does not get its name, yet a parent object still
            // lists it under its key.
            case JSON_NULL:
                break;
        }
    }

    static void setValue(JsonObject& node, JsonObject::Value value, const std::string& name) {
        node.m_type = JsonObject::TypeValue;
        node.m_value = std::move(value);
        node.m_name = name;
    }
};

JsonObject::~JsonObject() = default;

const JsonObject* JsonObject::getNull() {
    static const JsonObject null;
    return &null;
}

const JsonObject* JsonObject::getChild(const std::string& key) const {
    const auto it = m_members.find(key);
    return it == m_members.end() ? nullptr : it->second;
}

// Unlike getChild it never returns a null pointer, so calls can be chained; a missing key gives
// the shared node of getNull.
const JsonObject* JsonObject::getChildOrNull(const std::string& key) const {
    const JsonObject* child = getChild(key);
    return child != nullptr ? child : getNull();
}

const JsonObject* JsonObject::getItem(unsigned index) const {
    return index < m_children.size() ? m_children[index].get() : getNull();
}

// Matches the stored type exactly and otherwise leaves out alone, so callers can preset a default.
// A 2.0 in the text is a real and is not read as an int.
bool JsonObject::asInt(int& out) const {
    const int* value = std::get_if<int>(&m_value);
    if (value != nullptr) {
        out = *value;
    }
    return value != nullptr;
}

bool JsonObject::asDouble(double& out) const {
    const double* value = std::get_if<double>(&m_value);
    if (value != nullptr) {
        out = *value;
    }
    return value != nullptr;
}

bool JsonObject::asBool(bool& out) const {
    const bool* value = std::get_if<bool>(&m_value);
    if (value != nullptr) {
        out = *value;
    }
    return value != nullptr;
}

bool JsonObject::asString(std::string& out) const {
    const std::string* value = std::get_if<std::string>(&m_value);
    if (value != nullptr) {
        out = *value;
    }
    return value != nullptr;
}

// False for a missing key as well as for another type; out is then unchanged.
bool JsonObject::getInt(const std::string& key, int& out) const {
    const JsonObject* child = getChild(key);
    return child != nullptr && child->asInt(out);
}

bool JsonObject::getBool(const std::string& key, bool& out) const {
    const JsonObject* child = getChild(key);
    return child != nullptr && child->asBool(out);
}

bool JsonObject::getString(const std::string& key, std::string& out) const {
    const JsonObject* child = getChild(key);
    return child != nullptr && child->asString(out);
}

void loadJsonDocument(const std::string& text, const std::vector<std::string>& selectors, unsigned& id) {
    id = 0;
    json_error_t error;
    // c_str() makes the text end at its first zero byte. With these flags Jansson takes only an
    // object or an array at the top, so a bare number or string fails here.
    const std::unique_ptr<json_t, JsonReleaser> parsed(json_loads(text.c_str(), kLoadFlags, &error));
    if (parsed == nullptr) {
        return;
    }
    auto root = std::make_unique<JsonObject>();
    // A selector at the top can turn the root into a plain value: with "ipad", {"ipad": "x"} gives
    // a root that is a string, so callers check its type.
    JsonObjectBuilder{selectors}.convert(*root, parsed.get(), "_root_");
    DocumentTable& table = documentTable();
    id = ++table.lastId;
    table.documents.emplace(id, std::move(root));
}

const JsonObject* getJsonDocument(unsigned id) {
    const DocumentTable& table = documentTable();
    const auto it = table.documents.find(id);
    return it == table.documents.end() ? nullptr : it->second.get();
}

// Frees the whole tree; an unknown number, 0 included, does nothing.
void releaseJsonDocument(unsigned id) {
    documentTable().documents.erase(id);
}

}  // namespace platform::serialization

#pragma once
// The platform layer's read-only JSON tree: service configurations, the information service's
// configuration and every service's "params" are held in it.
//
// Text is parsed with Jansson (a key repeated within one object is rejected; text after the first
// complete top-level value is ignored; the top level must be an object or an array) and converted at
// once. While converting, an object that has a member whose key is one of the selector strings is
// replaced by that member's value, so one configuration file can carry values per build target and
// per storefront. Loaded documents live in a process-wide table under ids from 1 until released; the
// table belongs to the main thread.

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace platform::serialization {

class JsonObject {
public:
    // The int comes first: a node that was never given a value holds the int 0.
    using Value = std::variant<int, double, bool, std::string>;
    enum Type : int { TypeNone = 0, TypeObject = 1, TypeArray = 2, TypeValue = 3 };

    JsonObject() = default;
    JsonObject(const JsonObject&) = delete;
    JsonObject& operator=(const JsonObject&) = delete;
    ~JsonObject();

    // Stands for a member or item that does not exist; never part of a tree.
    [[nodiscard]] static const JsonObject* getNull();

    [[nodiscard]] const std::string& getName() const { return m_name; }
    [[nodiscard]] int getType() const { return m_type; }
    [[nodiscard]] bool isObject() const { return m_type == TypeObject; }
    [[nodiscard]] bool isArray() const { return m_type == TypeArray; }
    [[nodiscard]] bool isValue() const { return m_type == TypeValue; }
    [[nodiscard]] bool isNull() const { return this == getNull(); }

    // The members of an object in load order, or the items of an array.
    [[nodiscard]] const std::vector<std::unique_ptr<JsonObject>>& getChildren() const { return m_children; }
    [[nodiscard]] unsigned getArraySize() const { return static_cast<unsigned>(m_children.size()); }
    [[nodiscard]] const JsonObject* getChild(const std::string& key) const;
    [[nodiscard]] const JsonObject* getChildOrNull(const std::string& key) const;
    [[nodiscard]] const JsonObject* getItem(unsigned index) const;

    // True, with the value copied out, only when the node holds exactly that type; no conversions.
    // They look at the value alone, so asInt succeeds with 0 on objects, arrays and nulls.
    [[nodiscard]] bool asInt(int& out) const;
    [[nodiscard]] bool asDouble(double& out) const;
    [[nodiscard]] bool asBool(bool& out) const;
    [[nodiscard]] bool asString(std::string& out) const;

    [[nodiscard]] bool getInt(const std::string& key, int& out) const;
    [[nodiscard]] bool getBool(const std::string& key, bool& out) const;
    [[nodiscard]] bool getString(const std::string& key, std::string& out) const;

private:
    friend struct JsonObjectBuilder;

    std::string m_name;
    std::map<std::string, const JsonObject*> m_members;
    std::vector<std::unique_ptr<JsonObject>> m_children;
    Value m_value;
    int m_type = TypeNone;
};

// Sets id to the new document's id, or to 0 when the text does not load. Reads up to the first NUL.
void loadJsonDocument(const std::string& text, const std::vector<std::string>& selectors, unsigned& id);
// The document's root, or null for an id that is not loaded. Valid until the document is released.
[[nodiscard]] const JsonObject* getJsonDocument(unsigned id);
void releaseJsonDocument(unsigned id);

}  // namespace platform::serialization

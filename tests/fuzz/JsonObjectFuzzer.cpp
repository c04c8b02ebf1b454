// JSON text as service configurations and backend replies bring it: loaded, walked whole, released.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/serialization/JsonObject.h"

namespace {

using platform::serialization::JsonObject;

void walk(const JsonObject& object, int depth) {
    for (unsigned i = 0; i < object.getArraySize(); ++i) {
        (void)object.getItem(i);
    }
    for (const auto& child : object.getChildren()) {
        int number = 0;
        bool flag = false;
        std::string text;
        (void)object.getInt(child->getName(), number);
        (void)object.getBool(child->getName(), flag);
        (void)object.getString(child->getName(), text);
        (void)object.getChildOrNull(child->getName());
        if (depth < 64) {
            walk(*child, depth + 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    unsigned id = 0;
    platform::serialization::loadJsonDocument(std::string(reinterpret_cast<const char*>(data), size), {}, id);
    if (const JsonObject* root = platform::serialization::getJsonDocument(id)) {
        walk(*root, 0);
    }
    platform::serialization::releaseJsonDocument(id);
    return 0;
}

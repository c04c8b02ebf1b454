// Resource addresses as manifests, layouts and scripts bring them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/URI.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const engine::URI uri(text);
    (void)uri.getURI();
    (void)uri.getExtension();
    (void)std::hash<engine::URI>{}(uri);
    // The second parse takes the text that the first URI gives back, so the constructor also meets
    // getURI()'s own output; equality is computed but not required.
    const engine::URI again(uri.getURI());
    (void)(again == uri);
    return 0;
}

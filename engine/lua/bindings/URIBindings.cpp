/*
 * Lets scripts build, take apart and change URIs, mapping one class whose scheme and path are
 * properties and whose other answers are calls.
 */
#include "engine/lua/bindings/URIBindings.h"

#include <string>

#include "engine/core/URI.h"
#include "krlb/Krlb.h"

namespace engine::lua {

namespace {

void setScheme(URI& uri, const std::string& scheme) {
    uri.setScheme(scheme);
}
void setPath(URI& uri, const std::string& path) {
    uri.setPath(path);
}

}  // namespace

void registerURIBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    using krlb::Ctor;
    using Text = krlb::Exactly<std::string>;
    // The constructors differ by argument count: none, one string or two; Exactly keeps numbers
    // from passing as strings.
    krlb::defineClass<URI>(krlb::Scope(krlb::globals(L)), "URI")
        .constructor(krlb::overloads<Ctor<URI>, Ctor<URI, Text>, Ctor<URI, Text, Text>>)
        .method<&URI::getURI>("getURI")
        .method<&URI::getExtension>("getExtension")
        .method<&URI::isValid>("isValid")
        .property<&URI::scheme, &setScheme>("scheme")
        .property<&URI::path, &setPath>("path");
}

}  // namespace engine::lua

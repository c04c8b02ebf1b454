#pragma once
// The "load" static of a resource class's table (TextureResource.load, DynamicMeshResource.load,
// Material.load): a dispatcher of two forms, (uri) and (uri, parameters), the URI a string (numbers
// do not pass) and the parameters a table read by readParameterTable. The result is the resource of
// class T or of a class derived from it, as a shared holder, or nil when nothing of that class could
// be loaded.

#include <memory>
#include <string>

#include "engine/core/URI.h"
#include "engine/lua/bindings/ReadParameterTable.h"
#include "engine/resources/LoadOptions.h"
#include "engine/resources/Resources.h"
#include "krlb/Krlb.h"

namespace engine::lua {

namespace detail {

template <class T>
std::shared_ptr<T> load(const std::string& uri) {
    return Resources::instance().get<T>(URI(uri));
}

template <class T>
std::shared_ptr<T> loadWithParameters(const std::string& uri, const krlb::Table& parameters) {
    LoadOptions options;
    readParameterTable(parameters, options);
    return Resources::instance().get<T>(URI(uri), options.empty() ? nullptr : &options);
}

}  // namespace detail

template <class T>
inline constexpr lua_CFunction typedLoad = krlb::overloads<
    krlb::Fn<&detail::load<T>, krlb::Params<krlb::Exactly<std::string>>>,
    krlb::Fn<&detail::loadWithParameters<T>, krlb::Params<krlb::Exactly<std::string>, krlb::Table>>>;

}  // namespace engine::lua

#include "engine/lua/bindings/ResourceBindings.h"

#include <memory>
#include <string>

#include "engine/core/URI.h"
#include "engine/core/casting/ClassInfo.h"
#include "engine/lua/bindings/CallbackSignalBindings.h"
#include "engine/lua/bindings/ReadParameterTable.h"
#include "engine/lua/bindings/ShaderMaterialBuilderBindings.h"
#include "engine/lua/bindings/TypedLoad.h"
#include "engine/resources/GPUProgramResource.h"
#include "engine/resources/LoadFlags.h"
#include "engine/resources/LoadOptions.h"
#include "engine/resources/Material.h"
#include "engine/resources/MaterialProperties.h"
#include "engine/resources/Resource.h"
#include "engine/resources/ResourceGroup.h"
#include "engine/resources/Resources.h"
#include "krlb/Krlb.h"

namespace engine::lua {

namespace {

using krlb::Exactly;
using krlb::Params;
using Text = Exactly<std::string>;
using Group = std::shared_ptr<ResourceGroup>;

std::string uriText(const Resource& resource) {
    return resource.getURI().getURI();
}

Group makeGroup(const std::string& scheme) {
    return std::make_shared<ResourceGroup>(scheme);
}
Group makeGroupWithPath(const std::string& scheme, const std::string& path) {
    return std::make_shared<ResourceGroup>(scheme, path);
}

Resources* manager() {
    return &Resources::instance();
}

// A parameter argument of another type than a table gives no parameters.
std::shared_ptr<Resource> load(Resources& resources, const std::string& uri,
                               const casting::class_info& wanted, const krlb::Ref& parameters) {
    LoadOptions options;
    readParameterTable(parameters, options);
    return resources.get(URI(uri), options.empty() ? nullptr : &options, nullptr, LoadFlags::kBoth, wanted);
}

// The script's value is the caller's one reference: the copy made for this call goes first, so
// that a resource nothing else holds leaves the manager now and lives on in the value alone.
void unloadHeld(Resources& resources, std::shared_ptr<Resource> resource) {
    const Resource& held = *resource;
    resource.reset();
    resources.unload(held);
}

// Dispatched by hand, as the forms do not count the arguments: what follows the ones a form takes
// is ignored.
int unload(lua_State* L) {
    Resources& resources = krlb::check<Resources&>(L, 1);
    const bool text2 = lua_type(L, 2) == LUA_TSTRING;
    if (krlb::is<Group>(L, 2)) {
        resources.unload(krlb::check<Group>(L, 2));
    } else if (text2 && lua_type(L, 3) == LUA_TSTRING) {
        resources.unload(std::string(lua_tostring(L, 2)), std::string(lua_tostring(L, 3)));
    } else if (text2) {
        resources.unload(URI(lua_tostring(L, 2)));
    } else if (krlb::is<std::shared_ptr<Resource>>(L, 2)) {
        unloadHeld(resources, krlb::check<std::shared_ptr<Resource>>(L, 2));
    } else {
        krlb::raise(L, "no matching overload found for Resources::unload");
    }
    return 0;
}

void addResourceGroup(Resources& resources, const Group& group) {
    resources.addResourceGroup(group);
}
void removeResourceGroup(Resources& resources, const Group& group) {
    resources.removeResourceGroup(group);
}

}  // namespace

void registerResourceBindings(lua_State* L) {
    if (L == nullptr) {
        return;
    }
    const krlb::Scope root(krlb::globals(L));
    registerCallbackSignalBindings(L);

    krlb::ClassBinder<Resource>(L, "Resource").readOnly<&Resource::getId>("handle").readOnly<&uriText>("uri");
    using krlb::Factory;
    krlb::defineClass<ResourceGroup>(root, "ResourceGroup")
        .constructor(krlb::overloads<Factory<&makeGroup, Text>, Factory<&makeGroupWithPath, Text, Text>>)
        .method<&ResourceGroup::addResource>("addResource");

    // The material classes' members beyond loading and casting bind here with them.
    (void)krlb::defineClass<MaterialProperties>(root, "MaterialProperties");
    krlb::ClassBinder<Material>(L, "Material").defStatic("load", typedLoad<Material>);

    krlb::defineClass<Resources>(root, "Resources")
        .defStatic<&manager>("get")
        .method<&load, Params<Resources&, Text, const casting::class_info&, krlb::Ref>>("load")
        .method("unload", &unload)
        .method<&addResourceGroup>("addResourceGroup")
        .method<&removeResourceGroup>("removeResourceGroup")
        .method<&Resources::unloadUnreferencedResources>("unloadUnreferencedResources")
        .method<&Resources::unloadAll>("unloadAll");

    (void)krlb::ClassBinder<GPUProgramResource>(L, "GPUProgramResource");
    registerShaderMaterialBuilderBindings(L);
}

}  // namespace engine::lua

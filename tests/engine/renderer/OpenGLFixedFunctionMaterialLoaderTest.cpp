/*
 * Registers built-in materials in a fixed-function loader and checks which URIs it then serves,
 * both through the loader itself and through a resource manager. A listener on the static install
 * event adds three factories of its own while the loader is registering, so it has to be
 * subscribed before registerBuiltinMaterials runs. Captured log messages show what was registered,
 * and in which order. The listener lives on the test's stack while the event does not, so the test
 * unsubscribes it before returning.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/OpenGLFixedFunctionMaterial.h"
#include "engine/renderer/OpenGLFixedFunctionMaterialLoader.h"
#include "engine/resources/Resources.h"
#include "tests/support/ScopedDeviceSetting.h"

namespace {

using engine::Material;
using engine::OpenGLFixedFunctionMaterial;
using engine::OpenGLFixedFunctionMaterialLoader;
using engine::URI;

// A manager of the test's own, so that the process-wide one keeps its loaders.
class OwnResources final : public engine::Resources {};

// The name travels in the properties, which lets the test tell whose factory made a material. The
// loader is handed on because the test expects getLoader() to return it for overridden built-ins
// too.
std::shared_ptr<OpenGLFixedFunctionMaterial> named(const char* name,
                                                   OpenGLFixedFunctionMaterialLoader* loader) {
    engine::MaterialProperties properties;
    properties.name = name;
    return std::make_shared<OpenGLFixedFunctionMaterial>(loader, properties);
}

// Adds a factory over a built-in's URI, a new one and one that makes nothing.
struct Listener {
    OpenGLFixedFunctionMaterialLoader* loader;
    int heard;

    static void onInstall(void* self, OpenGLFixedFunctionMaterialLoader* installing) {
        auto& listener = *static_cast<Listener*>(self);
        // The event is static and so shared by all loaders; an install of another one must not
        // raise the count or receive these factories.
        if (installing != listener.loader) {
            return;
        }
        ++listener.heard;
        // The factory runs long after this function has returned, so it captures the loader
        // pointer by value.
        EXPECT_TRUE(installing->addFactory(URI("builtin://material/default_opaque"),
                                           [installing] { return named("mine", installing); }));
        EXPECT_TRUE(installing->addFactory(URI("builtin://material/extra"),
                                           [installing] { return named("extra", installing); }));
        // This factory is registered like the others, but a load of its URI ends without a
        // resource.
        EXPECT_TRUE(installing->addFactory(URI("builtin://material/nothing"),
                                           [] { return std::shared_ptr<OpenGLFixedFunctionMaterial>(); }));
    }
};

TEST(OpenGLFixedFunctionMaterialLoader, RegistersOnceAfterListenersAndServesOnlyItsURIs) {
    OpenGLFixedFunctionMaterialLoader loader;
    Listener listener{&loader, 0};
    OpenGLFixedFunctionMaterialLoader::getOnInstallLoadersEvent().subscribe(&Listener::onInstall, &listener);

    OwnResources resources;
    dbg::PrintCapture capture;
    loader.registerBuiltinMaterials(resources);
    EXPECT_TRUE(loader.isRegistered());
    EXPECT_EQ(listener.heard, 1);
    // The count takes in the listener's factories. It is asserted, like the number of messages
    // below, because front() needs a list that is not empty.
    ASSERT_EQ(loader.getFactories().size(), 24U);
    const std::vector<std::string> messages = capture.messages();
    ASSERT_EQ(messages.size(), 24U);
    EXPECT_EQ(messages.front(),
              "OpenGLFixedFunctionMaterialLoader - Registered builtin material "
              "'builtin://material/default_background'");
    EXPECT_TRUE(std::is_sorted(messages.begin(), messages.end()));

    // Every built-in URI is served with a material of its own each time the loader is asked.
    for (const Material::BuiltinEntry& entry : Material::builtinEntries()) {
        const URI& uri = Material::builtinURI(entry.builtin);
        const auto first = loader.load(resources, {}, uri, URI(), {}, Material::staticClassInfo());
        const auto second = loader.load(resources, {}, uri, URI(), {}, Material::staticClassInfo());
        // Asserted because the lines below read through the pointer. Two loads giving two objects
        // shows that the loader itself does not cache.
        ASSERT_TRUE(first.resource) << uri.getURI();
        EXPECT_NE(first.resource, second.resource);
        EXPECT_EQ(first.canonicalUri, uri);
        EXPECT_EQ(first.resource->getURI(), uri);
        EXPECT_EQ(first.resource->getLoader(), &loader) << uri.getURI();
    }
    // A listener's factory wins over the built-in of its URI, and a new one is served by the manager.
    EXPECT_EQ(resources.get<Material>(URI("builtin://material/default_opaque"))->properties.name, "mine");
    EXPECT_EQ(resources.get<Material>(URI("builtin://material/extra"))->properties.name, "extra");
    EXPECT_EQ(resources.get<Material>(URI("builtin://material/default_pointsprites"))->properties.name,
              "default/transparent");

    // Drops the registration messages, so that the check for silence below covers just the failed
    // loads and the second registration.
    capture.clear();
    for (const char* other : {"builtin://material/unknown", "file://material/default_opaque",
                              "builtin://material/nothing", "builtin://material/default_opaque/"}) {
        EXPECT_FALSE(loader.load(resources, {}, URI(other), URI(), {}, Material::staticClassInfo()).resource)
            << other;
    }
    // A second registration is a no-op: the listener is not called again and nothing is logged.
    loader.registerBuiltinMaterials(resources);
    EXPECT_EQ(listener.heard, 1);
    EXPECT_TRUE(capture.messages().empty());

    // While the device calls for the shader renderer, its own loader answers these URIs.
    {
        // The loader is already registered here, so the refusal shows that the version is
        // consulted at load time and not just at registration.
        const kr::test::ScopedDeviceSetting version("opengl.version.major", 2);
        EXPECT_FALSE(loader
                         .load(resources, {}, Material::builtinURI(Material::DefaultLines), URI(), {},
                               Material::staticClassInfo())
                         .resource);
    }
    // Takes the same function and pointer pair as subscribe. Left in place, it would leave the
    // event holding a pointer to a dead stack object.
    OpenGLFixedFunctionMaterialLoader::getOnInstallLoadersEvent().unsubscribe(&Listener::onInstall,
                                                                              &listener);
}

}  // namespace

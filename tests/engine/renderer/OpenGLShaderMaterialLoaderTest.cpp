/*
 * Registers small factories on a local loader, installs its table into a private resource manager,
 * and follows one URI from the log through lookup to the finished material. The steps build on
 * each other: registration comes before installation, the captured log is read and then cleared,
 * and only afterwards are materials fetched. A factory that yields null, an unknown URI and a
 * device set to version 1 all have to end in an empty result without a message.
 */
#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/dbg/Print.h"
#include "engine/renderer/OpenGLShaderMaterial.h"
#include "engine/renderer/OpenGLShaderMaterialLoader.h"
#include "engine/resources/Resources.h"
#include "tests/support/ScopedDeviceSetting.h"

namespace {

using engine::OpenGLShaderMaterial;
using engine::OpenGLShaderMaterialLoader;
using engine::URI;

// A manager of the test's own, so that the process-wide one keeps its loaders.
class OwnResources final : public engine::Resources {};

// The name is the only mark of which factory ran. The material is tied to the process-wide loader
// instance, not to the local loader under test.
std::shared_ptr<OpenGLShaderMaterial> makeNamed(const char* name) {
    engine::MaterialProperties properties;
    properties.name = name;
    return std::make_shared<OpenGLShaderMaterial>(&OpenGLShaderMaterialLoader::instance(), properties);
}

TEST(OpenGLShaderMaterialLoader, InstallsOnceInURIOrderAndServesItsFactories) {
    OpenGLShaderMaterialLoader loader;
    EXPECT_TRUE(loader.registerBuiltinMaterial(URI("builtin://test/zeta"), [] { return makeNamed("zeta"); }));
    EXPECT_TRUE(
        loader.registerBuiltinMaterial(URI("builtin://test/alpha"), [] { return makeNamed("alpha"); }));
    // A second registration under a taken URI is refused, so the "other" factory must never
    // replace the first.
    EXPECT_FALSE(
        loader.registerBuiltinMaterial(URI("builtin://test/alpha"), [] { return makeNamed("other"); }));
    // Registration accepts a factory that returns null; the empty result shows only when the URI
    // is loaded.
    EXPECT_TRUE(loader.registerBuiltinMaterial(URI("builtin://test/none"),
                                               [] { return std::shared_ptr<OpenGLShaderMaterial>(); }));

    OwnResources resources;
    dbg::PrintCapture capture;
    loader.installBuiltinLoaders(resources);
    // The repeated call must add no log lines: the total below stays at 3 + 22 = 25.
    loader.installBuiltinLoaders(resources);
    EXPECT_TRUE(loader.isInstalled());
    // The built-in ES 2.0 materials join the table while it installs; every name is logged in URI order.
    const std::vector<std::string> logged = capture.messages();
    EXPECT_EQ(logged.size(), 3U + 22U);
    EXPECT_TRUE(std::is_sorted(logged.begin(), logged.end()));
    std::vector<std::string> ours;
    std::copy_if(logged.begin(), logged.end(), std::back_inserter(ours),
                 [](const std::string& line) { return line.find("builtin://test/") != std::string::npos; });
    EXPECT_EQ(ours, (std::vector<std::string>{
                        "OpenGLShaderMaterialLoader - Registered builtin material 'builtin://test/alpha'",
                        "OpenGLShaderMaterialLoader - Registered builtin material 'builtin://test/none'",
                        "OpenGLShaderMaterialLoader - Registered builtin material 'builtin://test/zeta'"}));

    capture.clear();
    const auto alpha = resources.get<engine::Material>(URI("builtin://test/alpha"));
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->properties.name, "alpha");  // the first factory stays
    EXPECT_EQ(alpha->getURI(), URI("builtin://test/alpha"));
    // The first handle is still held here, so the second lookup has to return the same object, not
    // a new one from the factory.
    EXPECT_EQ(resources.get<engine::Material>(URI("builtin://test/alpha")), alpha);
    EXPECT_TRUE(alpha->createBinding());

    const auto result = loader.load(resources, {}, URI("builtin://test/none"), URI(), {},
                                    engine::Material::staticClassInfo());
    EXPECT_FALSE(result.resource);
    EXPECT_FALSE(loader
                     .load(resources, {}, URI("builtin://test/unknown"), URI(), {},
                           engine::Material::staticClassInfo())
                     .resource);
    EXPECT_TRUE(capture.messages().empty());

    // On a device that calls for the fixed-function renderer these names belong to its own loader.
    {
        // The setting applies to the load inside this scope only. The same load succeeds again
        // after the block, which shows that the version is checked at each load and not fixed at
        // installation.
        const kr::test::ScopedDeviceSetting version("opengl.version.major", 1);
        EXPECT_FALSE(loader
                         .load(resources, {}, URI("builtin://test/alpha"), URI(), {},
                               engine::Material::staticClassInfo())
                         .resource);
    }
    EXPECT_TRUE(
        loader
            .load(resources, {}, URI("builtin://test/alpha"), URI(), {}, engine::Material::staticClassInfo())
            .resource);
}

}  // namespace

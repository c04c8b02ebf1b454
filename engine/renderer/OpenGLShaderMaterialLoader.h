#pragma once
// The loader of the built-in GLSL materials: a table of factories by "builtin" URI, each making its
// material when the resource manager is first asked for that name. One loader serves the process;
// the shader renderer installs it, the ES 2.0 materials fill its table, and subscribers of the
// install event may add factories of their own before the table goes to the manager.

#include <map>
#include <memory>

#include "engine/core/URI.h"
#include "engine/core/evt/Event.h"
#include "engine/renderer/BuiltinMaterialTable.h"
#include "engine/resources/BasicResourceLoader.h"

namespace engine {

class OpenGLShaderMaterial;

class OpenGLShaderMaterialLoader final : public BasicResourceLoader {
    KR_CLASS(OpenGLShaderMaterialLoader, BasicResourceLoader)

    using Factory = BuiltinMaterialTable<OpenGLShaderMaterial>::Factory;

    // Ahead of the resource layer's plain stand-in materials, which serve the same names when no
    // renderer is there.
    static constexpr std::int32_t kPriority = 40;

    [[nodiscard]] static OpenGLShaderMaterialLoader& instance();
    // "OpenGLShaderMaterialLoader_onInstallLoaders", fired with the loader when it installs.
    [[nodiscard]] static evt::Event<OpenGLShaderMaterialLoader*>& getOnInstallLoadersEvent();

    OpenGLShaderMaterialLoader() = default;
    ~OpenGLShaderMaterialLoader() override;

    // False, keeping the first factory, when `name` has one already.
    bool registerBuiltinMaterial(const URI& name, const Factory& factory);
    // Once per process: fires the install event, registers the ES 2.0 materials and hands every name
    // to `resources` in URI order.
    void installBuiltinLoaders(Resources& resources);
    [[nodiscard]] bool isInstalled() const { return m_installed; }
    [[nodiscard]] const std::map<URI, Factory>& getFactories() const { return m_table.factories(); }

    // A new material for a URI of the table, filed under that URI; empty for any other URI, for a
    // factory that makes nothing, and on a device whose OpenGL version calls for the fixed-function
    // renderer.
    [[nodiscard]] LoadResult load(Resources& resources, const ResourceFetchFunction& fetch,
                                  const URI& requested, const URI& file, const LoadOptions& options,
                                  const casting::class_info& wanted) override;

private:
    BuiltinMaterialTable<OpenGLShaderMaterial> m_table;
    bool m_installed = false;
};

}  // namespace engine

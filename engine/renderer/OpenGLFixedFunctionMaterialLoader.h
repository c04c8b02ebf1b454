#pragma once
// The loader of the fixed-function materials: a table of factories by "builtin" URI, each making a
// fresh material whenever the resource manager asks for that name. One loader serves the process;
// the fixed-function renderer's construction registers it once, after subscribers of the install
// event have had the chance to add factories of their own (which win over a built-in of the same
// URI).

#include <map>
#include <memory>

#include "engine/core/URI.h"
#include "engine/core/evt/Event.h"
#include "engine/renderer/BuiltinMaterialTable.h"
#include "engine/resources/BasicResourceLoader.h"

namespace engine {

class OpenGLFixedFunctionMaterial;

class OpenGLFixedFunctionMaterialLoader final : public BasicResourceLoader {
    KR_CLASS(OpenGLFixedFunctionMaterialLoader, BasicResourceLoader)

    using Factory = BuiltinMaterialTable<OpenGLFixedFunctionMaterial>::Factory;

    // Ahead of the resource layer's plain stand-in materials, which serve some of the same names at
    // 50 when no renderer is there and, filed first, would win a tie.
    static constexpr std::int32_t kPriority = 40;

    [[nodiscard]] static OpenGLFixedFunctionMaterialLoader& instance();
    // "OpenGLFixedFunctionMaterialLoader_onInstallLoaders", fired with the loader when it registers.
    [[nodiscard]] static evt::Event<OpenGLFixedFunctionMaterialLoader*>& getOnInstallLoadersEvent();

    OpenGLFixedFunctionMaterialLoader() = default;
    ~OpenGLFixedFunctionMaterialLoader() override;

    // False, keeping the first factory, when `uri` has one already.
    bool addFactory(const URI& uri, const Factory& factory);
    // Once per process: fires the install event, adds the 22 built-in materials and hands every URI
    // of the table to `resources` in URI order.
    void registerBuiltinMaterials(Resources& resources);
    [[nodiscard]] bool isRegistered() const { return m_registered; }
    [[nodiscard]] const std::map<URI, Factory>& getFactories() const { return m_table.factories(); }

    // A new material for a URI of the table, filed under that URI; empty for any other URI, for a
    // factory that makes nothing, and while the device's OpenGL version calls for the shader renderer.
    [[nodiscard]] LoadResult load(Resources& resources, const ResourceFetchFunction& fetch,
                                  const URI& requested, const URI& file, const LoadOptions& options,
                                  const casting::class_info& wanted) override;

private:
    BuiltinMaterialTable<OpenGLFixedFunctionMaterial> m_table;
    bool m_registered = false;
};

}  // namespace engine

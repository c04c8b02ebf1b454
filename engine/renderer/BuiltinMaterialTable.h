#pragma once
// The factory table both built-in material loaders keep: one factory per "builtin" URI, handed to the
// resource manager by name and called whenever the manager asks for that name.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "engine/core/URI.h"
#include "engine/core/dbg/Print.h"
#include "engine/resources/BasicResourceLoader.h"
#include "engine/resources/Material.h"
#include "engine/resources/Resources.h"

namespace engine {

template <class MaterialType>
class BuiltinMaterialTable {
public:
    using Factory = std::function<std::shared_ptr<MaterialType>()>;

    // False, keeping the first factory, when `uri` has one already.
    bool add(const URI& uri, const Factory& factory) { return m_factories.try_emplace(uri, factory).second; }

    [[nodiscard]] const std::map<URI, Factory>& factories() const { return m_factories; }

    // Files every name with `resources` in URI order, `loader` answering them; `loaderName` heads the
    // report of each name.
    void registerWith(Resources& resources, BasicResourceLoader* loader, const char* loaderName,
                      std::int32_t priority) const {
        for (const auto& [uri, factory] : m_factories) {
            dbg::print("%s - Registered builtin material '%s'", loaderName, uri.getURI().c_str());
            resources.addBuiltinLoader(uri.path(), Material::staticClassInfo(), loader, priority);
        }
    }

    // A new material for `requested` carrying that URI; null when the table has no factory for it or
    // the factory makes nothing.
    [[nodiscard]] std::shared_ptr<MaterialType> make(const URI& requested) const {
        const auto found = m_factories.find(requested);
        if (found == m_factories.end() || !found->second) {
            return nullptr;
        }
        std::shared_ptr<MaterialType> material = found->second();
        if (material) {
            material->assignURI(requested);
        }
        return material;
    }

private:
    std::map<URI, Factory> m_factories;
};

}  // namespace engine

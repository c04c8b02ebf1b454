#include "engine/renderer/Renderer.h"

#include <map>
#include <utility>

namespace engine::renderer {

namespace {
struct FactoryTable {
    std::multimap<int, RendererFactory> factories;
    RendererFactory override_factory;
};

FactoryTable& factories() {
    static FactoryTable table;
    return table;
}
}  // namespace

void registerRendererFactory(int priority, RendererFactory factory) {
    factories().factories.emplace(priority, std::move(factory));
}

ScopedRendererFactory::ScopedRendererFactory(RendererFactory factory)
    : m_previous(std::exchange(factories().override_factory, std::move(factory))) {}

ScopedRendererFactory::~ScopedRendererFactory() {
    factories().override_factory = std::move(m_previous);
}

std::unique_ptr<Renderer> createRenderer() {
    auto& table = factories();
    if (table.override_factory) {
        return table.override_factory();
    }
    for (auto it = table.factories.rbegin(); it != table.factories.rend(); ++it) {
        if (auto renderer = it->second()) {
            return renderer;
        }
    }
    return nullptr;
}

}  // namespace engine::renderer

#include "engine/text/packer.h"

namespace engine {

packer::~packer() = default;

void packer::add(std::uint32_t key, Vector2<int> itemSize) {
    auto item = std::make_unique<Item>();
    item->key = key;
    item->rect = IntAABB(itemSize, {0, 0});
    m_items[key] = std::move(item);
}

const packer::Item* packer::get(std::uint32_t key) const {
    const auto found = m_items.find(key);
    return found != m_items.end() ? found->second.get() : nullptr;
}

}  // namespace engine

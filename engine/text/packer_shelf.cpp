#include "engine/text/packer_shelf.h"

#include <algorithm>
#include <vector>

namespace engine {

bool packer_shelf::pack() {
    if (m_items.empty()) {
        return false;
    }
    std::vector<Item*> order;
    order.reserve(m_items.size());
    for (const auto& [key, item] : m_items) {
        order.push_back(item.get());
    }
    // Stable over the map's key order, so that items of equal height keep the order of their keys.
    std::stable_sort(order.begin(), order.end(),
                     [](const Item* a, const Item* b) { return a->rect.size.y > b->rect.size.y; });

    const int width = m_size.x;
    const int height = m_size.y;
    int x = 0;
    int y = 0;
    int shelfBottom = order.front()->rect.size.y;
    for (Item* item : order) {
        const int w = item->rect.size.x;
        const int h = item->rect.size.y;
        if (width - x < w) {
            y = shelfBottom;
            x = 0;
            shelfBottom += h;
        }
        if (width - x < w || height - y < h) {
            return false;
        }
        item->rect = IntAABB::fromCorners({x, y}, {x + w, y + h});
        x += w;
    }
    return true;
}

}  // namespace engine

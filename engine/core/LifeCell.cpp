#include "engine/core/LifeCell.h"

#include <vector>

namespace engine {

namespace {
// The numbers given back, the last one first: new cells take the lowest numbers in use lately,
// which keeps an array indexed by them short and warm.
struct Indices {
    std::vector<std::uint32_t> free;
    std::uint32_t next = 1;
};

// Never destroyed: cells may go during the program's exit, after any static would have.
Indices& indices() {
    static auto* const all = new Indices();
    return *all;
}
}  // namespace

std::uint32_t LifeCell::takeIndex() {
    Indices& all = indices();
    if (all.free.empty()) {
        return all.next++;
    }
    const std::uint32_t index = all.free.back();
    all.free.pop_back();
    return index;
}

void LifeCell::giveBackIndex(std::uint32_t index) noexcept {
    Indices& all = indices();
    try {
        all.free.push_back(index);
    } catch (...) {
        // Without room to remember it the number is simply not handed out again.
    }
}

}  // namespace engine

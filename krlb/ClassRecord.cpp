#include "krlb/ClassRecord.h"

#include <unordered_map>

namespace krlb::detail {

namespace {
// Objects are pushed far more often than classes are registered: lookups go through a cache keyed
// by the type_info's address, refilled from the map (which compares types properly) on a miss.
std::unordered_map<const std::type_info*, ClassRecord*>& lookupCache() {
    static std::unordered_map<const std::type_info*, ClassRecord*> cache;
    return cache;
}
}  // namespace

std::map<std::type_index, ClassRecord*>& typeMap() {
    static std::map<std::type_index, ClassRecord*> map;
    return map;
}

void storeType(const std::type_info& type, ClassRecord* record) {
    typeMap()[std::type_index(type)] = record;
    lookupCache().clear();
}

ClassRecord* findType(const std::type_info& type) {
    auto& cache = lookupCache();
    const auto cached = cache.find(&type);
    if (cached != cache.end()) {
        return cached->second;
    }
    const auto& map = typeMap();
    const auto it = map.find(std::type_index(type));
    ClassRecord* const record = it == map.end() ? nullptr : it->second;
    cache.emplace(&type, record);
    return record;
}

}  // namespace krlb::detail

#include "krlb/ClassRecord.h"

namespace krlb::detail {

std::map<std::type_index, ClassRecord*>& typeMap() {
    static std::map<std::type_index, ClassRecord*> map;
    return map;
}

void storeType(const std::type_info& type, ClassRecord* record) { typeMap()[std::type_index(type)] = record; }

ClassRecord* findType(const std::type_info& type) {
    const auto& map = typeMap();
    const auto it = map.find(std::type_index(type));
    return it == map.end() ? nullptr : it->second;
}

}  // namespace krlb::detail

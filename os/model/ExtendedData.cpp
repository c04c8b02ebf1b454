#include "os/model/ExtendedData.h"

namespace os::model {

const DataMember* ExtendedData::findMember(std::string_view name) const {
    for (const DataMember& member : members) {
        if (member.name == name) {
            return &member;
        }
    }
    return nullptr;
}

std::optional<std::string> ExtendedData::convertString(std::string_view name) const {
    const DataMember* member = findMember(name);
    if (member == nullptr || member->type != DataType::String) {
        return std::nullopt;
    }
    return member->string_value;
}

}  // namespace os::model

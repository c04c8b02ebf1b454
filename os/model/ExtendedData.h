#pragma once
// Named values a file attaches to its records (a bone's, mesh's or material's user properties, a
// texture's file name): strings, integers or reals, in the order the file gives them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os::model {

enum class DataType : std::uint8_t { String, Integer, Real };

struct DataMember {
    std::string name;
    DataType type = DataType::String;
    std::string string_value;
    std::int32_t integer_value = 0;
    float real_value = 0;
};

class ExtendedData {
public:
    // The first member of that name, or null.
    [[nodiscard]] const DataMember* findMember(std::string_view name) const;
    // The text of the first member of that name when it is a string; nothing when there is no such
    // member or it holds another type.
    [[nodiscard]] std::optional<std::string> convertString(std::string_view name) const;

    std::vector<DataMember> members;
};

}  // namespace os::model

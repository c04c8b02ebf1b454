#pragma once
// The keys of secure binary records, as settings.
//
// Each kind of record names its key setting and passes the key it was built with as the default, so
// the files of a build keep verifying unless someone who configures the program sets another key
// (before the first file of that kind is read or written).

#include <cstdint>
#include <string>
#include <vector>

namespace platform::serialization {

class SecureKeys {
public:
    // The key set under `name`, or `defaultKey` when none is set.
    [[nodiscard]] static std::vector<std::uint8_t> get(const std::string& name,
                                                       const std::vector<std::uint8_t>& defaultKey);
    static void set(const std::string& name, std::vector<std::uint8_t> key);
    // Back to the default.
    static void reset(const std::string& name);
};

}  // namespace platform::serialization

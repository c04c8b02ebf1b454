// Property-list files as the secure property list reads them from the data folder: either format,
// parsed whole, then written back as XML and read again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "os/plist/PropertyListSerialization.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using os::plist::PropertyListSerialization;
    std::string error;
    const auto value = PropertyListSerialization::read(data, size, error);
    if (!value) {
        return 0;
    }
    const std::string xml = PropertyListSerialization::writeXML(*value);
    const auto again = PropertyListSerialization::read(xml.data(), xml.size(), error);
    // Everything read can be written and read back (NaN reals compare unequal, so only the presence
    // is checked).
    if (!again) {
        std::abort();
    }
    return 0;
}

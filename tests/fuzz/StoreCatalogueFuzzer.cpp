// Store catalogues as the bundle brings them.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "os/store/LocalStore.h"

// Parses the raw bytes as one catalogue and ignores the verdict; the product map and error text
// start empty for each input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::map<std::string, os::store::StoreProduct> products;
    std::string error;
    (void)os::store::parseCatalogue(std::string(reinterpret_cast<const char*>(data), size), products, error);
    return 0;
}

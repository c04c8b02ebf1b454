#pragma once
// The products the purchase service sells, from the "products" table of its service parameters:
//   "products": [{"name": "coins_small", "identifier": "com.example.coins.small", "metadata": "..."}, ...]
// The name is what scripts and the records use; the identifier is the store's.

#include <string>
#include <vector>

namespace platform::serialization {
class JsonObject;
}

namespace platform::iap {

struct ProductConfiguration {
    std::string name;
    std::string identifier;
    // The entry's "metadata" text, for the game; empty when absent or not text.
    std::string metadata;
};

// Never fails: entries without a name or an identifier, and a second entry of a name or identifier
// already read, are left out with a message; a missing table gives no products.
[[nodiscard]] std::vector<ProductConfiguration> readProductConfiguration(
    const serialization::JsonObject* params);

}  // namespace platform::iap

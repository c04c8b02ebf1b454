#pragma once
// A product the purchase service sells, shared between the service and scripts.

#include <string>

#include "platform/str/EncodedString.h"

namespace platform::iap {

class Product {
public:
    Product() = default;
    Product(const Product&) = default;
    Product& operator=(const Product&) = default;
    virtual ~Product() = default;

    // The configured name scripts know the product by.
    [[nodiscard]] virtual std::string getProductName() const = 0;
    // The store's identifier of the product.
    [[nodiscard]] virtual std::string getProductId() const = 0;
    [[nodiscard]] virtual float getPrice() const = 0;
    // The price as the store writes it for the buyer, the title and the description, in UTF-8.
    [[nodiscard]] virtual str::EncodedString getPriceString() const = 0;
    [[nodiscard]] virtual str::EncodedString getTitle() const = 0;
    [[nodiscard]] virtual str::EncodedString getDescription() const = 0;
};

}  // namespace platform::iap

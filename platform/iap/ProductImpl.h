/*
 * Holds one product's details as plain values: the constructor takes them over, the getters hand
 * out copies, and only the name has a setter. There is no lock in here, so the name has to be set
 * before other threads start reading the product.
 */
#pragma once
// The purchase service's record of one product, as the store answered it; the name is the configured
// one, set when a refresh keeps the product.

#include <string>
#include <utility>

#include "platform/iap/Product.h"

namespace platform::iap {

class ProductImpl final : public Product {
public:
    ProductImpl(std::string name, std::string storeIdentifier, float price, str::EncodedString priceString,
                str::EncodedString title, str::EncodedString description)
        : m_name(std::move(name)),
          m_store_identifier(std::move(storeIdentifier)),
          m_price(price),
          m_price_string(std::move(priceString)),
          m_title(std::move(title)),
          m_description(std::move(description)) {}

    [[nodiscard]] std::string getProductName() const override { return m_name; }
    [[nodiscard]] std::string getProductId() const override { return m_store_identifier; }
    // Single precision: 0.99 is held as about 0.99000001, so text for the buyer comes from
    // getPriceString instead.
    [[nodiscard]] float getPrice() const override { return m_price; }
    [[nodiscard]] str::EncodedString getPriceString() const override { return m_price_string; }
    [[nodiscard]] str::EncodedString getTitle() const override { return m_title; }
    [[nodiscard]] str::EncodedString getDescription() const override { return m_description; }

    // Strings returned earlier by getProductName are copies and keep the old name.
    void setProductName(std::string name) { m_name = std::move(name); }

private:
    std::string m_name;
    std::string m_store_identifier;
    float m_price;
    str::EncodedString m_price_string;
    str::EncodedString m_title;
    str::EncodedString m_description;
};

}  // namespace platform::iap

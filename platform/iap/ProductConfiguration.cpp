/*
 * Turns the "products" table into a list that keeps the table's order and in which no name or
 * identifier occurs twice. Entries are checked one at a time; a bad one is reported and skipped,
 * so it does not cost the entries after it.
 */
#include "platform/iap/ProductConfiguration.h"

#include <set>

#include "engine/core/dbg/Print.h"
#include "platform/serialization/JsonObject.h"

namespace platform::iap {

std::vector<ProductConfiguration> readProductConfiguration(const serialization::JsonObject* params) {
    std::vector<ProductConfiguration> products;
    if (params == nullptr) {
        return products;
    }
    const serialization::JsonObject* const table = params->getChildOrNull("products");
    if (table == nullptr || !table->isArray()) {
        return products;
    }
    std::set<std::string> names;
    std::set<std::string> identifiers;
    for (unsigned i = 0; i < table->getArraySize(); ++i) {
        const serialization::JsonObject* const entry = table->getItem(i);
        ProductConfiguration p;
        // getString converts nothing, so a name written as the number 5 counts as missing, just
        // like an empty one.
        if (entry == nullptr || !entry->isObject() || !entry->getString("name", p.name) ||
            !entry->getString("identifier", p.identifier) || p.name.empty() || p.identifier.empty()) {
            dbg::print(
                "readProductConfiguration - WARNING - product %u has no name or no identifier and is left "
                "out",
                i);
            continue;
        }
        // The name goes into its set before the identifier is tested: after a/x, an entry b/x is
        // dropped but b is now taken, so a later b/y is dropped too.
        if (!names.insert(p.name).second || !identifiers.insert(p.identifier).second) {
            dbg::print(
                "readProductConfiguration - WARNING - product \"%s\" (\"%s\") repeats a name or an "
                "identifier "
                "and is left out",
                p.name.c_str(), p.identifier.c_str());
            continue;
        }
        (void)entry->getString("metadata", p.metadata);
        products.push_back(std::move(p));
    }
    return products;
}

}  // namespace platform::iap

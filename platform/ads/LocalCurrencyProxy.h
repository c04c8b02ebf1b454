#pragma once
// The local network's currency delegate: turns the balances of the configured currencies into award
// notifications, each consumed from the balance once it was told.

#include <functional>
#include <string>
#include <vector>

namespace os::ads {
class LocalAdNetwork;
}

namespace platform::ads {

class LocalCurrencyProxy {
public:
    using Callback = std::function<void(const std::string& currencyType, unsigned amount)>;

    LocalCurrencyProxy(Callback callback, std::vector<std::string> currencyTypes);

    void clearProxyLink() { m_callback = nullptr; }
    // The network's balances were updated: every configured currency with a balance of 1 or more is
    // told and then taken off the balance (whether or not the link is still set).
    void balancesUpdated(os::ads::LocalAdNetwork& network) const;

    [[nodiscard]] const std::vector<std::string>& getCurrencyTypes() const { return m_currency_types; }

private:
    Callback m_callback;
    std::vector<std::string> m_currency_types;
};

}  // namespace platform::ads

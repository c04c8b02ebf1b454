/*
 * Feeds hand-built interface lists to the flag calculation, then reads the host's real list once
 * with a looser check. An interface counts when it is up and running, is not loopback and has an
 * address other than a link-local IPv6 one. The mobile flag is expected only when no other kind of
 * interface counts.
 */
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "os/device/Reachability.h"

namespace {

using namespace os::device;

struct Interface {
    const char* name;
    unsigned flags;
    const char* address;  // IPv4 or IPv6 text; null for an interface without an address
};

// An interface list shaped as getifaddrs returns it.
class InterfaceList {
public:
    explicit InterfaceList(const std::vector<Interface>& interfaces) {
        for (const Interface& interface : interfaces) {
            // The new entry is zeroed, so ifa_next and ifa_addr stay null unless they are set
            // below.
            ifaddrs& entry = m_entries.emplace_back();
            // The name is borrowed, not copied, so the text must outlive the list; the rows use
            // string literals. The cast is needed because ifa_name is not const.
            entry.ifa_name = const_cast<char*>(interface.name);
            entry.ifa_flags = interface.flags;
            if (interface.address != nullptr) {
                sockaddr_storage& storage = m_addresses.emplace_back();
                // inet_pton returns 1 only for text of the family asked for, so fe80::1 fails here
                // and is tried as IPv6 next. The storage is large enough for either kind of
                // address.
                if (::inet_pton(AF_INET, interface.address,
                                &reinterpret_cast<sockaddr_in&>(storage).sin_addr) == 1) {
                    storage.ss_family = AF_INET;
                } else if (::inet_pton(AF_INET6, interface.address,
                                       &reinterpret_cast<sockaddr_in6&>(storage).sin6_addr) == 1) {
                    storage.ss_family = AF_INET6;
                }
                entry.ifa_addr = reinterpret_cast<sockaddr*>(&storage);
            }
        }
        // Writing i + 1 < size() avoids the wrap-around that size() - 1 would have for an empty
        // list. The last entry keeps its null ifa_next, which ends the chain.
        for (std::size_t i = 0; i + 1 < m_entries.size(); ++i) {
            m_entries[i].ifa_next = &m_entries[i + 1];
        }
    }
    [[nodiscard]] const ifaddrs* head() const { return m_entries.empty() ? nullptr : &m_entries.front(); }

private:
    // A deque does not move its elements when it grows at the end, so the pointers held in
    // ifa_addr stay valid while later interfaces are added.
    std::deque<ifaddrs> m_entries;
    std::deque<sockaddr_storage> m_addresses;
};

TEST(Reachability, FlagsFromTheInterfaceList) {
    // Both flags are needed: the "down" row has one interface with only the first and one with
    // only the second.
    constexpr unsigned kUp = IFF_UP | IFF_RUNNING;
    struct Case {
        const char* label;
        std::vector<Interface> interfaces;
        std::uint32_t flags;
    };
    // The rows tell mobile interfaces apart by name alone: wwan0 and wwp0s20f0u6 are mobile, while
    // wlan0 and eth0 are not.
    const Case cases[] = {
        {"nothing", {}, 0},
        {"loopback only", {{"lo", kUp | IFF_LOOPBACK, "127.0.0.1"}, {"lo", kUp | IFF_LOOPBACK, "::1"}}, 0},
        {"ethernet",
         {{"lo", kUp | IFF_LOOPBACK, "127.0.0.1"}, {"eth0", kUp, "192.168.1.20"}},
         ReachabilityReachable},
        {"down", {{"eth0", IFF_UP, "192.168.1.20"}, {"wlan0", IFF_RUNNING, "10.0.0.2"}}, 0},
        {"link-local IPv6 only", {{"eth0", kUp, "fe80::1"}}, 0},
        {"global IPv6", {{"eth0", kUp, "fe80::1"}, {"eth0", kUp, "2001:db8::5"}}, ReachabilityReachable},
        {"no address", {{"eth0", kUp, nullptr}}, 0},
        {"mobile broadband", {{"wwan0", kUp, "10.64.0.3"}}, ReachabilityReachable | ReachabilityIsWWAN},
        {"mobile and wifi",
         {{"wwp0s20f0u6", kUp, "10.64.0.3"}, {"wlan0", kUp, "192.168.1.7"}},
         ReachabilityReachable},
    };
    for (const Case& c : cases) {
        const InterfaceList list(c.interfaces);
        EXPECT_EQ(reachabilityFlagsOf(list.head()), c.flags) << c.label;
    }
}

TEST(Reachability, TheLiveListCanBeRead) {
    const auto flags = readReachabilityFlags();
    ASSERT_TRUE(flags.has_value());
    // The host's connections are unknown, so the check only rules out bits other than these two.
    EXPECT_EQ(*flags & ~(ReachabilityReachable | ReachabilityIsWWAN), 0U);
}

}  // namespace

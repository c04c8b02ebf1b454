/*
 * Reduces the interface list to reachability flags and interprets such flags.
 * readReachabilityFlags fetches the list and reachabilityFlagsOf walks it; isConnected and
 * connectionType work on the flag value alone, so they also handle connection bits that the walk
 * does not set.
 */
#include "os/device/Reachability.h"

#include <cstring>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace os::device {

namespace {

[[nodiscard]] bool hasUsableAddress(const sockaddr* address) {
    // getifaddrs leaves the address null for an interface that has none.
    if (address == nullptr) {
        return false;
    }
    if (address->sa_family == AF_INET) {
        return true;
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        // An interface can give itself a link-local IPv6 address without any network behind it, so
        // such an address proves nothing.
        return !IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr) && !IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
    }
    return false;
}

[[nodiscard]] bool isMobileBroadband(const char* name) {
    return name != nullptr && std::strncmp(name, "ww", 2) == 0;
}

[[nodiscard]] bool connectsWithoutIntervention(std::uint32_t flags) {
    return (flags & (ReachabilityConnectionOnTraffic | ReachabilityConnectionOnDemand)) != 0 &&
           (flags & ReachabilityInterventionRequired) == 0;
}

}  // namespace

std::uint32_t reachabilityFlagsOf(const ifaddrs* interfaces) {
    bool reachable = false;
    bool onlyMobile = true;
    // An interface appears once for each of its addresses, and one usable entry is enough.
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        if ((flags & IFF_UP) == 0 || (flags & IFF_RUNNING) == 0 || (flags & IFF_LOOPBACK) != 0 ||
            !hasUsableAddress(entry->ifa_addr)) {
            continue;
        }
        reachable = true;
        // One serving entry of another kind clears this for good: wwan0 alone gives 2 + 262144 =
        // 262146, wwan0 with eth0 gives 2.
        onlyMobile = onlyMobile && isMobileBroadband(entry->ifa_name);
    }
    // onlyMobile is still true when nothing serves, so this case must leave before it is read.
    if (!reachable) {
        return 0;
    }
    return ReachabilityReachable | (onlyMobile ? ReachabilityIsWWAN : 0u);
}

std::optional<std::uint32_t> readReachabilityFlags() {
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0) {
        return std::nullopt;
    }
    const std::uint32_t flags = reachabilityFlagsOf(interfaces);
    ::freeifaddrs(interfaces);
    return flags;
}

bool isConnected(std::optional<std::uint32_t> flags) {
    if (!flags || (*flags & ReachabilityReachable) == 0) {
        return false;
    }
    return (*flags & ReachabilityConnectionRequired) == 0 || connectsWithoutIntervention(*flags) ||
           (*flags & ReachabilityIsWWAN) != 0;
}

std::string connectionType(std::optional<std::uint32_t> flags) {
    if (!flags || (*flags & ReachabilityReachable) == 0) {
        return "none";
    }
    // Tested before the connection bits, so a mobile link counts even when a connection is
    // required, in agreement with isConnected.
    if ((*flags & ReachabilityIsWWAN) != 0) {
        return "wwan";
    }
    if ((*flags & ReachabilityConnectionRequired) == 0 || connectsWithoutIntervention(*flags)) {
        return "lan";
    }
    return "none";
}

}  // namespace os::device

#pragma once
// Whether the network can be reached, told in the flags a reachability query for the zero address
// answers, read from the interface list (getifaddrs) at every call.
//
// An interface serves when it is up and running, is not the loopback, and has an IPv4 address or an
// IPv6 address that is not link-local. The network is reachable when some interface serves; it is
// reached through a mobile-broadband link (IsWWAN) when every serving interface is one ("ww..." names:
// wwan0, wwp0s20f0u6). Linux interfaces never wait for a connection to be made, so the connection flags
// stay clear.

#include <cstdint>
#include <optional>
#include <string>

struct ifaddrs;

namespace os::device {

enum ReachabilityFlag : std::uint32_t {
    ReachabilityReachable = 1u << 1,
    ReachabilityConnectionRequired = 1u << 2,
    ReachabilityConnectionOnTraffic = 1u << 3,
    ReachabilityInterventionRequired = 1u << 4,
    ReachabilityConnectionOnDemand = 1u << 5,
    ReachabilityIsWWAN = 1u << 18,
};

// None when the interfaces cannot be listed.
[[nodiscard]] std::optional<std::uint32_t> readReachabilityFlags();
// The flags for an interface list as getifaddrs returns it.
[[nodiscard]] std::uint32_t reachabilityFlagsOf(const ifaddrs* interfaces);

// Whether flags tell of a connection that can be used now: reachable, and either needing no connection
// to be made, or one made on traffic or on demand without the user's intervention, or through WWAN.
// Unreadable flags (none) are no connection.
[[nodiscard]] bool isConnected(std::optional<std::uint32_t> flags);
// The kind of that connection: "wwan", "lan", or "none" when there is no usable connection.
[[nodiscard]] std::string connectionType(std::optional<std::uint32_t> flags);

}  // namespace os::device

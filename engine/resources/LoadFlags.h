#pragma once

namespace engine {

// Two flags a caller passes with a request. The manager hands them along to the filing of the
// result and reads neither; they are kept so that callers and loaders can agree on them.
struct LoadFlags {
    bool first = true;
    bool second = true;

    static const LoadFlags kBoth;
    static const LoadFlags kFirstOnly;
    static const LoadFlags kSecondOnly;

    bool operator==(const LoadFlags&) const = default;
};

inline constexpr LoadFlags LoadFlags::kBoth{true, true};
inline constexpr LoadFlags LoadFlags::kFirstOnly{true, false};
inline constexpr LoadFlags LoadFlags::kSecondOnly{false, true};

}  // namespace engine

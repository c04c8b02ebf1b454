#include "os/model/SparseBoneArray.h"

#include <algorithm>
#include <vector>

#include "os/model/Skeleton.h"

namespace os::model {

namespace {

std::size_t chainLength(const Skeleton& skeleton, int bone) {
    std::size_t length = 0;
    for (int b = bone; b >= 0; b = skeleton.bones[static_cast<std::size_t>(b)].parent) {
        ++length;
    }
    return length;
}

}  // namespace

int buildSparseBoneArray(const Skeleton& skeleton, int bone, std::span<int> sparse, std::span<int> reverse) {
    if (bone < 0 || bone >= skeleton.boneCount() ||
        reverse.size() < static_cast<std::size_t>(skeleton.boneCount()) ||
        sparse.size() < chainLength(skeleton, bone)) {
        return 0;
    }
    std::fill(reverse.begin(), reverse.end(), -1);
    int count = 0;
    for (int b = bone; b >= 0; b = skeleton.bones[static_cast<std::size_t>(b)].parent) {
        reverse[static_cast<std::size_t>(b)] = count;
        sparse[static_cast<std::size_t>(count++)] = b;
    }
    return count;
}

int addToSparseBoneArray(const Skeleton& skeleton, int bone, int count, std::span<int> sparse,
                         std::span<int> reverse) {
    if (bone < 0 || bone >= skeleton.boneCount() || count < 0 ||
        static_cast<std::size_t>(count) > sparse.size() ||
        reverse.size() < static_cast<std::size_t>(skeleton.boneCount())) {
        return count;
    }
    std::vector<int> missing;
    for (int b = bone; b >= 0; b = skeleton.bones[static_cast<std::size_t>(b)].parent) {
        const int at = reverse[static_cast<std::size_t>(b)];
        if (at >= 0 && at < count && sparse[static_cast<std::size_t>(at)] == b) {
            break;  // the rest of the chain is listed already
        }
        missing.push_back(b);
    }
    if (missing.empty()) {
        return count;
    }
    if (static_cast<std::size_t>(count) + missing.size() > sparse.size()) {
        return count;
    }
    std::vector<int> merged(sparse.begin(), sparse.begin() + count);
    merged.insert(merged.end(), missing.begin(), missing.end());
    std::sort(merged.begin(), merged.end(), std::greater<>());
    for (std::size_t i = 0; i < merged.size(); ++i) {
        sparse[i] = merged[i];
        reverse[static_cast<std::size_t>(merged[i])] = static_cast<int>(i);
    }
    return static_cast<int>(merged.size());
}

}  // namespace os::model

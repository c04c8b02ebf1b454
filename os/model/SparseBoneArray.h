#pragma once
// A sparse bone array lists the bones a sampling needs (the chains from some bones to the root) in
// descending bone order, so its last entry is a root and, read from the end, parents come before
// their children. The reverse array, one entry per bone of the skeleton, gives each listed bone's
// position in it and -1 for the others. Sampling into a local pose through such an array writes entry
// i for bone sparse[i] (ModelInstance::sampleAnimationsSparse).

#include <span>

namespace os::model {

struct Skeleton;

// The chain from `bone` to its root. Returns the entries written; 0 (writing nothing) for a bone
// outside the skeleton, a sparse array too short for the chain or a reverse array shorter than the
// skeleton.
[[nodiscard]] int buildSparseBoneArray(const Skeleton& skeleton, int bone, std::span<int> sparse,
                                       std::span<int> reverse);
// Merges the chain of `bone` into an array of `count` entries, keeping the order and the reverse
// array. Returns the new count; `count` unchanged when the bone is outside the skeleton or the chain
// does not fit.
[[nodiscard]] int addToSparseBoneArray(const Skeleton& skeleton, int bone, int count, std::span<int> sparse,
                                       std::span<int> reverse);

}  // namespace os::model

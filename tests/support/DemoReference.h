#pragma once
// The actor demo's reference drawing, shared by every test that draws the demo's scene: the script
// run outside the engine into a description of the scene at its last frame, and numpy's drawing of
// that description compared with a frame read back as a PNG of 320 x 480 pixels.

#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"

namespace kr::test {

struct DemoFrameReport {
    // False when a script could not be run; `output` says why.
    bool ran = false;
    std::string output;
    long compared = 0;
    long mismatched = 0;
    // Each part's pixels in the comparison, in the drawing's order.
    std::vector<std::pair<std::string, long>> parts;
};

// Runs `script` (a demo script) in the plain LuaJIT interpreter for `frames` frames of `step` seconds
// and writes its description into `dir` as "description.json"; false, with the reason in `error`,
// when the interpreter fails.
[[nodiscard]] bool describeDemo(const TempDir& dir, const std::string& script, const std::string& frames,
                                const std::string& step, std::string& error);

// Compares `framePng` with numpy's drawing of the description in `dir`, the sky's picture read from
// `skyPng` and stored as `storage` says ("exact", or "pow2" for power-of-two storage).
[[nodiscard]] DemoFrameReport compareDemoFrame(const TempDir& dir, const std::string& skyPng,
                                               const std::string& framePng, const std::string& storage);

}  // namespace kr::test

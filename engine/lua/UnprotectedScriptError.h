#pragma once
// A script error raised outside every protected call, as the panic function hands it on.
//
// The VM ends the process after its panic function returns, with nothing shut down and nothing
// saved. Code that can shut down in order holds a Catcher while it runs and catches this error: the
// panic function then throws it instead of returning, the native frames in between unwind, and the
// catcher goes down its normal shutdown path. Without a Catcher on the thread the panic function
// reports and returns as before.

#include <stdexcept>

namespace engine::lua {

class UnprotectedScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    // While one lives on this thread, the panic function throws. Its owner must catch
    // UnprotectedScriptError.
    class Catcher {
    public:
        Catcher();
        Catcher(const Catcher&) = delete;
        Catcher& operator=(const Catcher&) = delete;
        ~Catcher();
    };

    // Whether a Catcher lives on this thread.
    [[nodiscard]] static bool caught();
};

}  // namespace engine::lua

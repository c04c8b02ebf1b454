// Every test program checks for leaks once its tests have run, before the process exits. The check
// that LeakSanitizer makes at exit races the GL driver's worker threads as the driver shuts them down,
// and its tracer has crashed stopping them; here every thread is still parked, and the exit-time
// check then has nothing left to do.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

namespace {

class LeakCheckBeforeExit final : public ::testing::Environment {
public:
    void TearDown() override { __lsan_do_leak_check(); }
};

// Owned by the test framework.
[[maybe_unused]] const ::testing::Environment* const g_leak_check =
    ::testing::AddGlobalTestEnvironment(new LeakCheckBeforeExit);

}  // namespace
#endif

// Every test program checks for leaks once its tests have run, before the process exits. The check
// that LeakSanitizer makes at exit races the GL driver's worker threads as the driver shuts them down,
// and its tracer has crashed stopping them; here every thread is still parked, and the exit-time
// check then has nothing left to do.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

// The sanitizer runtime of this compiler takes a dynamic TLS block whose start lies 16 bytes into a
// page for one with the header of glibc before 2.25 and reads the two words in front of it as that
// block's bounds: with an ordinary heap block there, the leak check's tracer scans a wild range and
// dies (signal 11), however clean the program. Which programs hit it depends only on where the
// allocator puts the libraries' TLS blocks (one more asset in a package was enough). Without the
// interception the check still scans every thread's stack, static TLS and registers; blocks that
// only a dlopen'ed library's dynamic TLS holds are the one thing it no longer sees.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}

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

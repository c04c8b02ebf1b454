#pragma once
// Counts the calls into the kernel that take or give back address space (brk, mmap, munmap, mremap,
// madvise), on the thread that started counting and on every thread, for a benchmark that must show
// a steady state taking none. A seccomp filter hands each of those calls to a watching thread, which
// counts it and lets it go on unchanged (no signal: the driver's threads block every signal). The
// filter cannot be removed again, so it is installed once, before the threads to be counted start
// (threads started earlier are not counted); each counted call costs a switch to the watcher.

#include <cstdint>
#include <string>

namespace kr::bench {

struct MemorySyscallCounts {
    std::uint64_t main_thread = 0;  // the thread that called startCountingMemorySyscalls
    std::uint64_t all_threads = 0;
};

// Installs the counter; false, with the reason, when the kernel refuses the filter.
[[nodiscard]] bool startCountingMemorySyscalls(std::string& error);
// The counts so far (zero before the counter was installed).
[[nodiscard]] MemorySyscallCounts memorySyscalls();

// Page faults (minor and major) of the calling thread and of the process so far.
struct PageFaults {
    std::uint64_t thread = 0;
    std::uint64_t process = 0;
};
[[nodiscard]] PageFaults pageFaults();

}  // namespace kr::bench

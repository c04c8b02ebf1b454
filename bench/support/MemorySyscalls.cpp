/*
 * Hands the watched system calls to a detached thread through a seccomp user notification and
 * reads page faults from getrusage. startCountingMemorySyscalls() launches the watcher first, then
 * installs the filter and passes the listener descriptor over through an atomic, where -1 means
 * "not yet" and -2 "failed". From then on the watcher alone raises the two counters, which
 * memorySyscalls() reads without a lock. pageFaults() shares none of this state and works without
 * the filter.
 */
#include "bench/support/MemorySyscalls.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <thread>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#if !defined(__x86_64__)
#error "the memory system call counter filters x86-64 system calls"
#endif

namespace kr::bench {
namespace {

std::atomic<std::uint64_t> g_main_thread{0};
std::atomic<std::uint64_t> g_all_threads{0};
// Set only after the filter is in place, so a repeated call returns true without stacking a second
// filter.
bool g_installed = false;

// Counts every call the filter hands over and lets it go on. The watcher runs from before the filter
// exists, so its own calls are never handed to it.
void watch(const std::atomic<int>* listener, pid_t mainThread) {
    int fd = -1;
    while ((fd = listener->load(std::memory_order_acquire)) == -1) {
        std::this_thread::yield();
    }
    if (fd < 0) {
        return;
    }
    for (;;) {
        // Zeroed afresh on each turn, because the kernel refuses a receive buffer that holds
        // anything else.
        seccomp_notif request{};
        if (ioctl(fd, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) {
            // ENOENT here means the caller died before its notification was fetched; like an
            // interrupted wait, that must not end the watcher.
            if (errno == EINTR || errno == ENOENT) {
                continue;
            }
            return;
        }
        // Counted before the reply: the caller stays blocked until then, so a call that has
        // returned is already in the totals.
        g_all_threads.fetch_add(1, std::memory_order_relaxed);
        if (static_cast<pid_t>(request.pid) == mainThread) {
            g_main_thread.fetch_add(1, std::memory_order_relaxed);
        }
        seccomp_notif_resp response{};
        response.id = request.id;
        response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        // ENOENT: the calling thread went away meanwhile.
        (void)ioctl(fd, SECCOMP_IOCTL_NOTIF_SEND, &response);
    }
}

}  // namespace

bool startCountingMemorySyscalls(std::string& error) {
    if (g_installed) {
        return true;
    }
    constexpr std::uint32_t kArch = offsetof(seccomp_data, arch);
    constexpr std::uint32_t kNr = offsetof(seccomp_data, nr);
    // Jump operands are instructions to skip. SYS_brk sits at index 4, so a match goes to 4 + 1 +
    // 5 = 10, the USER_NOTIF return; each later test skips one fewer. Adding a call means raising
    // the offsets above it.
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kArch),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kNr),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_brk, 5, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_mmap, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_munmap, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_mremap, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_madvise, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
    };
    const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};

    // Lives as long as the watcher, which is as long as the program.
    static std::atomic<int> listener{-1};
    std::thread(watch, &listener, static_cast<pid_t>(syscall(SYS_gettid))).detach();
    long fd = -1;
    // Without no_new_privs an unprivileged process may not install a filter, so it is set first.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        (fd = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter)) < 0) {
        error = std::string("seccomp filter: ") + std::strerror(errno);
        // Releases the watcher from its yield loop; a negative descriptor makes it return.
        listener.store(-2, std::memory_order_release);
        return false;
    }
    listener.store(static_cast<int>(fd), std::memory_order_release);
    g_installed = true;
    return true;
}

MemorySyscallCounts memorySyscalls() {
    return {g_main_thread.load(std::memory_order_relaxed), g_all_threads.load(std::memory_order_relaxed)};
}

// A query that fails leaves its field at zero.
PageFaults pageFaults() {
    PageFaults faults;
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) == 0) {
        faults.thread = static_cast<std::uint64_t>(usage.ru_minflt + usage.ru_majflt);
    }
    if (getrusage(RUSAGE_SELF, &usage) == 0) {
        faults.process = static_cast<std::uint64_t>(usage.ru_minflt + usage.ru_majflt);
    }
    return faults;
}

}  // namespace kr::bench

#include "tests/support/Xvfb.h"

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/Python.h"

namespace kr::test {

Xvfb::Xvfb() {
    int fds[2];
    if (::pipe(fds) != 0) {
        return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x600x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // The server writes its display number once it accepts connections.
    char text[16] = {};
    std::size_t used = 0;
    while (m_pid > 0 && used + 1 < sizeof text && ::read(fds[0], text + used, 1) == 1 && text[used] != '\n') {
        ++used;
    }
    ::close(fds[0]);
    if (used > 0) {
        m_display = ":" + std::string(text, used);
    }
}

Xvfb::~Xvfb() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

bool Xvfb::installed(const char* program) {
    return runCommand(std::string("command -v ") + program + " >/dev/null && echo yes").output == "yes\n";
}

}  // namespace kr::test

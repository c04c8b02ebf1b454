#pragma once
// An X server of the test's own (Xvfb) on a free display for as long as the object lives, so window
// tests neither need nor disturb the user's display. Xvfb picks the display number itself.

#include <string>

#include <sys/types.h>

namespace kr::test {

class Xvfb {
public:
    Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    ~Xvfb();

    // ":<n>", or empty when the server did not start.
    [[nodiscard]] const std::string& display() const { return m_display; }

    // Whether a program is on the PATH (tests skip when Xvfb or xdotool is missing).
    [[nodiscard]] static bool installed(const char* program);

private:
    pid_t m_pid = -1;
    std::string m_display;
};

}  // namespace kr::test

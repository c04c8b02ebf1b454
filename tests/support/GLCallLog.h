#pragma once
// Logs the GL calls the renderers make through their entry-point tables (ES 2.0 and ES 1.1) while it
// lives, and passes them on to GL (or, without a context, swallows them).

#include <cstddef>
#include <string>
#include <vector>

namespace kr::test {

struct GLCall {
    std::string name;          // "glEnable"
    std::vector<double> args;  // integers, floats and pointers (as addresses), in order

    bool operator==(const GLCall&) const = default;
};

class GLCallLog {
public:
    enum class Mode { Forward, Swallow };

    explicit GLCallLog(Mode mode = Mode::Forward);
    GLCallLog(const GLCallLog&) = delete;
    GLCallLog& operator=(const GLCallLog&) = delete;
    ~GLCallLog();

    [[nodiscard]] const std::vector<GLCall>& calls() const { return m_calls; }
    [[nodiscard]] std::size_t count(const std::string& name) const;
    // The names in order.
    [[nodiscard]] std::vector<std::string> names() const;
    void clear() { m_calls.clear(); }

    void record(const char* name, std::vector<double> args);
    [[nodiscard]] bool forwards() const { return m_mode == Mode::Forward; }

private:
    Mode m_mode;
    std::vector<GLCall> m_calls;
};

}  // namespace kr::test

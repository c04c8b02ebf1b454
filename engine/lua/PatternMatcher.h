#pragma once
// Script-language string patterns, as string.find, string.match, string.gmatch and string.gsub
// read them, with a bound on the work.
//
// The rules are the VM's own: character classes by ASCII ("%a", "%d", ... and "%z"), sets, "%b",
// "%f", back references, at most 32 captures, at most 200 nested items, and a pattern that ends at
// its first zero byte. Every kCheckInterval steps the matcher asks its check whether to go on: a
// pattern can backtrack for hours over a long subject, and the script state stops it at the time
// budget of the call.

#include <cstddef>
#include <string_view>

namespace engine::lua {

class PatternMatcher {
public:
    enum class Result { Match, NoMatch, Error, Stopped };

    static constexpr int kMaxCaptures = 32;
    static constexpr int kMaxDepth = 200;
    static constexpr unsigned kCheckInterval = 4096;
    // Capture lengths that mean something else: still open, or a position capture "()".
    static constexpr std::ptrdiff_t kUnfinished = -1;
    static constexpr std::ptrdiff_t kPosition = -2;

    struct Capture {
        std::size_t start = 0;
        std::ptrdiff_t length = 0;
    };

    // Asked every kCheckInterval steps; false stops the match.
    using Check = bool (*)(void* context);

    // The subject stays where it is while the matcher lives.
    explicit PatternMatcher(std::string_view subject, Check check = nullptr, void* context = nullptr);

    // Matches `pattern` (up to its first zero byte; a leading "^" is an ordinary character here,
    // callers anchor themselves) at `start` of the subject.
    [[nodiscard]] Result matchAt(std::size_t start, const char* pattern);

    // After a Match: where it ended, and its captures.
    [[nodiscard]] std::size_t end() const { return m_end_of_match; }
    [[nodiscard]] int captureCount() const { return m_level; }
    [[nodiscard]] const Capture& capture(int i) const { return m_captures[i]; }
    // After an Error: the VM's text for it.
    [[nodiscard]] const char* error() const { return m_error; }

private:
    const char* match(const char* s, const char* p);
    const char* classEnd(const char* p);
    const char* maxExpand(const char* s, const char* p, const char* ep);
    const char* minExpand(const char* s, const char* p, const char* ep);
    const char* startCapture(const char* s, const char* p, std::ptrdiff_t what);
    const char* endCapture(const char* s, const char* p);
    const char* matchBalance(const char* s, const char* p);
    const char* matchCapture(const char* s, int digit);
    // False once the match has failed or been stopped.
    [[nodiscard]] bool step(unsigned cost = 1);
    void fail(const char* message);

    const char* m_begin;
    const char* m_end;
    Check m_check;
    void* m_context;
    unsigned m_steps = 0;
    int m_depth = 0;
    int m_level = 0;
    Result m_result = Result::NoMatch;
    const char* m_error = "";
    std::size_t m_end_of_match = 0;
    Capture m_captures[kMaxCaptures];
};

}  // namespace engine::lua

#pragma once
// The engine's one diagnostic print. It formats and fires "onPrint" only when "onPrint" has
// subscribers, and returns at once otherwise.

#include <string>
#include <vector>

#include "engine/core/evt/Event.h"

namespace dbg {

// "onPrint": the formatted message as a C string.
[[nodiscard]] evt::Event<const char*>& onPrint();

void print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Collects every message printed while it lives (tests and tools). Printing is serialised, so
// messages from other threads arrive whole.
class PrintCapture {
public:
    PrintCapture();
    PrintCapture(const PrintCapture&) = delete;
    PrintCapture& operator=(const PrintCapture&) = delete;
    ~PrintCapture();

    [[nodiscard]] std::vector<std::string> messages() const;
    [[nodiscard]] bool contains(const std::string& text) const;
    void clear();

private:
    static void onMessage(void* self, const char* message);
    std::vector<std::string> m_messages;
};

}  // namespace dbg

/*
 * Formats diagnostic messages and hands them to the subscribers of one event; a capture object is
 * a ready subscriber that stores them. One mutex covers formatting, firing, and the captures'
 * subscriptions and stored messages. It is recursive because a subscriber runs with it held and
 * may itself print or query a capture.
 */
#include "engine/core/dbg/Print.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace dbg {

namespace {
std::recursive_mutex& printMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}
}  // namespace

evt::Event<const char*>& onPrint() {
    static evt::Event<const char*> event(
        "onPrint",
        "Signals that a message was printed out using dbg::print(). Passes the message as a const char*");
    return event;
}

void print(const char* format, ...) {
    std::lock_guard lock(printMutex());
    auto& event = onPrint();
    if (!event.hasSubscribers()) {
        return;
    }
    va_list args;
    va_start(args, format);
    // Measuring consumes an argument list, so it works on a copy and the second pass uses the
    // original.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        va_end(args);
        return;
    }
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    event.fire(text.data());
}

PrintCapture::PrintCapture() {
    std::lock_guard lock(printMutex());
    onPrint().subscribe(&PrintCapture::onMessage, this);
}

PrintCapture::~PrintCapture() {
    // Waits for a print in another thread to finish firing, so that it does not call into an
    // object being destroyed.
    std::lock_guard lock(printMutex());
    onPrint().unsubscribe(&PrintCapture::onMessage, this);
}

// Takes no lock because print already holds it. The text is copied, since print's buffer dies on
// return.
void PrintCapture::onMessage(void* self, const char* message) {
    static_cast<PrintCapture*>(self)->m_messages.emplace_back(message);
}

std::vector<std::string> PrintCapture::messages() const {
    std::lock_guard lock(printMutex());
    return m_messages;
}

bool PrintCapture::contains(const std::string& text) const {
    std::lock_guard lock(printMutex());
    return std::any_of(m_messages.begin(), m_messages.end(),
                       [&](const std::string& m) { return m.find(text) != std::string::npos; });
}

void PrintCapture::clear() {
    std::lock_guard lock(printMutex());
    m_messages.clear();
}

}  // namespace dbg

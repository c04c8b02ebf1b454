#pragma once
// The process clock: seconds since timer::initialize, from the monotonic clock.

namespace timer {

void initialize();
[[nodiscard]] double getTime();

// While it lives, getTime returns what the given function returns (tests drive time by hand).
class ScopedClock {
public:
    using Source = double (*)(void* userData);
    ScopedClock(Source source, void* userData);
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
    ~ScopedClock();

private:
    Source m_previous_source;
    void* m_previous_user_data;
};

// A hand-set clock for tests: getTime returns `now` while the ManualClock lives.
class ManualClock {
public:
    explicit ManualClock(double start = 0.0) : m_now(start), m_scope(&ManualClock::read, this) {}
    void set(double now) { m_now = now; }
    void advance(double seconds) { m_now += seconds; }
    [[nodiscard]] double now() const { return m_now; }

private:
    static double read(void* self) { return static_cast<ManualClock*>(self)->m_now; }
    double m_now;
    ScopedClock m_scope;
};

}  // namespace timer

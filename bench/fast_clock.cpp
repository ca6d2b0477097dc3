// SPDX-License-Identifier: MIT
// A time source for the side-by-side benchmark, loaded into airplot with LD_PRELOAD: the
// monotonic clock runs FAST_CLOCK_FACTOR times faster from the start of the process until it has
// gone FAST_CLOCK_SECONDS seconds, and waits in select are shortened to match, so that the program
// takes a whole chart's readings in a few seconds, unchanged; from then on the clock goes at the
// real rate, on from where it was. The wall clock is left alone.
#include <dlfcn.h>
#include <sys/select.h>
#include <time.h>

#include <cstdlib>

namespace {

using ClockGettime = int (*)(clockid_t, timespec*);
using Select = int (*)(int, fd_set*, fd_set*, fd_set*, timeval*);

ClockGettime real_clock_gettime() {
    static const auto real = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
    return real;
}

double seconds_of(const timespec& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Speed {
    double factor = 1.0;
    double fast_seconds = 0.0;  // on the fast clock
    double origin = 0.0;        // the real monotonic clock when the process started
};

// Set before main, while the process has one thread; a factor of 0 until then, which leaves
// the clock alone.
const Speed speed = [] {
    Speed read;
    if (const char* f = std::getenv("FAST_CLOCK_FACTOR")) read.factor = std::atof(f);
    if (const char* s = std::getenv("FAST_CLOCK_SECONDS")) read.fast_seconds = std::atof(s);
    if (!(read.factor >= 1.0)) read.factor = 1.0;
    timespec now{};
    if (real_clock_gettime()(CLOCK_MONOTONIC, &now) == 0) read.origin = seconds_of(now);
    return read;
}();

// The clocks that count from the same origin as the one read at the start (steady_clock's).
bool monotonic(clockid_t id) {
    return id == CLOCK_MONOTONIC || id == CLOCK_MONOTONIC_COARSE;
}

// How far the fast clock has gone at the real time `now`.
double fast_elapsed(double now) {
    const double real = now - speed.origin;
    const double fast_part = speed.fast_seconds / speed.factor;  // the fast phase, in real time
    return real < fast_part ? real * speed.factor : speed.fast_seconds + (real - fast_part);
}

bool in_fast_phase() {
    timespec now{};
    if (!(speed.factor > 1.0) || real_clock_gettime()(CLOCK_MONOTONIC, &now) != 0) return false;
    return fast_elapsed(seconds_of(now)) < speed.fast_seconds;
}

}  // namespace

extern "C" int clock_gettime(clockid_t id, timespec* t) {
    const int status = real_clock_gettime()(id, t);
    if (status != 0 || !monotonic(id) || !(speed.factor > 1.0)) return status;
    const double fast = speed.origin + fast_elapsed(seconds_of(*t));
    t->tv_sec = static_cast<time_t>(fast);
    t->tv_nsec = static_cast<long>((fast - static_cast<double>(t->tv_sec)) * 1e9);
    return status;
}

extern "C" int select(int count, fd_set* read, fd_set* write, fd_set* except, timeval* timeout) {
    static const auto real = reinterpret_cast<Select>(dlsym(RTLD_NEXT, "select"));
    if (timeout && in_fast_phase()) {
        const double seconds =
            (static_cast<double>(timeout->tv_sec) + timeout->tv_usec * 1e-6) / speed.factor;
        timeout->tv_sec = static_cast<time_t>(seconds);
        timeout->tv_usec = static_cast<suseconds_t>((seconds - timeout->tv_sec) * 1e6);
    }
    return real(count, read, write, except, timeout);
}

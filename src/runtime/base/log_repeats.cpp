// Repeated log lines: each message format is written a bounded number of
// times; the lines held back after that are summed up in one line each when
// log_flush_repeats is called.
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/base/log.h"
#include "runtime/base/log_internal.h"

namespace {

constexpr uint32_t kFormats = 256;
constexpr size_t kTextBytes = 200;

struct Repeat {
    const char* format;
    uint32_t written;
    uint32_t held;
    char last[kTextBytes];  // the last line held back, cut short
};

Repeat repeats[kFormats];
uint32_t repeat_count = 0;
bool flushing = false;
std::atomic<bool> muted(false);
std::atomic_flag busy = ATOMIC_FLAG_INIT;

void lock() {
    while (busy.test_and_set(std::memory_order_acquire)) {}
}
void unlock() { busy.clear(std::memory_order_release); }

}  // namespace

bool log_admit(const char* format, const char* text) {
    lock();
    bool admit = true;
    if (!flushing) {
        Repeat* r = nullptr;
        for (uint32_t i = 0; i < repeat_count && !r; ++i)
            if (repeats[i].format == format) r = &repeats[i];
        if (!r && repeat_count < kFormats) {
            r = &repeats[repeat_count++];
            r->format = format;
            r->written = 0;
            r->held = 0;
        }
        // A table full of formats lets the others through: there are only
        // so many in the program.
        if (r && r->written >= LOG_REPEAT_LIMIT) {
            admit = false;
            if (r->held < UINT32_MAX) r->held += 1;
            std::strncpy(r->last, text, kTextBytes - 1);
            r->last[kTextBytes - 1] = 0;
        } else if (r) {
            r->written += 1;
        }
    }
    unlock();
    return admit;
}

void log_flush_repeats() {
    lock();
    Repeat held[kFormats];
    uint32_t n = 0;
    for (uint32_t i = 0; i < repeat_count; ++i)
        if (repeats[i].held) held[n++] = repeats[i];
    repeat_count = 0;
    flushing = true;
    unlock();
    for (uint32_t i = 0; i < n; ++i) log_printf("%s \xE2\x80\xA6 %u more like this.", held[i].last, held[i].held);
    lock();
    flushing = false;
    unlock();
}

void log_mute(bool on) { muted.store(on, std::memory_order_relaxed); }

void log_vwrite(const char* format, va_list args, void (*write)(const char* text)) {
    if (muted.load(std::memory_order_relaxed)) return;
    char small[512];
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(small, sizeof small, format, args);
    char* text = small;
    if (n >= 0 && static_cast<size_t>(n) >= sizeof small) {
        text = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
        if (text) std::vsnprintf(text, static_cast<size_t>(n) + 1, format, again);
    }
    va_end(again);
    if (n < 0 || !text) return;
    if (log_admit(format, text)) write(text);
    if (text != small) std::free(text);
}

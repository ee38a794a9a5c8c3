// Repeated log lines: each message format is written a bounded number of
// times for each kind of node, and the lines between two flushes a bounded
// number of bytes; the lines held back after that are summed up in one line
// for each format and kind when log_flush_repeats is called.
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/base/log.h"
#include "runtime/base/log_internal.h"

namespace {

// More than the program's pairs of format and kind; the last one counts
// the lines of any pair that finds the others taken.
constexpr uint32_t kRepeats = 256;
constexpr size_t kTextBytes = 200;
// The lines written between two flushes are at most LOG_PERIOD_BYTES: with
// one summing-up line of at most kTextBytes and its count for each pair, a
// package's loading and its run log well under 100 KB.
constexpr uint64_t kPeriodBytes = LOG_PERIOD_BYTES;

struct Repeat {
    const char* format;
    const char* kind;
    uint32_t written;
    uint32_t held;
    bool mixed;             // the last one: lines of other pairs counted too
    char last[kTextBytes];  // the last line held back, cut short
};

Repeat repeats[kRepeats];
uint32_t repeat_count = 0;
uint64_t period_bytes = 0;
const char* current_kind = nullptr;
bool flushing = false;
std::atomic<bool> muted(false);
std::atomic_flag busy = ATOMIC_FLAG_INIT;

void lock() {
    while (busy.test_and_set(std::memory_order_acquire)) {}
}
void unlock() { busy.clear(std::memory_order_release); }

Repeat* find_repeat(const char* format, const char* kind) {
    for (uint32_t i = 0; i < repeat_count; ++i)
        if (repeats[i].format == format && repeats[i].kind == kind) return &repeats[i];
    if (repeat_count == kRepeats) {
        repeats[kRepeats - 1].mixed = true;
        return &repeats[kRepeats - 1];
    }
    Repeat* r = &repeats[repeat_count++];
    r->format = format;
    r->kind = kind;
    r->mixed = false;
    r->written = 0;
    r->held = 0;
    return r;
}

// Whether the text names the kind as a word of its own.
bool names_kind(const char* text, const char* kind) {
    const size_t n = std::strlen(kind);
    if (n == 0) return true;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    for (const char* at = std::strstr(text, kind); at; at = std::strstr(at + 1, kind))
        if ((at == text || !letter(at[-1])) && !letter(at[n])) return true;
    return false;
}

// The summing-up line: the last line held back and the count, and the kind
// of node when the line does not name it (the text cut short to make room).
void write_summary(const Repeat* r) {
    if (!r->kind || r->mixed || names_kind(r->last, r->kind)) {
        log_printf("%s \xE2\x80\xA6 %u more like this.", r->last, r->held);
        return;
    }
    const size_t room = kTextBytes - 1, label = std::strlen(r->kind) + 9;
    const int keep = static_cast<int>(room > label ? room - label : 0);
    log_printf("%.*s \xE2\x80\xA6 %u more like this (%s nodes).", keep, r->last, r->held, r->kind);
}

}  // namespace

void log_set_kind(const char* kind) {
    lock();
    current_kind = kind;
    unlock();
}

bool log_admit(const char* format, const char* text) {
    lock();
    bool admit = true;
    if (!flushing) {
        Repeat* r = find_repeat(format, current_kind);
        // A line counts with its line end ("\r\n" on Windows).
        const uint64_t bytes = std::strlen(text) + 2;
        if (r->written >= LOG_REPEAT_LIMIT || bytes > kPeriodBytes - period_bytes) {
            admit = false;
            if (r->held < UINT32_MAX) r->held += 1;
            std::strncpy(r->last, text, kTextBytes - 1);
            r->last[kTextBytes - 1] = 0;
        } else {
            r->written += 1;
            period_bytes += bytes;
        }
    }
    unlock();
    return admit;
}

void log_flush_repeats() {
    // While flushing, log_admit lets every line through and leaves the table
    // alone, so it is read here without the lock.
    lock();
    const uint32_t n = repeat_count;
    flushing = true;
    unlock();
    for (uint32_t i = 0; i < n; ++i)
        if (repeats[i].held) write_summary(&repeats[i]);
    lock();
    repeat_count = 0;
    period_bytes = 0;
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

// The engine log: standard output, "engine.log" and the console's sink.
//
// engine.log (text, written here, never read): every entry is a line break followed by the
// entry's text, appended as it is logged, so the file starts with a line break and ends without
// one. Progress lines (texts that begin with '\n') are never written to it.
//
// The state is plain data without destructors, so logging stays usable while static objects
// are destroyed at process end (the allocator logs its statistics then).
#include "core/log.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#else
#include <cfenv>
#endif

namespace {

const char* const DEFAULT_LOG_FILE = "engine.log";

char* g_file_path = nullptr; // malloc'ed; null means DEFAULT_LOG_FILE
bool g_stdout = true;
bool g_started = false;
Log_Sink g_sink = nullptr;
void* g_sink_context = nullptr;

const char* File_Path() {
    return g_file_path ? g_file_path : DEFAULT_LOG_FILE;
}

// Appends prefix and text to the log file; an unopenable file drops the entry silently.
void Append_To_File(const char* prefix, const char* text) {
    FILE* f = fopen(File_Path(), "a");
    if (!f)
        return;
    fputs(prefix, f);
    fputs(text, f);
    fclose(f);
}

void Write_Stdout(const char* prefix, const char* text) {
    if (!g_stdout)
        return;
    fputs(prefix, stdout);
    fputs(text, stdout);
    fflush(stdout);
}

} // namespace

void Log_VPrintf(const char* format, va_list args) {
    char text[LOG_BUFFER_SIZE];
    if (vsnprintf(text, sizeof text, format ? format : "", args) < 0)
        text[0] = 0;
    if (text[0] == '\n') {
        Write_Stdout("\r", text + 1);
    } else {
        Write_Stdout("\n", text);
        // The same entry Log_To_File("\n%s", text) writes, without cutting the text a second
        // time at the buffer size.
        Append_To_File("\n", text);
    }
    if (g_sink)
        g_sink(text, g_sink_context);
}

void Log_Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Log_VPrintf(format, args);
    va_end(args);
}

void Log_To_File(const char* format, ...) {
    char text[LOG_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    if (vsnprintf(text, sizeof text, format ? format : "", args) < 0)
        text[0] = 0;
    va_end(args);
    Append_To_File("", text);
}

void Log_Start() {
    FILE* f = fopen(File_Path(), "w");
    if (f)
        fclose(f);
    g_started = true;
}

// Log_Start holds nothing open between entries; there is nothing to release.
void Log_Stop() {}

bool Log_Started() {
    return g_started;
}

void Log_Set_File(const char* host_path) {
    char* copy = nullptr;
    if (host_path) {
        size_t length = strlen(host_path);
        copy = static_cast<char*>(malloc(length + 1));
        if (!copy)
            return; // keep the previous file
        memcpy(copy, host_path, length + 1);
    }
    free(g_file_path);
    g_file_path = copy;
}

void Log_Set_Stdout(bool on) {
    g_stdout = on;
}

void Log_Set_Sink(Log_Sink sink, void* context) {
    g_sink = sink;
    g_sink_context = sink ? context : nullptr;
}

void Set_FPU_Mode() {
#if defined(__x86_64__) || defined(__i386__)
    // x87 control word: precision control (bits 8-9) = 10b, 53-bit; rounding control (bits
    // 10-11) = 00b, nearest; the exception masks (bits 0-5) stay. Then clear pending flags.
    uint16_t control;
    __asm__ __volatile__("fnstcw %0" : "=m"(control));
    control = uint16_t((control & ~0x0F00u) | 0x0200u);
    __asm__ __volatile__("fldcw %0" : : "m"(control));
    __asm__ __volatile__("fnclex");
    // SSE, which does the float and double arithmetic on x86-64: rounding (bits 13-14) to
    // nearest, pending flags (bits 0-5) cleared; masks, flush-to-zero and denormals-are-zero
    // stay as they are.
    _mm_setcsr(_mm_getcsr() & ~(0x6000u | 0x003Fu));
#else
    fesetround(FE_TONEAREST);
    feclearexcept(FE_ALL_EXCEPT);
#endif
}

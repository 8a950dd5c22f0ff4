/*
 * Turns message texts into Engine_Error throws; the variant with a heading also logs the whole
 * text before throwing.
 */
#include "core/error.h"

#include "core/log.h"

#include <cstdarg>
#include <cstdio>

void Throw_Text(const char* text) {
    // Null becomes an empty message, as std::string must not be built from a null pointer.
    throw Engine_Error(text ? text : "");
}

void Throw_Logged_Error(const char* heading, const char* format, va_list args) {
    char buffer[10000];
    vsnprintf(buffer, sizeof buffer, format, args);
    // Joined after formatting, so a percent sign in heading stays literal and the buffer's limit
    // of 9,999 characters leaves heading uncut.
    std::string whole = std::string(heading) + buffer;
    Log_Printf("Error: %s", whole.c_str());
    throw Engine_Error(whole);
}

void Throw_Format(const char* format, ...) {
    char buffer[10000];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    // Must precede the throw, which leaves the function.
    va_end(args);
    throw Engine_Error(buffer);
}

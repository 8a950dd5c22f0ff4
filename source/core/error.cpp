#include "core/error.h"

#include <cstdarg>
#include <cstdio>

void Throw_Text(const char* text) { throw Engine_Error(text ? text : ""); }

void Throw_Format(const char* format, ...) {
    char buffer[10000];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    throw Engine_Error(buffer);
}

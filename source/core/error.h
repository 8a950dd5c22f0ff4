// The engine's one exception: a message text. Operations that abort throw it; the phase
// boundaries (start-up, the frame loop, shutdown) catch it and show or log the text; readers
// catch, clean up and rethrow. Texts are shown to the player as they are.
#pragma once

#include <cstdarg>
#include <string>

class Engine_Error {
  public:
    explicit Engine_Error(std::string text_) : message(std::move(text_)) {}
    const char* Text() const { return message.c_str(); }
    const std::string& String() const { return message; }

  private:
    std::string message;
};

[[noreturn]] void Throw_Text(const char* text);
// printf-style formatting from code (never a format taken from data), bounded to 10,000 bytes.
[[noreturn]] void Throw_Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The fatal errors of a subsystem: the text is `heading` ("Error in sound manager\n", ...)
// followed by the formatted text (bounded to 10,000 bytes); it is logged as "Error: %s" and
// thrown.
[[noreturn]] void Throw_Logged_Error(const char* heading, const char* format, va_list args)
    __attribute__((format(printf, 2, 0)));

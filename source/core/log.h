// Diagnostic output: every line goes to standard output and is appended to "engine.log" in
// the working directory (opened and closed for every line, emptied by Log_Start).
// A text that begins with '\n' is a progress line: it overwrites the current line of standard
// output ("\r" + text) and is not written to the file. Formatting is bounded (texts longer than
// LOG_BUFFER_SIZE - 1 characters are cut). Never pass text from data files as the format:
// use Log_Printf("%s", text).
#pragma once

#include <cstdarg>

constexpr int LOG_BUFFER_SIZE = 10000;

void Log_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log_VPrintf(const char* format, va_list args);
void Log_To_File(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Empties "engine.log". Called by the entry point before anything is logged.
void Log_Start();
void Log_Stop();
// True once Log_Start has run in this process (stays true after Log_Stop). The allocator's
// end-of-process statistics are logged only then, so tests never write a log by accident.
bool Log_Started();
// Where the log file lives (default "engine.log" in the working directory; null restores it);
// tests redirect it. An entry whose file cannot be opened is dropped from the file only.
void Log_Set_File(const char* host_path);
// Whether lines also go to standard output (default yes).
void Log_Set_Stdout(bool on);
// A sink that sees every finished log text (the console installs one); null removes it.
// The text is the formatted text as given (progress lines keep their leading '\n').
typedef void (*Log_Sink)(const char* text, void* context);
void Log_Set_Sink(Log_Sink sink, void* context);
// Double precision, round to nearest, pending exception flags cleared.
void Set_FPU_Mode();

// Helpers shared by the fuzz targets: a private data root for the process and the input
// written into it as a file, so a reader opens it by a game name as it does in the game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class FileClass;

namespace fuzz {

// The process's private data root (made on first use, in memory under /dev/shm where the
// system has it, removed at exit). Making it points the data-path resolver at it and
// silences the log, which would otherwise be flooded by the readers' rejection lines.
const std::string& Data_Root();

// Writes bytes to `relative` ("data/models/fuzz.tkm") under the data root, making its
// folders; aborts when the file can't be written. Returns the host path.
std::string Write_Data_File(const std::string& relative, const uint8_t* data, size_t size);

// The same, aborting with the target's name `who` in the message on any failure.
[[noreturn]] void Fail(const char* who, const char* what);

// The bytes `write` puts into "data\written.bin" under the data root (files over memory blocks
// cannot be written); aborts with `who` and `what` when the writer or the file fails.
std::vector<uint8_t> Written_Bytes(const char* who, const char* what,
                                   const std::function<bool(FileClass&)>& write);

// The bytes of a text, and the text with every line feed made a carriage return and a line
// feed (the seeds of the text tables).
std::vector<uint8_t> Text_Bytes(const std::string& text);
std::string Windows_Line_Ends(const std::string& text);

// Writes the input to `relative` under the data root and runs `visit`; an engine error thrown
// from it fails the target `who` ("unexpected error: " and its text).
void Visit_Data_File(const char* who, const std::string& relative, const uint8_t* data, size_t size,
                     const std::function<void()>& visit);

// An input as lines of typed text: split at line feeds and at zeros (which end a line of text);
// there is always one line more than there are separators.
std::vector<std::string> Text_Lines(const uint8_t* data, size_t size);

} // namespace fuzz

// Writer of the scrambled ("TM") form of the engine's text tables, made from their plain text.
// The form is described in core/keyvalue_file.h; the key text is KEYVALUE_SCRAMBLE_KEY there.
#pragma once

#include <string>

namespace writers {

// "TM" followed by every byte of plain combined by exclusive or with the scramble key, the key
// position starting at the key's first character.
std::string Scramble_KeyValue_Text(const std::string& plain);

// Writes Scramble_KeyValue_Text(plain) to a host path. False (with a reason in error) when the
// file cannot be written.
bool Write_Scrambled_KeyValue_File(const std::string& host_path, const std::string& plain,
                                   std::string* error = nullptr);

} // namespace writers

// Writer of the container format read by ContainerFile (core/container_file.cpp): the header,
// the data areas in the order given, then the directory at the end of the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace writers {

struct Container_Entry {
    std::string name;
    std::string key;
    std::string data;
};

// The bytes of a container. signature: its first four characters (zero-padded when shorter).
std::vector<uint8_t> Container_Bytes(const char* signature,
                                     const std::vector<Container_Entry>& entries);

// Writes a container to an engine file name under the data root; throws the file's error text
// when it cannot be written.
void Write_Container(const char* engine_name, const char* signature,
                     const std::vector<Container_Entry>& entries);

} // namespace writers

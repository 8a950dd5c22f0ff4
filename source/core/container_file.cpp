// ContainerFile: reader of the container format.
//
// All integers are 32-bit little-endian; strings are in the binary string form (int32 length,
// then the bytes; core/string_class.h).
//
//   offset  size  field
//   0       4     signature: four bytes chosen by the owner ("TEXR" for textures)
//   4       4     directory offset: absolute file offset of the directory
//   directory:
//   +0      4     entry count n
//   then n entries, no padding:
//           str   name
//           str   key: the text entries are looked up by (exact comparison; bytes from a
//                 zero byte on are not part of it)
//           4     offset: absolute file offset of the entry's data
//           4     size: bytes of data
//
// The data areas lie where the entries say. Offset 0 holds the header, so an offset of 0 from
// a look-up means "absent". A directory outside the file, a count that the rest of the file
// cannot hold and an entry that cannot be read are a bad directory: the container does not
// open. An entry whose data does not lie inside the file (negative offset or size, or past the
// end) is a bad entry: it stays in the directory, and only reading it fails.
#include "core/container_file.h"

#include "core/error.h"

#include <cstring>

namespace {

constexpr int HEADER_SIZE = 8;
// The smallest entry: two empty strings, the offset and the size.
constexpr int MIN_ENTRY_SIZE = 16;
constexpr const char* TEXT_BAD_SIGNATURE = "Error Signature";
constexpr const char* TEXT_BAD_ENTRY = "Error Read Direcotry Entry";

} // namespace

ContainerFile::ContainerFile(const char* file_name_, const char* signature_)
    : file_name(file_name_) {
    std::memset(signature, 0, sizeof signature);
    if (signature_)
        std::strncpy(signature, signature_, sizeof signature);
}

ContainerFile::~ContainerFile() {
    Close_File();
    key_index.Destroy(entries);
}

void ContainerFile::Remove_Entries() {
    key_index.Destroy();
    entries.Clear();
}

void ContainerFile::Close_File() {
    delete file;
    file = nullptr;
}

bool ContainerFile::Open() {
    Remove_Entries();
    Close_File();
    error_text.Assign_Text(nullptr);
    directory_offset = 0;
    try {
        file = new FileClass(file_name.Text(), FILE_READ | FILE_THROW);
        char found[4];
        file->Read(found, 4);
        if (std::memcmp(found, signature, 4) != 0)
            Throw_Text(TEXT_BAD_SIGNATURE);
        int32_t offset;
        file->Read_Int32(offset);
        directory_offset = offset;
        Read_Directory();
    } catch (const Engine_Error& e) {
        error_text.Assign_Text(e.Text());
        Close_File();
        // A container that fails to open is empty: its entries would point into a file that
        // is closed, and the directory they came from is known to be broken. Owners (the
        // texture manager) then find nothing in it and fall through to their loose files.
        Remove_Entries();
        return false;
    }
    return true;
}

void ContainerFile::Read_Directory() {
    int64_t file_size = file->Size();
    if (directory_offset < HEADER_SIZE || directory_offset > file_size - 4)
        Throw_Text(TEXT_BAD_ENTRY);
    file->Seek(directory_offset);
    int32_t count;
    file->Read_Int32(count);
    int64_t room = file_size - directory_offset - 4;
    if (count < 0 || int64_t(count) > room / MIN_ENTRY_SIZE)
        Throw_Text(TEXT_BAD_ENTRY);
    for (int32_t i = 0; i < count; ++i) {
        Entry* entry = new Entry;
        entries.Append(entry);
        if (!entry->name.Read(*file) || !entry->key.Read(*file))
            Throw_Text(TEXT_BAD_ENTRY);
        // Keys are looked up as texts: a key is cut at a zero byte inside it, so that its
        // hash, its comparisons and the first-entry-wins rule all see the text it matches.
        if (std::strlen(entry->key.Text()) != size_t(entry->key.Length()))
            entry->key = String_class(entry->key.Text());
        file->Read_Int32(entry->offset);
        file->Read_Int32(entry->size);
        entry->outside_file = entry->offset < 0 || entry->size < 0 ||
                              int64_t(entry->offset) + entry->size > file_size;
        // The first entry with a key wins; later ones are dropped.
        if (key_index.Find(entry->key)) {
            delete entries.Remove_At(entries.Count() - 1);
            continue;
        }
        key_index.Insert(entry);
    }
}

int32_t ContainerFile::Find_Entry(const char* key, const char** name, int32_t* size) const {
    if (!key)
        return 0;
    const Entry* entry = key_index.Find_Text(key);
    if (!entry)
        return 0;
    if (name)
        *name = entry->name.Text();
    if (size)
        *size = entry->size;
    return entry->offset;
}

FileClass& ContainerFile::Entry_File(const char* key) const {
    const Entry* entry = key ? key_index.Find_Text(key) : nullptr;
    if (!file || !entry)
        Throw_Format("Container %s has no entry '%s'", file_name.Text(), key ? key : "");
    if (entry->outside_file)
        Throw_Format("Container %s: the data of entry '%s' lies outside the file", file_name.Text(),
                     key);
    return *file;
}

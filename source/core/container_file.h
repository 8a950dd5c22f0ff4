// ContainerFile: many named pieces of data behind one directory in a single file (the
// texture container "textures.trf" with the signature "TEXR"). The owner opens it once, keeps
// it open, looks entries up by their key and reads their bytes through File(): seek to the
// entry's offset, read its size. The file format is described in container_file.cpp.
#pragma once

#include "core/darray.h"
#include "core/file.h"
#include "core/memory.h"
#include "core/name_index.h"
#include "core/string_class.h"

#include <cstdint>

class ContainerFile : public Engine_Allocated {
  public:
    struct Entry : Engine_Allocated {
        String_class name;
        String_class key;
        int32_t offset = 0;
        int32_t size = 0;
        bool outside_file = false; // its data does not lie inside the file
    };

    // An empty, closed container; signature is the four bytes the file must begin with (a
    // shorter text is padded with zero bytes).
    ContainerFile(const char* file_name, const char* signature);
    ~ContainerFile();
    ContainerFile(const ContainerFile&) = delete;
    ContainerFile& operator=(const ContainerFile&) = delete;

    // Removes every entry, opens the file (read, throw) and reads its directory. Never throws:
    // a failure of the file or of the directory as a whole ("Error Signature", "Error Read
    // Direcotry Entry", the file's own texts) closes the file, leaves the container empty and
    // returns false; Error_Text() keeps the text. An entry whose data lies outside the file
    // costs only itself: it is kept and found, and Entry_File refuses it.
    bool Open();

    // The offset of the data of the first entry with this key (compared exactly), or 0 when
    // there is none (a null key finds nothing). When found, stores the entry's name ("" for an
    // empty name; owned by the container) and the size of its data in the outputs given. For
    // an entry whose data lies outside the file these are the values read (possibly negative).
    int32_t Find_Entry(const char* key, const char** name = nullptr, int32_t* size = nullptr) const;

    // The open file, for reading the data of the entry with this key: the owner seeks to the
    // entry's offset and reads at most its size. Throws an Engine_Error when the container is
    // closed, has no such entry, or the entry's data lies outside the file (the text names the
    // container and the key).
    FileClass& Entry_File(const char* key) const;

    bool Is_Open() const { return file != nullptr; }
    // The open file, null while closed.
    FileClass* File() const { return file; }
    int Entry_Count() const { return entries.Count(); }
    // Entry i (0 .. Entry_Count() - 1) in directory order, duplicate keys dropped.
    const Entry& Entry_At(int i) const { return *entries[i]; }
    int32_t Directory_Offset() const { return directory_offset; }
    const String_class& File_Name() const { return file_name; }
    // The text of the last failed Open ("" after a successful one).
    const String_class& Error_Text() const { return error_text; }

  private:
    void Remove_Entries();
    void Close_File();
    void Read_Directory();

    String_class file_name;
    char signature[4];
    FileClass* file = nullptr;
    int32_t directory_offset = 0;
    DArray<Entry*> entries{DARRAY_DEFAULT_FLAGS, 10};
    Name_Index<Entry, &Entry::key> key_index;
    String_class error_text;
};

// PathList: which data directory holds a file, answered without touching the disk.
//
// Built from a section of a text table that lists directories (core/keyvalue_file.h):
//   line 1      the section name (for instance "TEXTURE_PATHS" or "MODEL_PATHS")
//   Path = ...  one directory per line (key in any case), relative to the base directory and
//               ending with a separator ("walls\"); it is used as a pattern prefix as it is.
// Directory 0 is the base directory itself. Every directory is listed once, when it is added,
// for the files "<directory>*.<extension>"; file names are kept lower-cased, and a name found
// in an earlier directory wins over the same name in a later one. Files created later are not
// seen.
#pragma once

#include "core/darray.h"
#include "core/memory.h"
#include "core/name_index.h"
#include "core/string_class.h"

class PathList : public Engine_Allocated {
  public:
    // Builds the list. A missing list file, or one whose first line is not the section name,
    // leaves only the base directory.
    PathList(const char* list_file, const char* section, const char* base_directory,
             const char* extension);
    ~PathList();
    PathList(const PathList&) = delete;
    PathList& operator=(const PathList&) = delete;

    // The full name of a file: the part of name after its last separator, lower-cased, looked
    // up. Found: its directory followed by the stored name. Not found: directory 0 followed by
    // the lower-cased name. The outputs given receive whether it was found and the directory
    // index (0 when not found).
    String_class Find_File(const char* name, bool* found = nullptr,
                           int* directory_index = nullptr) const;

    // The directory text; "" for an empty one or an index outside the list.
    const char* Get_Directory(int index) const;

    // Appends a directory as given (no base prefix, no lower-casing), indexes its files with
    // the extension and returns its index.
    int Add_Directory(const char* directory, const char* extension);

    int Directory_Count() const { return directories.Count(); }
    int File_Count() const { return records.Count(); }

  private:
    struct File_Record : Engine_Allocated {
        String_class name; // lower-cased file name, no directory part
        int directory;
    };

    void Index_Directory(int index, const char* extension);

    DArray<String_class*> directories{DARRAY_DEFAULT_FLAGS};
    DArray<File_Record*> records{DARRAY_DEFAULT_FLAGS, 10};
    Name_Index<File_Record> index;
};

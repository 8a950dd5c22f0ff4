/*
 * Answers file look-ups from an index in memory, built by listing each directory once. The
 * constructor gathers the base directory and the table's entries, then Index_Directory takes them
 * in order and skips names already indexed, which gives earlier directories precedence. Records
 * refer to their directory by number, so the order of directories must not change.
 */
#include "core/path_list.h"

#include "core/keyvalue_file.h"
#include "sys/data_path.h"

#include <string>
#include <utility>
#include <vector>

PathList::PathList(const char* list_file, const char* section, const char* base_directory,
                   const char* extension) {
    directories.Append(new String_class(base_directory));
    // Refers to the string object, not the array slot, so it stays valid while the array grows.
    const String_class& base = *directories[0];
    {
        KeyValueFile table;
        if (table.Open(list_file, section)) {
            while (table.Next_Line()) {
                String_class value;
                if (!table.Get_String("Path", value))
                    continue;
                // Base "data\" and value "Walls\" give "data\walls\"; the base part is lowered
                // here too, while directory 0 keeps its case.
                String_class* directory = new String_class(String_class::Concat(base, value));
                directory->To_Lower();
                directories.Append(directory);
            }
            table.Close();
        }
    }
    for (int i = 0; i < directories.Count(); ++i)
        Index_Directory(i, extension);
}

PathList::~PathList() {
    // The nodes go back before the records are deleted, so no node is left pointing at a freed
    // record.
    index.Destroy(records);
    directories.Destroy();
}

void PathList::Index_Directory(int directory, const char* extension) {
    std::vector<std::string> names = sys::List_Files(directories[directory]->Text(), extension);
    for (const std::string& host_name : names) {
        String_class name(host_name.c_str());
        name.To_Lower();
        if (index.Find(name))
            continue;
        // The name must be in place before Insert, which hashes it to choose the bucket.
        File_Record* record = new File_Record;
        record->name = std::move(name);
        record->directory = directory;
        records.Append(record);
        index.Insert(record);
    }
}

String_class PathList::Find_File(const char* name, bool* found, int* directory_index) const {
    String_class key = String_class(name).File_Name();
    key.To_Lower();
    const File_Record* record = index.Find(key);
    if (found)
        *found = record != nullptr;
    if (directory_index)
        *directory_index = record ? record->directory : 0;
    if (record)
        return String_class::Concat(*directories[record->directory], record->name);
    return String_class::Concat(*directories[0], key);
}

const char* PathList::Get_Directory(int i) const {
    if (i < 0 || i >= directories.Count())
        return "";
    return directories[i]->Text();
}

int PathList::Add_Directory(const char* directory, const char* extension) {
    directories.Append(new String_class(directory));
    int i = directories.Count() - 1;
    Index_Directory(i, extension);
    return i;
}

// Name_Index: the 256-bucket hash table over named records used by the search-path lists and
// the container file. The bucket of a name is String_class::Hash AND 255; each bucket is a
// singly linked chain of Pool_Node {next, record} from the global Node_Pool, new nodes at the
// head. Look-ups compare names with String_class::Equals, so with duplicate names the record
// inserted last is found.
//
// The index does not own its records. A record's name must not change while it is indexed.
// The bucket array (256 heads, zeroed) is allocated at the first insertion.
#pragma once

#include "core/darray.h"
#include "core/node_pool.h"
#include "core/string_class.h"

class Name_Index_Base {
  public:
    static constexpr int BUCKET_COUNT = 256;
    using Name_Of = const String_class& (*)(const void* record);

    explicit Name_Index_Base(Name_Of name_of);
    ~Name_Index_Base() { Destroy(); }
    Name_Index_Base(const Name_Index_Base&) = delete;
    Name_Index_Base& operator=(const Name_Index_Base&) = delete;

    void Insert(void* record);
    void* Find(const String_class& name) const;
    void* Find_Text(const char* name) const;
    // Unlinks the record's node and gives it back; false when the record is not indexed.
    bool Remove(const void* record);
    // Gives every node back and frees the bucket array; the index may be used again.
    void Destroy();
    // Records indexed.
    int Count() const { return count; }

  private:
    static int Bucket_Of(int32_t hash) { return int(uint32_t(hash) & (BUCKET_COUNT - 1)); }

    Name_Of name_of;
    Pool_Node** buckets = nullptr;
    int count = 0;
};

// Typed front of Name_Index_Base. Record exposes its name as the String_class member Name_Field
// (by default `name`).
template <class Record, String_class Record::*Name_Field = &Record::name>
class Name_Index : private Name_Index_Base {
  public:
    Name_Index() : Name_Index_Base(&Name_Index::Name_Of_Record) {}

    using Name_Index_Base::BUCKET_COUNT;
    using Name_Index_Base::Count;
    using Name_Index_Base::Destroy;

    void Insert(Record* record) { Name_Index_Base::Insert(record); }
    Record* Find(const String_class& name) const {
        return static_cast<Record*>(Name_Index_Base::Find(name));
    }
    Record* Find_Text(const char* name) const {
        return static_cast<Record*>(Name_Index_Base::Find_Text(name));
    }
    bool Remove(const Record* record) { return Name_Index_Base::Remove(record); }

    // Unlinks records[index] from the index, then takes it out of the array (the caller owns
    // the record from then on). Null for an index outside the array.
    Record* Remove_At(DArray<Record*>& records, int index) {
        if (index < 0 || index >= records.Count())
            return nullptr;
        Remove(records[index]);
        return records.Remove_At(index);
    }
    // Gives every node back, frees the bucket array, then destroys the record array (which
    // deletes the records when it owns them).
    void Destroy(DArray<Record*>& records) {
        Destroy();
        records.Destroy();
    }

  private:
    static const String_class& Name_Of_Record(const void* record) {
        return static_cast<const Record*>(record)->*Name_Field;
    }
};

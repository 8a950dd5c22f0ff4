// File_Manager: file reading spread over frames, and a cache of objects built from file bytes.
//
// Request queue. Users queue requests (open a file, close it, read a range of it into their
// buffer) with a completion callback. Once per frame the game's execute step calls Pump, which
// runs queued requests from the head until a time budget of one tenth of the time since the
// previous pump is used up (measured with the tick counter; a request is never split, so one
// long read may exceed the budget) and calls their callbacks. Complete_Request runs one request
// at once, whatever the budget. Every read is an ordinary synchronous positioned read (pread)
// on the calling thread; callbacks therefore always run on the main thread, inside Pump,
// Complete_Request or Request_Object.
//
// Object cache. A user names an object by a key and a factory callback; the manager reads the
// object's bytes (one positioned read into a buffer of exactly the object's size, freed as soon
// as the object is built), has the factory build the object from them, keeps it until the
// factory says it may go, and deletes it then. Cache reads happen one at a time in to-load
// order; urgent requests jump to the head and are read at once.
//
// Object state word. Every object the cache can hold has a pointer-wide state word that its
// factory keeps and exposes (operation 1). Its two low bits give the state:
//   0                           no such object; requests are ignored
//   bits 31 and 0 both set      the object has no data; requests are ignored
//   location * 4 + 1            known, not loaded (location = file offset of its bytes)
//   location * 4 + 3            loading: a cache record with that location is on the to-load list
//   a pointer (low bits 00)     loaded: the pointer is the File_Cached_Object
// Because of the no-data test, a location must be below 2^29.
//
// Factory callback (key, file, operation, user, value) -> a word or a pointer, by operation:
//   0  FILE_OBJECT_FILE_SLOT    the address of the Open_File_Record* slot of the file
//                               that holds the object
//   1  FILE_OBJECT_STATE        the address of the object's uintptr_t state word
//   2  FILE_OBJECT_SIZE         the address of a uint32_t holding the object's size in bytes
//   3  FILE_OBJECT_BUILD        build the object from file (a memory-block FileClass over exactly
//                               the object's bytes, valid only during the call); return the
//                               File_Cached_Object*, or 0 on failure (then "Error Read Object" is
//                               thrown and the object is known, not loaded, again)
//   4  FILE_OBJECT_STORED       the object has been stored in its state word (a notice)
//   5  FILE_OBJECT_MAY_RELEASE  may the object be released now? non-zero for yes
//   6  FILE_OBJECT_NOTIFY       a broadcast; value is the broadcast value
//   7  FILE_OBJECT_READ_FAILED  the object's bytes could not be read (no open file, a failed or
//                               short read): the object is not built and its state word is
//                               known, not loaded, again (a notice; a later request reads again)
// file is null and value 0 except where stated.
//
// Main thread only. Not copyable.
#pragma once

#include "core/memory.h"
#include "core/string_class.h"

#include <cstdint>

class FileClass;

// Request kinds of Add_Request, and the flag that queues a request at the head.
enum : int {
    FILE_REQUEST_OPEN = 0,
    FILE_REQUEST_CLOSE = 1,
    FILE_REQUEST_READ = 2,
    FILE_REQUEST_KIND_MASK = 0xFF,
    FILE_REQUEST_AT_HEAD = 0x100,
};

// Factory operations (see above).
enum : int {
    FILE_OBJECT_FILE_SLOT = 0,
    FILE_OBJECT_STATE = 1,
    FILE_OBJECT_SIZE = 2,
    FILE_OBJECT_BUILD = 3,
    FILE_OBJECT_STORED = 4,
    FILE_OBJECT_MAY_RELEASE = 5,
    FILE_OBJECT_NOTIFY = 6,
    FILE_OBJECT_READ_FAILED = 7,
};

// State words.
constexpr uintptr_t FILE_OBJECT_NONE = 0;
constexpr uintptr_t FILE_OBJECT_NO_DATA = 0x80000001u; // bits 31 and 0
constexpr uintptr_t File_Object_Known(uintptr_t location) {
    return location * 4 + 1;
}
constexpr uintptr_t File_Object_Loading(uintptr_t location) {
    return location * 4 + 3;
}
constexpr bool File_Object_Has_No_Data(uintptr_t word) {
    return (word & FILE_OBJECT_NO_DATA) == FILE_OBJECT_NO_DATA;
}
// Keep-alive count of a cache record after a request: Age_Objects passes before the factory
// of a still-loading object is asked whether it may go.
constexpr int FILE_OBJECT_KEEP_ALIVE = 4;

// Base of every object the cache holds: the manager deletes released objects through it.
class File_Cached_Object : public Engine_Allocated {
  public:
    virtual ~File_Cached_Object() = default;
};

// A file opened through a request. handle is -1 when the open failed (reads on it fail).
struct Open_File_Record : Engine_Allocated {
    String_class name;
    int handle = -1;
    int64_t size = 0;
    Open_File_Record* next = nullptr;
    Open_File_Record* previous = nullptr;
};

struct File_Request;
typedef void (*File_Request_Callback)(File_Request* request, void* user);
typedef uintptr_t (*File_Object_Factory)(uintptr_t key, FileClass* file, int operation, void* user,
                                         uintptr_t value);
// Tick source of the budget (default sys::Read_Tick_Counter); tests inject their own.
typedef uint64_t (*File_Manager_Clock)();

// A queued request; owned by the manager, freed right after its callback returns.
struct File_Request : Engine_Allocated {
    int kind = 0;
    // The caller's variable holding the open-file record: an open stores the new record there,
    // a close clears it, a read takes the file from it.
    Open_File_Record** slot = nullptr;
    File_Request_Callback callback = nullptr;
    void* user = nullptr;
    char* name = nullptr; // open: a copy of the file name (Memory_New)
    int64_t offset = 0;   // read: file offset
    int size = 0;         // read: byte count
    void* buffer = nullptr;
    // Set when the request has run and did not do its work: an open whose file could not be
    // opened, a read that found no record, could not position or read fewer bytes than asked,
    // a request completed unrun by the manager's destruction.
    bool failed = false;
    File_Request* next = nullptr;
    File_Request* previous = nullptr;
};

struct File_Cache_Record;

class File_Manager {
  public:
    // Queries the sector and cluster sizes of the drive holding the data root (statvfs; a
    // failure throws "Unknown Error in File Manager"). With the default clock, starts the
    // calibration of the tick counter against the system clock, which runs while the game loads
    // anyway (no waiting here): it ends at the first Pump at least CALIBRATION_MS after the
    // construction, at the first Ticks_Per_Second before that (over the time passed so far) or
    // at the destruction, whichever comes first, and then logs "File Manager Takt Per Second =
    // %d" once. An injected clock skips the calibration (ticks per second then reads 0).
    explicit File_Manager(File_Manager_Clock clock = nullptr);
    // Sets the shutting-down flag, drops the current read, deletes every loaded object and
    // frees every cache record, closes every open file and calls the callback of each request
    // still queued (marked failed, not run) before freeing it.
    ~File_Manager();
    File_Manager(const File_Manager&) = delete;
    File_Manager& operator=(const File_Manager&) = delete;

    // kind_flags: a FILE_REQUEST_* kind, optionally with FILE_REQUEST_AT_HEAD. name is used by
    // an open (copied; the slot variable is cleared now), offset, size and buffer by a read.
    // Returns the queued request, or null for an unknown kind.
    File_Request* Add_Request(int kind_flags, Open_File_Record** slot,
                              File_Request_Callback callback, void* user, const char* name,
                              int64_t offset = 0, int size = 0, void* buffer = nullptr);
    // Once per frame: runs requests from the head of the queue within the time budget.
    void Pump();
    // Takes the request out of the queue wherever it stands, runs it, calls its callback and
    // frees it. Null does nothing.
    void Complete_Request(File_Request* request);
    // Performs one request (no callback, no unlinking).
    void Run_Request(File_Request* request);

    void Request_Object(uintptr_t key, File_Object_Factory factory, void* user, bool urgent,
                        bool keep);
    void Release_Object(uintptr_t key, File_Object_Factory factory, void* user);
    // Once per world update: lowers the keep-alive of loading objects and asks the factories
    // whether loading objects at keep-alive 0 and loaded objects may go.
    void Age_Objects();
    // Calls the factory of every loaded object with FILE_OBJECT_NOTIFY and the value.
    void Notify_Objects(uintptr_t value);

    int Bytes_Per_Sector() const { return bytes_per_sector; }
    int Bytes_Per_Cluster() const { return bytes_per_cluster; }
    // Ends the calibration first when it still runs.
    int64_t Ticks_Per_Second() const;
    static constexpr int CALIBRATION_MS = 100;
    double Budget_Factor() const { return budget_factor; }

    // Inspection (tests, debug displays).
    int Queued_Requests() const;
    int Open_Files() const;
    int Objects_Loading() const;
    int Objects_Loaded() const;
    bool Read_In_Progress() const { return current_request != nullptr; }
    int Busy_Count() const { return busy_count; }

  private:
    static void Object_Loaded(File_Request* request, void* user);
    void Object_Read(File_Request* request);
    void Start_Read(File_Cache_Record* record);
    void Start_Next_Read();
    void Cancel_Read();
    void Link_Request(File_Request* request, bool at_head);
    void Unlink_Request(File_Request* request);
    // Calls the callback of an unlinked request and frees it (also when the callback throws).
    static void Finish_Request(File_Request* request);
    static void Free_Request(File_Request* request);
    File_Cache_Record* Find_Loading(uintptr_t location, uintptr_t key, File_Object_Factory factory);
    // Takes the record out of the list it is on (to-load or loaded) and frees it and its buffer.
    void Free_Record(File_Cache_Record* record);
    void Make_Known_Again(File_Cache_Record* record);

    File_Manager_Clock clock;
    int bytes_per_sector = 0;
    int bytes_per_cluster = 0;
    File_Request* queue_head = nullptr;
    File_Request* queue_tail = nullptr;
    Open_File_Record* open_files = nullptr;
    Open_File_Record* open_files_tail = nullptr;
    // The calibration: running from these readings of the tick counter and the system clock
    // (nanoseconds) until it ends and sets ticks_per_second.
    void End_Calibration() const;
    mutable bool calibrating = false;
    uint64_t calibration_ticks = 0;
    int64_t calibration_ns = 0;
    mutable int64_t ticks_per_second = 0;
    uint64_t last_pump = 0;
    double budget_factor = 0.1;
    File_Cache_Record* to_load_head = nullptr;
    File_Cache_Record* to_load_tail = nullptr;
    File_Cache_Record* loaded_head = nullptr;
    File_Cache_Record* loaded_tail = nullptr;
    int busy_count = 0;
    File_Request* current_request = nullptr;
    File_Cache_Record* current_record = nullptr;
    bool shutting_down = false;
};

// The program's one manager, made at first use (so a failed drive query throws to the caller
// of the first use, inside the start-up's error handling).
File_Manager& Global_File_Manager();

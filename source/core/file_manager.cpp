/*
 * Runs queued file requests within a time budget and builds a cache of loaded objects on top of
 * that queue. Callers queue opens, closes and reads with Add_Request; Pump works them off from the
 * head, while Complete_Request runs one at once, and both end in Finish_Request, which calls the
 * callback and frees the request. The cache keeps records on a to-load and a loaded list and has
 * at most one read of its own in the queue, held in current_request and current_record.
 * Object_Read turns the finished read into an object through the user's factory, then starts the
 * next one. The state of an object lives in a word owned by the user, whose low two bits tell
 * known (1), loading (3) and loaded (0, the word is the object pointer) apart.
 */
#include "core/file_manager.h"

#include "core/intrusive_list.h"

#include "core/error.h"
#include "core/file.h"
#include "core/load_sign.h"
#include "core/log.h"
#include "sys/data_path.h"
#include "sys/system.h"

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// One object of the cache, on the to-load list (loading) or the loaded list.
struct File_Cache_Record : Engine_Allocated {
    File_Object_Factory factory = nullptr;
    void* user = nullptr;
    File_Cache_Record* next = nullptr;
    File_Cache_Record* previous = nullptr;
    uintptr_t location = 0; // file offset of the object's bytes
    uint32_t size = 0;      // bytes
    // Passed back to the factory in each call; together with location and factory it identifies a
    // record that is loading.
    uintptr_t key = 0;
    bool urgent = false;
    bool keep = false; // stored for the users, not read by the manager
    // Passes of Age_Objects that a loading record still survives before the factory is asked
    // whether it may go; a repeated request sets it back to the full count.
    int keep_alive = 0;
    uint8_t* buffer = nullptr; // Memory_New, exactly size bytes, while loading
    // Address of the user's file pointer, not the file itself: it is followed when the read runs,
    // so a file closed in the meantime shows up as null.
    Open_File_Record** slot = nullptr;
    File_Cached_Object* object = nullptr; // once loaded
    bool loaded = false;                  // which list holds the record
};

namespace {

// The factory answers several questions through one integer return value; for FILE_OBJECT_STATE
// that value is the address of the user's state word, or 0 when there is none.
uintptr_t* State_Word(const File_Cache_Record* record) {
    return reinterpret_cast<uintptr_t*>(
        record->factory(record->key, nullptr, FILE_OBJECT_STATE, record->user, 0));
}

// Reads exactly size bytes at offset; false on an error or a short read.
bool Read_Fully(int handle, void* buffer, int size, int64_t offset) {
    // pread may deliver less than asked, so the loop continues behind the bytes already received:
    // for 10 bytes at offset 100, a first result of 6 leads to a second call for 4 bytes at 106. A
    // result of 0 is the end of the file and counts as failure. A size of 0 succeeds without a
    // system call.
    auto* p = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(handle, p + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The system clock in nanoseconds, for the calibration of the tick counter.
int64_t Steady_Nanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Without a clock from the caller the system tick counter is used, and its unknown rate is
// measured against the steady clock from here on. With a caller's clock no calibration starts.
// Throws when the file system of the data root cannot be queried.
File_Manager::File_Manager(File_Manager_Clock clock_)
    : clock(clock_ ? clock_ : sys::Read_Tick_Counter) {
    const std::string& root = sys::Data_Root();
    struct statvfs drive;
    if (::statvfs(root.empty() ? "." : root.c_str(), &drive) != 0)
        Throw_Text("Unknown Error in File Manager");
    bytes_per_sector = int(drive.f_frsize ? drive.f_frsize : drive.f_bsize);
    bytes_per_cluster = int(drive.f_bsize);
    if (!clock_) {
        calibrating = true;
        calibration_ticks = sys::Read_Tick_Counter();
        calibration_ns = Steady_Nanoseconds();
    }
    last_pump = clock();
}

// Computes the tick rate once; later calls return at once. For example, 6,000,000 ticks in
// 2,000,000 ns give 6,000,000 * 1e9 / 2,000,000 = 3,000,000,000 ticks per second.
void File_Manager::End_Calibration() const {
    if (!calibrating)
        return;
    int64_t elapsed = Steady_Nanoseconds() - calibration_ns;
    uint64_t ticks = sys::Read_Tick_Counter() - calibration_ticks;
    // Repeats both readings until time has visibly passed, since elapsed is the divisor below.
    while (elapsed <= 0) { // a clock coarser than the calls: at most one tick of it
        elapsed = Steady_Nanoseconds() - calibration_ns;
        ticks = sys::Read_Tick_Counter() - calibration_ticks;
    }
    calibrating = false;
    ticks_per_second = int64_t(double(ticks) * 1e9 / double(elapsed));
    // The value is printed whole: a counter of some GHz does not fit an int.
    Log_Printf("File Manager Takt Per Second = %" PRId64, ticks_per_second);
}

// Asking before Pump has ended the calibration ends it now, so an early call gets a rate measured
// over a shorter span.
int64_t File_Manager::Ticks_Per_Second() const {
    End_Calibration();
    return ticks_per_second;
}

File_Manager::~File_Manager() {
    End_Calibration();
    // Makes Object_Loaded return immediately when the leftover requests are finished below; by
    // then the records it would work on are freed.
    shutting_down = true;
    current_request = nullptr;
    current_record = nullptr;
    while (loaded_head) {
        File_Cache_Record* record = loaded_head;
        File_Cached_Object* object = record->object;
        // The record leaves the list before the object is deleted, so the list holds no entry for
        // an object under destruction.
        Free_Record(record);
        delete object;
    }
    while (to_load_head)
        Free_Record(to_load_head);
    while (open_files) {
        Open_File_Record* file = open_files;
        List_Unlink(open_files, open_files_tail, file);
        if (file->handle >= 0)
            ::close(file->handle);
        delete file;
    }
    while (queue_head) {
        File_Request* request = queue_head;
        Unlink_Request(request);
        // Requests still queued are not run, but their callbacks are called once with failed set,
        // so that their owners can let go of what they hold.
        request->failed = true;
        try {
            Finish_Request(request);
        } catch (...) {
            // A destructor cannot pass a callback's failure on.
        }
    }
}

void File_Manager::Link_Request(File_Request* request, bool at_head) {
    if (at_head)
        List_Push_Front(queue_head, queue_tail, request);
    else
        List_Append(queue_head, queue_tail, request);
}

void File_Manager::Unlink_Request(File_Request* request) {
    List_Unlink(queue_head, queue_tail, request);
}

void File_Manager::Free_Request(File_Request* request) {
    Memory_Delete(request->name);
    delete request;
}

// The request stays valid during its callback and is freed afterwards, also when the callback
// throws. It must already be unlinked, because the callback may add requests to the queue.
void File_Manager::Finish_Request(File_Request* request) {
    try {
        if (request->callback)
            request->callback(request, request->user);
    } catch (...) {
        Free_Request(request);
        throw;
    }
    Free_Request(request);
}

// Queues a request and returns it, or null for an unknown kind. The pointer is valid until the
// request has finished. The name is copied, but slot and buffer are borrowed and must live until
// the request has run.
File_Request* File_Manager::Add_Request(int kind_flags, Open_File_Record** slot,
                                        File_Request_Callback callback, void* user,
                                        const char* name, int64_t offset, int size, void* buffer) {
    int kind = kind_flags & FILE_REQUEST_KIND_MASK;
    if (kind != FILE_REQUEST_OPEN && kind != FILE_REQUEST_CLOSE && kind != FILE_REQUEST_READ)
        return nullptr;
    auto* request = new File_Request;
    request->kind = kind;
    request->slot = slot;
    request->callback = callback;
    request->user = user;
    if (kind == FILE_REQUEST_OPEN) {
        request->name = Str_Dup(name ? name : "");
        // Cleared now, not when the open runs: until then a read or close through this slot finds
        // no file.
        if (slot)
            *slot = nullptr;
    } else if (kind == FILE_REQUEST_READ) {
        request->offset = offset;
        request->size = size;
        request->buffer = buffer;
    }
    Link_Request(request, (kind_flags & FILE_REQUEST_AT_HEAD) != 0);
    return request;
}

void File_Manager::Run_Request(File_Request* request) {
    switch (request->kind) {
    case FILE_REQUEST_OPEN: {
        // A record is created and listed even when the open fails. The slot then points to a file
        // with a negative handle, so reads fail with its name in the log and a close request still
        // frees it.
        auto* file = new Open_File_Record;
        file->name.Assign_Text(request->name);
        std::string host;
        if (sys::Resolve_Data_Path(request->name, host)) {
            int handle = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st;
            // Opening a directory for reading succeeds on POSIX systems, so whatever is not a
            // regular file is turned away here.
            if (handle >= 0 && (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode))) {
                ::close(handle);
                handle = -1;
            }
            if (handle >= 0) {
                file->handle = handle;
                file->size = int64_t(st.st_size);
            }
        }
        request->failed = file->handle < 0;
        List_Append(open_files, open_files_tail, file);
        if (request->slot)
            *request->slot = file;
        break;
    }
    case FILE_REQUEST_CLOSE: {
        Open_File_Record* file = request->slot ? *request->slot : nullptr;
        if (!file)
            break;
        // The slot is set to null after the delete, so a read still queued for it fails instead of
        // using the freed record.
        List_Unlink(open_files, open_files_tail, file);
        if (file->handle >= 0)
            ::close(file->handle);
        delete file;
        *request->slot = nullptr;
        break;
    }
    case FILE_REQUEST_READ: {
        Open_File_Record* file = request->slot ? *request->slot : nullptr;
        if (!file) {
            request->failed = true;
            break;
        }
        Show_Load_Sign(request->size);
        if (request->offset < 0) {
            Log_Printf("Error SetFilePointer(%" PRId64 ") in file '%s'", request->offset,
                       file->name.Text());
            request->failed = true;
            break;
        }
        // A null buffer is accepted for a read of 0 bytes. A negative size must be caught here,
        // because Read_Fully would report success for it.
        bool bad_target = request->size < 0 || (!request->buffer && request->size > 0);
        if (file->handle < 0 || bad_target ||
            !Read_Fully(file->handle, request->buffer, request->size, request->offset)) {
            Log_Printf("Error ReadFile(%" PRId64 ",%d) in file '%s'", request->offset,
                       request->size, file->name.Text());
            request->failed = true;
        }
        break;
    }
    default:
        break;
    }
}

// Spends a share of the time since the last pump on the queue: 1000 ticks passed and a
// budget_factor of 0.5 allow 500 ticks. The clock is checked between requests, so a long read can
// overrun the deadline. When no tick has passed, nothing runs.
void File_Manager::Pump() {
    if (calibrating && Steady_Nanoseconds() - calibration_ns >= int64_t(CALIBRATION_MS) * 1000000)
        End_Calibration();
    uint64_t now = clock();
    uint64_t deadline = now + uint64_t(double(now - last_pump) * budget_factor);
    try {
        while (queue_head && clock() < deadline) {
            File_Request* request = queue_head;
            Run_Request(request);
            Unlink_Request(request);
            Finish_Request(request);
        }
    } catch (...) {
        // The time is also stored on a throw; otherwise the work done here would enlarge the next
        // budget.
        last_pump = clock();
        throw;
    }
    last_pump = clock();
}

// Runs a queued request now, ahead of the others and without a time limit. Its callback has been
// called and the request freed on return, so the pointer must not be used again.
void File_Manager::Complete_Request(File_Request* request) {
    if (!request)
        return;
    Unlink_Request(request);
    Run_Request(request);
    Finish_Request(request);
}

// ---- object cache ----

File_Cache_Record* File_Manager::Find_Loading(uintptr_t location, uintptr_t key,
                                              File_Object_Factory factory) {
    // Locations are offsets within one file; the key and factory tell apart objects of
    // different files that sit at the same offset.
    for (File_Cache_Record* r = to_load_head; r; r = r->next)
        if (r->location == location && r->key == key && r->factory == factory)
            return r;
    return nullptr;
}

// Unlinks the record from the list that its loaded flag names, so flag and list must change
// together. The object and the user's state word are left to the caller.
void File_Manager::Free_Record(File_Cache_Record* record) {
    if (record->loaded)
        List_Unlink(loaded_head, loaded_tail, record);
    else
        List_Unlink(to_load_head, to_load_tail, record);
    Memory_Delete(record->buffer);
    delete record;
}

// Puts the file location back into the state word, so that a later Request_Object can load the
// object anew. Needs the record, so it comes before Free_Record.
void File_Manager::Make_Known_Again(File_Cache_Record* record) {
    if (uintptr_t* state = State_Word(record))
        *state = File_Object_Known(record->location);
}

// Puts the read at the head of the queue, before requests of other users. No other cache read may
// be pending: callers check current_request or cancel first. The cast of size holds because
// Request_Object refuses sizes above INT_MAX.
void File_Manager::Start_Read(File_Cache_Record* record) {
    current_record = record;
    current_request =
        Add_Request(FILE_REQUEST_READ | FILE_REQUEST_AT_HEAD, record->slot, Object_Loaded, this,
                    nullptr, int64_t(record->location), int(record->size), record->buffer);
}

void File_Manager::Start_Next_Read() {
    if (!current_request && to_load_head)
        Start_Read(to_load_head);
}

// Drops the pending read without calling its callback. The record stays on the to-load list with
// its buffer, and a later Start_Read reads it from the beginning.
void File_Manager::Cancel_Read() {
    if (!current_request)
        return;
    Unlink_Request(current_request);
    Free_Request(current_request);
    current_request = nullptr;
    current_record = nullptr;
}

void File_Manager::Object_Loaded(File_Request* request, void* user) {
    auto* manager = static_cast<File_Manager*>(user);
    if (manager->shutting_down)
        return;
    manager->Object_Read(request);
}

void File_Manager::Object_Read(File_Request* request) {
    if (request != current_request || !current_record)
        Throw_Text("Error Read Object");
    File_Cache_Record* record = current_record;
    // Cleared before the factory is called, since the factory may request or release objects and
    // must not find a request that is already finishing.
    current_request = nullptr;
    current_record = nullptr;
    // Copied because the record may be freed before the last factory call.
    File_Object_Factory factory = record->factory;
    uintptr_t key = record->key;
    void* user = record->user;

    if (request->failed) {
        // Nothing is built from an unfilled buffer: the object becomes known, not loaded.
        Make_Known_Again(record);
        Free_Record(record);
        Start_Next_Read();
        factory(key, nullptr, FILE_OBJECT_READ_FAILED, user, 0);
        return;
    }

    // While the count is above zero, requests made by the factory are put on the list but start no
    // read. Start_Next_Read picks them up once this object is done.
    ++busy_count;
    uintptr_t result = 0;
    try {
        const char* name = record->slot && *record->slot ? (*record->slot)->name.Text() : "";
        FileClass file(name, FILE_READ, record->buffer, int(record->size));
        result = factory(key, &file, FILE_OBJECT_BUILD, user, 0);
    } catch (...) {
        --busy_count;
        Make_Known_Again(record);
        Free_Record(record);
        Start_Next_Read();
        throw;
    }
    // The result becomes the state word, so it needs its low two bits clear: a pointer such as
    // 0x1002 would carry tag 2 and no longer be recognised as loaded. Zero means that nothing was
    // built.
    if (result == 0 || (result & 3) != 0) {
        --busy_count;
        Make_Known_Again(record);
        Free_Record(record);
        Start_Next_Read();
        Throw_Text("Error Read Object");
    }
    if (uintptr_t* state = State_Word(record))
        *state = result;
    record->object = reinterpret_cast<File_Cached_Object*>(result);
    // The move to the loaded list must be complete before the FILE_OBJECT_STORED notice, because a
    // release from there looks for the object on that list.
    List_Unlink(to_load_head, to_load_tail, record);
    record->loaded = true;
    List_Append(loaded_head, loaded_tail, record);
    --busy_count;
    // The buffer goes before the notice, which may release the object (and its record).
    Memory_Delete(record->buffer);
    // Free_Record deletes the buffer again when the object is released, so the pointer must not
    // stay behind.
    record->buffer = nullptr;
    factory(key, nullptr, FILE_OBJECT_STORED, user, 0);
    Start_Next_Read();
}

// Asks for an object to be loaded. Without urgent it waits its turn in the queue; with urgent it
// is read and built before the call returns, unless another object is being built. Objects that
// are loaded or have no data are left alone.
void File_Manager::Request_Object(uintptr_t key, File_Object_Factory factory, void* user,
                                  bool urgent, bool keep) {
    auto* state = reinterpret_cast<uintptr_t*>(factory(key, nullptr, FILE_OBJECT_STATE, user, 0));
    if (!state)
        return;
    uintptr_t word = *state;
    if (word == FILE_OBJECT_NONE || File_Object_Has_No_Data(word) || (word & 3) == 0)
        return;
    // A word of 0x401, for example, has tag 1 (known) and location 0x100.
    uintptr_t location = word >> 2;

    if ((word & 3) == 3) {
        File_Cache_Record* record = Find_Loading(location, key, factory);
        if (!record)
            return;
        // Asking again for a loading object adds no second record; it renews the stay on the list.
        record->keep_alive = FILE_OBJECT_KEEP_ALIVE;
        if (!urgent || busy_count)
            return;
        if (current_record == record) {
            Complete_Request(current_request);
            return;
        }
        // The read that is pushed aside keeps its record on the list behind this one, and is
        // started again when this one has finished.
        Cancel_Read();
        List_Unlink(to_load_head, to_load_tail, record);
        List_Push_Front(to_load_head, to_load_tail, record);
        record->urgent = true;
        Start_Read(record);
        Complete_Request(current_request);
        return;
    }
    if ((word & 3) != 1)
        return;

    auto* size = reinterpret_cast<uint32_t*>(factory(key, nullptr, FILE_OBJECT_SIZE, user, 0));
    // An object that cannot have a size, or is too large for one read, is never loaded.
    if (!size || *size > uint32_t(INT_MAX))
        return;
    auto* record = new File_Cache_Record;
    record->factory = factory;
    record->user = user;
    record->location = location;
    record->size = *size;
    record->key = key;
    record->urgent = urgent;
    record->keep = keep;
    record->keep_alive = FILE_OBJECT_KEEP_ALIVE;
    record->slot =
        reinterpret_cast<Open_File_Record**>(factory(key, nullptr, FILE_OBJECT_FILE_SLOT, user, 0));
    try {
        // Allocated before the state word changes: if memory runs out, the object still counts as
        // known and is on no list.
        record->buffer = static_cast<uint8_t*>(Memory_New(record->size));
    } catch (...) {
        delete record;
        throw;
    }
    *state = File_Object_Loading(location);

    if (!urgent) {
        List_Append(to_load_head, to_load_tail, record);
        // Starts the head of the list, not necessarily the new record, so objects waiting longer
        // go first.
        if (!busy_count && !current_request)
            Start_Read(to_load_head);
        return;
    }
    // Placed at the head even during a build, which makes it the next object read when that build
    // ends.
    List_Push_Front(to_load_head, to_load_tail, record);
    if (busy_count)
        return;
    Cancel_Read();
    Start_Read(record);
    Complete_Request(current_request);
}

// Takes an object out of the cache, whether it is waiting, being read or loaded, and sets its word
// back to known. Words that are already known are left unchanged.
void File_Manager::Release_Object(uintptr_t key, File_Object_Factory factory, void* user) {
    auto* state = reinterpret_cast<uintptr_t*>(factory(key, nullptr, FILE_OBJECT_STATE, user, 0));
    if (!state)
        return;
    uintptr_t word = *state;
    if (word == FILE_OBJECT_NONE || File_Object_Has_No_Data(word))
        return;
    if ((word & 3) == 3) {
        File_Cache_Record* record = Find_Loading(word >> 2, key, factory);
        if (!record)
            return;
        bool was_current = record == current_record;
        // The pending request points into the record's buffer, so it must go before Free_Record
        // deletes that buffer.
        if (was_current)
            Cancel_Read();
        *state = File_Object_Known(record->location);
        Free_Record(record);
        // The objects queued behind a cancelled read are not left waiting for a new request.
        if (was_current && !busy_count)
            Start_Next_Read();
        return;
    }
    if ((word & 3) != 0)
        return;
    for (File_Cache_Record* record = loaded_head; record; record = record->next) {
        if (reinterpret_cast<uintptr_t>(record->object) != word)
            continue;
        File_Cached_Object* object = record->object;
        *state = File_Object_Known(record->location);
        // Word and list are updated before the delete, so code run by the object's destructor
        // already sees it as not loaded.
        Free_Record(record);
        delete object;
        return;
    }
}

// One ageing pass. A loading record with keep_alive 2 is counted down in two passes, and the third
// asks the factory whether it may go. Loaded objects have no countdown and are asked in each pass.
void File_Manager::Age_Objects() {
    for (File_Cache_Record* record = to_load_head; record;) {
        // Fetched first, because Release_Object may free the record.
        File_Cache_Record* next = record->next;
        if (record->keep_alive > 0)
            --record->keep_alive;
        else if (record->factory(record->key, nullptr, FILE_OBJECT_MAY_RELEASE, record->user, 0))
            Release_Object(record->key, record->factory, record->user);
        record = next;
    }
    for (File_Cache_Record* record = loaded_head; record;) {
        File_Cache_Record* next = record->next;
        if (record->factory(record->key, nullptr, FILE_OBJECT_MAY_RELEASE, record->user, 0))
            Release_Object(record->key, record->factory, record->user);
        record = next;
    }
}

void File_Manager::Notify_Objects(uintptr_t value) {
    for (File_Cache_Record* record = loaded_head; record;) {
        // Fetched before the call, so the factory may release the object it is being notified
        // about.
        File_Cache_Record* next = record->next;
        record->factory(record->key, nullptr, FILE_OBJECT_NOTIFY, record->user, value);
        record = next;
    }
}

int File_Manager::Queued_Requests() const {
    int n = 0;
    for (File_Request* r = queue_head; r; r = r->next)
        ++n;
    return n;
}

// Includes files whose open failed, as these keep a record until they are closed.
int File_Manager::Open_Files() const {
    int n = 0;
    for (Open_File_Record* f = open_files; f; f = f->next)
        ++n;
    return n;
}

// Includes the object whose read is pending, since a record changes lists after its object is
// built.
int File_Manager::Objects_Loading() const {
    int n = 0;
    for (File_Cache_Record* r = to_load_head; r; r = r->next)
        ++n;
    return n;
}

int File_Manager::Objects_Loaded() const {
    int n = 0;
    for (File_Cache_Record* r = loaded_head; r; r = r->next)
        ++n;
    return n;
}

// Created on the first call and destroyed at program exit. If the constructor throws, the next
// call tries again.
File_Manager& Global_File_Manager() {
    static File_Manager manager;
    return manager;
}

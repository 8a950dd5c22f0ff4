/*
 * Exercises File_Manager against a small world file in a temporary data root: its request queue,
 * the pump's time budget, the cache of objects built by a factory, and the clock calibration. A
 * request travels from the manager through Test_Factory into Test_World, which holds the state
 * words and sizes the manager works on and records every build, question and notice in order. The
 * tests then compare these records, the captured log lines and the read sizes with exact lists, so
 * order and repetition both count. The log lines, read sizes and hand-moved clock are globals
 * shared by the tests, so each test starts from cleared values and takes its hooks off at the end.
 */
#include "core/error.h"
#include "core/file.h"
#include "core/file_manager.h"
#include "core/load_sign.h"
#include "core/log.h"
#include "support/test_support.h"
#include "sys/data_path.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- a clock the tests move by hand ----
uint64_t fake_now = 0;
// Time stands still unless a test or a callback changes fake_now, so the budget of a pump can be
// worked out exactly.
uint64_t Fake_Clock() {
    return fake_now;
}

// ---- log capture ----
std::vector<std::string> log_lines;
// Copies the text into a string, so the lines can still be compared after the logger has finished
// with its buffer.
void Capture_Log(const char* text, void*) {
    log_lines.push_back(text);
}

// ---- load-sign observer: every read the manager makes ----
std::vector<int> read_amounts;
// Gets the number of bytes asked for, not the number delivered: a 64 byte read that finds only 20
// bytes is still recorded as 64.
void Count_Reads(int amount) {
    read_amounts.push_back(amount);
}

// Byte i is (i * 7 + 3) modulo 256: byte 0 is 3, byte 16 is 115. The sequence repeats only after
// 256 bytes, so an object read from a slightly wrong location does not match its expected
// substring.
std::string Pattern(size_t n) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 7 + 3) & 0xFF);
    return s;
}

// ---- the test factory: a table of objects in one file ----
struct Test_Object : File_Cached_Object {
    std::string bytes;
    // Points at the world's counter. The destructor writes through it without a check, so the
    // factory must set it before the object can be deleted.
    int* deletions = nullptr;
    ~Test_Object() override { ++*deletions; }
};

struct Test_World;
// One object of the table. The state word is either a tagged value (known or loading with its
// location, or one of the special states) or the address of the loaded object; see
// Test_World::Object.
struct Entry {
    uintptr_t state = 0;
    uint32_t size = 0;
};

struct Test_World {
    // The slot that the open request fills. The factory hands its address to the manager, so
    // setting it to null here makes every object look as if its file were not open.
    Open_File_Record* file = nullptr;
    // The factory returns addresses of fields inside this vector. All entries have to be added
    // before the first request, because growing the vector would move them.
    std::vector<Entry> entries;
    std::vector<int> builds;        // keys, in build order
    std::vector<int> stored;        // operation 4
    std::vector<int> release_asks;  // operation 5
    std::vector<int> read_failures; // operation 7
    std::vector<std::pair<int, uintptr_t>> notices;
    // Keys that were never set read as false, so by default the factory refuses to release
    // anything.
    std::map<int, bool> may_release;
    int fail_build = -1; // key whose build returns 0
    // Lets the factory call back into the manager in the middle of a build; SetUp must fill it in.
    File_Manager* manager = nullptr;
    int request_during_build = -1; // key requested urgently while building another
    int deletions = 0;

    void Add(uintptr_t location, uint32_t size) {
        entries.push_back({File_Object_Known(location), size});
    }
    // An object address is a multiple of four, so its two low bits are clear; a state with either
    // bit set, or zero, is not an object and gives null. Tests can therefore use a null result to
    // mean "not loaded".
    Test_Object* Object(int key) const {
        uintptr_t w = entries[size_t(key)].state;
        return (w & 3) == 0 && w ? reinterpret_cast<Test_Object*>(w) : nullptr;
    }
};

// One entry point for all operations, with a return value whose meaning depends on the operation:
// the address of a slot or field for the first three, the new object (0 on failure) for a build,
// yes or no for a release question, and 0 for plain notices.
uintptr_t Test_Factory(uintptr_t key, FileClass* file, int operation, void* user, uintptr_t value) {
    auto* w = static_cast<Test_World*>(user);
    int k = int(key);
    switch (operation) {
    case FILE_OBJECT_FILE_SLOT:
        return reinterpret_cast<uintptr_t>(&w->file);
    case FILE_OBJECT_STATE:
        return reinterpret_cast<uintptr_t>(&w->entries[key].state);
    case FILE_OBJECT_SIZE:
        return reinterpret_cast<uintptr_t>(&w->entries[key].size);
    case FILE_OBJECT_BUILD: {
        // Recorded before anything can fail, so a build that returns 0 still appears in the list.
        w->builds.push_back(k);
        if (w->request_during_build >= 0) {
            int other = w->request_during_build;
            // Cleared before the call, so the nested request is made once and the build of the
            // other object does not ask again.
            w->request_during_build = -1;
            w->manager->Request_Object(uintptr_t(other), Test_Factory, w, true, false);
        }
        // Returns before an object is allocated, so a failed build leaves nothing to free and the
        // deletions count is unaffected.
        if (k == w->fail_build)
            return 0;
        auto* object = new Test_Object;
        object->deletions = &w->deletions;
        // The file passed to a build covers just this object, so its size is the object's size and
        // reading starts at the object's first byte.
        object->bytes.resize(size_t(file->Size()));
        if (!object->bytes.empty())
            file->Read(object->bytes.data(), int(object->bytes.size()));
        return reinterpret_cast<uintptr_t>(object);
    }
    case FILE_OBJECT_STORED:
        w->stored.push_back(k);
        return 0;
    case FILE_OBJECT_MAY_RELEASE:
        w->release_asks.push_back(k);
        // The index operator adds a missing key with the value false, which counts as a refusal.
        return w->may_release[k] ? 1 : 0;
    case FILE_OBJECT_NOTIFY:
        w->notices.push_back({k, value});
        return 0;
    case FILE_OBJECT_READ_FAILED:
        w->read_failures.push_back(k);
        return 0;
    }
    return 0;
}

// The world file: 500 pattern bytes; objects 0..3 inside it, object 4 reaches past its end.
constexpr size_t WORLD_SIZE = 500;
// The values are indices into Test_World::entries, so they must follow the order of the Add calls
// in SetUp.
enum { A, B, C, D, PAST_END };

class FileManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Written before the manager exists. Tests open it under other spellings, such as
        // "data\\world.DAT", which also covers the lookup without regard to case.
        root.Write_File("Data/World.dat", Pattern(WORLD_SIZE));
        Log_Set_File(root.Host("engine.log").c_str());
        Log_Set_Stdout(false);
        Log_Set_Sink(Capture_Log, nullptr);
        log_lines.clear();
        read_amounts.clear();
        previous_hook = Set_Load_Sign_Hook(Count_Reads);
        // Set before the manager is constructed, because the first pump measures its budget from
        // the construction time.
        fake_now = 1000;
        manager = new File_Manager(Fake_Clock);
        world.manager = manager;
        world.Add(16, 100); // A
        world.Add(200, 50); // B
        world.Add(300, 30); // C
        world.Add(0, 0);    // D: an empty object at the start
        // Bytes 480 to 543 are wanted but the file ends at 500, so only 20 of the 64 exist and the
        // read comes up short.
        world.Add(480, 64); // PAST_END
    }
    void TearDown() override {
        // Runs while world is still alive, since deleting loaded objects counts into
        // world.deletions. A test that has already destroyed the manager sets the pointer to null,
        // which makes this delete harmless.
        delete manager;
        Set_Load_Sign_Hook(previous_hook);
        Log_Set_Sink(nullptr, nullptr);
        Log_Set_Stdout(true);
        Log_Set_File(nullptr);
    }
    // Opens the file at once instead of waiting for a pump, so the tests start with an empty
    // queue. A failed assertion here leaves only this helper, not the test that called it.
    void Open_World() {
        manager->Complete_Request(manager->Add_Request(FILE_REQUEST_OPEN, &world.file, nullptr,
                                                       nullptr, "data\\world.DAT"));
        ASSERT_NE(world.file, nullptr);
        ASSERT_GE(world.file->handle, 0);
        read_amounts.clear();
    }
    void Request(int key, bool urgent) {
        manager->Request_Object(uintptr_t(key), Test_Factory, &world, urgent, false);
    }
    // A pump with plenty of budget: runs every queued request.
    void Pump_All() {
        // A tenth of this is a budget of 100000 ticks. As the fake clock does not move while
        // ordinary requests run, none of it is used up.
        fake_now += 1000000;
        manager->Pump();
    }

    test::Temp_Data_Root root;
    Load_Sign_Hook previous_hook = nullptr;
    File_Manager* manager = nullptr;
    Test_World world;
};

// ---- request queue ----

struct Callback_Log {
    std::vector<std::string> calls;
};
// Writes the kind as a number with the outcome: 0 is open, 1 is close, 2 is read. A read queued
// with FILE_REQUEST_AT_HEAD is also noted as 2, so the flag is not part of the kind.
void Note_Call(File_Request* request, void* user) {
    auto* log = static_cast<Callback_Log*>(user);
    log->calls.push_back(std::to_string(request->kind) + (request->failed ? " failed" : " ok"));
}

TEST_F(FileManagerTest, OpenReadCloseThroughTheQueue) {
    Callback_Log calls;
    Open_File_Record* file = reinterpret_cast<Open_File_Record*>(uintptr_t(16)); // cleared by add
    char buffer[10] = {};
    // 3 is not a request kind: nothing is queued, null is returned and the callback is not called,
    // which is why the list of calls below begins with the open.
    EXPECT_EQ(manager->Add_Request(3, &file, Note_Call, &calls, nullptr), nullptr);
    File_Request* open =
        manager->Add_Request(FILE_REQUEST_OPEN, &file, Note_Call, &calls, "DATA\\world.dat");
    EXPECT_EQ(file, nullptr);
    // Runs this request without a pump and fills the slot before returning.
    manager->Complete_Request(open);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size, int64_t(WORLD_SIZE));
    EXPECT_STREQ(file->name.Text(), "DATA\\world.dat");
    manager->Complete_Request(nullptr); // does nothing
    manager->Add_Request(FILE_REQUEST_CLOSE, &file, Note_Call, &calls, nullptr);
    manager->Add_Request(FILE_REQUEST_READ | FILE_REQUEST_AT_HEAD, &file, Note_Call, &calls,
                         nullptr, 100, 10, buffer);
    manager->Add_Request(FILE_REQUEST_READ, &file, Note_Call, &calls, nullptr, 100, 10, buffer);
    EXPECT_EQ(manager->Queued_Requests(), 3);
    Pump_All();
    // The read queued at the head ran before the close; the one behind the close found no file.
    EXPECT_EQ(calls.calls, (std::vector<std::string>{"0 ok", "2 ok", "1 ok", "2 failed"}));
    EXPECT_EQ(std::string(buffer, 10), Pattern(WORLD_SIZE).substr(100, 10));
    // Only the read that found an open file reached the disk, so one amount of 10 is recorded
    // although two reads were queued.
    EXPECT_EQ(read_amounts, (std::vector<int>{10}));
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(manager->Open_Files(), 0);
    EXPECT_EQ(manager->Queued_Requests(), 0);
}

// A failed request does not stop the ones behind it. A failed open still leaves a record in the
// slot, with handle -1, so a later read through that slot has a file name to put in its log line.
TEST_F(FileManagerTest, FailedOpenAndReadsAreLoggedAndReportedFailed) {
    Callback_Log calls;
    Open_File_Record* missing = nullptr;
    Open_File_Record* world_file = nullptr;
    Open_File_Record* never_opened = nullptr;
    char buffer[64];
    manager->Add_Request(FILE_REQUEST_OPEN, &missing, Note_Call, &calls, "Data\\Missing.dat");
    manager->Add_Request(FILE_REQUEST_READ, &missing, Note_Call, &calls, nullptr, 0, 10, buffer);
    manager->Add_Request(FILE_REQUEST_OPEN, &world_file, Note_Call, &calls, "Data\\World.dat");
    manager->Add_Request(FILE_REQUEST_READ, &world_file, Note_Call, &calls, nullptr, 480, 64,
                         buffer); // 20 bytes left: short
    manager->Add_Request(FILE_REQUEST_READ, &world_file, Note_Call, &calls, nullptr, -4, 8, buffer);
    // This slot is still null when the read runs, because its open is queued behind it. The read
    // reports failure but writes no log line.
    manager->Add_Request(FILE_REQUEST_READ, &never_opened, Note_Call, &calls, nullptr, 0, 8,
                         buffer);
    manager->Add_Request(FILE_REQUEST_OPEN, &never_opened, Note_Call, &calls, "..\\escape.dat");
    Pump_All();
    EXPECT_EQ(calls.calls, (std::vector<std::string>{"0 failed", "2 failed", "0 ok", "2 failed",
                                                     "2 failed", "2 failed", "0 failed"}));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->handle, -1);
    ASSERT_NE(never_opened, nullptr);
    EXPECT_EQ(never_opened->handle, -1);
    // Three lines for seven requests: the two failed opens and the read without a record add none.
    // A negative offset fails when the position is set, so it has its own text.
    EXPECT_EQ(log_lines, (std::vector<std::string>{
                             "Error ReadFile(0,10) in file 'Data\\Missing.dat'",
                             "Error ReadFile(480,64) in file 'Data\\World.dat'",
                             "Error SetFilePointer(-4) in file 'Data\\World.dat'",
                         }));
    // The read of a slot without a record does nothing, so it is not counted.
    EXPECT_EQ(read_amounts, (std::vector<int>{10, 64, 8}));
    // Records whose open failed count as well: two with handle -1 and the world file.
    EXPECT_EQ(manager->Open_Files(), 3);
}

TEST_F(FileManagerTest, PumpBudgetIsATenthOfTheTimeSinceTheLastPump) {
    // Each request "costs" 40 ticks (its callback moves the clock).
    struct Cost {
        static void Spend(File_Request*, void* user) {
            fake_now += 40;
            ++*static_cast<int*>(user);
        }
    };
    // Counts finished callbacks. It must outlive the manager, whose destructor still calls back
    // for the requests left in the queue.
    int done = 0;
    Open_World();
    char buffer[4];
    for (int i = 0; i < 10; ++i)
        manager->Add_Request(FILE_REQUEST_READ, &world.file, Cost::Spend, &done, nullptr, i, 4,
                             buffer);
    fake_now = 1000; // no time since construction: nothing runs
    manager->Pump();
    EXPECT_EQ(done, 0);
    fake_now = 2000; // budget 100: runs at 2000, 2040, 2080; stops at 2120 (the last one overran)
    manager->Pump();
    EXPECT_EQ(done, 3);
    // The last pump ended at 2120 and the clock has not moved since, so the elapsed time and the
    // budget are both 0.
    manager->Pump(); // right after another pump: nothing
    EXPECT_EQ(done, 3);
    fake_now += 1000; // budget 100 again (from 2120 to 3120)
    manager->Pump();
    // Started at 3120 with 100 ticks: requests run at 3120, 3160 and 3200, and the clock then
    // stands at 3240, past the limit.
    EXPECT_EQ(done, 6);
    EXPECT_EQ(manager->Queued_Requests(), 4);
    delete manager; // completes the rest (unrun) while done still exists
    manager = nullptr;
    EXPECT_EQ(done, 10);
}

// ---- object cache ----

TEST_F(FileManagerTest, ReadsInRequestOrderOneAtATimeAndUrgentJumpsAhead) {
    Open_World();
    Request(A, false);
    Request(B, false);
    EXPECT_EQ(world.entries[A].state, File_Object_Loading(16));
    EXPECT_EQ(world.entries[B].state, File_Object_Loading(200));
    EXPECT_EQ(manager->Queued_Requests(), 1); // only A's read is queued
    EXPECT_EQ(manager->Objects_Loading(), 2);
    // A's read is queued but has not run. It is withdrawn for C and then repeated from the start,
    // so the final order is C, A, B.
    Request(C, true); // read and built at once, whatever the budget
    EXPECT_EQ(world.builds, (std::vector<int>{C}));
    ASSERT_NE(world.Object(C), nullptr);
    EXPECT_EQ(world.Object(C)->bytes, Pattern(WORLD_SIZE).substr(300, 30));
    EXPECT_EQ(world.stored, (std::vector<int>{C}));
    Pump_All();
    EXPECT_EQ(world.builds, (std::vector<int>{C, A, B}));
    EXPECT_EQ(world.Object(A)->bytes, Pattern(WORLD_SIZE).substr(16, 100));
    EXPECT_EQ(world.Object(B)->bytes, Pattern(WORLD_SIZE).substr(200, 50));
    // A's cancelled read was not done twice: one read of each object.
    EXPECT_EQ(read_amounts, (std::vector<int>{30, 100, 50}));
    EXPECT_EQ(manager->Objects_Loading(), 0);
    EXPECT_EQ(manager->Objects_Loaded(), 3);
    EXPECT_FALSE(manager->Read_In_Progress());
}

// When the urgent object is the one already being read, its queued read is simply completed.
// Withdrawing it and reading again would give a second entry of 100 in read_amounts.
TEST_F(FileManagerTest, UrgentRequestForTheObjectBeingReadFinishesThatRead) {
    Open_World();
    Request(A, false);
    Request(B, false);
    Request(A, true);
    EXPECT_EQ(world.builds, (std::vector<int>{A}));
    EXPECT_EQ(read_amounts, (std::vector<int>{100}));
    // B's read follows A's, queued, not done yet.
    EXPECT_EQ(manager->Queued_Requests(), 1);
    Pump_All();
    EXPECT_EQ(world.builds, (std::vector<int>{A, B}));
    EXPECT_EQ(read_amounts, (std::vector<int>{100, 50}));
}

TEST_F(FileManagerTest, UrgentRequestForAWaitingObjectCancelsTheCurrentRead) {
    Open_World();
    Request(A, false);
    Request(B, false);
    Request(B, true); // B was waiting behind A: A's read is cancelled, B is read now
    EXPECT_EQ(world.builds, (std::vector<int>{B}));
    Pump_All();
    EXPECT_EQ(world.builds, (std::vector<int>{B, A}));
    EXPECT_EQ(read_amounts, (std::vector<int>{50, 100}));
}

// An object that is loaded, or marked as none or without data, is left alone by both normal and
// urgent requests: its state word stays the same and no read or build follows.
TEST_F(FileManagerTest, IgnoredStatesQueueNothing) {
    Open_World();
    Request(A, true);
    ASSERT_NE(world.Object(A), nullptr);
    uintptr_t loaded = world.entries[A].state;
    world.entries[B].state = FILE_OBJECT_NONE;
    world.entries[C].state = FILE_OBJECT_NO_DATA;
    for (int key : {A, B, C})
        for (bool urgent : {false, true})
            Request(key, urgent);
    EXPECT_EQ(world.entries[A].state, loaded);
    EXPECT_EQ(world.entries[B].state, FILE_OBJECT_NONE);
    EXPECT_EQ(world.entries[C].state, FILE_OBJECT_NO_DATA);
    EXPECT_EQ(manager->Queued_Requests(), 0);
    EXPECT_EQ(manager->Objects_Loading(), 0);
    EXPECT_EQ(world.builds, (std::vector<int>{A}));
}

// A size of 0 is not treated as a failure: the factory is still asked to build, with a file of
// size 0, and an object comes into being.
TEST_F(FileManagerTest, EmptyObjectIsBuiltFromNoBytes) {
    Open_World();
    Request(D, true);
    ASSERT_NE(world.Object(D), nullptr);
    EXPECT_TRUE(world.Object(D)->bytes.empty());
    EXPECT_TRUE(world.read_failures.empty());
}

// A loading object survives four aging passes unasked; a new request for it starts the count
// again. On the fifth pass A is asked about, while B, renewed just before, is not.
TEST_F(FileManagerTest, LoadingObjectIsKeptFourPassesBeforeItsFactoryIsAsked) {
    Open_World();
    world.may_release[A] = true;
    Request(A, false);
    Request(B, false);
    for (int pass = 0; pass < 4; ++pass)
        manager->Age_Objects();
    EXPECT_TRUE(world.release_asks.empty());
    Request(B, false); // renews B's keep-alive
    manager->Age_Objects();
    EXPECT_EQ(world.release_asks, (std::vector<int>{A}));
    // A was being read: its read is cancelled, it is known again, and B's read starts.
    EXPECT_EQ(world.entries[A].state, File_Object_Known(16));
    EXPECT_EQ(manager->Objects_Loading(), 1);
    EXPECT_TRUE(manager->Read_In_Progress());
    EXPECT_EQ(manager->Queued_Requests(), 1);
    Pump_All();
    EXPECT_EQ(world.builds, (std::vector<int>{B}));
    EXPECT_EQ(read_amounts, (std::vector<int>{50}));
}

// Loaded objects have no such waiting time: the factory is asked about each of them on every pass,
// and only a yes deletes the object and returns its state to known, from where it can be requested
// again.
TEST_F(FileManagerTest, LoadedObjectsAreReleasedWhenTheirFactoryAgreesAndLoadAgain) {
    Open_World();
    Request(A, false);
    Request(B, false);
    Pump_All();
    ASSERT_EQ(manager->Objects_Loaded(), 2);
    manager->Age_Objects(); // asked every pass; no yet
    EXPECT_EQ(world.release_asks, (std::vector<int>{A, B}));
    EXPECT_EQ(world.deletions, 0);
    world.may_release[B] = true;
    manager->Age_Objects();
    EXPECT_EQ(world.deletions, 1);
    EXPECT_EQ(world.entries[B].state, File_Object_Known(200));
    EXPECT_NE(world.Object(A), nullptr);
    EXPECT_EQ(manager->Objects_Loaded(), 1);
    Request(B, true);
    EXPECT_EQ(world.builds, (std::vector<int>{A, B, B}));
    ASSERT_NE(world.Object(B), nullptr);
    EXPECT_EQ(world.Object(B)->bytes, Pattern(WORLD_SIZE).substr(200, 50));
}

TEST_F(FileManagerTest, ReleaseObjectOfEachState) {
    Open_World();
    Request(A, true);
    Request(B, false);
    Request(C, false);
    // may_release is not set for A, yet the object is deleted: a direct release does not depend on
    // the factory's consent.
    manager->Release_Object(A, Test_Factory, &world); // loaded: deleted
    EXPECT_EQ(world.deletions, 1);
    EXPECT_EQ(world.entries[A].state, File_Object_Known(16));
    // C is released before B on purpose. Cancelling B's read first would start the read of C, and
    // C would no longer be a waiting object.
    manager->Release_Object(C, Test_Factory, &world); // waiting: dropped
    EXPECT_EQ(world.entries[C].state, File_Object_Known(300));
    manager->Release_Object(B, Test_Factory, &world); // being read: read cancelled
    EXPECT_EQ(world.entries[B].state, File_Object_Known(200));
    manager->Release_Object(B, Test_Factory, &world); // known: nothing
    EXPECT_EQ(manager->Objects_Loading(), 0);
    EXPECT_EQ(manager->Queued_Requests(), 0);
    EXPECT_FALSE(manager->Read_In_Progress());
    Pump_All();
    EXPECT_EQ(world.builds, (std::vector<int>{A}));
}

TEST_F(FileManagerTest, FailedReadIsReportedToTheFactoryNeverBuilt) {
    Open_World();
    Request(PAST_END, false);
    Request(A, false);
    Pump_All();
    EXPECT_EQ(world.read_failures, (std::vector<int>{PAST_END}));
    // The state goes back to known with its old location, so the object can be requested again
    // after a failure.
    EXPECT_EQ(world.entries[PAST_END].state, File_Object_Known(480));
    EXPECT_EQ(world.builds, (std::vector<int>{A})); // the next read went on
    EXPECT_EQ(log_lines,
              (std::vector<std::string>{"Error ReadFile(480,64) in file 'data\\world.DAT'"}));
    // Urgent, and with no open file at all: reported at once.
    Open_File_Record* record = world.file;
    // The record itself stays open; only the slot is emptied, and it is restored below so that the
    // file can be used again.
    world.file = nullptr;
    Request(B, true);
    EXPECT_EQ(world.read_failures, (std::vector<int>{PAST_END, B}));
    EXPECT_EQ(world.entries[B].state, File_Object_Known(200));
    world.file = record;
    Request(B, true); // a later request reads it again
    EXPECT_NE(world.Object(B), nullptr);
    EXPECT_EQ(manager->Objects_Loading(), 0);
}

// A build returning 0 is raised as an exception out of the pump. The manager has to be usable
// afterwards: the object is known again, the busy count is back at 0, and the next read is already
// queued.
TEST_F(FileManagerTest, FailedBuildThrowsAndLeavesTheObjectKnown) {
    Open_World();
    world.fail_build = A;
    Request(A, false);
    Request(B, false);
    try {
        Pump_All();
        FAIL() << "no throw";
    } catch (const Engine_Error& e) {
        EXPECT_STREQ(e.Text(), "Error Read Object");
    }
    EXPECT_EQ(world.entries[A].state, File_Object_Known(16));
    // The busy count must be undone on the way out of the exception too, or the manager would go
    // on believing that a build is running.
    EXPECT_EQ(manager->Busy_Count(), 0);
    EXPECT_EQ(manager->Queued_Requests(), 1); // B's read is waiting for the next pump
    Pump_All();
    EXPECT_NE(world.Object(B), nullptr);
    EXPECT_EQ(manager->Objects_Loading(), 0);
}

// An urgent request made from inside a build cannot be served at once, since the manager is still
// busy with the first object. It is treated as a waiting object and read in its turn.
TEST_F(FileManagerTest, FactoryBuildingAnObjectCannotStartASecondRead) {
    Open_World();
    world.request_during_build = B;
    Request(A, true);
    // B was asked for urgently while A was built: it waited and is read next, queued.
    EXPECT_EQ(world.builds, (std::vector<int>{A}));
    EXPECT_EQ(world.entries[B].state, File_Object_Loading(200));
    EXPECT_EQ(manager->Queued_Requests(), 1);
    Pump_All();
    EXPECT_EQ(world.builds, (std::vector<int>{A, B}));
}

TEST_F(FileManagerTest, NotifyReachesEveryLoadedObject) {
    Open_World();
    Request(A, true);
    Request(C, true);
    Request(B, false); // loading: not notified
    // The value is passed through to the factory unchanged. Each call visits the loaded objects in
    // the order they were loaded; B, still loading, gets no notice.
    manager->Notify_Objects(1);
    manager->Notify_Objects(0);
    EXPECT_EQ(world.notices,
              (std::vector<std::pair<int, uintptr_t>>{{A, 1}, {C, 1}, {A, 0}, {C, 0}}));
}

// Requests left in the queue are finished without being carried out: the callback comes with the
// failed mark and the buffer keeps its old bytes. Callers can therefore release what belongs to a
// request in its callback, even at shutdown.
TEST_F(FileManagerTest, DestructionFreesObjectsAndCompletesQueuedRequestsUnrun) {
    Callback_Log calls;
    Open_World();
    Request(A, true);
    Request(B, false);
    char buffer[4] = {'x', 'x', 'x', 'x'};
    manager->Add_Request(FILE_REQUEST_READ, &world.file, Note_Call, &calls, nullptr, 0, 4, buffer);
    delete manager;
    manager = nullptr;
    EXPECT_EQ(world.deletions, 1);
    EXPECT_EQ(calls.calls, (std::vector<std::string>{"2 failed"}));
    EXPECT_EQ(std::string(buffer, 4), "xxxx");
    EXPECT_EQ(world.builds, (std::vector<int>{A})); // B's queued read built nothing
}

TEST(FileManager, DriveQueryAndCalibration) {
    test::Temp_Data_Root root;
    Log_Set_File(root.Host("engine.log").c_str());
    Log_Set_Stdout(false);
    log_lines.clear();
    Log_Set_Sink(Capture_Log, nullptr);
    {
        File_Manager manager;
        EXPECT_GT(manager.Bytes_Per_Sector(), 0);
        EXPECT_GE(manager.Bytes_Per_Cluster(), manager.Bytes_Per_Sector());
        EXPECT_GT(manager.Ticks_Per_Second(), 0);
        // The same tenth that gives a budget of 100 for 1000 elapsed ticks in the pump test.
        EXPECT_DOUBLE_EQ(manager.Budget_Factor(), 0.1);
    }
    // Checked after the block, because a manager that was not pumped long enough logs its
    // calibration when it is destroyed.
    ASSERT_EQ(log_lines.size(), 1u);
    EXPECT_EQ(log_lines[0].rfind("File Manager Takt Per Second = ", 0), 0u);
    // With a data root that does not exist the drive query cannot succeed, and the constructor
    // throws instead of leaving a manager without sector sizes.
    sys::Set_Data_Root(root.Host("no/such/folder"));
    try {
        File_Manager manager(Fake_Clock);
        FAIL() << "no throw";
    } catch (const Engine_Error& e) {
        EXPECT_STREQ(e.Text(), "Unknown Error in File Manager");
    }
    Log_Set_Sink(nullptr, nullptr);
    Log_Set_Stdout(true);
    Log_Set_File(nullptr);
}

// The calibration runs while the game loads: the constructor does not wait for it, a pump
// before CALIBRATION_MS leaves it running, and it ends (logged once, a plausible counter rate)
// at the first pump after that; a manager destroyed before then logs it at its end.
TEST(FileManager, TheCalibrationEndsAtAPumpAfterItsTimeOrAtTheEnd) {
    test::Temp_Data_Root root;
    Log_Set_File(root.Host("engine.log").c_str());
    Log_Set_Stdout(false);
    Log_Set_Sink(Capture_Log, nullptr);
    log_lines.clear();
    {
        File_Manager manager;
        manager.Pump();
        EXPECT_TRUE(log_lines.empty());
        // The few extra milliseconds put the next pump clearly beyond the calibration time.
        std::this_thread::sleep_for(std::chrono::milliseconds(File_Manager::CALIBRATION_MS + 5));
        manager.Pump();
        ASSERT_EQ(log_lines.size(), 1u);
        EXPECT_EQ(log_lines[0].rfind("File Manager Takt Per Second = ", 0), 0u);
        EXPECT_GT(manager.Ticks_Per_Second(), 1000000); // above 1 MHz
        // A further pump must not log a second time, and neither must the destructor, as the check
        // after the block shows.
        manager.Pump();
        EXPECT_EQ(log_lines.size(), 1u);
    }
    EXPECT_EQ(log_lines.size(), 1u);
    log_lines.clear();
    { File_Manager manager; }
    ASSERT_EQ(log_lines.size(), 1u);
    EXPECT_EQ(log_lines[0].rfind("File Manager Takt Per Second = ", 0), 0u);
    Log_Set_Sink(nullptr, nullptr);
    Log_Set_Stdout(true);
    Log_Set_File(nullptr);
}

} // namespace

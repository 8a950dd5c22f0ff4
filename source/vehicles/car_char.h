// The car characteristics table: one record per car model of measured braking, handbrake and
// acceleration curves, the time to 100 km/h and the grid of turn speeds, read once at start-up
// from "Data\CarChar.dat" into one global table and written back by the calibration run.
//
// A car model finds its record by the file-name part of its model file (letter case ignored)
// when the model is loaded; the record's index goes into the model's car body descriptor. A
// model without a record of its own gets the default record (empty name, every value 0), which
// the table appends when it has none. The table holds at most CAR_CHAR_MAX_RECORDS records, so
// every index fits the descriptor's one byte.
//
// Speeds are in metres per second, times in seconds, distances in metres. Main thread only.
#pragma once

#include "core/curve.h"
#include "core/string_class.h"
#include "world/char_grid.h"

#include <cstdint>
#include <memory>
#include <vector>

class CModel;
class CModelLibrary;
class FileClass;

inline constexpr char CAR_CHAR_FILE[] = "Data\\CarChar.dat";
// The file's signature; its terminating zero byte is part of it (27 bytes).
inline constexpr char CAR_CHAR_SIGNATURE[] = "Car characteristics file A";
constexpr int CAR_CHAR_SIGNATURE_SIZE = int(sizeof(CAR_CHAR_SIGNATURE));
// The turn-speed grid's forward range, forward maximum and forward minimum, metres.
constexpr float CAR_CHAR_GRID_RANGE = 50.0f;
constexpr float CAR_CHAR_GRID_MAXIMUM = 40.0f;
constexpr float CAR_CHAR_GRID_MINIMUM = -10.0f;
// Indices are one byte in body descriptors and cars.
constexpr int CAR_CHAR_MAX_RECORDS = 256;

// Error codes of the last load or save (0: none).
enum : int32_t {
    CAR_CHAR_OK = 0,
    CAR_CHAR_UNKNOWN_ERROR = 1,
    CAR_CHAR_FILE_NOT_FOUND = 2,
    CAR_CHAR_ACCESS_DENIED = 5,
    CAR_CHAR_INVALID_HANDLE = 6,
    CAR_CHAR_BAD_FORMAT = 11,
    CAR_CHAR_OUT_OF_MEMORY = 14,
    CAR_CHAR_SHARING_VIOLATION = 32,
    CAR_CHAR_END_OF_FILE = 38,
};

// The measurements of one car model.
struct CarCharRecord {
    CarCharRecord() = default;
    CarCharRecord(const CarCharRecord&) = delete;
    CarCharRecord& operator=(const CarCharRecord&) = delete;

    // The model file's name after the last '\' or '/', extension included, lower case.
    String_class name;
    // Last-write time of the model file when it was measured.
    uint64_t modelTime = 0;
    // From standstill to 27.777779 m/s; 100 when the car did not get there within 100 s.
    float timeTo100 = 0;
    // Speed -> seconds / metres since full braking (handbrake) began at 41.666668 m/s.
    TabulatedCurve brakeTime, brakeDistance;
    TabulatedCurve handbrakeTime, handbrakeDistance;
    // Speed -> seconds / metres since full throttle from standstill.
    TabulatedCurve accelTime, accelDistance;
    // Highest start speed at which the car's own steering reaches a target point with a final
    // heading, cell (i, j, k) at Char_Grid_Index (see world/char_grid.h); 0: not reachable,
    // -1: missed at the slowest speed.
    float turnSpeed[CHAR_GRID_CELLS] = {};
};

// The default record's contents: empty name, times 0, every curve the single point (0, 0),
// every grid value 0.
void Make_Default_Car_Char_Record(CarCharRecord& record);

class CarCharacteristics {
  public:
    CarCharacteristics() = default;
    virtual ~CarCharacteristics();
    CarCharacteristics(const CarCharacteristics&) = delete;
    CarCharacteristics& operator=(const CarCharacteristics&) = delete;

    // Replaces the table by the records of the file (null: CAR_CHAR_FILE). On a failure the
    // records read whole before it stay, the one being read is dropped, and the error code and
    // text tell what happened; the result is false. The table never stays empty: without a
    // record the default record is appended.
    bool Load(const char* file_name = nullptr);
    // Writes the table to the file (null: CAR_CHAR_FILE); with skip set only creates it empty
    // (a test that it can be written). False with the error code and text set on a failure.
    // Writing resamples the curves in memory to evenly spaced speeds (TabulatedCurve::Write).
    bool Save(bool skip, const char* file_name = nullptr);

    // One record in the file's layout (see car_char.cpp); failures are thrown as texts.
    static bool Read_Record(CarCharRecord& record, FileClass& file);
    static bool Write_Record(CarCharRecord& record, FileClass& file);

    // Binds a model whose body descriptor is a car body descriptor to the record of its file
    // name (any letter case), else to the default record, logging "Car experiments not found:
    // %s.\n" once the table has been loaded (models loaded before that are bound again after
    // the load). The index goes into the descriptor; true when the model's own record was
    // found. Other models are left alone (false).
    bool Bind_Model(CModel& model);
    // Binds every car model cached in the library anew (after records moved).
    void Rebind_Models(CModelLibrary& library);

    // The record's turn speed at (forward, sideways, heading), trilinear, each axis clamped
    // to the grid (Interpolate_Char_Grid).
    static float Interpolate(const CarCharRecord& record, float forward, float sideways,
                             float heading);

    int Count() const { return int(records.size()); }
    // Null outside 0..Count()-1.
    CarCharRecord* Record(int index) const;
    // The first record whose name equals name in any letter case, or -1.
    int Find(const char* name) const;
    // The index of the default record (the first with an empty name), appended when there is
    // none; 0 when the table is full without one.
    int Default_Index();
    // Appends a record; its index, or -1 (the record is dropped) when the table is full.
    int Add_Record(std::unique_ptr<CarCharRecord> record);
    // Takes a record out (later records move up one place) and binds the car models of the
    // library anew so that they keep their own records (null: no models are rebound).
    void Remove_Record(int index, CModelLibrary* library);
    // Deletes every record; the table counts as not loaded again.
    void Clear() {
        records.clear();
        loaded = false;
    }

    int32_t Error_Code() const { return error_code; }
    const String_class& Error_Text() const { return error_text; }

  private:
    // Error code and text from the beginning of a thrown text.
    void Set_Error(const char* thrown, bool saving);

    std::vector<std::unique_ptr<CarCharRecord>> records;
    // A load was made (whatever its result): binding failures are logged from then on.
    bool loaded = false;
    int32_t error_code = CAR_CHAR_OK;
    String_class error_text;
};

// The game's one table.
CarCharacteristics& Car_Characteristics();

// Binds the model library's car models through the game's table and loads the table at the
// game object's "Car characteristics" step (printing "   Load error: " and the text when the
// load fails); called once by the game's start-up.
void Install_Car_Characteristics();

// The car characteristics table and its file "Data\CarChar.dat", little-endian:
//
//   offset  size  field
//   0       27    signature "Car characteristics file A" and its terminating zero byte
//   27      4     int32 25: grid cells along the forward axis
//   31      4     int32 25: grid cells along the sideways axis
//   35      4     int32 16: grid cells along the heading axis
//   39      4     float 50.0: forward range of the grid, metres
//   43      4     float 40.0: forward maximum, metres
//   47      4     float -10.0: forward minimum, metres
//   51      4     int32 N: record count, 0..256
//   55      ...   N records, one after another
//
// A record (variable length):
//
//   size    field
//   2       bytes 0x0A 0x0D (not checked on reading)
//   2       bytes 0x0A 0x0D (not checked)
//   4 + L   name: int32 length L (0..100000), then L bytes, no terminator
//   2       bytes 0x0A 0x0D (not checked)
//   8       model file time: low 32 bits, high 32 bits
//   4       float time to 100 km/h
//   7 curves  brake time, brake distance, handbrake time, handbrake distance, acceleration
//           time, acceleration distance, then brake time a second time (read into brake time
//           again); each an int32 point count n and n pairs (float x, float y)
//   40000   the turn-speed grid: 10000 floats, first axis slowest
//
// The six header numbers are compared, never stored: a file with another grid is refused.
#include "vehicles/car_char.h"

#include "core/console_entry.h"
#include "core/error.h"
#include "core/file.h"
#include "core/log.h"
#include "kernel/game_application.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "model/model_library.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr uint8_t SEPARATOR[2] = {0x0A, 0x0D};
constexpr int GRID_BYTES = CHAR_GRID_CELLS * 4;
constexpr int FILE_BUFFER = 65536;

const char* const TEXT_WRONG_SIGNATURE = "WS: Wrong signature";
const char* const TEXT_DIFFERENT_PARAMETERS = "DP: Different parameters";
const char* const TEXT_NAME_FAILED = "[14] Out of memory or file error";
// A record count outside 0..CAR_CHAR_MAX_RECORDS.
const char* const TEXT_BAD_COUNT = "[11] Bad format";

// A field read that failed without throwing (the memory modes of FileClass) ends the load as a
// read past the end does.
void Need(bool ok, FileClass& file) {
    if (!ok)
        Throw_Format("[%i]Error read from file '%s': %s", FILE_END_OF_FILE_NUMBER,
                     file.Name().Text(), FILE_END_OF_FILE_TEXT);
}

// Writes that report a failure without throwing end the save.
void Put(bool ok, FileClass& file) {
    if (!ok)
        Throw_Format("[0]Error write to file '%s'", file.Name().Text());
}

// The number in "[n]..." at the start of a text, or -1.
int Bracket_Number(const char* text) {
    if (text[0] != '[')
        return -1;
    int n = 0, i = 1;
    for (; text[i] >= '0' && text[i] <= '9' && i < 8; ++i)
        n = n * 10 + (text[i] - '0');
    return (i > 1 && text[i] == ']') ? n : -1;
}

bool Same_Name(const String_class& a, const char* b, int b_length) {
    if (a.Length() != b_length)
        return false;
    const char* t = a.Text();
    for (int i = 0; i < b_length; ++i) {
        unsigned char x = static_cast<unsigned char>(t[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

void Make_Default_Car_Char_Record(CarCharRecord& record) {
    record.name.Assign_Text("");
    record.modelTime = 0;
    record.timeTo100 = 0;
    for (TabulatedCurve* c : {&record.brakeTime, &record.brakeDistance, &record.handbrakeTime,
                              &record.handbrakeDistance, &record.accelTime, &record.accelDistance})
        c->Set_Points(1, 0, 0);
    std::memset(record.turnSpeed, 0, sizeof(record.turnSpeed));
}

CarCharacteristics::~CarCharacteristics() = default;

CarCharRecord* CarCharacteristics::Record(int index) const {
    return index >= 0 && index < Count() ? records[size_t(index)].get() : nullptr;
}

int CarCharacteristics::Find(const char* name) const {
    const int length = int(std::strlen(name ? name : ""));
    if (length == 0)
        return -1;
    for (int i = 0; i < Count(); ++i)
        if (Same_Name(records[size_t(i)]->name, name, length))
            return i;
    return -1;
}

int CarCharacteristics::Add_Record(std::unique_ptr<CarCharRecord> record) {
    if (!record || Count() >= CAR_CHAR_MAX_RECORDS)
        return -1;
    records.push_back(std::move(record));
    return Count() - 1;
}

int CarCharacteristics::Default_Index() {
    for (int i = 0; i < Count(); ++i)
        if (records[size_t(i)]->name.Is_Empty())
            return i;
    auto record = std::make_unique<CarCharRecord>();
    Make_Default_Car_Char_Record(*record);
    const int index = Add_Record(std::move(record));
    return index < 0 ? 0 : index;
}

void CarCharacteristics::Remove_Record(int index, CModelLibrary* library) {
    if (index < 0 || index >= Count())
        return;
    records.erase(records.begin() + index);
    if (library)
        Rebind_Models(*library);
}

// ---- binding -----------------------------------------------------------------------------

bool CarCharacteristics::Bind_Model(CModel& model) {
    const CBodyDesc* body = model.Body_Desc();
    if (!body || body->Get_Type() != BODY_TYPE_CAR)
        return false;
    auto* car = static_cast<CCarBodyDesc*>(model.GetBodyDesc());
    const String_class file = model.name.File_Name();
    const int index = Find(file.Text());
    if (index >= 0) {
        car->characteristics_index = uint8_t(index);
        return true;
    }
    car->characteristics_index = uint8_t(Default_Index());
    if (loaded)
        Log_Printf("Car experiments not found: %s.\n", file.Text());
    return false;
}

void CarCharacteristics::Rebind_Models(CModelLibrary& library) {
    for (int i = 0; i < library.Cached_Count(); ++i)
        if (CModel* model = library.Cached(i))
            Bind_Model(*model);
}

float CarCharacteristics::Interpolate(const CarCharRecord& record, float forward, float sideways,
                                      float heading) {
    return Interpolate_Char_Grid(record.turnSpeed, forward, sideways, heading);
}

// ---- the file ------------------------------------------------------------------------------

bool CarCharacteristics::Read_Record(CarCharRecord& record, FileClass& file) {
    uint8_t separator[2];
    Need(file.Read(separator, 2), file);
    Need(file.Read(separator, 2), file);
    if (!record.name.Read(file))
        Throw_Text(TEXT_NAME_FAILED);
    Need(file.Read(separator, 2), file);
    uint32_t time_low = 0, time_high = 0;
    Need(file.Read_UInt32(time_low), file);
    Need(file.Read_UInt32(time_high), file);
    record.modelTime = uint64_t(time_high) << 32 | time_low;
    Need(file.Read_Float(record.timeTo100), file);
    for (TabulatedCurve* c :
         {&record.brakeTime, &record.brakeDistance, &record.handbrakeTime,
          &record.handbrakeDistance, &record.accelTime, &record.accelDistance, &record.brakeTime})
        c->Read(file);
    uint8_t grid[GRID_BYTES];
    Need(file.Read(grid, GRID_BYTES), file);
    for (int i = 0; i < CHAR_GRID_CELLS; ++i) {
        const uint8_t* b = grid + 4 * i;
        const uint32_t bits =
            uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        std::memcpy(&record.turnSpeed[i], &bits, 4);
    }
    return true;
}

bool CarCharacteristics::Write_Record(CarCharRecord& record, FileClass& file) {
    Put(file.Write(SEPARATOR, 2) && file.Write(SEPARATOR, 2) && record.name.Write(file) &&
            file.Write(SEPARATOR, 2) && file.Write_UInt32(uint32_t(record.modelTime)) &&
            file.Write_UInt32(uint32_t(record.modelTime >> 32)) &&
            file.Write_Float(record.timeTo100),
        file);
    for (TabulatedCurve* c :
         {&record.brakeTime, &record.brakeDistance, &record.handbrakeTime,
          &record.handbrakeDistance, &record.accelTime, &record.accelDistance, &record.brakeTime})
        Put(c->Write(file), file);
    uint8_t grid[GRID_BYTES];
    for (int i = 0; i < CHAR_GRID_CELLS; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &record.turnSpeed[i], 4);
        for (int k = 0; k < 4; ++k)
            grid[4 * i + k] = uint8_t(bits >> (8 * k));
    }
    Put(file.Write(grid, GRID_BYTES), file);
    return true;
}

void CarCharacteristics::Set_Error(const char* thrown, bool saving) {
    struct Known {
        int number;
        int32_t code;
        const char* text;
    };
    // Load: the engine's own numbers (2 a missing file, 14 out of memory, 38 the end of the
    // file, 11 a bad format). Save: the host's numbers of a refused write, as the codes of the
    // table.
    static const Known LOAD[] = {
        {0, CAR_CHAR_UNKNOWN_ERROR, "Unknown error"},
        {ENOENT, CAR_CHAR_FILE_NOT_FOUND, "File not found"},
        {14, CAR_CHAR_OUT_OF_MEMORY, "Out of memory or file error"},
        {FILE_END_OF_FILE_NUMBER, CAR_CHAR_END_OF_FILE, "Reached the end of the file"},
        {11, CAR_CHAR_BAD_FORMAT, "Bad format"}};
    static const Known SAVE[] = {{EACCES, CAR_CHAR_ACCESS_DENIED, "Access is denied"},
                                 {EPERM, CAR_CHAR_ACCESS_DENIED, "Access is denied"},
                                 {EROFS, CAR_CHAR_ACCESS_DENIED, "Access is denied"},
                                 {EBUSY, CAR_CHAR_SHARING_VIOLATION, "Sharing violation"},
                                 {ETXTBSY, CAR_CHAR_SHARING_VIOLATION, "Sharing violation"},
                                 {EBADF, CAR_CHAR_INVALID_HANDLE, "The handle is invalid"}};
    if (!saving && std::strncmp(thrown, "WS", 2) == 0) {
        error_code = CAR_CHAR_BAD_FORMAT;
        error_text.Assign_Text("Wrong signature");
        return;
    }
    if (!saving && std::strncmp(thrown, "DP", 2) == 0) {
        error_code = CAR_CHAR_BAD_FORMAT;
        error_text.Assign_Text("Different parameters");
        return;
    }
    const int number = Bracket_Number(thrown);
    const Known* first = saving ? std::begin(SAVE) : std::begin(LOAD);
    const Known* last = saving ? std::end(SAVE) : std::end(LOAD);
    for (const Known* k = first; k != last; ++k)
        if (k->number == number) {
            error_code = k->code;
            error_text.Assign_Text(k->text);
            return;
        }
    // Any other failure still shows as one, with the text as thrown.
    error_code = CAR_CHAR_UNKNOWN_ERROR;
    error_text.Assign_Text(thrown);
}

bool CarCharacteristics::Load(const char* file_name) {
    error_code = CAR_CHAR_OK;
    error_text.Assign_Text("");
    records.clear();
    loaded = true;
    bool ok = true;
    try {
        FileClass file(file_name ? file_name : CAR_CHAR_FILE,
                       FILE_READ | FILE_THROW | FILE_BUFFERED, FILE_BUFFER);
        if (!file.Is_Open())
            Throw_Text(file.Error_Message().Text());
        char signature[CAR_CHAR_SIGNATURE_SIZE];
        Need(file.Read(signature, CAR_CHAR_SIGNATURE_SIZE), file);
        if (std::memcmp(signature, CAR_CHAR_SIGNATURE, CAR_CHAR_SIGNATURE_SIZE) != 0)
            Throw_Text(TEXT_WRONG_SIGNATURE);
        int32_t sizes[3];
        float forward[3];
        for (int32_t& n : sizes)
            Need(file.Read_Int32(n), file);
        for (float& f : forward)
            Need(file.Read_Float(f), file);
        if (sizes[0] != CHAR_GRID_SIZE_A || sizes[1] != CHAR_GRID_SIZE_B ||
            sizes[2] != CHAR_GRID_SIZE_C || forward[0] != CAR_CHAR_GRID_RANGE ||
            forward[1] != CAR_CHAR_GRID_MAXIMUM || forward[2] != CAR_CHAR_GRID_MINIMUM)
            Throw_Text(TEXT_DIFFERENT_PARAMETERS);
        int32_t count = 0;
        Need(file.Read_Int32(count), file);
        if (count < 0 || count > CAR_CHAR_MAX_RECORDS)
            Throw_Text(TEXT_BAD_COUNT);
        for (int32_t i = 0; i < count; ++i) {
            // A record joins the table only once it is read whole.
            auto record = std::make_unique<CarCharRecord>();
            Read_Record(*record, file);
            records.push_back(std::move(record));
        }
        file.Close();
    } catch (const Engine_Error& e) {
        Set_Error(e.Text(), false);
        ok = false;
    }
    if (records.empty())
        Default_Index();
    return ok;
}

bool CarCharacteristics::Save(bool skip, const char* file_name) {
    error_code = CAR_CHAR_OK;
    error_text.Assign_Text("");
    try {
        FileClass file(file_name ? file_name : CAR_CHAR_FILE,
                       FILE_CREATE | FILE_WRITE | FILE_THROW);
        if (!file.Is_Open())
            Throw_Text(file.Error_Message().Text());
        if (!skip) {
            Put(file.Write(CAR_CHAR_SIGNATURE, CAR_CHAR_SIGNATURE_SIZE), file);
            Put(file.Write_Int32(CHAR_GRID_SIZE_A) && file.Write_Int32(CHAR_GRID_SIZE_B) &&
                    file.Write_Int32(CHAR_GRID_SIZE_C) && file.Write_Float(CAR_CHAR_GRID_RANGE) &&
                    file.Write_Float(CAR_CHAR_GRID_MAXIMUM) &&
                    file.Write_Float(CAR_CHAR_GRID_MINIMUM) && file.Write_Int32(Count()),
                file);
            for (auto& record : records)
                Write_Record(*record, file);
        }
        if (!file.Close())
            Throw_Text(file.Error_Message().Text());
    } catch (const Engine_Error& e) {
        Set_Error(e.Text(), true);
        return false;
    }
    return true;
}

// ---- the game's table --------------------------------------------------------------------

CarCharacteristics& Car_Characteristics() {
    static CarCharacteristics table;
    return table;
}

namespace {

bool Bind_Game_Car_Model(CModel& model) {
    return Car_Characteristics().Bind_Model(model);
}

// The game object's step: the table anew, and the car models loaded before it bound to it.
void Build_Car_Characteristics(GameApplication&, bool) {
    CarCharacteristics& table = Car_Characteristics();
    if (!table.Load(nullptr)) {
        // Shown in the console's error colour, and kept in the log with the start-up record.
        const String_class line = String_class::Concat(table.Error_Text(), String_class(".\n"));
        if (Game_Console) {
            Console_Print_Colored(Game_Console, "   Load error: ", 4);
            Console_Print(Game_Console, line.Text());
        }
        Log_Printf("   Load error: %s", line.Text());
    }
    if (CGameModelLibrary* library = Game_Model_Library())
        table.Rebind_Models(*library);
}

} // namespace

void Install_Car_Characteristics() {
    Set_Model_Car_Binder(Bind_Game_Car_Model);
    Set_Entity_Step_Builder(ENTITY_STEP_CAR_CHARACTERISTICS, Build_Car_Characteristics);
}

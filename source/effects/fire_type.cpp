// Fire types and the fire settings files: see fire_type.h.
#include "effects/fire_type.h"

#include "core/keyvalue_file.h"
#include "effects/effects_common.h"
#include "effects/fire_system.h"
#include "render/texture_manager.h"
#include "sys/data_path.h"

#include <cctype>
#include <cmath>
#include <string>

namespace {

// Plain pointer to the current list, null until one is set. Nothing here deletes the list, and
// destroying the list does not reset the pointer, so whoever ends a list's life has to set null or
// another list.
CFireTypeList* fire_type_list = nullptr;

// Also the length of the ramp's position range: the first colour sits at 0 and the last at PI,
// with the others evenly spaced between.
constexpr float PI = 3.14159265358979323846f;

// The default ramp: white fading out towards the top of the flames.
const Fire_Color DEFAULT_RAMP[5] = {
    {255, 255, 255, 128}, {255, 255, 255, 128}, {255, 255, 255, 128},
    {255, 255, 255, 64},  {255, 255, 255, 0},
};

// The number a file name begins with; -1 without a leading digit or beyond 9 digits.
int Leading_Number(const std::string& name) {
    // The digit count is kept apart from the value so that a name starting with "0" gives 0, while
    // a name without a leading digit gives -1. For "03_smoke.fir" the value goes 0, then 0 * 10 +
    // 3 = 3, and the underscore ends the loop.
    int value = 0, digits = 0;
    // The cast matters because isdigit is undefined for negative values other than EOF, and a
    // plain char above 127 can be negative.
    while (digits < int(name.size()) &&
           std::isdigit(static_cast<unsigned char>(name[size_t(digits)]))) {
        // Nine digits reach at most 999999999, which fits a 32-bit int; a tenth could overflow the
        // multiplication below.
        if (digits == 9)
            return -1;
        value = value * 10 + (name[size_t(digits)] - '0');
        ++digits;
    }
    return digits ? value : -1;
}

} // namespace

CFireTypeList* Fire_Type_List() {
    return fire_type_list;
}

void Set_Fire_Type_List(CFireTypeList* list) {
    fire_type_list = list;
}

// The parameters have no initialisers in the class, so this call is what gives them values. The
// derived values stay at zero and the textures at null until Derive runs, normally through Read.
CFireType::CFireType() {
    SetDefaults();
}

CFireType::~CFireType() {
    Release_Textures();
}

// Shared by the destructor and Derive, so one place gives back both textures a type holds.
void CFireType::Release_Textures() {
    Effects_Release_Texture(fire_texture);
    Effects_Release_Texture(smoke_texture);
}

// Sets parameters only: file_name, the held textures and the derived values are untouched, so
// Derive has to follow before a changed type is used. A new parameter needs a line here as well as
// in Read and Write, since each keeps its own list.
void CFireType::SetDefaults() {
    FireDensity = 30;
    InitVolatility = 100;
    LifeTime = 10;
    FireDousingRate = 0.1f;
    FireBrightnessCoefficientForVerticalSurface = 0.6f;
    CenterHeightCoefficient = 0.2f;
    CenterMaxSpeed = 1;
    CenterMaxWanderSpeed = 0;
    FlameCenterMaximumLifeTime = 20;
    FlameCenterMinimumBrightness = 0.3f;
    FlameCenterMinimumDistance = 0;
    FireMinimumVolatility = 5;
    FlameTonguesPerFlameCenter = 20;
    FlameTongueAngularSpeed = 180;
    FlameTongueUpperTriangleAngle = 30;
    FlameTongueLowerTriangleAngle = 30;
    FlameTongueWidthCoefficient = 0.3f;
    FlameTongueBrightnessParameter = 50;
    FlameTongueStartingHeight = 2;
    K1 = 1;
    K2 = 2;
    AL = 0.2f;
    FlameCenterBrightnessParameter = 0.3f;
    TopHeight = 10;
    FlameTongueDousingCoefficient = 0.7f;
    TextureFileName.Assign_Text("fire1.tf");
    TextureFrameCount = 4;
    TexturesPerRow = 2;
    TextureLowerSidePart = 1;
    TextureFirstFrameAngle = -90;
    TextureLastFrameAngle = 90;
    SmokeTexture.Assign_Text("smoke.mt");
    SmokeInitial = 0.5f;
    SmokeTexturesPerRow = 2;
    SmokeTextureFrameCount = 4;
    SmokeParticleLifeTime = 4;
    SmokeMinSize = 0.2f;
    SmokeParticleInitialHeight = 0.1f;
    SmokeParticleStartDeviation = 0.5f;
    SmokeParticleStartSpeed = 0.7f;
    SmokeParticleDensity = 130;
    FirstPersonZ = false;
    ramp.assign(std::begin(DEFAULT_RAMP), std::end(DEFAULT_RAMP));
}

// Values are laid over what the type already holds. A key the file lacks keeps its present value,
// which is the default on a first read but the earlier value when the same type is read again.
bool CFireType::Read() {
    KeyValueFile file;
    bool read = false;
    if (file.Open(file_name.Text(), FIRE_SETTINGS_HEADER)) {
        read = true;
        bool ramp_cleared = false;
        bool line_start = true;   // the next value is the first of its line
        bool colour_open = false; // a colour line's values go on
        int component = 0;
        Fire_Color color;
        while (file.Next_Line()) {
            if (file.Is_Key("FireColor")) {
                // The old ramp is dropped at the first colour found, not when the file opens, so a
                // file without colours keeps the ramp the type had.
                if (!ramp_cleared) {
                    ramp.clear();
                    ramp_cleared = true;
                }
                // Each line starts from a fresh colour with all parts at 255. "FireColor = 255,
                // 200" thus gives red 255, green 200, and leaves blue and alpha at 255.
                if (line_start) {
                    color = Fire_Color{};
                    component = 0;
                }
                // Lets the running component number pick the field, as the reader hands over one
                // number per pass.
                float* parts[4] = {&color.red, &color.green, &color.blue, &color.alpha};
                // Values after the fourth are skipped but still counted and consumed, so the end
                // of the line is noticed as usual.
                if (component < 4)
                    *parts[component] = file.Number();
                ++component;
                // The colour is stored only with the last value of its line. For "255, 200, 80,
                // 128" the first three passes leave colour_open set, and the fourth appends one
                // complete colour.
                line_start = !file.Line_Has_More();
                colour_open = !line_start;
                if (line_start)
                    ramp.push_back(color);
                continue;
            }
            // A colour line that promised more values (a trailing comma) ends its colour at the
            // next key.
            if (colour_open)
                ramp.push_back(color);
            colour_open = false;
            line_start = !file.Line_Has_More();
            // The chain stops at the first call that returns true, so a value goes to one
            // parameter at most; a key none of them accepts falls through without effect. The
            // overall result is not needed.
            file.Get_Float("FireDensity", FireDensity) ||
                file.Get_Float("InitVolatility", InitVolatility) ||
                file.Get_Float("LifeTime", LifeTime) ||
                file.Get_Float("FireDousingRate", FireDousingRate) ||
                file.Get_Float("FireBrightnessCoefficientForVerticalSurface",
                               FireBrightnessCoefficientForVerticalSurface) ||
                file.Get_Float("CenterHeightCoefficient", CenterHeightCoefficient) ||
                file.Get_Float("CenterMaxSpeed", CenterMaxSpeed) ||
                file.Get_Float("CenterMaxWanderSpeed", CenterMaxWanderSpeed) ||
                file.Get_Float("FlameCenterMaximumLifeTime", FlameCenterMaximumLifeTime) ||
                file.Get_Float("FlameCenterMinimumBrightness", FlameCenterMinimumBrightness) ||
                file.Get_Float("FlameCenterMinimumDistance", FlameCenterMinimumDistance) ||
                file.Get_Float("FireMinimumVolatility", FireMinimumVolatility) ||
                file.Get_Float("FlameTonguesPerFlameCenter", FlameTonguesPerFlameCenter) ||
                file.Get_Float("FlameTongueAngularSpeed", FlameTongueAngularSpeed) ||
                file.Get_Float("FlameTongueUpperTriangleAngle", FlameTongueUpperTriangleAngle) ||
                file.Get_Float("FlameTongueLowerTriangleAngle", FlameTongueLowerTriangleAngle) ||
                file.Get_Float("FlameTongueWidthCoefficient", FlameTongueWidthCoefficient) ||
                file.Get_Float("FlameTongueBrightnessParameter", FlameTongueBrightnessParameter) ||
                file.Get_Float("FlameTongueStartingHeight", FlameTongueStartingHeight) ||
                file.Get_Float("K1", K1) || file.Get_Float("K2", K2) || file.Get_Float("AL", AL) ||
                file.Get_Float("FlameCenterBrightnessParameter", FlameCenterBrightnessParameter) ||
                file.Get_Float("TopHeight", TopHeight) ||
                file.Get_Float("FlameTongueDousingCoefficient", FlameTongueDousingCoefficient) ||
                file.Get_String("TextureFileName", TextureFileName) ||
                file.Get_Int("TextureFrameCount", TextureFrameCount) ||
                file.Get_Int("TexturesPerRow", TexturesPerRow) ||
                file.Get_Float("TextureLowerSidePart", TextureLowerSidePart) ||
                file.Get_Float("TextureFirstFrameAngle", TextureFirstFrameAngle) ||
                file.Get_Float("TextureLastFrameAngle", TextureLastFrameAngle) ||
                file.Get_String("SmokeTexture", SmokeTexture) ||
                file.Get_Float("SmokeInitial", SmokeInitial) ||
                file.Get_Int("SmokeTexturesPerRow", SmokeTexturesPerRow) ||
                file.Get_Int("SmokeTextureFrameCount", SmokeTextureFrameCount) ||
                file.Get_Float("SmokeParticleLifeTime", SmokeParticleLifeTime) ||
                file.Get_Float("SmokeMinSize", SmokeMinSize) ||
                file.Get_Float("SmokeParticleInitialHeight", SmokeParticleInitialHeight) ||
                file.Get_Float("SmokeParticleStartDeviation", SmokeParticleStartDeviation) ||
                file.Get_Float("SmokeParticleStartSpeed", SmokeParticleStartSpeed) ||
                file.Get_Float("SmokeParticleDensity", SmokeParticleDensity) ||
                file.Get_Bool("FirstPersonZ", FirstPersonZ);
        }
        // A colour list cut off by the end of the file still ends its colour.
        if (colour_open)
            ramp.push_back(color);
        file.Close();
        // One colour is a flat ramp of that colour: the lookup blends two neighbours; no colour
        // at all leaves the default ramp.
        if (ramp.empty())
            ramp.assign(std::begin(DEFAULT_RAMP), std::end(DEFAULT_RAMP));
        if (ramp.size() == 1)
            ramp.push_back(ramp[0]);
    }
    // Runs even when the file did not open, so a type left with its defaults still gets textures
    // and frame sizes.
    Derive();
    return read;
}

// Must be run again after any change to the texture names, frame counts, angles or ramp, because
// the results are stored and not recalculated on use.
void CFireType::Derive() {
    // Comes first because the fetches below overwrite the two pointers; the references held
    // through them would otherwise be lost.
    Release_Textures();
    has_fire_texture = TextureFrameCount > 0;
    if (has_fire_texture)
        fire_texture = Effects_Fetch_Texture(TextureFileName.Text());
    // Texture frames per unit of angle. The defaults give a span of 90 - (-90) = 180 and 4 / 180,
    // about 0.022; equal angles give 0 instead of a division by zero.
    const float span = TextureLastFrameAngle - TextureFirstFrameAngle;
    frames_per_angle = span != 0 ? float(TextureFrameCount) / span : 0.0f;
    // Size of one frame as a share of the whole texture. With 4 frames at 2 per row the width is 1
    // / 2 and the height 2 / 4, so both are 0.5. A count of zero or less falls back to the full
    // extent.
    frame_width = TexturesPerRow > 0 ? 1.0f / float(TexturesPerRow) : 1.0f;
    frame_height = TextureFrameCount > 0 ? float(TexturesPerRow) / float(TextureFrameCount) : 1.0f;
    smoke_texture = Effects_Fetch_Texture(SmokeTexture.Text());
    const int n = int(ramp.size());
    // Distance between neighbouring colours, and its inverse (0.31830987 is 1 / PI). Five colours
    // leave four gaps: a step of about 0.785 and an inverse of about 1.273.
    ramp_step = n > 1 ? PI / float(n - 1) : PI;
    ramp_inverse_step = n > 1 ? 0.31830987f * float(n - 1) : 0.0f;
}

bool CFireType::Write() const {
    KeyValueFile file;
    if (!file.Open(file_name.Text(), FIRE_SETTINGS_HEADER, true))
        return false;
    file.Write_Empty_Line();
    // Pairs of key and current value, written in this order. The names have to match those in Read
    // exactly, or the value will not be found when the file is loaded again.
    const std::pair<const char*, float> floats[] = {
        {"LifeTime", LifeTime},
        {"FireDensity", FireDensity},
        {"InitVolatility", InitVolatility},
        {"FireDousingRate", FireDousingRate},
        {"FireBrightnessCoefficientForVerticalSurface",
         FireBrightnessCoefficientForVerticalSurface},
        {"CenterHeightCoefficient", CenterHeightCoefficient},
        {"CenterMaxSpeed", CenterMaxSpeed},
        {"CenterMaxWanderSpeed", CenterMaxWanderSpeed},
        {"FlameCenterMaximumLifeTime", FlameCenterMaximumLifeTime},
        {"FlameCenterMinimumBrightness", FlameCenterMinimumBrightness},
        {"FlameCenterMinimumDistance", FlameCenterMinimumDistance},
        {"FireMinimumVolatility", FireMinimumVolatility},
        {"FlameTonguesPerFlameCenter", FlameTonguesPerFlameCenter},
        {"FlameTongueAngularSpeed", FlameTongueAngularSpeed},
        {"FlameTongueUpperTriangleAngle", FlameTongueUpperTriangleAngle},
        {"FlameTongueLowerTriangleAngle", FlameTongueLowerTriangleAngle},
        {"FlameTongueWidthCoefficient", FlameTongueWidthCoefficient},
        {"FlameTongueBrightnessParameter", FlameTongueBrightnessParameter},
        {"FlameTongueStartingHeight", FlameTongueStartingHeight},
        {"K1", K1},
        {"K2", K2},
        {"AL", AL},
        {"FlameCenterBrightnessParameter", FlameCenterBrightnessParameter},
        {"TopHeight", TopHeight},
        {"FlameTongueDousingCoefficient", FlameTongueDousingCoefficient},
    };
    for (const auto& [key, value] : floats)
        file.Write_Float(key, value);
    file.Write_Empty_Line();
    file.Write_Text_Ptr("TextureFileName", TextureFileName.Text());
    file.Write_Int("TextureFrameCount", TextureFrameCount);
    file.Write_Int("TexturesPerRow", TexturesPerRow);
    file.Write_Float("TextureFirstFrameAngle", TextureFirstFrameAngle);
    file.Write_Float("TextureLastFrameAngle", TextureLastFrameAngle);
    file.Write_Empty_Line();
    // One line per colour, bottom of the flames first. Read appends in file order, so this order
    // is what preserves the ramp; all four parts are written, even those at 255.
    for (const Fire_Color& c : ramp) {
        const float values[4] = {c.red, c.green, c.blue, c.alpha};
        file.Write_Vector4("FireColor", values);
    }
    file.Write_Empty_Line();
    file.Write_Text_Ptr("SmokeTexture", SmokeTexture.Text());
    file.Write_Float("SmokeInitial", SmokeInitial);
    file.Write_Int("SmokeTexturesPerRow", SmokeTexturesPerRow);
    file.Write_Int("SmokeTextureFrameCount", SmokeTextureFrameCount);
    file.Write_Empty_Line();
    file.Write_Float("SmokeParticleLifeTime", SmokeParticleLifeTime);
    file.Write_Float("SmokeMinSize", SmokeMinSize);
    file.Write_Float("SmokeParticleInitialHeight", SmokeParticleInitialHeight);
    file.Write_Float("SmokeParticleStartDeviation", SmokeParticleStartDeviation);
    file.Write_Float("SmokeParticleStartSpeed", SmokeParticleStartSpeed);
    file.Write_Float("SmokeParticleDensity", SmokeParticleDensity);
    file.Write_Char("FirstPersonZ", FirstPersonZ ? 1 : 0);
    file.Close();
    return true;
}

// Blends the two colours around position a. With the default five colours, a = 5 * PI / 8 gives
// scaled 2.5 and i = 2, weights of 0.5 each, and an alpha of (128 + 64) / 2 = 96.
Fire_Color Fire_Ramp_Color(const CFireType& type, float a) {
    const int n = int(type.ramp.size());
    if (n < 2)
        return n ? type.ramp[0] : Fire_Color{};
    const float scaled = a * float(n - 1) / PI;
    // A position that is not finite is given index 0, since converting such a float to int is
    // undefined.
    int i = std::isfinite(scaled) ? int(std::trunc(scaled)) : 0;
    // The upper limit n - 2 keeps i + 1 inside the ramp. At a = PI with five colours, scaled is 4
    // and i becomes 3; the weights are then about 0 and 1, which gives the last colour.
    i = i < 0 ? 0 : i > n - 2 ? n - 2 : i;
    const float step = PI / float(n - 1);
    // Each weight is the distance to the opposite colour divided by the step, so the two add up to
    // 1 and the blend passes smoothly from one pair to the next.
    const float w0 = (float(i + 1) * step - a) * float(n - 1) / PI;
    const float w1 = (a - float(i) * step) * float(n - 1) / PI;
    const Fire_Color& c0 = type.ramp[size_t(i)];
    const Fire_Color& c1 = type.ramp[size_t(i + 1)];
    return {c0.red * w0 + c1.red * w1, c0.green * w0 + c1.green * w1, c0.blue * w0 + c1.blue * w1,
            c0.alpha * w0 + c1.alpha * w1};
}

// Loading happens during construction and already fetches the textures of every type found, so
// whatever the fetches depend on must be set up before a list is created.
CFireTypeList::CFireTypeList(CFieryTrianglesSystem* system_) : system(system_) {
    Load();
}

// The vector owns the types, so they are destroyed here and release their textures. The system is
// only pointed to and is left alone.
CFireTypeList::~CFireTypeList() = default;

// The list keeps ownership of the returned type. The pointer is good only until the next Load or
// the end of the list, and callers must handle null for gaps as well as for numbers out of range.
CFireType* CFireTypeList::Get(int number) const {
    if (number < 0 || number >= int(types.size()))
        return nullptr;
    return types[size_t(number)].get();
}

void CFireTypeList::Load() {
    // Paths are gathered by number first, so that the list can be built in number order whatever
    // order the names come in.
    std::string paths[FIRE_TYPE_SLOTS];
    // Stays -1 when no usable file is found; the building loop then does not run and the list is
    // empty.
    int highest = -1;
    for (const std::string& name : sys::List_Files(FIRE_FOLDER, "fir")) {
        const int number = Leading_Number(name);
        if (number < 0 || number >= FIRE_TYPE_SLOTS)
            continue;
        paths[number] = std::string(FIRE_FOLDER) + name;
        highest = std::max(highest, number);
    }
    // Destroys all earlier types, along with their textures, so pointers taken from Get before a
    // reload must be fetched again.
    types.clear();
    for (int number = 0; number <= highest; ++number) {
        // An empty entry keeps index and fire number equal. With only "0.fir" and "3.fir", the
        // list has four entries and numbers 1 and 2 are null.
        if (paths[number].empty()) {
            types.emplace_back();
            continue;
        }
        auto type = std::make_unique<CFireType>();
        type->file_name.Assign_Text(paths[number].c_str());
        types.push_back(std::move(type));
    }
    ReadAll();
}

// Also usable alone to read the known files again; it does not look for new ones or reset
// parameters first. A type whose file fails to open stays in the list.
void CFireTypeList::ReadAll() {
    for (const std::unique_ptr<CFireType>& type : types)
        if (type)
            type->Read();
}

// Each type goes back to the path it was loaded from, replacing the settings there; one failed
// write does not stop the rest.
void CFireTypeList::WriteAll() const {
    for (const std::unique_ptr<CFireType>& type : types)
        if (type)
            type->Write();
}

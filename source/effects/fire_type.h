// Fire types and the fire settings files.
//
// Every fire follows one numbered fire type, read from a text table "Data\Fires\<n>*.fir" (the
// number is the decimal number the file name begins with, 0 to 63: "3.fir" and "03_smoke.fir"
// are both type 3). The file is a KeyValueFile (core/keyvalue_file.h: the plain form, or the
// scrambled "TM" form) with the header line "FIRE SETTINGS" and these keys, in any order (a
// key given twice keeps its last value, except FireColor; unknown keys are ignored):
//
//   key                                   type     default
//   FireDensity                           float    30      flame centres per unit of area
//   InitVolatility                        float    100     strength of a fire when it starts
//   LifeTime                              float    10      seconds to burn out
//   FireDousingRate                       float    0.1     steepness of the decay
//   FireBrightnessCoefficientForVerticalSurface  float 0.6  downward surfaces' brightness
//   CenterHeightCoefficient               float    0.2     flame centres above the surface
//   CenterMaxSpeed                        float    1       climbing speed of the centres
//   CenterMaxWanderSpeed                  float    0       wander speed of the centres
//   FlameCenterMaximumLifeTime            float    20      a centre is placed anew after it
//   FlameCenterMinimumBrightness          float    0.3     ... or below this share of its start
//   FlameCenterMinimumDistance            float    0       least squared distance of centres
//   FireMinimumVolatility                 float    5       a fire goes out below it
//   FlameTonguesPerFlameCenter            float    20
//   FlameTongueAngularSpeed               float    180     degrees per second
//   FlameTongueUpperTriangleAngle         float    30      radians
//   FlameTongueLowerTriangleAngle         float    30      radians
//   FlameTongueWidthCoefficient           float    0.3
//   FlameTongueBrightnessParameter        float    50
//   FlameTongueStartingHeight             float    2       kept, read by nothing
//   K1, K2, AL                            float    1, 2, 0.2  the flame outline
//   FlameCenterBrightnessParameter        float    0.3
//   TopHeight                             float    10      flames above the surface
//   FlameTongueDousingCoefficient         float    0.7
//   TextureFileName                       text     "fire1.tf"
//   TextureFrameCount                     integer  4       0 or less: untextured tongues
//   TexturesPerRow                        integer  2
//   TextureLowerSidePart                  float    1
//   TextureFirstFrameAngle                float    -90
//   TextureLastFrameAngle                 float    90
//   FireColor                             1-4 numbers, repeatable: the colour ramp
//   SmokeTexture                          text     "smoke.mt"
//   SmokeInitial                          float    0.5
//   SmokeTexturesPerRow                   integer  2
//   SmokeTextureFrameCount                integer  4
//   SmokeParticleLifeTime                 float    4
//   SmokeMinSize                          float    0.2
//   SmokeParticleInitialHeight            float    0.1
//   SmokeParticleStartDeviation           float    0.5
//   SmokeParticleStartSpeed               float    0.7
//   SmokeParticleDensity                  float    130
//   FirstPersonZ                          flag     0
// Integers take the number truncated; the flag is set by any value other than 0. The ramp
// defaults to (255, 255, 255, 128) three times, (255, 255, 255, 64), (255, 255, 255, 0); the
// first FireColor line of a file empties it, and every FireColor line appends (red, green,
// blue, alpha) from its numbers in order, 255 for those it leaves out, numbers after the fourth
// ignored (a line "FireColor = 255, 200, 80, 128" is delivered as one value per number).
//
// Decisions kept here:
// - a ramp needs two colours for the tongues' colour lookup: a file that gives one colour gets
//   it twice (a flat ramp), and the lookup takes index i at most n - 2 (Fire_Ramp_Color);
// - the derived values are computed from the defaults when a type's file cannot be read;
// - a texture or name text longer than the key/value buffer is cut by the reader.
//
// Main thread only.
#pragma once

#include "core/string_class.h"

#include <cstdint>
#include <memory>
#include <vector>

class Texture_class;
class CFieryTrianglesSystem;

inline constexpr char FIRE_SETTINGS_HEADER[] = "FIRE SETTINGS";
inline constexpr char FIRE_FOLDER[] = "Data\\Fires\\";
constexpr int FIRE_TYPE_SLOTS = 64;

struct Fire_Color {
    float red = 255, green = 255, blue = 255, alpha = 255;
};

class CFireType {
  public:
    CFireType();
    ~CFireType();
    CFireType(const CFireType&) = delete;
    CFireType& operator=(const CFireType&) = delete;

    // Every parameter to its default, the default ramp.
    void SetDefaults();
    // Reads file_name; false (values left as they were) when it cannot be opened as a
    // "FIRE SETTINGS" file. The derived values are computed either way.
    bool Read();
    // Writes the type to file_name (header, keys; TextureLowerSidePart is not written).
    bool Write() const;
    // The derived values of the parameters (textures fetched from the current texture
    // manager, the ones held before released).
    void Derive();
    void Release_Textures();

    String_class file_name;

    float FireDensity, InitVolatility, LifeTime, FireDousingRate;
    float FireBrightnessCoefficientForVerticalSurface, CenterHeightCoefficient, CenterMaxSpeed;
    float CenterMaxWanderSpeed, FlameCenterMaximumLifeTime, FlameCenterMinimumBrightness;
    float FlameCenterMinimumDistance, FireMinimumVolatility, FlameTonguesPerFlameCenter;
    float FlameTongueAngularSpeed, FlameTongueUpperTriangleAngle, FlameTongueLowerTriangleAngle;
    float FlameTongueWidthCoefficient, FlameTongueBrightnessParameter, FlameTongueStartingHeight;
    float K1, K2, AL, FlameCenterBrightnessParameter, TopHeight, FlameTongueDousingCoefficient;
    String_class TextureFileName;
    int32_t TextureFrameCount, TexturesPerRow;
    float TextureLowerSidePart, TextureFirstFrameAngle, TextureLastFrameAngle;
    String_class SmokeTexture;
    float SmokeInitial;
    int32_t SmokeTexturesPerRow, SmokeTextureFrameCount;
    float SmokeParticleLifeTime, SmokeMinSize, SmokeParticleInitialHeight;
    float SmokeParticleStartDeviation, SmokeParticleStartSpeed, SmokeParticleDensity;
    bool FirstPersonZ;

    std::vector<Fire_Color> ramp;

    // Derived.
    bool has_fire_texture = false;
    Texture_class* fire_texture = nullptr;
    float frames_per_angle = 0;
    float frame_width = 0, frame_height = 0;
    Texture_class* smoke_texture = nullptr;
    float ramp_step = 0, ramp_inverse_step = 0;
};

// The colour of the ramp at outline position a (0 at the bottom, pi at the top); a ramp of fewer
// than two colours gives its only colour (or white).
Fire_Color Fire_Ramp_Color(const CFireType& type, float a);

class CFireTypeList {
  public:
    // Keeps the system (not used) and loads the folder.
    explicit CFireTypeList(CFieryTrianglesSystem* system);
    ~CFireTypeList();
    CFireTypeList(const CFireTypeList&) = delete;
    CFireTypeList& operator=(const CFireTypeList&) = delete;

    // Scans "Data\Fires\*.fir" (names sorted), one type per number 0..63 (a later name of the
    // same number replaces an earlier one), empty entries for the numbers between; reads each.
    void Load();
    void ReadAll();
    void WriteAll() const;

    int Count() const { return int(types.size()); }
    // The type of a number, or null (outside the list, or an empty entry).
    CFireType* Get(int number) const;

  private:
    std::vector<std::unique_ptr<CFireType>> types;
    CFieryTrianglesSystem* system = nullptr;
};

// The game object's fire-type list, or null.
CFireTypeList* Fire_Type_List();
void Set_Fire_Type_List(CFireTypeList* list);

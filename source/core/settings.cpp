// GameSettings: defaults, the settings file reader and the saved-game part. The file formats
// are described at the top of settings.h.
#include "core/settings.h"

#include "core/file.h"
#include "core/keyvalue_file.h"
#include "core/log.h"
#include "sys/system.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>

// The settings file's keys, the one list of them: 313 plain keys and the four numbered glare
// texture keys. Each names its field through a member pointer, so the key and the field cannot
// drift apart.
#define KEY_LOGICAL(field)                                                                         \
    { .name = #field, .type = SETTING_LOGICAL, .logical = &GameSettings::field }
// The # operator turns the field name into the key text: KEY_INTEGER(ScreenWidth) gives the name
// "ScreenWidth" and the pointer &GameSettings::ScreenWidth. Renaming a field therefore also
// renames its key in the settings file.
#define KEY_INTEGER(field)                                                                         \
    { .name = #field, .type = SETTING_INTEGER, .integer = &GameSettings::field }
#define KEY_REAL(field)                                                                            \
    { .name = #field, .type = SETTING_REAL, .real = &GameSettings::field }
#define KEY_TEXT(field)                                                                            \
    { .name = #field, .type = SETTING_TEXT, .text = &GameSettings::field }
// The value goes into the field first and the rule then works on it in place, so the row needs
// both the pointer and the rule.
#define KEY_REAL_RULE(field, key_rule)                                                             \
    { .name = #field, .type = SETTING_REAL, .rule = key_rule, .real = &GameSettings::field }
// Keys without a field of their own: the rule stores the value.
#define KEY_BY_RULE(key_name, key_type, key_rule)                                                  \
    { .name = key_name, .type = key_type, .rule = key_rule }
// The target is an element of the ReflectionGlareTexture array, so there is no member pointer to
// give; key_index selects the element.
#define KEY_GLARE(key_name, key_index, is_numbered)                                                \
    {                                                                                              \
        .name = key_name, .type = SETTING_TEXT, .rule = SETTING_RULE_GLARE_TEXTURE,                \
        .index = key_index, .numbered = is_numbered                                                \
    }

// Row order does not matter to look-ups, which go through Sorted_Keys, but names must differ even
// when case is ignored, or the search would reach only one of them. The binding keys depend on
// line order in the file: Key and Joystick set the current name and number, and the Code,
// Sensitivity, AxisMode and AxisRange lines that follow copy the name into their records. A new
// key also needs the literal 317 raised in the assertion and in Sorted_Keys.
const Settings_Key SETTINGS_KEYS[] = {
    KEY_LOGICAL(FullScreen),
    KEY_LOGICAL(TrueColor),
    KEY_INTEGER(ScreenWidth),
    KEY_INTEGER(ScreenHeight),
    KEY_INTEGER(DeviceNumber),
    KEY_INTEGER(RenderThreads),
    KEY_INTEGER(SkipFrames),
    KEY_INTEGER(DetailBlendType),
    KEY_LOGICAL(InfraGreen),
    KEY_INTEGER(Read_Sign_Position_X),
    KEY_INTEGER(Read_Sign_Position_Y),
    KEY_LOGICAL(DebugInfo),
    KEY_LOGICAL(Sound),
    KEY_LOGICAL(Logo),
    KEY_LOGICAL(AutoPlayCD),
    KEY_TEXT(BodyModel),
    KEY_TEXT(World),
    KEY_TEXT(AIWorldFile),
    KEY_REAL(PlayerX),
    KEY_REAL(PlayerY),
    KEY_REAL(PlayerZ),
    KEY_REAL(PlayerAngle),
    KEY_TEXT(PlayerLocation),
    KEY_REAL_RULE(SunRise, SETTING_RULE_HOURS),
    KEY_REAL_RULE(SunSet, SETTING_RULE_HOURS),
    KEY_REAL_RULE(StartTime, SETTING_RULE_HOURS),
    KEY_REAL(TimeVelocity),
    KEY_INTEGER(FPSLimit),
    KEY_INTEGER(ForcedSleep),
    KEY_LOGICAL(Multiplayer),
    KEY_LOGICAL(Host),
    KEY_TEXT(Connection),
    KEY_TEXT(Session),
    KEY_TEXT(PlayerName),
    KEY_TEXT(IPAddress),
    KEY_INTEGER(IPPort),
    KEY_BY_RULE("MultiplayerDistrict", SETTING_TEXT, SETTING_RULE_DISTRICT),
    KEY_LOGICAL(HandMouse),
    KEY_LOGICAL(MouseExclusive),
    KEY_LOGICAL(KeyboardExclusive),
    KEY_LOGICAL(EnableJoysticks),
    KEY_REAL(MouseSensitivity),
    KEY_REAL(JoystickSensitivity),
    {.name = "Key", .type = SETTING_TEXT, .text = &GameSettings::CurrentBindingName},
    {.name = "Joystick", .type = SETTING_INTEGER, .integer = &GameSettings::CurrentJoystick},
    KEY_BY_RULE("Code", SETTING_TEXT, SETTING_RULE_CODE),
    KEY_BY_RULE("Sensitivity", SETTING_REAL, SETTING_RULE_SENSITIVITY),
    KEY_BY_RULE("AxisMode", SETTING_TEXT, SETTING_RULE_AXIS_MODE),
    KEY_BY_RULE("AxisRange", SETTING_TEXT, SETTING_RULE_AXIS_RANGE),
    KEY_LOGICAL(AllSystemInput),
    KEY_LOGICAL(InitialConsole),
    KEY_LOGICAL(InitialMenu),
    KEY_LOGICAL(DebugEntities),
    KEY_LOGICAL(FreeCars),
    KEY_LOGICAL(UseBarrels),
    KEY_LOGICAL(DynamicLightManagingOn),
    KEY_INTEGER(LifeZoneSide),
    KEY_LOGICAL(FreezeCarPhysicsLevel),
    KEY_LOGICAL(FinalMissionINI),
    KEY_LOGICAL(EnableTrace),
    KEY_LOGICAL(EnableIgnoreForever),
    KEY_LOGICAL(DisplayCounters),
    KEY_BY_RULE("CounterOn", SETTING_INTEGER, SETTING_RULE_COUNTER_ON),
    KEY_REAL(DisappearTime),
    KEY_INTEGER(DisappearNumber1),
    KEY_INTEGER(DisappearNumber2),
    KEY_INTEGER(DisappearNumber4),
    KEY_INTEGER(DisappearNumber8),
    KEY_INTEGER(DisappearNumber16),
    KEY_REAL(DisappearInvisibleFactor),
    KEY_REAL(HumanMMVD),
    KEY_REAL(CarMMVD),
    KEY_REAL(HumanInCarMMVD),
    KEY_REAL(MMVD),
    KEY_REAL(PortalsMMVD),
    KEY_REAL(FarPlane),
    KEY_REAL(LODDistanceMultiplier),
    KEY_INTEGER(Shadows),
    KEY_REAL(ShadowDistance),
    KEY_LOGICAL(DrawEntities),
    KEY_LOGICAL(DrawAIRoads),
    KEY_LOGICAL(DrawAIWalkways),
    KEY_LOGICAL(DrawAIObstacles),
    KEY_LOGICAL(DrawAICells),
    KEY_LOGICAL(Draw_In),
    KEY_LOGICAL(Draw_Cells),
    KEY_LOGICAL(Draw_Portals),
    KEY_LOGICAL(Halo),
    KEY_LOGICAL(DrawFon),
    KEY_LOGICAL(DrawClouds),
    KEY_INTEGER(DrawSky),
    KEY_REAL(FonMinimumHeight),
    KEY_REAL(Clouds_Min_Distance),
    KEY_REAL(Clouds_Max_Distance),
    KEY_REAL(Clouds_Del_Distance),
    KEY_REAL(Clouds_Min_Distance_Alpha),
    KEY_REAL(Clouds_Max_Distance_Alpha),
    KEY_LOGICAL(StaticLightmaps),
    KEY_LOGICAL(DynamicLightmaps),
    KEY_LOGICAL(StaticLighting),
    KEY_INTEGER(World_Lighting_Type),
    KEY_INTEGER(Location_Lighting_Type),
    KEY_LOGICAL(DrawNormals),
    KEY_LOGICAL(DetailTextures),
    KEY_REAL(WaterOpacityVertical),
    KEY_REAL(WaterOpacityHorizontal),
    KEY_REAL(WaterOpacityMin),
    KEY_REAL(WaterOpacityMax),
    KEY_REAL(ReflectionGlareDistance),
    KEY_REAL(ReflectionGlareFadePart),
    KEY_GLARE("ReflectionGlareTexture0", 0, true),
    KEY_GLARE("ReflectionGlareTexture1", 1, true),
    KEY_GLARE("ReflectionGlareTexture2", 2, true),
    KEY_GLARE("ReflectionGlareTexture3", 3, true),
    KEY_GLARE("ReflectionGlareTexture", 0, false),
    KEY_REAL_RULE(ReflectionIntensity, SETTING_RULE_TIMES_255),
    KEY_REAL_RULE(CarPlateDigitVisibilityDistance, SETTING_RULE_SQUARED),
    KEY_REAL_RULE(WeaponPositionX, SETTING_RULE_WEAPON),
    KEY_REAL_RULE(WeaponPositionY, SETTING_RULE_WEAPON),
    KEY_REAL_RULE(WeaponPositionZ, SETTING_RULE_WEAPON),
    KEY_REAL_RULE(WeaponRotationX, SETTING_RULE_WEAPON),
    KEY_REAL_RULE(WeaponRotationY, SETTING_RULE_WEAPON),
    KEY_REAL_RULE(WeaponRotationZ, SETTING_RULE_WEAPON),
    KEY_BY_RULE("LightingType", SETTING_TEXT, SETTING_RULE_LIGHTING_TYPE),
    KEY_REAL(ConsoleOpenTime),
    KEY_INTEGER(ConsoleBufferSize),
    KEY_LOGICAL(DebugAllowed),
    KEY_REAL(DamageOurCar),
    KEY_REAL(DamageCar),
    KEY_REAL(GlareMaxAngle),
    KEY_REAL(GlareSpotMaxAngle),
    KEY_LOGICAL(CloseHoles),
    KEY_REAL(DegreeByHit),
    KEY_REAL(DisappearDebrisFactor),
    KEY_REAL(MaxFloorAngle),
    KEY_LOGICAL(HandNoCollision),
    KEY_REAL(HumanSpeed2Hit),
    KEY_LOGICAL(DebugKeys),
    KEY_LOGICAL(Reflection),
    KEY_LOGICAL(Glare),
    KEY_LOGICAL(UseWindows),
    KEY_LOGICAL(AmbientSound),
    KEY_LOGICAL(SunOn),
    KEY_TEXT(LightPath),
    KEY_TEXT(DynamicLightPath),
    KEY_INTEGER(DebugLevel),
    KEY_LOGICAL(NoLighting),
    KEY_LOGICAL(NoLightingStatic),
    KEY_LOGICAL(NoLightingSun),
    KEY_LOGICAL(DrawCarObstacles),
    KEY_LOGICAL(DrawModelLabels),
    KEY_REAL(G),
    KEY_REAL(DamageHandShootsNPC),
    KEY_REAL(DamageHandShootsCar),
    KEY_REAL(DamageNPCShootsHand),
    KEY_REAL(DamageNPCShootsNPC),
    KEY_REAL(DamageNPCShootsOurCar),
    KEY_REAL(DamageNPCShootsCar),
    KEY_REAL(PushSpeed),
    KEY_REAL(BulletHit2Impulse),
    KEY_REAL(BulletHit2Heat),
    KEY_REAL(MaxItemPrice),
    KEY_LOGICAL(UnlimitedAmmo),
    KEY_REAL(HitVolumeFactor),
    KEY_REAL(SlipVolumeFactor),
    KEY_REAL(GetColdSpeed),
    KEY_REAL(WaterGetColdSpeed),
    KEY_LOGICAL(NoResurrect),
    KEY_REAL(MaxHeadViewAngle),
    KEY_LOGICAL(InvertVerticalMouseAxis),
    KEY_LOGICAL(DrawPassengers),
    KEY_LOGICAL(DrawHumanAI),
    KEY_LOGICAL(DrawHumanPaths),
    KEY_LOGICAL(IntroductionMission),
    KEY_REAL(HandEyeOffset),
    KEY_REAL(AnimationEndSpeed),
    KEY_REAL(HandGoSpeed),
    KEY_REAL(HandTurnSpeed),
    KEY_REAL(HandViewSpeed),
    KEY_REAL(HandRunMultiplier),
    KEY_REAL(HandFootOffset),
    KEY_REAL(HandCapOffset),
    KEY_REAL(HandModelRadius),
    KEY_REAL(HandPullLength),
    KEY_REAL(HandPullHeight),
    KEY_REAL(HandMinPullHeight),
    KEY_REAL(HandKneeSize),
    KEY_REAL(HandJumpSpeed),
    KEY_REAL(HandFallSoundThresholdSpeed),
    KEY_REAL(ImpulseToHitHuman),
    KEY_REAL(ImpulseToHitHand),
    KEY_REAL(HumanSteadySpeed),
    KEY_REAL(HandStrafeInertia),
    KEY_REAL(HandGoInertia),
    KEY_REAL(HandRunInertia),
    KEY_REAL(HandLandingTime),
    KEY_REAL(HandLandingAmplitude),
    KEY_REAL(HandSpeedToInjure),
    KEY_REAL(HandFallInjure),
    KEY_REAL(HandTakeRadius),
    KEY_LOGICAL(HandMoveInJump),
    KEY_REAL(HandTimeToMoveInJump),
    KEY_LOGICAL(HandTurnInJump),
    KEY_REAL(WaterColorMultiplier),
    KEY_REAL(WaterSpriteFadeInTime),
    KEY_REAL(WaterSpriteFadeOutTime),
    KEY_REAL(WaterFriction),
    KEY_LOGICAL(CDBackgroundMusic),
    KEY_LOGICAL(Invulnerability),
    KEY_LOGICAL(DisableHandSpeedLimit),
    KEY_LOGICAL(MouseStrafe),
    KEY_REAL(HandRobotSensitivity),
    KEY_REAL(HandRobotDeadZone),
    KEY_REAL(BinocularsWidth),
    KEY_REAL(BinocularsRatio),
    KEY_REAL(BinocularsArea),
    KEY_REAL(BinocularsZoom),
    KEY_REAL(TeleSightWidth),
    KEY_REAL(TeleSightRatio),
    KEY_REAL(TeleSightArea),
    KEY_REAL(TeleSightZoom),
    KEY_LOGICAL(AllWeapons),
    KEY_LOGICAL(AllCarKeys),
    KEY_REAL(InitialCash),
    KEY_LOGICAL(Fly),
    KEY_LOGICAL(AlwaysRun),
    KEY_LOGICAL(CrouchToggle),
    KEY_REAL(AutoUseTime),
    KEY_REAL(AutoUseDistance),
    KEY_REAL(DisappearCorpseFactor),
    KEY_REAL(DisappearItemFactor),
    KEY_REAL(InventoryMass),
    KEY_LOGICAL(DrawReinforcementCarIndicators),
    KEY_LOGICAL(PseudoKinematics),
    KEY_LOGICAL(DrawCarAI),
    KEY_LOGICAL(DrawCarPaths),
    KEY_REAL(NormalRPM),
    KEY_REAL(RPMSoundRealism),
    KEY_REAL(ImpulseToHitCar),
    KEY_REAL(MaxCarPrice),
    KEY_REAL(CarSlowDown),
    KEY_LOGICAL(DrawDrivers),
    KEY_REAL(TiresVolumeFactor),
    KEY_REAL(TiresDegreeByWeight),
    KEY_INTEGER(LabelStyle),
    KEY_REAL(UseHumans),
    KEY_LOGICAL(UseActors),
    KEY_REAL(CarsPerPerson),
    KEY_REAL(RidingPerTotal),
    KEY_REAL(MinLaneOccluder),
    KEY_REAL(ReinforcementPeriod),
    KEY_REAL(ReinforcementStrengthFactor),
    KEY_REAL(ReinforcementZoneRadius),
    KEY_REAL(AttackRingMinK),
    KEY_REAL(AttackRingMaxK),
    KEY_LOGICAL(ExpandAttackRing),
    KEY_REAL(ARInitialAngleDeviation),
    KEY_REAL(ARAngleDeviationIncrement),
    KEY_REAL(ARInitialDistanceDeviation),
    KEY_REAL(ARDistanceDeviationIncrement),
    KEY_REAL(HumanTurnRateWorld),
    KEY_REAL(HumanTurnRateLocation),
    KEY_REAL(HumanDistanceToAchieveWaypoint),
    KEY_REAL(MinAngleToBlockLineOfFire),
    KEY_REAL(RobotAttackDistance),
    KEY_REAL(CopsHelpingDistance),
    KEY_REAL(BanditsHelpingDistance),
    KEY_LOGICAL(UseLineOfFireObstacles),
    KEY_LOGICAL(Pacifism),
    KEY_LOGICAL(PursuitTest),
    KEY_LOGICAL(AllowMultipleChasers),
    KEY_LOGICAL(DrawOverhead),
    KEY_TEXT(MapFile),
    KEY_REAL(MapWorldX1),
    KEY_REAL(MapWorldX2),
    KEY_REAL(MapWorldY1),
    KEY_REAL(MapWorldY2),
    KEY_REAL(MousePointerSensitivity),
    KEY_LOGICAL(DisplayFPS),
    KEY_LOGICAL(DisplayPlayerPosition),
    KEY_LOGICAL(DisplayHandSpeed),
    KEY_REAL(ShadowBlendingDistance),
    KEY_REAL(PlayerR),
    KEY_REAL(PlayerG),
    KEY_REAL(PlayerB),
    KEY_REAL(ExplosionImpulse),
    KEY_REAL(ExplosionInhumanFactor),
    KEY_REAL(ExplosionHeat),
    KEY_REAL(ExplosionDamage),
    KEY_REAL(ExplosionDamageHand),
    KEY_REAL(ExplosionDamageHuman),
    KEY_REAL(ExplosionDamageOurCar),
    KEY_REAL(ExplosionDamageCar),
    KEY_REAL(FXQuality),
    KEY_REAL(FireQuality),
    KEY_REAL(SmokeQuality),
    KEY_REAL(UninitializedHaloSize),
    KEY_LOGICAL(LensFlare),
    KEY_REAL(ImpulseToHit),
    KEY_LOGICAL(DrawCarDriverState),
    KEY_LOGICAL(DrawPhysicsLevel),
    KEY_INTEGER(CheckDeleteSize),
    KEY_REAL(MaxBodyRotation),
    KEY_INTEGER(ColorDepth),
    KEY_LOGICAL(DrelShadows),
    KEY_LOGICAL(MipShadows),
    KEY_INTEGER(WaterSpecularG),
    KEY_INTEGER(WaterSpecularB),
    KEY_LOGICAL(UseRasterPVS),
    KEY_LOGICAL(CountMemory),
    KEY_LOGICAL(EnableFloatExceptions),
    KEY_LOGICAL(EnablePortals),
    KEY_REAL(LockLevelProbability1),
    KEY_REAL(LockLevelProbability2),
    KEY_REAL(LockLevelProbability3),
    KEY_REAL(LockLevelProbability4),
    KEY_REAL(LockLevelProbability5),
};

#undef KEY_LOGICAL
#undef KEY_INTEGER
#undef KEY_REAL
#undef KEY_TEXT
#undef KEY_REAL_RULE
#undef KEY_BY_RULE
#undef KEY_GLARE

// Taken from the array's size, so it follows the table on its own, unlike the literal 317s below.
const int SETTINGS_KEY_COUNT = int(sizeof(SETTINGS_KEYS) / sizeof(SETTINGS_KEYS[0]));
// Stops the build when a row is added or dropped without updating the count, since Sorted_Keys
// sizes its array and its loop with the same number.
static_assert(sizeof(SETTINGS_KEYS) / sizeof(SETTINGS_KEYS[0]) == 317,
              "the settings file knows 313 plain and 4 numbered keys");

namespace {

// Changes only A to Z, whatever the locale: 'Q' becomes 'q', and other bytes pass through as they
// are.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// ASCII case-insensitive ordering of two texts.
int Compare_Ignoring_Case(const char* a, const char* b) {
    // Ends at the first difference or at a shared terminator, so neither text is read past its
    // end. "FPSLimit" against "FPS" stops at 'l' versus 0 and returns 108; callers use only the
    // sign or the zero.
    for (;; ++a, ++b) {
        // Unsigned values make bytes above 127 sort after ASCII whether plain char is signed or
        // not.
        unsigned char x = (unsigned char)Lower(*a), y = (unsigned char)Lower(*b);
        if (x != y || x == 0)
            return int(x) - int(y);
    }
}

// Indices of SETTINGS_KEYS ordered by name, for a binary search.
const std::array<int16_t, 317>& Sorted_Keys() {
    // The lambda runs once, on the first call, and its result is kept for later ones. Only indices
    // are sorted; SETTINGS_KEYS keeps its written order.
    static const std::array<int16_t, 317> sorted = [] {
        // Starts unset because the loop fills every entry; the highest index, 316, fits easily in
        // 16 bits.
        std::array<int16_t, 317> order;
        for (int i = 0; i < 317; ++i)
            order[size_t(i)] = int16_t(i);
        // Must order names exactly as the search in Find_Settings_Key does, or lower_bound could
        // miss keys that are present.
        std::sort(order.begin(), order.end(), [](int16_t a, int16_t b) {
            return Compare_Ignoring_Case(SETTINGS_KEYS[a].name, SETTINGS_KEYS[b].name) < 0;
        });
        return order;
    }();
    return sorted;
}

// Names of the tick counters that the settings give (the others stay empty).
struct Counter_Name {
    // Position in GameSettings::CounterName. The constructor uses it without a range check, so it
    // must lie inside that array.
    int index;
    const char* name;
};
// The numbers jump from 28 to 36 and then to 40, so each name carries its index instead of relying
// on its place in the table.
const Counter_Name COUNTER_NAMES[] = {
    {9, "Car wheel force"},
    {10, "Player's car"},
    {11, "Physics level 1"},
    {12, "Physics level 2"},
    {13, "Physics level 3"},
    {14, "Hand execute"},
    {15, "Human execute"},
    {16, "Overhead draw"},
    {17, "RenderAll draw"},
    {18, "Weapon DoShot"},
    {19, "* Total frame *"},
    {20, "Car AI"},
    {21, "Human AI"},
    {22, "ModelEntity draw"},
    {23, "FireTongue"},
    {24, "FireSmoke"},
    {25, "FireCenter"},
    {26, "FireGeomObject execute"},
    {27, "FireGeomObject draw"},
    {28, "Car execute"},
    {36, "TestNPC"},
    {40, "Base_server Message"},
};

// Appends an owned element; frees it when the append itself fails.
template <class T> void Append_Owned(DArray<T*>& list, T* element) {
    // Ownership passes to the list only once Append returns; until then this function holds the
    // only responsibility for the element. The exception is thrown on, so the caller learns that
    // nothing was added.
    try {
        list.Append(element);
    } catch (...) {
        delete element;
        throw;
    }
}

// Adds a private copy, so the entry does not depend on the caller's buffer. The copy is a raw
// character block and is released with Memory_Delete, where Append_Owned uses delete.
void Append_Text(DArray<char*>& list, const char* text) {
    char* copy = Str_Dup(text);
    try {
        list.Append(copy);
    } catch (...) {
        Memory_Delete(copy);
        throw;
    }
}

// Stores one line's value by its key's type and applies the key's rule.
void Apply_Key(GameSettings& s, const Settings_Key& key, const KeyValueFile& kv) {
    // Both readings of the same value are fetched up front; the type step and the rule step each
    // use the one they need.
    const float number = kv.Number();
    const char* text = kv.Value_Text();
    // First step: store by type. Rows made with KEY_BY_RULE or KEY_GLARE name no field, so nothing
    // is stored here and the rule below does the work.
    switch (key.type) {
    case SETTING_LOGICAL:
        // Any nonzero number means on: 2 and -1 both store 1.
        if (key.logical)
            s.*key.logical = number != 0.0f ? 1 : 0;
        break;
    case SETTING_INTEGER:
        // Goes through Number_To_Int because a plain cast of a float outside the integer range is
        // undefined in C++.
        if (key.integer)
            s.*key.integer = KeyValueFile::Number_To_Int(number);
        break;
    case SETTING_REAL:
        // Stored as written in the file; a rule may rescale it afterwards.
        if (key.real)
            s.*key.real = number;
        break;
    case SETTING_TEXT:
        // For the key "Key" this replaces CurrentBindingName, which later binding lines copy.
        if (key.text)
            (s.*key.text).Assign_Text(text);
        break;
    }

    // Second step: adjust the stored field or put the value elsewhere. The hours, times-255 and
    // squared rules use key.real without a null test, so a row with one of them must name a real
    // field.
    switch (key.rule) {
    case SETTING_RULE_NONE:
        break;
    case SETTING_RULE_HOURS:
        // Hours in the file become seconds in the field: 6.5 becomes 23400.
        s.*key.real *= 3600.0f;
        break;
    case SETTING_RULE_TIMES_255:
        // A file value of 0.5 is kept as 127.5.
        s.*key.real *= 255.0f;
        break;
    case SETTING_RULE_SQUARED:
        // A file value of 20 is kept as 400, so users of the field must expect the square and not
        // the distance itself.
        s.*key.real *= s.*key.real;
        break;
    case SETTING_RULE_WEAPON:
        // One line for any of the six position and rotation keys is enough to turn the override
        // on; the value itself was stored in the type step.
        s.WeaponPositionOverride = 1;
        break;
    case SETTING_RULE_LIGHTING_TYPE:
        // This comparison is case-sensitive, unlike the one for key names: "Lightmap" gives 1,
        // while "lightmap" or any other text gives 2.
        s.LightingType = std::strcmp(text, "Lightmap") == 0 ? 1 : 2;
        break;
    case SETTING_RULE_COUNTER_ON: {
        // A negative number switches on every counter, a number from 0 to TICK_COUNTER_COUNT - 1
        // switches on that one, and a larger one is ignored. Repeated lines add up, since nothing
        // here switches a counter off.
        int32_t counter = KeyValueFile::Number_To_Int(number);
        if (counter < 0)
            std::fill(std::begin(s.CounterEnabled), std::end(s.CounterEnabled), uint8_t(1));
        else if (counter < TICK_COUNTER_COUNT)
            s.CounterEnabled[counter] = 1;
        break;
    }
    case SETTING_RULE_GLARE_TEXTURE:
        // The index comes from the table row, not from the file: ReflectionGlareTexture2 writes
        // element 2. The unnumbered key shares element 0 with ReflectionGlareTexture0, so the
        // later of those two lines wins.
        s.ReflectionGlareTexture[key.index].Assign_Text(text);
        break;
    case SETTING_RULE_CODE: {
        // Each Code line adds its own record, so one binding name can have several codes. The name
        // and joystick number are the current ones, which is why the Key and Joystick lines must
        // come before the Code line they apply to.
        auto* record = new Binding_Code_Record;
        record->Joystick = s.CurrentJoystick;
        // Copying text may allocate and throw while the record has no owner yet, so it is deleted
        // here. From Append_Owned on, that function takes over the duty.
        try {
            record->Name = s.CurrentBindingName;
            record->Code.Assign_Text(text);
        } catch (...) {
            delete record;
            throw;
        }
        Append_Owned(s.CodeBindings, record);
        break;
    }
    case SETTING_RULE_SENSITIVITY: {
        // Takes the current name and the number; the joystick number is copied only for Code
        // lines.
        auto* record = new Binding_Sensitivity_Record;
        record->Sensitivity = number;
        try {
            record->Name = s.CurrentBindingName;
        } catch (...) {
            delete record;
            throw;
        }
        Append_Owned(s.SensitivityBindings, record);
        break;
    }
    case SETTING_RULE_AXIS_MODE: {
        // The mode stays plain text here, and the copied name tells which binding it belongs to.
        auto* record = new Binding_Axis_Mode_Record;
        try {
            record->Name = s.CurrentBindingName;
            record->Mode.Assign_Text(text);
        } catch (...) {
            delete record;
            throw;
        }
        Append_Owned(s.AxisModeBindings, record);
        break;
    }
    case SETTING_RULE_AXIS_RANGE: {
        // Filled completely before it is appended, so a half-built record never enters the list.
        auto* record = new Binding_Axis_Range_Record;
        try {
            record->Name = s.CurrentBindingName;
            record->Range.Assign_Text(text);
        } catch (...) {
            delete record;
            throw;
        }
        Append_Owned(s.AxisRangeBindings, record);
        break;
    }
    case SETTING_RULE_DISTRICT:
        // Repeated lines accumulate, with no check for duplicates, so a file can name several
        // districts.
        Append_Text(s.MultiplayerDistricts, text);
        break;
    }
}

} // namespace

// Finds a key's row in any letter case by binary search, in about nine steps for 317 keys. A null
// or unknown name gives null. The result points into the constant table, so it stays valid and
// must not be freed.
const Settings_Key* Find_Settings_Key(const char* name) {
    if (!name)
        return nullptr;
    const auto& sorted = Sorted_Keys();
    // The elements are indices and the searched value is a text, so the comparison takes two
    // different types, in the order lower_bound passes them.
    auto it = std::lower_bound(sorted.begin(), sorted.end(), name, [](int16_t k, const char* n) {
        return Compare_Ignoring_Case(SETTINGS_KEYS[k].name, n) < 0;
    });
    // lower_bound returns the first key not below the name, which need not be equal to it:
    // "Shadow" lands on "ShadowBlendingDistance". The second comparison rejects such neighbours,
    // and the end test must come first because there is no element to read there.
    if (it == sorted.end() || Compare_Ignoring_Case(SETTINGS_KEYS[*it].name, name) != 0)
        return nullptr;
    return &SETTINGS_KEYS[*it];
}

// Prepares what has to exist before a settings file is read. A PlayerName line can replace the
// name later; no key in the table changes the counter names or the population factors.
GameSettings::GameSettings() {
    // A neutral name: the login name is not shown to other players unless the player types it.
    PlayerName.Assign_Text(SETTINGS_DEFAULT_PLAYER_NAME);

    for (const Counter_Name& c : COUNTER_NAMES)
        CounterName[c.index].Assign_Text(c.name);

    // The table keeps this order, so its entry 0 has type 3 and entry 2 has type 0: a position in
    // the table is not a type number.
    static const int32_t population_types[4] = {3, 2, 0, 1};
    for (int32_t type : population_types) {
        auto* factor = new Population_Factor;
        factor->Type = type;
        Append_Owned(PopulationFactorTable, factor);
    }
}

GameSettings::~GameSettings() = default;

// Changes only the fields named in the file, so the rest keep their earlier values, and a file
// that does not open leaves everything as it was. Lines apply in order: a repeated plain key keeps
// its last value, while binding and district lines add entries. A second call would therefore
// append those entries again.
void GameSettings::Read_Settings(const char* file_name) {
    // The unique_ptr destroys the reader on the early return and also when Apply_Key throws.
    auto kv = std::make_unique<KeyValueFile>();
    if (!kv->Open(file_name, "SETTINGS"))
        return;
    while (kv->Next_Line()) {
        // A line with an unknown key is skipped and reading goes on.
        if (const Settings_Key* key = Find_Settings_Key(kv->Key()))
            Apply_Key(*this, *key, *kv);
        // Copied after every line, so it ends up equal to the last StaticLightmaps value read, or
        // to the earlier value when the file has no such key.
        StaticLightmapsAtStart = StaticLightmaps;
    }
    // Reported only after the loop; an error does not undo the lines already applied.
    if (!kv->Error_Text().Is_Empty())
        Log_Printf("Error in settings file: %s\n", kv->Error_Text().Text());
    // Done after the loop because the three keys may stand in any order. Sunrise counts as day and
    // sunset does not: with 6 and 21 hours in the file, a StartTime of 21600 seconds is day and
    // one of 75600 is night.
    IsDay = (StartTime >= SunRise && StartTime < SunSet) ? 1 : 0;
}

// Writes a byte, three floats and two bytes, in the order Load_Settings_From_Game expects; change
// both together. The && chain stops at the first failed write and returns false, which can leave a
// partial record in the file.
bool GameSettings::Save_Settings_To_Game(FileClass& file) const {
    return file.Write_Byte(IsDay ? 1 : 0) && file.Write_Float(StartTime) &&
           file.Write_Float(TimeVelocity) && file.Write_Float(MousePointerSensitivity) &&
           file.Write_Byte(Fly ? 1 : 0) && file.Write_Byte(SETTINGS_SAVED_RESERVED);
}

// Each field is assigned as soon as its value is read, so a false result can leave earlier fields
// changed: if the second float fails, IsDay and StartTime are already new. StartTime was saved in
// seconds and is not scaled again.
bool GameSettings::Load_Settings_From_Game(FileClass& file) {
    // Values are read into locals first, so a failed read does not touch the field it was meant
    // for.
    uint8_t byte = 0;
    float real = 0.0f;
    if (!file.Read_Byte(byte))
        return false;
    // Any nonzero byte becomes 1, so the flag holds only 0 or 1.
    IsDay = byte != 0 ? 1 : 0;
    if (!file.Read_Float(real))
        return false;
    StartTime = real;
    if (!file.Read_Float(real))
        return false;
    TimeVelocity = real;
    if (!file.Read_Float(real))
        return false;
    MousePointerSensitivity = real;
    if (!file.Read_Byte(byte))
        return false;
    Fly = byte != 0 ? 1 : 0;
    // Has to be read although its value is dropped, or whatever follows in the saved game would
    // start one byte early. If it is missing, the load fails.
    return file.Read_Byte(byte); // reserved
}

// The shared instance, built with its defaults on the first call. That does not read the settings
// file; Read_Settings has to be called for it.
GameSettings& Settings() {
    static GameSettings settings;
    return settings;
}

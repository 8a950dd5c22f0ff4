// GameSettings: the one settings object of the program, and the settings file reader.
//
// Every field gets its default from the declarations below; Read_Settings then fills fields
// from a settings file, and may run again on the live object ("final_mission.ini"), starting
// from the values in memory. Subsystems read the fields directly from Settings() when they
// need them; the console binds variables to the same fields.
//
// Settings file: a KeyValueFile (core/keyvalue_file.h) with the header "SETTINGS", plain or
// scrambled. It knows 317 keys (SETTINGS_KEYS in settings.cpp, the one list of them): 313
// plain keys and "ReflectionGlareTexture0" .. "ReflectionGlareTexture3". Keys match without
// regard to case; unknown keys are ignored; a plain key that occurs several times keeps its
// last value and a collected key adds one entry per line. Values convert by the key's type:
//   logical  1 when the line's number is not 0, else 0 (a uint8_t field)
//   integer  the number truncated toward zero (saturated at the int32 range; NaN gives 0)
//   real     the number
//   text     the value text (a String_class; an empty text is a null text)
// with the special rules noted at the fields (hours to seconds, times 255, squared, the
// weapon position override, the lighting type, the counter flags, the binding lists and the
// multiplayer districts). After the last line the day flag is set from StartTime, SunRise and
// SunSet. A file that cannot be opened leaves the object unchanged; a line that is too long
// ends the reading at that line with a log line (the lines before it keep their effect).
//
// Saved-game part (Save_Settings_To_Game / Load_Settings_From_Game), 15 bytes, no header:
//   offset 0   1 byte   day flag (0 or 1)
//   offset 1   4 bytes  time of day, seconds (StartTime), float
//   offset 5   4 bytes  TimeVelocity, float
//   offset 9   4 bytes  MousePointerSensitivity, float
//   offset 13  1 byte   Fly (0 or 1)
//   offset 14  1 byte   reserved: written as 0xDA, skipped when read
#pragma once

#include "core/darray.h"
#include "core/memory.h"
#include "core/string_class.h"

#include <cstdint>

class FileClass;

constexpr int TICK_COUNTER_COUNT = 50;
constexpr int SETTINGS_SAVED_SIZE = 15;
constexpr uint8_t SETTINGS_SAVED_RESERVED = 0xDA;

// Binding records of the settings file's "Code", "Sensitivity", "AxisMode" and "AxisRange"
// lines; each takes the current binding name ("Key"). Their meaning is the input manager's.
struct Binding_Code_Record : Engine_Allocated {
    String_class Name;
    String_class Code;
    int32_t Joystick = 1;
    int32_t Code_Index = -1; // always -1 from the settings file
};
struct Binding_Sensitivity_Record : Engine_Allocated {
    String_class Name;
    float Sensitivity = 0.0f;
};
struct Binding_Axis_Mode_Record : Engine_Allocated {
    String_class Name;
    String_class Mode;
};
struct Binding_Axis_Range_Record : Engine_Allocated {
    String_class Name;
    String_class Range;
};

// One entry of the population factor table (type codes: 0 civilian, 1 neutral, 2 bandit, 3 cop).
struct Population_Factor : Engine_Allocated {
    int32_t Type = 0;
    float Density = 1.0f;
    float Car_Probability = 1.0f;
    float Spread = 1.0f;
};

// The player name of a fresh settings object (also the network's name for an unnamed player).
inline constexpr char SETTINGS_DEFAULT_PLAYER_NAME[] = "Player";

class GameSettings : public Engine_Allocated {
  public:
    // Every default below; PlayerName SETTINGS_DEFAULT_PLAYER_NAME; the population factor table;
    // the tick counter names.
    GameSettings();
    virtual ~GameSettings();
    GameSettings(const GameSettings&) = delete;
    GameSettings& operator=(const GameSettings&) = delete;

    // Reads one settings file (an engine name) over the current values.
    void Read_Settings(const char* file_name);
    // Writes the saved-game part. False when a write failed (a file opened with FILE_THROW
    // throws instead).
    bool Save_Settings_To_Game(FileClass& file) const;
    // Reads the saved-game part field by field into the same places. The first field that
    // cannot be read (too few bytes left in a memory file, a failed read) ends the reading:
    // it and the fields after it keep their values, and the result is false.
    bool Load_Settings_From_Game(FileClass& file);

    // Day flag: set after every settings file (StartTime >= SunRise and StartTime < SunSet);
    // the game clock and the renderer keep it up to date afterwards.
    uint8_t IsDay = 1;

    // Keys: Engine core, platform services and renderer.
    uint8_t FullScreen = 1;
    uint8_t TrueColor = 0;
    int32_t ScreenWidth = 640;
    int32_t ScreenHeight = 480;
    int32_t DeviceNumber = 0;
    // Threads of the drawing device; 0 or less: one per processor core, 1: drawing on the main
    // thread alone (the pixels are the same).
    int32_t RenderThreads = 0;
    int32_t SkipFrames = 2;
    int32_t DetailBlendType = 15;
    uint8_t InfraGreen = 1;
    int32_t Read_Sign_Position_X = 606;
    int32_t Read_Sign_Position_Y = 2;
    uint8_t DebugInfo = 0;
    uint8_t Sound = 0;
    uint8_t Logo = 0;
    uint8_t AutoPlayCD = 1;
    String_class BodyModel{"Data\\Models\\System\\body.tkm"};
    String_class World{"loc"};
    String_class AIWorldFile;
    float PlayerX = -10.0f;
    float PlayerY = -20.0f;
    float PlayerZ = 5.0f;
    float PlayerAngle = 3.14159f;
    String_class PlayerLocation;
    // Seconds since midnight; the file gives hours. StartTime is the time of day: the game
    // clock advances it and saved games store it.
    float SunRise = 23400.0f;
    float SunSet = 71100.0f;
    float StartTime = 43200.0f;
    float TimeVelocity = 100.0f;
    int32_t FPSLimit = 0;
    int32_t ForcedSleep = 0;
    uint8_t Multiplayer = 0;
    uint8_t Host = 1;
    String_class Connection;
    String_class Session;
    String_class PlayerName; // default: SETTINGS_DEFAULT_PLAYER_NAME
    String_class IPAddress{"0.0.0.0"};
    int32_t IPPort = 0;
    uint8_t HandMouse = 1;
    uint8_t MouseExclusive = 1;
    uint8_t KeyboardExclusive = 1;
    uint8_t EnableJoysticks = 1;
    float MouseSensitivity = 2.0f;
    float JoystickSensitivity = 1.0f;
    // The reader's state for the binding lines: key "Key" sets the name, "Joystick" the
    // joystick number; both persist from line to line and from file to file.
    String_class CurrentBindingName;
    int32_t CurrentJoystick = 1;
    uint8_t AllSystemInput = 0;
    uint8_t InitialConsole = 0;
    uint8_t InitialMenu = 0;
    uint8_t DebugEntities = 0;
    uint8_t FreeCars = 0;
    uint8_t UseBarrels = 0;
    uint8_t DynamicLightManagingOn = 0;
    int32_t LifeZoneSide = 3;
    uint8_t FreezeCarPhysicsLevel = 0;
    uint8_t FinalMissionINI = 0;
    uint8_t EnableTrace = 1;
    uint8_t EnableIgnoreForever = 0;
    uint8_t DisplayCounters = 0;
    // Tick meter counters: names (the constructor names some) and enabled flags; key
    // "CounterOn" switches flags on (a negative value all of them).
    String_class CounterName[TICK_COUNTER_COUNT];
    uint8_t CounterEnabled[TICK_COUNTER_COUNT] = {};
    float DisappearTime = 1000.0f;
    int32_t DisappearNumber1 = 20;
    int32_t DisappearNumber2 = 30;
    int32_t DisappearNumber4 = 40;
    int32_t DisappearNumber8 = 60;
    int32_t DisappearNumber16 = 80;
    float DisappearInvisibleFactor = 2.0f;
    float HumanMMVD = 50.0f;
    float CarMMVD = 50.0f;
    float HumanInCarMMVD = 10.0f;
    float MMVD = 50.0f;
    float PortalsMMVD = 10.0f;
    float FarPlane = 100.0f;
    float LODDistanceMultiplier = 1.0f;
    int32_t Shadows = 0;
    float ShadowDistance = 50.0f;
    uint8_t DrawEntities = 1;
    uint8_t DrawAIRoads = 0;
    uint8_t DrawAIWalkways = 0;
    uint8_t DrawAIObstacles = 0;
    uint8_t DrawAICells = 0;
    uint8_t Draw_In = 0;
    uint8_t Draw_Cells = 0;
    uint8_t Draw_Portals = 0;
    uint8_t Halo = 1;
    uint8_t DrawFon = 1;
    uint8_t DrawClouds = 1;
    int32_t DrawSky = 1;
    float FonMinimumHeight = 0.0f;
    float Clouds_Min_Distance = 1000.0f;
    float Clouds_Max_Distance = 30000.0f;
    float Clouds_Del_Distance = 45000.0f;
    float Clouds_Min_Distance_Alpha = 1.0f;
    float Clouds_Max_Distance_Alpha = 0.5f;
    uint8_t StaticLightmaps = 1;
    // Copy of StaticLightmaps made after every settings line: what the lightmap loader uses.
    uint8_t StaticLightmapsAtStart = 1;
    uint8_t DynamicLightmaps = 0;
    uint8_t StaticLighting = 0;
    int32_t World_Lighting_Type = 0;
    int32_t Location_Lighting_Type = 0;
    uint8_t DrawNormals = 0;
    uint8_t DetailTextures = 1;
    float WaterOpacityVertical = -5.0f;
    float WaterOpacityHorizontal = 1.0f;
    float WaterOpacityMin = 0.2f;
    float WaterOpacityMax = 1.0f;
    float ReflectionGlareDistance = 50.0f;
    float ReflectionGlareFadePart = 0.5f;
    // The file value times 255.
    float ReflectionIntensity = 255.0f;
    // The file value squared (a squared distance).
    float CarPlateDigitVisibilityDistance = 625.0f;
    // "ReflectionGlareTexture0" .. "3"; the plain key "ReflectionGlareTexture" sets the first.
    String_class ReflectionGlareTexture[4] = {
        String_class("envmap3.mt"), String_class("envmap3.mt"), String_class("envmap3.mt"),
        String_class("envmap3.mt")};
    // Each of these six keys, when present, also sets WeaponPositionOverride.
    float WeaponPositionX = 0.0f;
    float WeaponPositionY = 0.0f;
    float WeaponPositionZ = 0.0f;
    float WeaponRotationX = 0.0f;
    float WeaponRotationY = 0.0f;
    float WeaponRotationZ = 0.0f;
    uint8_t WeaponPositionOverride = 0;
    int32_t LightingType = 1; // key "LightingType" (text): 1 for exactly "Lightmap", else 2
    float ConsoleOpenTime = 1.5f;
    int32_t ConsoleBufferSize = 300;
    uint8_t DebugAllowed = 0;
    // Keys: models and animation.
    float DamageOurCar = 1.0f;
    float DamageCar = 1.0f;
    float GlareMaxAngle = 20.0f;
    float GlareSpotMaxAngle = 10.0f;
    uint8_t CloseHoles = 0;
    float DegreeByHit = 0.1f;
    float DisappearDebrisFactor = 1.0f;
    // Keys: collision and spatial database.
    float MaxFloorAngle = 1.42f;
    uint8_t HandNoCollision = 0;
    float HumanSpeed2Hit = 100.0f;
    // Keys: world geometry and lighting.
    uint8_t DebugKeys = 0;
    uint8_t Reflection = 1;
    uint8_t Glare = 1;
    uint8_t UseWindows = 1;
    uint8_t AmbientSound = 1;
    uint8_t SunOn = 1;
    String_class LightPath{"Lightmaps\\"};
    String_class DynamicLightPath;
    // Keys: entities and physics.
    int32_t DebugLevel = 0;
    uint8_t NoLighting = 0;
    uint8_t NoLightingStatic = 0;
    uint8_t NoLightingSun = 0;
    uint8_t DrawCarObstacles = 0;
    uint8_t DrawModelLabels = 0;
    float G = 9.8f;
    float DamageHandShootsNPC = 1.0f;
    float DamageHandShootsCar = 1.0f;
    float DamageNPCShootsHand = 1.0f;
    float DamageNPCShootsNPC = 1.0f;
    float DamageNPCShootsOurCar = 1.0f;
    float DamageNPCShootsCar = 1.0f;
    float PushSpeed = 3.0f;
    float BulletHit2Impulse = 1.0f;
    float BulletHit2Heat = 0.1f;
    float MaxItemPrice = 1000.0f;
    uint8_t UnlimitedAmmo = 0;
    float HitVolumeFactor = 0.05f;
    float SlipVolumeFactor = 0.5f;
    float GetColdSpeed = 10.0f;
    float WaterGetColdSpeed = 50.0f;
    // Keys: humans and the player.
    uint8_t NoResurrect = 1;
    float MaxHeadViewAngle = 0.7f;
    uint8_t InvertVerticalMouseAxis = 1;
    uint8_t DrawPassengers = 1;
    uint8_t DrawHumanAI = 0;
    uint8_t DrawHumanPaths = 0;
    uint8_t IntroductionMission = 0;
    float HandEyeOffset = 0.75f;
    float AnimationEndSpeed = 10.0f;
    float HandGoSpeed = 2.8f;
    float HandTurnSpeed = 4.0f;
    float HandViewSpeed = 1.0f;
    float HandRunMultiplier = 4.0f;
    float HandFootOffset = -0.85f;
    float HandCapOffset = 0.85f;
    float HandModelRadius = 0.33f;
    float HandPullLength = 0.3f;
    float HandPullHeight = 3.0f;
    float HandMinPullHeight = 2.0f;
    float HandKneeSize = 0.5f;
    float HandJumpSpeed = 5.0f;
    float HandFallSoundThresholdSpeed = 2.0f;
    float ImpulseToHitHuman = 1500.0f;
    float ImpulseToHitHand = 800.0f;
    float HumanSteadySpeed = 1.6f;
    float HandStrafeInertia = 0.5f;
    float HandGoInertia = 0.5f;
    float HandRunInertia = 0.5f;
    float HandLandingTime = 0.5f;
    float HandLandingAmplitude = 0.5f;
    float HandSpeedToInjure = 1.0f;
    float HandFallInjure = 1000.0f;
    float HandTakeRadius = 2.0f;
    uint8_t HandMoveInJump = 1;
    float HandTimeToMoveInJump = 0.0f;
    uint8_t HandTurnInJump = 1;
    float WaterColorMultiplier = 0.4f;
    float WaterSpriteFadeInTime = 0.5f;
    float WaterSpriteFadeOutTime = 1.0f;
    float WaterFriction = 10.0f;
    uint8_t CDBackgroundMusic = 0;
    uint8_t Invulnerability = 0;
    uint8_t DisableHandSpeedLimit = 0;
    uint8_t MouseStrafe = 1;
    float HandRobotSensitivity = 0.03f;
    float HandRobotDeadZone = 0.02f;
    float BinocularsWidth = 1.0f;
    float BinocularsRatio = 2.0f;
    float BinocularsArea = 0.962890625f;
    float BinocularsZoom = 5.0f;
    float TeleSightWidth = 0.75f;
    float TeleSightRatio = 1.0f;
    float TeleSightArea = 0.92578125f;
    float TeleSightZoom = 5.0f;
    uint8_t AllWeapons = 0;
    uint8_t AllCarKeys = 0;
    float InitialCash = 27.33f;
    uint8_t Fly = 0;
    uint8_t AlwaysRun = 0;
    uint8_t CrouchToggle = 1;
    float AutoUseTime = 2.0f;
    float AutoUseDistance = 2.0f;
    float DisappearCorpseFactor = 1.0f;
    float DisappearItemFactor = 1.0f;
    float InventoryMass = 0.0f;
    uint8_t DrawReinforcementCarIndicators = 0;
    uint8_t PseudoKinematics = 1;
    // Keys: vehicles.
    uint8_t DrawCarAI = 0;
    uint8_t DrawCarPaths = 0;
    float NormalRPM = 0.3f;
    float RPMSoundRealism = 0.5f;
    float ImpulseToHitCar = 200.0f;
    float MaxCarPrice = 50000.0f;
    float CarSlowDown = 1.0f;
    uint8_t DrawDrivers = 1;
    float TiresVolumeFactor = 1.0f;
    float TiresDegreeByWeight = 10.0f;
    // Keys: AI world and navigation.
    int32_t LabelStyle = 0;
    float UseHumans = 1.0f;
    uint8_t UseActors = 1;
    float CarsPerPerson = 0.6f;
    float RidingPerTotal = 0.3f;
    float MinLaneOccluder = 1.0f;
    float ReinforcementPeriod = 30.0f;
    float ReinforcementStrengthFactor = 2.0f;
    float ReinforcementZoneRadius = 40.0f;
    // Keys: NPC behaviour.
    float AttackRingMinK = 0.5f;
    float AttackRingMaxK = 1.5f;
    uint8_t ExpandAttackRing = 1;
    float ARInitialAngleDeviation = 60.0f;
    float ARAngleDeviationIncrement = 1.1f;
    float ARInitialDistanceDeviation = 0.01f;
    float ARDistanceDeviationIncrement = 1.112f;
    float HumanTurnRateWorld = 1.5f;
    float HumanTurnRateLocation = 5.0f;
    float HumanDistanceToAchieveWaypoint = 1.5f;
    float MinAngleToBlockLineOfFire = 5.0f;
    float RobotAttackDistance = 20.0f;
    float CopsHelpingDistance = 25.0f;
    float BanditsHelpingDistance = 25.0f;
    uint8_t UseLineOfFireObstacles = 0;
    uint8_t Pacifism = 0;
    uint8_t PursuitTest = 0;
    uint8_t AllowMultipleChasers = 1;
    // Keys: HUD and game windows.
    uint8_t DrawOverhead = 0;
    String_class MapFile{"Data\\Images\\map.tga"};
    float MapWorldX1 = -525.27f;
    float MapWorldX2 = 474.73f;
    float MapWorldY1 = -224.57f;
    float MapWorldY2 = 282.25f;
    float MousePointerSensitivity = 1.0f;
    uint8_t DisplayFPS = 0;
    uint8_t DisplayPlayerPosition = 0;
    uint8_t DisplayHandSpeed = 0;
    // Keys: menus and profiles.
    float ShadowBlendingDistance = 30.0f;
    float PlayerR = 255.0f;
    float PlayerG = 255.0f;
    float PlayerB = 255.0f;
    // Keys: visual effects.
    float ExplosionImpulse = 50.0f;
    float ExplosionInhumanFactor = 2.0f;
    float ExplosionHeat = 100.0f;
    float ExplosionDamage = 10000.0f;
    float ExplosionDamageHand = 1.0f;
    float ExplosionDamageHuman = 1.0f;
    float ExplosionDamageOurCar = 1.0f;
    float ExplosionDamageCar = 1.0f;
    float FXQuality = 1.0f;
    float FireQuality = 1.0f;
    float SmokeQuality = 1.0f;
    float UninitializedHaloSize = 1.0f;
    uint8_t LensFlare = 1;
    // Keys: console variables only.
    float ImpulseToHit = 500.0f;
    uint8_t DrawCarDriverState = 0;
    uint8_t DrawPhysicsLevel = 0;
    int32_t CheckDeleteSize = 0;
    // Keys: accepted and stored, read by nobody.
    float MaxBodyRotation = 0.3f;
    int32_t ColorDepth = 16;
    uint8_t DrelShadows = 0;
    uint8_t MipShadows = 0;
    int32_t WaterSpecularG = 40;
    int32_t WaterSpecularB = 40;
    uint8_t UseRasterPVS = 1;
    uint8_t CountMemory = 1;
    uint8_t EnableFloatExceptions = 0;
    uint8_t EnablePortals = 0;
    float LockLevelProbability1 = 1.0f;
    float LockLevelProbability2 = 1.0f;
    float LockLevelProbability3 = 1.0f;
    float LockLevelProbability4 = 1.0f;
    float LockLevelProbability5 = 1.0f;

    // Collected lists (owned records, growth step 10).
    DArray<Binding_Code_Record*> CodeBindings;
    DArray<Binding_Sensitivity_Record*> SensitivityBindings;
    DArray<Binding_Axis_Mode_Record*> AxisModeBindings;
    DArray<Binding_Axis_Range_Record*> AxisRangeBindings;
    // One Memory_New text per "MultiplayerDistrict" line.
    DArray<char*> MultiplayerDistricts;

    // Fields that no key sets: the options menu and the user profiles set them.
    float MMVDMin = 10.0f;
    float MMVDMax = 500.0f;
    float HumanLODMultiplier = 1.0f;
    float CarLODMultiplier = 1.0f;
    float LODMultiplierMin = 0.1f;
    float LODMultiplierMax = 5.0f;
    float ShadowDistanceMax = 250.0f;
    float FarPlaneMin = 10.0f;
    float FarPlaneMax = 500.0f;
    float MouseSensitivityMin = 0.25f;
    float MouseSensitivityMax = 1.75f;
    // Applied to the render device in full screen only.
    float Gamma = 0.5f;
    float GammaMin = 0.2f;
    float GammaMax = 0.8f;
    float SoundVolume[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Four entries made by the constructor: types 3, 2, 0, 1, every factor 1.
    DArray<Population_Factor*> PopulationFactorTable;
    // The missions' people-count and people-strength factors: twice the two sliders of the
    // appearance screens (the menu doubles them when it applies its screens).
    float MissionFactor[2] = {1.0f, 1.0f};
    int32_t ConnectionIndex = -1;
    // Map marker bits of the HUD (also read by the counter list).
    uint8_t MapMarkerBits = 13;
};

// The process-wide settings object (made on first use, destroyed at exit).
GameSettings& Settings();

// The settings file's keys.
enum Settings_Key_Type : uint8_t { SETTING_LOGICAL, SETTING_INTEGER, SETTING_REAL, SETTING_TEXT };
enum Settings_Rule : uint8_t {
    SETTING_RULE_NONE,
    SETTING_RULE_HOURS,         // times 3600
    SETTING_RULE_TIMES_255,     // times 255
    SETTING_RULE_SQUARED,       // the value squared
    SETTING_RULE_WEAPON,        // also sets WeaponPositionOverride
    SETTING_RULE_LIGHTING_TYPE, // LightingType = 1 for exactly "Lightmap", else 2
    SETTING_RULE_COUNTER_ON,    // < 0: all counters on; 0..49: that one; else nothing
    SETTING_RULE_GLARE_TEXTURE, // ReflectionGlareTexture[index]
    SETTING_RULE_CODE,          // appends a Binding_Code_Record
    SETTING_RULE_SENSITIVITY,   // appends a Binding_Sensitivity_Record
    SETTING_RULE_AXIS_MODE,     // appends a Binding_Axis_Mode_Record
    SETTING_RULE_AXIS_RANGE,    // appends a Binding_Axis_Range_Record
    SETTING_RULE_DISTRICT,      // appends to MultiplayerDistricts
};
// One key: its name, type and field (the member of its type; none for keys whose rule does
// the storing), its special rule, and for the glare textures the index.
struct Settings_Key {
    const char* name;
    Settings_Key_Type type;
    Settings_Rule rule = SETTING_RULE_NONE;
    uint8_t GameSettings::*logical = nullptr;
    int32_t GameSettings::*integer = nullptr;
    float GameSettings::*real = nullptr;
    String_class GameSettings::*text = nullptr;
    int index = 0;
    bool numbered = false; // one of "ReflectionGlareTexture0" .. "3"
};
extern const Settings_Key SETTINGS_KEYS[];
extern const int SETTINGS_KEY_COUNT;
// The key of a name (ASCII case ignored), or null.
const Settings_Key* Find_Settings_Key(const char* name);

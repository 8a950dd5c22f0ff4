// make_demo FOLDER [SEED]: builds the demo data folder that `make run` plays.
//
// The folder grows with the engine: each subsystem adds the files it reads, all made by the
// fixture writers of tools/writers (there is no original game data). Existing files are
// rewritten, so the folder always matches this build; only the settings file "zentrapo.ini"
// stays when it was changed after this tool was built (a player's own settings). One seed (the
// district's own unless one is given) makes the whole district: the same seed gives the same
// bytes. The folder's README says what lies where.
#include "core/error.h"
#include "core/keyvalue_file.h"
#include "sys/audio/audio_out.h"
#include "sys/data_path.h"
#include "writers/ai_world_writer.h"
#include "writers/car_writer.h"
#include "writers/carchar_writer.h"
#include "writers/demo_city.h"
#include "writers/demo_city_props.h"
#include "writers/demo_district.h"
#include "writers/demo_effects.h"
#include "writers/demo_item_models.h"
#include "writers/demo_items.h"
#include "writers/demo_models.h"
#include "writers/demo_sounds.h"
#include "writers/demo_tables.h"
#include "writers/fence_writer.h"
#include "writers/font_writer.h"
#include "writers/hud_writer.h"
#include "writers/human_writer.h"
#include "writers/menu_writer.h"
#include "writers/mission_writer.h"
#include "writers/model_writer.h"
#include "writers/people_table_writer.h"
#include "writers/robot_writer.h"
#include "writers/sky_writer.h"
#include "writers/texture_writer.h"
#include "writers/wave_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char* DEMO_SETTINGS_FILE = "zentrapo.ini";

// The demo's settings file "zentrapo.ini": the settings a player would choose. A window of
// 800x600 (no intro), drawing on one thread per core at no more than 60 frames a second; sound
// when the machine has an audio device (`sound`); the mouse looking up when pushed forward, at
// a turn speed a hand can use; a day that lasts 2.4 hours (ten game seconds a second). The world
// is the demo city (the player's default start, -10 -20, stands on its avenue) with its
// lightmaps.
void Write_Settings(bool sound) {
    KeyValueFile f;
    if (!f.Open(DEMO_SETTINGS_FILE, "SETTINGS", true))
        Throw_Format("Can't create the demo settings file %s", DEMO_SETTINGS_FILE);
    f.Write_Int("FullScreen", 0);
    f.Write_Int("ScreenWidth", 800);
    f.Write_Int("ScreenHeight", 600);
    f.Write_Int("TrueColor", 1);
    f.Write_Int("RenderThreads", 0); // drawing threads: 0 = one per core, 1 = the calling thread
    f.Write_Int("FPSLimit", 60);
    f.Write_Int("Logo", 0);
    f.Write_Int("Sound", sound ? 1 : 0);
    f.Write_Int("InitialConsole", 1);
    f.Write_Int("InvertVerticalMouseAxis", 0);
    f.Write_Float("MouseSensitivity", 3.0f);
    f.Write_Float("StartTime", 12.0f);
    f.Write_Float("TimeVelocity", 10.0f);
    f.Write_Text("World", writers::DEMO_CITY_WORLD);
    f.Write_Text("LightPath", writers::DEMO_CITY_LIGHT_PATH);
    f.Write_Int("World_Lighting_Type", writers::DEMO_CITY_LIGHTING_TYPE);
    f.Write_Int("Location_Lighting_Type", writers::DEMO_CITY_LIGHTING_TYPE);
    f.Write_Int("StaticLighting", 1);
    // The player is the people's human about the centre of its body (its short collision
    // model comes from "Data\\Models\\System\\body.tkm"), standing on the avenue: its position
    // lies -HandFootOffset above its feet.
    f.Write_Text("BodyModel", "Data\\Models\\player.tkm");
    f.Write_Float("PlayerZ", 0.85f);
    // The AI universe over the streets; a network game is played on its avenue district.
    f.Write_Text("AIWorldFile", writers::DEMO_AI_UNIVERSE_FILE);
    f.Write_Text("MultiplayerDistrict", writers::DEMO_AI_DISTRICT);
    // The game opens on the main menu; a new game opens the story (trans0.mis).
    f.Write_Int("InitialMenu", 1);
    f.Write_Int("IntroductionMission", 1);
    // The HUD over the demo city's map image.
    f.Write_Int("DrawOverhead", 1);
    f.Write_Text("MapFile", writers::DEMO_MAP_FILE);
    f.Write_Float("MapWorldX1", writers::DEMO_MAP_X1);
    f.Write_Float("MapWorldY1", writers::DEMO_MAP_Y1);
    f.Write_Float("MapWorldX2", writers::DEMO_MAP_X2);
    f.Write_Float("MapWorldY2", writers::DEMO_MAP_Y2);
    f.Close();
}

// Whether the folder's settings file is to be written: it is missing, or older than this tool
// (a newer build of the demo may change its settings). A file changed after the tool was built,
// a player's own edit, stays.
bool Settings_Outdated(const std::filesystem::path& file) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(file, error);
    if (error)
        return true;
    const auto built = std::filesystem::last_write_time("/proc/self/exe", error);
    return error || written < built;
}

// Whether the machine has an audio device the game can open (SDL's default one). The sound
// libraries' complaints while they look for one are not shown: no device is an answer here.
bool Has_Audio_Device() {
    std::fflush(stderr);
    const int saved = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0)
        dup2(null, 2);
    std::string error;
    const bool found = sys::audio::Open_Sdl_Output(22050, &error) != nullptr;
    if (saved >= 0)
        dup2(saved, 2);
    for (int fd : {saved, null})
        if (fd >= 0)
            close(fd);
    return found;
}

// Model search paths: the models folder itself and its "system" subfolder.
void Write_Model_Paths() {
    std::filesystem::create_directories(sys::Data_Root() + "/data/models/system");
    KeyValueFile f;
    if (!f.Open("data\\models\\models.dat", "MODEL_PATHS", true))
        Throw_Text("Can't create data\\models\\models.dat");
    f.Write_Text("Path", "system\\");
    f.Write_Text("Path", writers::DEMO_CARS_MODEL_PATH);
    f.Close();
}

void Write_Bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        Throw_Format("Can't write %s", path.c_str());
}

// ARGB4444 texel.
constexpr uint16_t Argb4444(int a, int r, int g, int b) {
    return uint16_t(a << 12 | r << 8 | g << 4 | b);
}

// The console's three textures in "Data\Textures\": the font, the panel and the holder from
// the font writer.
void Write_Console_Textures() {
    const std::string folder = sys::Data_Root() + "/data/textures";
    std::filesystem::create_directories(folder);
    if (std::string error;
        !writers::Write_Console_Textures(folder, writers::CONSOLE_FONT_FACE, error))
        Throw_Format("console textures: %s", error.c_str());
}

// The textures the scene renderer and the model drawing load by name, in "Data\Textures\":
// soft round spots for the light map, the laser spot and the light cones (white, red and
// warm), a checker for the debug view of cell insides, and a sky-coloured environment map for
// model reflections.
// A soft round spot of one colour (ARGB4444 channels), fading out to its rim.
template <int R, int G, int B> uint16_t Spot_Texel(int, int x, int y) {
    const float dx = (x - 15.5f) / 16.0f, dy = (y - 15.5f) / 16.0f;
    const float d = std::sqrt(dx * dx + dy * dy);
    const int a = d >= 1.0f ? 0 : int((1.0f - d) * 15.0f + 0.5f);
    return Argb4444(a, R, G, B);
}

void Write_Renderer_Textures() {
    const std::string folder = sys::Data_Root() + "/data/textures";
    std::filesystem::create_directories(folder);
    struct Spot {
        const char* name;
        uint16_t (*texel)(int, int, int);
    };
    for (const Spot& spot :
         {Spot{"LightMap.mt", Spot_Texel<15, 15, 15>}, Spot{"Laser-Spot.mt", Spot_Texel<15, 2, 2>},
          Spot{"spot.mt", Spot_Texel<15, 14, 11>}})
        Write_Bytes(folder + "/" + spot.name,
                    writers::Mt_File_Bytes(writers::Make_Mt_Texture(32, 32, 1, 2, spot.texel)));
    Write_Bytes(folder + "/IN_Texture.mt", writers::Mt_File_Bytes(writers::Make_Mt_Texture(
                                               16, 16, 1, 2, [](int, int x, int y) -> uint16_t {
                                                   return ((x / 4 + y / 4) & 1)
                                                              ? Argb4444(15, 15, 0, 15)
                                                              : Argb4444(15, 2, 2, 2);
                                               })));
    Write_Bytes(folder + "/envmap3.mt",
                writers::Mt_File_Bytes(
                    writers::Make_Mt_Texture(64, 64, 1, 2, [](int, int, int y) -> uint16_t {
                        const int t = y / 4; // 0 at the top of the sky, 15 at the ground
                        return Argb4444(15, 6 + t / 2, 9 + t / 3, 15 - t / 2);
                    })));
}

// The fixture models in "data\models\": a box prop, a human with its ACTIONS script, a car,
// and the city's crate, barrel and house door. The box is also the zero model that stands in for a
// model file that is missing or cannot be read.
// The cars' engine sounds: the start, the running loop, the stop and the damaged engine's
// rattle, each a hum of its own pitch and length (22050 samples a second).
void Write_Engine_Sounds() {
    struct Hum {
        const char* name;
        int samples;
        float period; // samples per cycle
        float wobble; // share of a slower beat in the amplitude
        float fade;   // per sample; 0 keeps the level (a loop)
    };
    const Hum hums[] = {{"motor1.wav", 15000, 90.0f, 0.5f, 0.0002f},
                        {"motor2.wav", 11025, 60.0f, 0.3f, 0.0f},
                        {"motor3.wav", 11025, 70.0f, 0.4f, 0.0003f},
                        {"BrokenMotor.wav", 11025, 45.0f, 0.9f, 0.0f}};
    const std::string folder = sys::Data_Root() + "/data/sounds";
    std::filesystem::create_directories(folder);
    for (const Hum& h : hums) {
        std::vector<int16_t> samples(size_t(h.samples));
        for (int i = 0; i < h.samples; ++i) {
            const float t = float(i);
            const float beat = 1.0f - h.wobble * 0.5f * (1.0f + std::sin(t * 6.2831853f / 2205.0f));
            samples[size_t(i)] = int16_t(7000.0f * beat * std::exp(-t * h.fade) *
                                         std::sin(t * 6.2831853f / h.period));
        }
        const std::string bytes =
            writers::Wave_Bytes(writers::Wave_Spec{}, writers::Pcm16_Bytes(samples));
        Write_Bytes(folder + "/" + h.name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
}

void Write_Models(uint32_t seed) {
    const std::string folder = sys::Data_Root() + "/data/models";
    std::filesystem::create_directories(folder);
    const std::vector<uint8_t> box = writers::Tkm_Bytes(writers::Box_Prop());
    Write_Bytes(folder + "/box.tkm", box);
    Write_Bytes(folder + "/zero_model.tkm", box);
    // The fences of a network game's playing field.
    Write_Bytes(folder + "/fence.tkm", writers::Tkm_Bytes(writers::Multiplayer_Fence_Model()));
    // The people's human: its model, script, skin textures and sounds.
    if (std::string error; !writers::Write_Human_Files(sys::Data_Root(), &error))
        Throw_Format("%s", error.c_str());
    // The spawners' person models, the player's body and the robot walker's files.
    if (std::string error;
        !writers::Write_Data_Files(sys::Data_Root(), writers::People_Files(), &error) ||
        !writers::Write_Data_Files(sys::Data_Root(), writers::Player_Body_Files(), &error) ||
        !writers::Write_Robot_Files(sys::Data_Root(), &error))
        Throw_Format("%s", error.c_str());
    // The parked cars' model, its script of doors, hood, trunk and lights, and the doors' sound.
    Write_Bytes(folder + "/car.tkm", writers::Car_Fixture_Bytes(writers::Demo_Car_Fixture()));
    {
        const std::string script = writers::Car_Actions();
        Write_Bytes(folder + "/car.act", std::vector<uint8_t>(script.begin(), script.end()));
        using Texel = uint16_t (*)(int, int, int);
        const auto paint = [](Texel texel) {
            return writers::Mt_File_Bytes(writers::Make_Mt_Texture(8, 8, 4, 0, texel));
        };
        const std::string textures = sys::Data_Root() + "/data/textures";
        std::filesystem::create_directories(textures);
        // RGB 565: blue paint, pale glass, black rubber.
        Write_Bytes(textures + "/car_body.mt", paint([](int, int, int) -> uint16_t {
                        return uint16_t(5 << 11 | 17 << 5 | 18);
                    }));
        Write_Bytes(textures + "/glass.mt", paint([](int, int, int) -> uint16_t {
                        return uint16_t(18 << 11 | 45 << 5 | 25);
                    }));
        Write_Bytes(textures + "/tyre.mt", paint([](int, int, int) -> uint16_t {
                        return uint16_t(3 << 11 | 6 << 5 | 3);
                    }));
        // A door shuts: a short thud.
        std::vector<int16_t> thud(4410);
        for (size_t i = 0; i < thud.size(); ++i) {
            const float t = float(i) / 22050.0f;
            thud[i] = int16_t(9000.0f * std::exp(-t * 40.0f) * std::sin(6.2831853f * 90.0f * t));
        }
        std::filesystem::create_directories(sys::Data_Root() + "/data/sounds");
        if (std::string error; !writers::Write_Wave_File(sys::Data_Root() + "/data/sounds/door.wav",
                                                         22050, 1, thud, &error))
            Throw_Format("%s", error.c_str());
    }
    // The cars' models in "Data\Models\Cars\", and the characteristics of every car model
    // under the name it binds by.
    std::filesystem::create_directories(sys::Data_Root() + "/" + writers::DEMO_CARS_FOLDER);
    std::vector<writers::CarChar_Record> characteristics = {
        writers::Demo_CarChar_Record("car.tkm")};
    for (const writers::Demo_Car_Model& car : writers::Demo_Car_Models()) {
        Write_Bytes(sys::Data_Root() + "/" + writers::DEMO_CARS_FOLDER + "/" + car.file_name,
                    writers::Car_Fixture_Bytes(car.car));
        characteristics.push_back(writers::Demo_CarChar_Record(car.file_name));
    }
    Write_Bytes(sys::Data_Root() + "/data/CarChar.dat",
                writers::CarChar_File_Bytes(characteristics));
    Write_Engine_Sounds();
    // The cars' tyre squeal: one second of a rasping tone that loops, and the marks their
    // tyres leave: the upper half of "trail.mt" for rolling tracks, the lower half for skid
    // marks, dark and translucent across the ribbon, fading at its edges.
    std::vector<int16_t> squeal(22050);
    for (size_t i = 0; i < squeal.size(); ++i) {
        const float t = float(i) / 22050.0f;
        const float rasp = std::sin(2.0f * 3.14159265f * 40.0f * t);
        squeal[i] =
            int16_t(6000.0f * std::sin(2.0f * 3.14159265f * 1800.0f * t) * (0.6f + 0.4f * rasp));
    }
    std::filesystem::create_directories(sys::Data_Root() + "/data/sounds");
    if (std::string error; !writers::Write_Wave_File(sys::Data_Root() + "/data/sounds/tires.wav",
                                                     22050, 1, squeal, &error))
        Throw_Format("%s", error.c_str());
    Write_Bytes(sys::Data_Root() + "/data/textures/trail.mt",
                writers::Mt_File_Bytes(
                    writers::Make_Mt_Texture(32, 32, 1, 2, [](int, int x, int y) -> uint16_t {
                        const int across = y % 16, edge = std::min(across, 15 - across);
                        const int alpha = std::min(edge * 3, y < 16 ? 6 : 12);
                        return Argb4444(alpha, 2, 2, 2);
                    })));
    // The city's physical props: the crate, the barrel and the house's door with their
    // textures.
    for (const writers::Demo_City_Prop_File& file : writers::Demo_City_Prop_Files())
        Write_Bytes(sys::Data_Root() + "/" + file.path, file.bytes);
    // The street furniture, and every model texture: the people's skins, the cars' paint, the
    // furniture's, the weapons' and the items'.
    for (const writers::Demo_Model_File& file : writers::Demo_Street_Model_Files(seed))
        Write_Bytes(sys::Data_Root() + "/" + file.path, file.bytes);
    // Plain textures for the names the placed models ask for: the door's wood and sign, the
    // halo of its light, and "inside.mt", which ends every model's texture list (the caps of
    // cut parts).
    using Texel = uint16_t (*)(int, int, int);
    struct Plain {
        const char* name;
        Texel texel;
    };
    // Plain colours with all their mip levels; the halo's spot of one level.
    for (const Plain& t : {Plain{"inside.mt", [](int, int, int) { return Argb4444(15, 9, 7, 5); }},
                           Plain{"wood.mt", [](int, int, int) { return Argb4444(15, 10, 7, 4); }},
                           Plain{"sign.mt", [](int, int, int) { return Argb4444(15, 14, 14, 12); }},
                           Plain{"halo.mt", Spot_Texel<15, 15, 12>}})
        Write_Bytes(sys::Data_Root() + "/data/textures/" + t.name,
                    writers::Mt_File_Bytes(writers::Make_Mt_Texture(
                        32, 32, std::string(t.name) == "halo.mt" ? 1 : 6, 2, t.texel)));
}

// "Data\materials.std": the materials the fixture models and the streets are made of. The
// library looks up "asphalt" and "body" by name.
void Write_Materials() {
    struct Material {
        const char* name;
        float diffuse, mirror, opacity, rolling, sliding, elasticity, glare, density;
        int damage_type;
    };
    static const Material materials[] = {
        {"asphalt", 0.8f, 0.05f, 1.0f, 0.015f, 0.9f, 0.1f, 0.0f, 2.3f, 8},
        {"body", 0.6f, 0.6f, 1.0f, 0.02f, 0.5f, 0.3f, 12.0f, 7.8f, 2},
        {"glass", 0.2f, 0.9f, 0.35f, 0.02f, 0.2f, 0.05f, 5.0f, 2.5f, 4},
        {"wood", 0.9f, 0.1f, 1.0f, 0.05f, 0.6f, 0.25f, 0.0f, 0.7f, 1},
    };
    KeyValueFile f;
    if (!f.Open("Data\\materials.std", "MATERIALS", true))
        Throw_Text("Can't create Data\\materials.std");
    for (const Material& m : materials) {
        f.Write_Text("Name", m.name);
        f.Write_Float("K_Diff", m.diffuse);
        f.Write_Float("K_mirror_light", m.mirror);
        f.Write_Float("Opacity", m.opacity);
        f.Write_Float("K_Friction_of_rolling", m.rolling);
        f.Write_Float("K_Friction_of_sliding", m.sliding);
        f.Write_Float("Elasticity", m.elasticity);
        f.Write_Float("K_Refl_Glare", m.glare);
        f.Write_Float("Density", m.density);
        f.Write_Int("DamageType", m.damage_type);
    }
    f.Close();
}

// The main menu and the UI: the language file and its fonts, the UI's textures, the menu's
// models, sounds and pictures, the player models' parts files and the multiplayer ranks.
void Write_Menu() {
    std::vector<writers::Human_File> files;
    std::string error;
    if (!writers::Demo_Menu_Files(files, error) ||
        !writers::Write_Data_Files(sys::Data_Root(), files, &error))
        Throw_Format("menu: %s", error.c_str());
}

// The demo city's world file with its lamp post model, world textures and lightmap textures.
void Write_World(uint32_t seed) {
    std::string error;
    if (!writers::Write_Demo_City(sys::Data_Root(), error, 1, seed))
        Throw_Format("demo city: %s", error.c_str());
}

// The folder's README and the district's fixed views ("data/poses.txt").
void Write_Readme(uint32_t seed) {
    const std::string readme = writers::Demo_Readme_Text(seed);
    Write_Bytes(sys::Data_Root() + "/README.txt",
                std::vector<uint8_t>(readme.begin(), readme.end()));
    const std::string poses = writers::District_Poses_Text();
    Write_Bytes(sys::Data_Root() + "/data/poses.txt",
                std::vector<uint8_t>(poses.begin(), poses.end()));
}

} // namespace

int main(int argc, char** argv) {
    uint32_t seed = writers::DEMO_DISTRICT_SEED;
    if (argc == 3) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(argv[2], &end, 10);
        if (!*argv[2] || *end || value > 0xFFFFFFFFul) {
            std::fprintf(stderr, "make_demo: the seed must be a number from 0 to 4294967295\n");
            return 2;
        }
        seed = uint32_t(value);
    }
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_demo FOLDER [SEED]\n");
        return 2;
    }
    try {
        std::filesystem::create_directories(argv[1]);
        sys::Set_Data_Root(std::filesystem::absolute(argv[1]).string());
        if (Settings_Outdated(sys::Data_Root() + "/" + DEMO_SETTINGS_FILE))
            Write_Settings(Has_Audio_Device());
        else
            std::printf("make_demo: kept %s/%s, newer than this make_demo (delete it to get the "
                        "demo's settings back)\n",
                        argv[1], DEMO_SETTINGS_FILE);
        Write_Model_Paths();
        Write_Console_Textures();
        Write_Renderer_Textures();
        Write_Models(seed);
        Write_Materials();
        Write_World(seed);
        // The stand-ins of the player's own things first: a real model of the demo items under
        // the same name replaces its stand-in.
        if (std::string error; !writers::Write_Item_Models(sys::Data_Root(), error))
            Throw_Format("item models: %s", error.c_str());
        if (std::string error; !writers::Write_Demo_Sounds(sys::Data_Root(), error))
            Throw_Format("sounds: %s", error.c_str());
        Write_Menu();
        if (std::string error; !writers::Write_Demo_Items(error))
            Throw_Format("demo items: %s", error.c_str());
        if (std::string error; !writers::Write_Demo_Tables(sys::Data_Root(), error))
            Throw_Format("demo tables: %s", error.c_str());
        if (std::string error; !writers::Write_Demo_Ai_Universe(sys::Data_Root(), error))
            Throw_Format("demo AI universe: %s", error.c_str());
        if (std::string error; !writers::Write_Demo_Hud(sys::Data_Root(), error))
            Throw_Format("demo HUD: %s", error.c_str());
        for (const writers::Named_Texture& t : writers::Sky_Textures())
            Write_Bytes(sys::Data_Root() + "/data/textures/" + t.name,
                        writers::Mt_File_Bytes(t.texture));
        if (std::string error; !writers::Write_Demo_Effects(sys::Data_Root(), error))
            Throw_Format("demo effects: %s", error.c_str());
        if (std::string error; !writers::Write_Demo_Missions(sys::Data_Root(), error))
            Throw_Format("demo missions: %s", error.c_str());
        Write_Readme(seed);
    } catch (const Engine_Error& e) {
        std::fprintf(stderr, "make_demo: %s\n", e.Text());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_demo: %s\n", e.what());
        return 1;
    }
    std::printf("make_demo: demo data folder %s is ready\n", argv[1]);
    return 0;
}

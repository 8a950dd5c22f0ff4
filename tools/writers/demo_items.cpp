// The demo's item data (demo_items.h).
#include "writers/demo_items.h"

#include "core/keyvalue_file.h"
#include "sys/data_path.h"
#include "writers/byte_out.h"
#include "writers/demo_models.h"
#include "writers/demo_tables.h"
#include "writers/wave_writer.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace writers {

namespace {

// These codes overwrite the type field of a physical record. Weapon_Body_Desc and Clip_Body_Desc
// each append the sections that go with their code, so a code and its section layout have to
// change together.
constexpr uint32_t BODY_TYPE_WEAPON_CODE = 37;
constexpr uint32_t BODY_TYPE_CLIP_CODE = 69;

// A physical descriptor record with its type code replaced (the sections of the class chain
// follow it).
std::string Physical_Record_Of_Type(float mass, uint32_t type) {
    // The record has to be at least 8 bytes long, because the code replaces bytes 4 to 7 in place.
    // Everything before and after them stays as Physical_Body_Desc wrote it, and the length does
    // not change.
    std::string d = Physical_Body_Desc(mass, {0.1f, 0.1f, 0.1f}, 50);
    std::memcpy(&d[4], &type, 4);
    return d;
}

// The copy goes by iterators, so zero bytes inside binary data survive. Building the string from a
// char pointer would stop at the first one.
std::string Text_Of(const std::vector<uint8_t>& b) {
    return std::string(b.begin(), b.end());
}

// Parent and child are indices into the model's node list, with 0xFFFF for no link, so callers
// must push nodes in the order their indices assume. A node of kind 2 takes no mesh, and h is
// ignored for it.
Tkm_Node Node(uint8_t kind, const char* name, std::array<float, 3> at, float h, uint16_t parent,
              uint16_t child) {
    Tkm_Node n;
    n.kind = kind;
    n.name = name;
    n.position = at;
    n.parent = parent;
    n.first_child = child;
    if (kind != 2) {
        n.mesh = Box_Mesh(h);
        // Only a kind 1 node without a parent gets a hull. In Weapon_Model that is the body: the
        // muzzle box is also kind 1 but has parent 1, so it has a mesh and no hull.
        n.hull = kind == 1 && parent == 0xFFFF;
    } else {
        n.flags = 0;
    }
    return n;
}

// Turns an engine path into a host path under the data root and writes the bytes there.
// "Data\Sounds\Take out gun.wav" becomes "data/sounds/Take out gun.wav": the folders lose their
// capitals, the file name keeps its own, which matters where the host's file names are
// case-sensitive.
bool Write_File(const std::string& engine_path, const std::string& bytes, std::string& error) {
    // The folders in lower case, as the rest of the demo folder has them; the file name as given.
    std::string host = engine_path;
    // Found before the separators are changed. Each change swaps one character for one, so the
    // index stays right throughout the loop. A path without a backslash gives npos and keeps its
    // case entirely.
    const size_t last = host.find_last_of('\\');
    for (size_t i = 0; i < host.size(); ++i) {
        if (host[i] == '\\')
            host[i] = '/';
        else if (last != std::string::npos && i < last)
            host[i] = char(std::tolower(static_cast<unsigned char>(host[i])));
    }
    host = sys::Data_Root() + "/" + host;
    // An output stream does not create missing folders, so they have to exist before the open.
    // Folders that are already there are no error.
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream out(host, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // One test covers both steps: a failed open sets the stream's fail state, and the write after
    // it then does nothing.
    if (!out) {
        error = "can't write " + host;
        return false;
    }
    return true;
}

// The rows of a text table, written in order through the engine's table writer.
struct Row {
    // Borrowed, not copied: whatever the pointer refers to must outlive the table. Literals do so
    // by nature, and rows built from other strings need their source kept alive until Write_Table
    // returns.
    const char* key;
    std::string text;
};
// Keys may repeat, and the order of the rows carries meaning: a table holds several records one
// after another, told apart only by where a key such as "Name", "Type" or "Combination" comes
// round again. Sorting the rows or merging equal keys would mix the records up.
bool Write_Table(const char* file, const char* header, const std::vector<Row>& rows,
                 std::string& error) {
    KeyValueFile f;
    bool ok = f.Open(file, header, true);
    for (const Row& r : rows) {
        char* end = nullptr;
        // A text counts as a number only if strtof consumes all of it: "300" is written as a
        // float, "Twelve pistol rounds." as text. Whole numbers up to 2^24 are exact in a float,
        // so a combination such as 131076 (2 * 65536 + 4) loses nothing. A text of just "nan" or
        // "inf" would also pass as a number.
        const float number = std::strtof(r.text.c_str(), &end);
        // The test for empty text is needed because strtof leaves end at the terminator there,
        // which would otherwise look like a fully parsed number and be written as 0.
        const bool numeric = !r.text.empty() && *end == 0;
        // Once ok is false the && skips the write, so no row follows a failed one or a failed
        // open.
        ok = ok && (numeric ? f.Write_Float(r.key, number) : f.Write_Text(r.key, r.text.c_str()));
    }
    f.Close();
    if (!ok)
        error = std::string("can't write ") + file;
    return ok;
}

// A short decaying tone as 16-bit samples (frequency in Hz, length in seconds).
std::string Tone(float frequency, float seconds) {
    // The samples are spaced for this rate, so it has to agree with the rate a default Wave_Spec
    // declares, or pitch and length would shift. A tone of 0.2 s has 4410 samples.
    const int rate = 22050;
    std::vector<int16_t> samples(size_t(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i) {
        const float t = float(i) / rate;
        // The level falls by a factor of e every 1/12 s: a 0.1 s tone ends at about 30 % of its
        // start, a 0.4 s one below 1 %. The peak of 12000 stays well inside the 16-bit range, so
        // the cast below cannot overflow.
        const float envelope = std::exp(-t * 12.0f);
        samples[i] = int16_t(12000.0f * envelope * std::sin(6.2831853f * frequency * t));
    }
    return Wave_Bytes(Wave_Spec{}, Pcm16_Bytes(samples));
}

} // namespace

// The fields go out one after another without names or padding, so a reader can tell them apart
// only by position. Adding, dropping or resizing one shifts everything behind it. Index 0 of the
// paired values is the primary fire, index 1 the alternate.
std::string Weapon_Body_Desc(const Weapon_Desc_Values& v) {
    std::vector<uint8_t> b;
    bytes::Out o{b};
    // The primary block's head, the first leading byte, the two vectors, the primary block's
    // single-shot value, rate and last f32, the second leading byte, the two bytes after the
    // vectors with the alternate block, and the descriptor's last f32.
    o.U8(1), o.U32(uint32_t(v.damage)), o.F32(v.range[0]), o.U32(uint32_t(v.capacity[0]));
    o.F32(v.spread[0]), o.U8(1), o.U32(1);
    // The two view vectors stand in the middle of the primary block: damage, range, capacity and
    // spread come before them, single shot and rate after.
    for (float f : v.view_position)
        o.F32(f);
    for (float f : v.view_rotation)
        o.F32(f);
    o.U32(1);
    o.U32(uint32_t(v.single_shot[0])), o.U32(1);
    o.F32(v.rate[0]), o.U32(1);
    o.F32(10), o.U32(1);
    o.U8(1), o.U32(1);
    o.U8(v.uses_ammo), o.U8(v.laser_sight);
    o.U32(uint32_t(v.single_shot[1])), o.F32(v.rate[1]), o.F32(10);
    // The alternate block repeats the primary damage, since there is one damage value for both,
    // while its range, capacity and spread are its own.
    o.U8(1), o.U32(uint32_t(v.damage)), o.F32(v.range[1]), o.U32(uint32_t(v.capacity[1]));
    o.F32(v.spread[1]), o.U32(1);
    o.F32(v.shot_value), o.U32(0);
    return Physical_Record_Of_Type(v.mass, BODY_TYPE_WEAPON_CODE) + Text_Of(b);
}

// The record stores second_value before cartridges, the reverse of the parameters. The demo's
// clips pass the same number for both (12 and 12, 8 and 8, 5 and 5), so a swap would not show in
// their data.
std::string Clip_Body_Desc(int32_t cartridges, int32_t second_value, uint32_t ammo_type) {
    std::vector<uint8_t> b;
    bytes::Out o{b};
    o.U32(uint32_t(second_value)), o.U32(uint32_t(cartridges)), o.U32(1);
    o.U32(ammo_type), o.U32(1);
    o.F32(0.8f), o.U32(100), o.U32(0);
    return Physical_Record_Of_Type(0.5f, BODY_TYPE_CLIP_CODE) + Text_Of(b);
}

// Reuses the box prop and replaces only its node name and body descriptor, so mesh and textures
// are those of Box_Prop until the caller reshapes the model.
Tkm_Model Clip_Model(int32_t cartridges, int32_t second_value, uint32_t ammo_type) {
    Tkm_Model m = Box_Prop();
    m.nodes[0].name = "clip";
    m.body_desc = Clip_Body_Desc(cartridges, second_value, ammo_type);
    return m;
}

// A single root node: both links are 0xFFFF, so it has no parent or child and carries the hull
// itself.
Tkm_Model Key_Model() {
    Tkm_Model m;
    m.nodes.push_back(Node(1, "key", {0, 0, 0}, 0.1f, 0xFFFF, 0xFFFF));
    m.textures = {"metal.mt"};
    m.body_desc = Physical_Body_Desc(0.1f, {0.2f, 0.2f, 0.2f}, 100);
    return m;
}

Tkm_Model Medikit_Model() {
    Tkm_Model m;
    m.nodes.push_back(Node(1, "medikit", {0, 0, 0}, 0.1f, 0xFFFF, 0xFFFF));
    m.textures = {"medikit.mt"};
    m.body_desc = Physical_Body_Desc(0.5f, {0.2f, 0.2f, 0.2f}, 50);
    return m;
}

// Builds a chain of three nodes: the body (0), a link without mesh (1) and a small muzzle box (2).
// The body names 1 as its first child, the link has parent 0 and child 2, and the muzzle has
// parent 1, so the order of the pushes is part of the structure.
Tkm_Model Weapon_Model(const char* name, const Weapon_Desc_Values& values,
                       std::array<float, 3> muzzle) {
    Tkm_Model m;
    m.nodes.push_back(Node(1, name, {0, 0, 0}, 0.1f, 0xFFFF, 1));
    m.nodes.push_back(Node(2, "muzzle_link", muzzle, 0, 0, 2));
    m.nodes.push_back(Node(1, "muzzle", muzzle, 0.02f, 1, 0xFFFF));
    for (Tkm_Node& n : m.nodes)
        Set_Face_Normals(n.mesh);
    m.textures = {"metal.mt"};
    m.body_desc = Weapon_Body_Desc(values);
    return m;
}

// Write_Demo_Items saves this model as "launched_grenade.tkm", the name it also gives
// Launcher_Actions for CreateObject. The two names must stay equal.
Tkm_Model Grenade_Model() {
    Tkm_Model m;
    m.nodes.push_back(Node(1, "grenade", {0, 0, 0}, 0.04f, 0xFFFF, 0xFFFF));
    Set_Face_Normals(m.nodes[0].mesh);
    m.textures = {"metal.mt"};
    m.body_desc = Physical_Body_Desc(0.3f, {0.01f, 0.01f, 0.01f}, 50);
    return m;
}

// The prefix only forms the names of the fire and reload externals: "pistol" gives "pistol_fire"
// and "pistol_reload". Two models can share one set, as the rifle and the sniper model do with
// "rifle".
std::string Firearm_Actions(const char* prefix, float shot_delay) {
    const std::string p = prefix;
    char delay[32];
    // %g keeps six significant digits, so 0.05f prints as "0.05" although its double value is
    // slightly off.
    std::snprintf(delay, sizeof delay, "%g", double(shot_delay));
    return "ACTIONS\n[States]\nName = next_grenade\n[Actions]\n"
           "Name = start_fire\nExternal = ready\nWaitSeconds = " +
           std::string(delay) +
           "\nExternal = do_shot\n"
           "Name = stop_fire\nExternal = stop_fire\n"
           "Name = shot_effect\nExternal = " +
           p + "_fire\nName = reload\nExternal = " + p +
           "_reload\nWaitSeconds = 0.5\nExternal = wait_reload\n";
}

// Differs from the firearm text in the shot: start_fire names launch instead of do_shot, and the
// launch action creates the projectile ahead of the weapon with a forward and an upward speed. The
// arguments must follow the order of the placeholders, and the whole text must fit in 512 bytes,
// terminator included.
std::string Launcher_Actions(const char* projectile, float shot_delay) {
    char text[512];
    std::snprintf(
        text, sizeof text,
        "ACTIONS\n[States]\nName = next_grenade\n[Actions]\n"
        "Name = start_fire\nExternal = ready\nWaitSeconds = %g\nExternal = launch\n"
        "Name = stop_fire\nExternal = stop_fire\n"
        "Name = launch\nCreateObject = %s\nPosition = \"%g,0,0\"\nVelocity = \"%g,0,%g\"\n"
        "Name = reload\nWaitSeconds = 0.5\nExternal = wait_reload\n",
        double(shot_delay), projectile, double(DEMO_GRENADE_AHEAD), double(DEMO_GRENADE_SPEED),
        double(DEMO_GRENADE_RISE));
    return text;
}

// Writes the models with their action files, then the tables, then the sounds. It stops at the
// first failure with error set, and files written before that stay on disk.
bool Write_Demo_Items(std::string& error) {
    // Values not set here keep the defaults of Weapon_Desc_Values, such as the pistol's mass or
    // the launcher's spread.
    Weapon_Desc_Values pistol;
    pistol.damage = 60, pistol.range[0] = 80, pistol.capacity[0] = 12, pistol.spread[0] = 1.5f;
    pistol.single_shot[0] = 1, pistol.rate[0] = 4;
    Weapon_Desc_Values shotgun;
    shotgun.damage = 240, shotgun.range[0] = 30, shotgun.capacity[0] = 6, shotgun.spread[0] = 8;
    shotgun.single_shot[0] = 1, shotgun.rate[0] = 1.5f, shotgun.mass = 3.0f;
    Weapon_Desc_Values launcher;
    launcher.damage = 200, launcher.range[0] = 60, launcher.capacity[0] = 4;
    launcher.single_shot[0] = 1, launcher.rate[0] = 1, launcher.mass = 4.0f;
    // One set of values serves both rifle.tkm and sniper.tkm, so the item in the world and the
    // weapon in the hand cannot drift apart. The launcher's two models share theirs in the same
    // way.
    Weapon_Desc_Values rifle;
    rifle.damage = 180, rifle.range[0] = 200, rifle.capacity[0] = 5, rifle.spread[0] = 0.3f;
    rifle.single_shot[0] = 1, rifle.rate[0] = 1, rifle.mass = 4.5f;
    // Held low at the right of the view, the muzzle a little ahead of the eye.
    pistol.view_position = {0.6f, -0.18f, -0.18f};
    shotgun.view_position = {0.55f, -0.2f, -0.22f};
    launcher.view_position = {0.55f, -0.22f, -0.24f};
    rifle.view_position = {0.6f, -0.2f, -0.2f};
    // Each model with the shape that says what it is.
    const auto shaped = [](Tkm_Model m, Item_Shape shape) {
        // The model came in by value, so the reshaping works on this copy, which is then returned
        // into the table.
        Shape_Item_Model(m, shape);
        return m;
    };
    const struct {
        const char* file;
        Tkm_Model model;
        // Empty for a model that gets no action file.
        std::string actions;
    } models[] = {
        {"Data\\Models\\pistol.tkm",
         shaped(Weapon_Model("pistol", pistol, {0.2f, 0, 0.05f}), SHAPE_PISTOL),
         Firearm_Actions("pistol", 0.05f)},
        {"Data\\Models\\shotgun.tkm",
         shaped(Weapon_Model("shotgun", shotgun, {0.6f, 0, 0.05f}), SHAPE_SHOTGUN),
         Firearm_Actions("shotgun", 0.1f)},
        {"Data\\Models\\grenadelauncher.tkm",
         shaped(Weapon_Model("grenadelauncher", launcher, {0.5f, 0, 0.05f}), SHAPE_LAUNCHER),
         Launcher_Actions("launched_grenade.tkm", 0.05f)},
        // The launcher as an item of the world (the view's is the one above).
        {"Data\\Models\\glauncher.tkm",
         shaped(Weapon_Model("glauncher", launcher, {0.5f, 0, 0.05f}), SHAPE_LAUNCHER), ""},
        {"Data\\Models\\launched_grenade.tkm", Grenade_Model(), ""},
        {"Data\\Models\\rifle.tkm",
         shaped(Weapon_Model("rifle", rifle, {0.7f, 0, 0.045f}), SHAPE_RIFLE),
         Firearm_Actions("rifle", 0.08f)},
        // The rifle as the player holds it (the item above is the world's).
        {"Data\\Models\\sniper.tkm",
         shaped(Weapon_Model("sniper", rifle, {0.7f, 0, 0.045f}), SHAPE_RIFLE),
         Firearm_Actions("rifle", 0.08f)},
        {"Data\\Models\\clip.tkm", shaped(Clip_Model(12, 12, 1), SHAPE_PISTOL_CLIP), ""},
        {"Data\\Models\\shells.tkm", shaped(Clip_Model(8, 8, 2), SHAPE_SHELLS), ""},
        {"Data\\Models\\rifle_clip.tkm", shaped(Clip_Model(5, 5, 5), SHAPE_RIFLE_CLIP), ""},
        {"Data\\Models\\key.tkm", shaped(Key_Model(), SHAPE_KEY), ""},
        {"Data\\Models\\medikit.tkm", shaped(Medikit_Model(), SHAPE_MEDIKIT), ""},
        // The garage's sign in the streets.
        {DEMO_GARAGE_MODEL, Box_Prop(), ""},
    };
    for (const auto& m : models) {
        if (!Write_File(m.file, Text_Of(Tkm_Bytes(m.model)), error))
            return false;
        if (!m.actions.empty()) {
            std::string act = m.file;
            // Swaps the last three characters, so "Data\Models\pistol.tkm" gives
            // "Data\Models\pistol.act" beside the model. A model with actions therefore needs an
            // extension of three letters.
            act.replace(act.size() - 3, 3, "act");
            if (!Write_File(act, m.actions, error))
                return false;
        }
    }
    // Each "Name" row begins a new item, and the rows up to the next one belong to it. "Key of the
    // house" is also the "Key" value in the door keys table below, so a rename has to be made in
    // both.
    std::vector<Row> items = {
        {"Name", "Pistol"},
        {"File", "Data\\Models\\pistol.tkm"},
        {"Type", "ShortDistanceWeapon"},
        {"InventoryPrice", "300"},
        {"MissionPrice", "300"},
        {"Description", "A pistol of twelve rounds."},
        {"TakeAllowed", "1"},
        {"InventoryAllowed", "1"},
        {"Name", "Shotgun"},
        {"File", "Data\\Models\\shotgun.tkm"},
        {"Type", "ShortDistanceWeapon"},
        {"InventoryPrice", "900"},
        {"MissionPrice", "900"},
        {"Description", "A pump shotgun of six shells."},
        {"TakeAllowed", "1"},
        {"InventoryAllowed", "1"},
        {"Name", "Glauncher"},
        {"File", "Data\\Models\\glauncher.tkm"},
        {"Type", "ExplosiveWeapon"},
        {"InventoryPrice", "1500"},
        {"MissionPrice", "1500"},
        {"Description", "A launcher of four grenades."},
        {"TakeAllowed", "1"},
        // No seller stocks it.
        {"InventoryAllowed", "0"},
        {"Name", "Pistol clip"},
        {"File", "Data\\Models\\clip.tkm"},
        {"InventoryFile", "Data\\Models\\clip.tkm"},
        {"Type", "Ammo"},
        {"InventoryPrice", "20"},
        {"Description", "Twelve pistol rounds."},
        {"TakeAllowed", "1"},
        {"InventoryAllowed", "1"},
        {"Name", "Shotgun clip"},
        {"File", "Data\\Models\\shells.tkm"},
        {"InventoryFile", "Data\\Models\\shells.tkm"},
        {"Type", "Ammo"},
        {"InventoryPrice", "30"},
        {"Description", "Eight shotgun shells."},
        {"TakeAllowed", "1"},
        {"InventoryAllowed", "1"},
        {"Name", "Mechanical picklock, level 1"},
        {"File", "Data\\Models\\clip.tkm"},
        {"Type", "Device"},
        {"InventoryPrice", "150"},
        {"Description", "Opens simple mechanical locks."},
        {"TakeAllowed", "1"},
        {"InventoryAllowed", "1"},
        {"Name", "Key of the house"},
        {"File", "Data\\Models\\key.tkm"},
        {"Type", "Device"},
        {"Description", "This is the key of the house."},
        {"TakeAllowed", "1"},
        {"Name", DEMO_GARAGE_NAME},
        {"File", DEMO_GARAGE_MODEL},
        {"Description", DEMO_GARAGE_DESCRIPTION},
        {"TakeAllowed", "0"},
        {"InventoryAllowed", "0"},
    };
    // The car trader's goods (demo_tables.h).
    const std::vector<Table_Row> trader_cars = Demo_Trader_Car_Item_Rows();
    // The rows keep pointers into the strings of trader_cars, so the loop must go by reference and
    // the vector must live until the table is written. A copy per turn would leave the keys
    // dangling.
    for (const Table_Row& r : trader_cars)
        items.push_back({r.first.c_str(), r.second});
    // Each "Type" row opens the block of one kind of person. A block need not have every key: only
    // the bandit's has "Devices".
    const std::vector<Row> preferences = {
        {"Type", "civilian"},
        {"ShortDistanceWeapon", "0.5"},
        {"Clips", "0.5"},
        {"Money", "1"},
        {"Type", "bandit"},
        {"ShortDistanceWeapon", "1.5"},
        {"Clips", "1.2"},
        {"Devices", "1.5"},
        {"Money", "0.8"},
        {"Type", "cop"},
        {"ShortDistanceWeapon", "1.2"},
        {"Clips", "1"},
        {"Money", "1"},
    };
    // The house's door stands at (-32, 8) on the pavement.
    const std::vector<Row> door_keys = {{"Key", "Key of the house"},
                                        {"X", "-32"},
                                        {"Y", "8"},
                                        {"Z", "0.15"},
                                        {"ReputationMultiplier", "1"}};
    // Pistol against pistol, pistol against shotgun and the reverse.
    const std::vector<Row> weapons = {
        {"Combination", "131074"},
        {"From1", "0"},
        {"To1", "20"},
        {"Effectiveness1", "0.5"},
        {"Combination", "131076"},
        {"From1", "0"},
        {"To1", "10"},
        {"Effectiveness1", "0.2"},
        {"From2", "10"},
        {"To2", "40"},
        {"Effectiveness2", "0.6"},
        {"Combination", "262146"},
        {"From1", "0"},
        {"To1", "10"},
        {"Effectiveness1", "0.8"},
    };
    // Write_Table makes no folder itself, unlike Write_File, so the tables' folder is ensured
    // here.
    std::filesystem::create_directories(sys::Data_Root() + "/data");
    // The || chain stops at the first table that fails, so error names that one and the later
    // tables are not attempted.
    if (!Write_Table("Data\\Items.dat", "ITEMS", items, error) ||
        !Write_Table("Data\\Preferences.dat", "PREFERENCES", preferences, error) ||
        !Write_Table("Data\\DoorKeys.dat", "DOORKEYS", door_keys, error) ||
        !Write_Table("Data\\Weapons.dat", "WEAPONS", weapons, error))
        return false;
    const struct {
        const char* name;
        // In Hz and seconds, as Tone takes them. The frequency has to stay below 11025, half of
        // Tone's sample rate, or the tone would fold down to a lower pitch.
        float frequency, seconds;
    } sounds[] = {
        {"gun.wav", 900, 0.2f},           {"Put down gun.wav", 300, 0.1f},
        {"Take out gun.wav", 400, 0.1f},  {"Reload gun.wav", 600, 0.3f},
        {"Shotgun.wav", 500, 0.4f},       {"Reload shotgun.wav", 350, 0.3f},
        {"together-loop.wav", 700, 0.3f}, {"together-end.wav", 650, 0.2f},
        {"knife.wav", 1500, 0.1f},        {"knife_get.wav", 1200, 0.1f},
        {"knife_remove.wav", 1100, 0.1f}, {"pompa_fire.wav", 450, 0.4f},
        {"pompa_get.wav", 380, 0.2f},     {"pompa_remove.wav", 360, 0.2f},
    };
    for (const auto& s : sounds)
        if (!Write_File(std::string("Data\\Sounds\\") + s.name, Tone(s.frequency, s.seconds),
                        error))
            return false;
    return true;
}

} // namespace writers

#include "human_writer.h"

#include "demo_models.h"
#include "demo_textures.h"
#include "texture_writer.h"
#include "wave_writer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace writers {

namespace {

constexpr uint16_t NONE = 0xFFFF;
// Rotation words of a quarter turn.
constexpr int16_t QUARTER = 2048;

// The pelvis's keys are its motion per key (the model's centre follows their sum, and so does
// the body that the script moves): Motion appends `count` keys that together move by `total`
// (position and rotation words), Range closes the keys appended since `start` into a range.
// A relative range plays the keys from its start up to the one before its end (key k is the
// motion from frame k to frame k + 1), so Range ends the range on a rest key of its own: every
// motion key is played, and the range's motion is the sum of its motion keys.
void Motion(Tkm_Node& n, int count, Tkm_Key total) {
    for (int i = 0; i < count; ++i) {
        Tkm_Key k;
        for (size_t c = 0; c < 3; ++c) {
            k.position[c] = total.position[c] / float(count);
            k.rotation[c] = int16_t(std::lround(float(total.rotation[c]) / float(count)));
        }
        n.key_list.push_back(k);
    }
}
void Range(Tkm_Node& n, uint32_t id, uint32_t start, uint32_t flags = 0) {
    n.key_ranges.push_back({id, start, uint32_t(n.key_list.size()), flags});
    n.key_list.push_back(Tkm_Key{});
}
void Segment(Tkm_Node& n, uint32_t id, int count, Tkm_Key total, uint32_t flags = 0) {
    Key_Segment(n, id, count, total, flags);
}

// The pelvis's height above the model's origin, where the body stands. The pelvis node itself
// sits at the origin (its mesh is raised), so that its keys are the body's motion.
constexpr float PELVIS_HEIGHT = 0.95f;

// A key of the pelvis: its offset from the origin and its rotation words.
Tkm_Key At(float x, float y, float z, int16_t rx = 0, int16_t ry = 0, int16_t rz = 0) {
    return {{x, y, z}, {rx, ry, rz}};
}

// A short tone of `samples` 16-bit samples (a step's thud or a scream's wail).
std::vector<uint8_t> Tone(int samples, float period, float fall) {
    std::vector<int16_t> s(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
        s[size_t(i)] = int16_t(9000.0f * std::exp(-float(i) * fall) *
                               std::sin(float(i) * 6.2831853f / period));
    const std::string bytes = Wave_Bytes(Wave_Spec{}, Pcm16_Bytes(s));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

} // namespace

void Key_Segment(Tkm_Node& n, uint32_t id, int count, Tkm_Key total, uint32_t flags) {
    const uint32_t start = uint32_t(n.key_list.size());
    Motion(n, count, total);
    Range(n, id, start, flags);
}

std::string Script_Play(const char* group, int id, bool wait) {
    const std::string g = group;
    std::string s = "ClearGroup = " + g + "\nAnimationStart\nAnimationGroup = " + g +
                    "\nAnimationKeyState = " + std::to_string(id) + "\n";
    if (wait)
        s += "AnimationWait\nAnimationGroup = " + g +
             "\nAnimationKeyState = " + std::to_string(id) + "\n";
    return s;
}

Tkm_Node Body_Part(const char* name, std::array<float, 3> at, std::array<float, 3> half,
                   uint16_t parent, uint16_t texture) {
    Tkm_Node n = Compound_Node(name, at, 1.0f, parent);
    n.mesh = Box_Mesh(1.0f, {0, 0, 0}, texture);
    for (auto& p : n.mesh.points)
        p = {p[0] * half[0], p[1] * half[1], p[2] * half[2]};
    return n;
}

Tkm_Model Jointed_Human_Model() {
    Tkm_Model m;
    m.body_desc = Physical_Body_Desc(80.0f, {10.0f, 10.0f, 3.0f}, 100);
    // 0 pelvis; its links 1 waist, 2 hip_l, 3 hip_r; 4 torso, 5 leg_l, 6 leg_r; torso links
    // 7 neck, 8 shoulder_l, 9 shoulder_r, 10 "Armor link"; 11 head, 12 arm_l, 13 arm_r; 14
    // "Pistol link" on the right arm, 15 "Helmet link" on the head.
    Tkm_Node pelvis = Body_Part("pelvis", {0, 0, 0}, {0.18f, 0.2f, 0.12f}, NONE, 2);
    for (auto& point : pelvis.mesh.points)
        point[2] += PELVIS_HEIGHT;
    pelvis.first_child = 1;
    m.nodes.push_back(pelvis);
    m.nodes.push_back(Link_Node("waist", {0, 0, 1.07f}, 0, 4, NONE, 2));
    m.nodes.push_back(Link_Node("hip_l", {0, 0.1f, 0.85f}, 0, 5, 1, 3));
    m.nodes.push_back(Link_Node("hip_r", {0, -0.1f, 0.85f}, 0, 6, 2, NONE));
    Tkm_Node torso = Body_Part("torso", {0, 0, 1.3f}, {0.15f, 0.25f, 0.23f}, 1, 2);
    torso.first_child = 7;
    m.nodes.push_back(torso);
    m.nodes.push_back(Body_Part("leg_l", {0, 0.1f, 0.43f}, {0.08f, 0.08f, 0.42f}, 2, 2));
    m.nodes.push_back(Body_Part("leg_r", {0, -0.1f, 0.43f}, {0.08f, 0.08f, 0.42f}, 3, 2));
    m.nodes.push_back(Link_Node("neck", {0, 0, 1.55f}, 4, 11, NONE, 8));
    m.nodes.push_back(Link_Node("shoulder_l", {0, 0.3f, 1.5f}, 4, 12, 7, 9));
    m.nodes.push_back(Link_Node("shoulder_r", {0, -0.3f, 1.5f}, 4, 13, 8, 10));
    m.nodes.push_back(Link_Node("Armor link", {0, 0, 1.3f}, 4, NONE, 9, NONE));
    Tkm_Node head = Body_Part("head", {0, 0, 1.7f}, {0.11f, 0.1f, 0.13f}, 7, 1);
    head.first_child = 15;
    m.nodes.push_back(head);
    m.nodes.push_back(Body_Part("arm_l", {0, 0.32f, 1.2f}, {0.06f, 0.06f, 0.32f}, 8, 1));
    Tkm_Node arm_r = Body_Part("arm_r", {0, -0.32f, 1.2f}, {0.06f, 0.06f, 0.32f}, 9, 1);
    arm_r.first_child = 14;
    m.nodes.push_back(arm_r);
    m.nodes.push_back(Link_Node("Pistol link", {0.1f, -0.32f, 0.9f}, 13, NONE, NONE, NONE));
    m.nodes.push_back(Link_Node("Helmet link", {0, 0, 1.85f}, 11, NONE, NONE, NONE));

    // The pelvis's key track: every animation of the body, as motion per key.
    Tkm_Node& p = m.nodes[0];
    const Tkm_Key still = At(0, 0, 0);
    Segment(p, HUMAN_ANIM_STAND, 2, still);
    const uint32_t jump = uint32_t(p.key_list.size());
    Motion(p, 8, At(0, 0, 0.5f));
    Motion(p, 8, At(0, 0, -0.5f));
    Range(p, HUMAN_ANIM_JUMP, jump);
    Segment(p, HUMAN_ANIM_START_CROUCH, 8, At(0, 0, -0.4f));
    Segment(p, HUMAN_ANIM_END_CROUCH, 8, At(0, 0, 0.4f));
    Segment(p, HUMAN_ANIM_DEATH_FORWARD, 20, At(0.3f, 0, 0, 0, QUARTER, 0));
    Segment(p, HUMAN_ANIM_DEATH_LEFT, 20, At(0, 0.3f, 0, -QUARTER, 0, 0));
    Segment(p, HUMAN_ANIM_DEATH_BACKWARD, 20, At(-0.3f, 0, 0, 0, -QUARTER, 0));
    Segment(p, HUMAN_ANIM_DEATH_RIGHT, 20, At(0, -0.3f, 0, QUARTER, 0, 0));
    Segment(p, HUMAN_ANIM_DEATH_IN_PLACE, 20, At(0, 0, 0, 0, QUARTER, 0));
    Segment(p, HUMAN_ANIM_FALL, 12, At(0.2f, 0, 0, 0, QUARTER, 0));
    Segment(p, HUMAN_ANIM_RISE, 20, At(0, 0, 0, 0, -QUARTER, 0));
    Segment(p, HUMAN_ANIM_WALK, 31, At(1.5f, 0, 0), 0x2);
    Segment(p, HUMAN_ANIM_WALK_BACK, 31, At(-1.0f, 0, 0), 0x2);
    Segment(p, HUMAN_ANIM_RUN, 31, At(4.0f, 0, 0), 0x2);
    Segment(p, HUMAN_ANIM_RUN_BACK, 31, At(-2.0f, 0, 0), 0x2);
    Segment(p, HUMAN_ANIM_STEP, 11, At(0.75f, 0, 0));
    Segment(p, HUMAN_ANIM_CLIMB, 31, At(0, 0, 1.0f), 0x2);
    Segment(p, HUMAN_ANIM_SWIM, 31, At(1.0f, 0, 0), 0x2);
    // The torso's key track: the weapon animations of the upper body, turns only (the torso
    // is no part of the body's motion).
    Tkm_Node& t = m.nodes[4];
    Segment(t, HUMAN_ANIM_DRAW, 10, At(0, 0, 0, 0, 0, 128));
    Segment(t, HUMAN_ANIM_HIDE, 10, At(0, 0, 0, 0, 0, -128));
    Segment(t, HUMAN_ANIM_READY, 6, At(0, 0, 0, 0, -64, 0));
    Segment(t, HUMAN_ANIM_SHOOT, 4, still);
    Segment(t, HUMAN_ANIM_RELOAD, 20, still);
    Segment(t, HUMAN_ANIM_STAND, 2, still);
    m.textures = {"human_skin.mt", "human_cloth.mt"};
    return m;
}

std::string Jointed_Human_Actions() {
    // An animation of a group by its range id, the group's earlier animation stopped first
    // (the group "body" is the pelvis, whose keys move the body; "upper_part" the torso and
    // what hangs on it); `wait` waits for its end.
    const auto play_in = Script_Play;
    const auto play = [&](int id, bool wait) { return play_in("body", id, wait); };
    // Moving: the state on (the others off), the looping animation and a step every half second.
    const auto move = [&](const char* name, int id) {
        std::string s = std::string("Name = ") + name + "\n";
        for (const char* other : {"go", "go_back", "run", "run_back", "climb", "swim"})
            if (std::string(other) != name)
                s += std::string("StopAction = ") + other + "\nClearState = " + other + "\n";
        s += std::string("SetState = ") + name + "\n" + play(id, false) +
             "Repeat\nWaitSeconds = 0.5\nExternal = step\nSound = step.wav\nEndRepeat\n";
        return s;
    };
    const auto once = [&](const char* name, int id, const char* before, const char* after) {
        return std::string("Name = ") + name + "\n" + before + play(id, true) + after;
    };
    const auto arms = [&](const char* name, int id, const char* before, const char* after) {
        return std::string("Name = ") + name + "\n" + before + play_in("upper_part", id, true) +
               after;
    };
    const auto death = [&](const char* name, int id) {
        return std::string("Name = ") + name +
               "\nStopAllActions\nSetState = dying\nExternal = scream\nSound = scream.wav\n" +
               play(id, true);
    };
    std::string s = "ACTIONS\nMoveModelCenter = 1\n[States]\n";
    for (const char* state :
         {"go", "go_back", "run", "run_back", "climb", "swim", "jump", "crouched", "gun_hidden",
          "shoot_weapon", "reload", "dying", "controlled", "start_go", "rolled"})
        s += std::string("Name = ") + state + "\n";
    s += "Initial = gun_hidden\n";
    s += "[Groups]\nName = all\nAddTree = pelvis\nName = body\nAddElement = pelvis\n"
         "Name = upper_part\nAddTree = torso\n"
         "Name = head\nAddTree = head\nName = only_head\nAddElement = head\nName = hands\n"
         "AddElement = arm_l\nAddElement = arm_r\n";
    s += "[Actions]\n";
    s += move("go", 18) + move("go_back", 19) + move("run", 22) + move("run_back", 23) +
         move("climb", 39) + move("swim", 44);
    s += "Name = climb_back\nStopAction = climb\nSetState = climb\n" + play(39, false);
    s += "Name = swim_underwater\nStopAction = swim\nSetState = swim\n" + play(44, false);
    s += "Name = stop\n";
    for (const char* other : {"go", "go_back", "run", "run_back", "climb", "swim"})
        s += std::string("StopAction = ") + other + "\nClearState = " + other + "\n";
    s += play(1, true);
    s += once("jump", 2, "SetState = jump\n", "ClearState = jump\n");
    s += once("start_crouch", 3, "NotFromState = crouched\n", "SetState = crouched\n");
    s += once("end_crouch", 4, "FromState = crouched\n", "ClearState = crouched\n");
    s += arms("draw_pistol", 5, "FromState = gun_hidden\nClearState = gun_hidden\n", "");
    s += arms("hide_pistol", 6, "NotFromState = gun_hidden\n",
              "SetState = gun_hidden\nExternal = hide_weapon\n");
    s += arms("ready_pistol", 7, "NotFromState = gun_hidden\n", "External = check_angle\n");
    s += arms("free_pistol", 1, "", "External = null_angle\n");
    s += arms("shoot_pistol", 8, "SetState = shoot_weapon\n", "ClearState = shoot_weapon\n");
    s += arms("reload_pistol", 9, "SetState = reload\n", "ClearState = reload\n");
    const char* const sides[4] = {"forward", "left", "backward", "right"};
    for (int i = 0; i < 4; ++i) {
        s += death((std::string("death_stay_") + sides[i]).c_str(), 10 + i);
        s += death((std::string("death_run_") + sides[i]).c_str(), 10 + i);
    }
    s += death("death_underwater", 14) + death("death_in_car", 14);
    s += once("fall", 15, "SetState = rolled\nExternal = fall\nSound = scream.wav\n", "");
    s += once("rise_left", 16, "", "ClearState = rolled\nExternal = rise_over\n");
    s += once("rise_right", 16, "", "ClearState = rolled\nExternal = rise_over\n");
    for (const char* gesture : {"take", "use", "talk", "kick", "fear", "normal"})
        s += once(gesture, 1, "", "");
    s += "Name = controlled\nSetState = controlled\nName = clear_controlled\n"
         "ClearState = controlled\n";
    return s;
}

std::vector<Human_File> Human_Files() {
    std::vector<Human_File> files;
    files.push_back({"data/models/human.tkm",
                     Tkm_Bytes(Dressed_Human(Jointed_Human_Model(), LOOK_CIVILIAN_MAN))});
    const std::string actions = Jointed_Human_Actions();
    files.push_back(
        {"data/models/human.act", std::vector<uint8_t>(actions.begin(), actions.end())});
    // The skins of the demo's people: the civilian man's atlas under the human's own names too.
    for (const Demo_Texture& t : Demo_Model_Textures(DEMO_DISTRICT_SEED))
        if (t.name.rfind("person_", 0) == 0) {
            const std::vector<uint8_t> bytes = Mt_File_Bytes(t.texture);
            files.push_back({"data/textures/" + t.name + ".mt", bytes});
            if (t.name + ".mt" == Person_Look_Texture(LOOK_CIVILIAN_MAN)) {
                files.push_back({"data/textures/human_skin.mt", bytes});
                files.push_back({"data/textures/human_cloth.mt", bytes});
            }
        }
    files.push_back({"data/sounds/step.wav", Tone(2205, 40.0f, 0.003f)});
    files.push_back({"data/sounds/scream.wav", Tone(11025, 18.0f, 0.0002f)});
    return files;
}

Tkm_Model Player_Body_Model() {
    Tkm_Model m = Jointed_Human_Model();
    // The pelvis stays at the origin, where its keys move the body; its mesh and every other
    // part come down by the height of the body's centre.
    for (auto& point : m.nodes[0].mesh.points)
        point[2] -= PLAYER_BODY_CENTRE;
    for (size_t i = 1; i < m.nodes.size(); ++i)
        m.nodes[i].position[2] -= PLAYER_BODY_CENTRE;
    return m;
}

Tkm_Model Player_Collision_Body() {
    Tkm_Model m;
    m.body_desc = Physical_Body_Desc(80.0f, {10.0f, 10.0f, 3.0f}, 100);
    Tkm_Node n;
    n.name = "body";
    n.hull = true;
    // Corners 0..7 at the feet, 8..15 at the cap, counter-clockwise seen from above; faces
    // wound so that (b - a) x (c - a) points out of the body.
    for (float z : {PLAYER_BODY_FEET, PLAYER_BODY_CAP})
        for (int k = 0; k < 8; ++k) {
            const float a = (float(k) + 0.5f) * 0.7853982f;
            n.mesh.points.push_back(
                {PLAYER_BODY_CORNER * std::cos(a), PLAYER_BODY_CORNER * std::sin(a), z});
        }
    const auto normal = [](float x, float y, float z) -> std::array<int8_t, 3> {
        return {int8_t(std::lround(x * 127)), int8_t(std::lround(y * 127)),
                int8_t(std::lround(z * 127))};
    };
    const auto face = [&](uint16_t a, uint16_t b, uint16_t c, std::array<int8_t, 3> nv) {
        Tkm_Triangle t{{a, b, c}, 0};
        std::copy(nv.begin(), nv.end(), t.normal);
        n.mesh.triangles.push_back(t);
    };
    for (uint16_t k = 0; k < 8; ++k) {
        const uint16_t next = uint16_t((k + 1) % 8);
        const float a = float(k + 1) * 0.7853982f;
        const auto side = normal(std::cos(a), std::sin(a), 0);
        face(k, next, uint16_t(8 + next), side);
        face(k, uint16_t(8 + next), uint16_t(8 + k), side);
    }
    for (uint16_t k = 1; k + 1 < 8; ++k) {
        face(8, uint16_t(8 + k), uint16_t(9 + k), normal(0, 0, 1));
        face(0, uint16_t(k + 1), k, normal(0, 0, -1));
    }
    m.nodes.push_back(n);
    return m;
}

std::vector<Human_File> Player_Body_Files() {
    const std::string actions = Jointed_Human_Actions();
    return {{"data/models/system/body.tkm", Tkm_Bytes(Player_Collision_Body())},
            {"data/models/player.tkm", Tkm_Bytes(Dressed_Human(Player_Body_Model(), LOOK_PLAYER))},
            {"data/models/player.act", std::vector<uint8_t>(actions.begin(), actions.end())}};
}

bool Write_Human_Files(const std::string& data_root, std::string* error) {
    return Write_Data_Files(data_root, Human_Files(), error);
}

bool Write_Data_Files(const std::string& data_root, const std::vector<Human_File>& files,
                      std::string* error) {
    for (const Human_File& file : files) {
        const std::string path = data_root + "/" + file.path;
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        if (!Write_Bytes_File(path, std::string(file.bytes.begin(), file.bytes.end()), error))
            return false;
    }
    return true;
}

} // namespace writers

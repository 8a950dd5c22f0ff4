/*
 * Builds the robot's model, its script, its rocket and two textures in memory, then hands them on
 * to be written. Robot_Model pushes its nodes in a fixed order, because parents, children and
 * siblings are named by literal index into that list. Its key segments carry ids that
 * Robot_Actions plays by number, and the script's groups name the model's nodes, so a change to an
 * id, a node name or the node order has to be made in both places. Robot_Files gathers the results
 * and Write_Robot_Files passes them to the shared file writer.
 */
#include "robot_writer.h"

#include "human_writer.h"
#include "texture_writer.h"

#include <cmath>

namespace writers {

namespace {

constexpr uint16_t NONE = 0xFFFF;
// A quarter turn in the key track's rotation units: 8192 / 4.
constexpr int16_t QUARTER = 2048;
// The literals 17, 18 and 19 in Robot_Model rest on this being six: the rocket links fill nodes 11
// to 16, so the cabin, the cannons and the first rocket come right after them.
constexpr int ROCKETS = 6;

Tkm_Key Move(float x, float y, float z, int16_t rx = 0, int16_t ry = 0, int16_t rz = 0) {
    return {{x, y, z}, {rx, ry, rz}};
}

// An opaque ARGB4444 checkerboard of 4 x 4 texel squares; only red changes, between 6 and 8,
// giving 0xF675 and 0xF875.
uint16_t Armour_Texel(int, int x, int y) {
    return uint16_t(0xF000 | ((6 + ((x / 4 + y / 4) & 1) * 2) << 8) | (7 << 4) | 5);
}
// A cross through texel (16, 16) with an open middle: along row 16 the texels 13 to 19 stay
// transparent, and the arms begin at 12 and 20.
uint16_t Cursor_Texel(int, int x, int y) {
    const bool cross = (x == 16 || y == 16) && std::abs(x - 16) + std::abs(y - 16) > 3;
    return cross ? 0xFF44 : 0x0000;
}

} // namespace

Tkm_Model Robot_Model() {
    Tkm_Model m;
    m.body_desc = Physical_Body_Desc(4000.0f, {500.0f, 500.0f, 300.0f}, 3000);
    // 0 hull; its links 1 waist, 2 hip_l, 3 hip_r, 4 gate_link; 5 upper, 6 leg_l, 7 leg_r,
    // 8 gate; the turret's links 9 neck, 10 cannon_link, 11..16 the rocket links; 17 cabin,
    // 18 cannons, 19..24 roket1..roket6.
    Tkm_Node hull = Body_Part("hull", {0, 0, 0}, {1.2f, 1.0f, 0.7f}, NONE, 1);
    // Only the mesh is raised; the node keeps its position at the origin, which the links' heights
    // do not depend on.
    for (auto& point : hull.mesh.points)
        point[2] += 2.6f;
    hull.first_child = 1;
    m.nodes.push_back(hull);
    // The four links form one sibling chain under node 0: each names its neighbours, and NONE ends
    // the chain at both sides.
    m.nodes.push_back(Link_Node("waist", {0, 0, 3.3f}, 0, 5, NONE, 2));
    m.nodes.push_back(Link_Node("hip_l", {0, 0.8f, 2.2f}, 0, 6, 1, 3));
    m.nodes.push_back(Link_Node("hip_r", {0, -0.8f, 2.2f}, 0, 7, 2, 4));
    m.nodes.push_back(Link_Node("gate_link", {-1.2f, 0, 2.6f}, 0, 8, 3, NONE));
    Tkm_Node upper = Body_Part("upper", {0, 0, 3.8f}, {1.0f, 0.9f, 0.5f}, 1, 1);
    // Node 9 heads the turret's own chain of links, 9 to 16. It is set before the push, which
    // stores a copy.
    upper.first_child = 9;
    m.nodes.push_back(upper);
    m.nodes.push_back(Body_Part("leg_l", {0, 0.8f, 1.0f}, {0.3f, 0.25f, 1.0f}, 2, 1));
    m.nodes.push_back(Body_Part("leg_r", {0, -0.8f, 1.0f}, {0.3f, 0.25f, 1.0f}, 3, 1));
    m.nodes.push_back(Body_Part("gate", {-1.25f, 0, 2.6f}, {0.05f, 0.6f, 0.5f}, 4, 1));
    m.nodes.push_back(Link_Node("neck", {0.3f, 0, 4.3f}, 5, 17, NONE, 10));
    m.nodes.push_back(Link_Node("cannon_link", {1.0f, 0, 3.8f}, 5, 18, 9, 11));
    // Even i goes to the +y side and odd i to the -y side, with a new row 0.2 higher for each
    // pair. For i = 3 the link is node 14 at y -0.95, z 3.8, with child 22, previous 13 and next
    // 15; the last link has no next.
    for (int i = 0; i < ROCKETS; ++i) {
        const float y = (i % 2 ? -1.0f : 1.0f) * 0.95f;
        const float z = 3.6f + 0.2f * float(i / 2);
        m.nodes.push_back(Link_Node(("rocket_link" + std::to_string(i + 1)).c_str(), {0, y, z}, 5,
                                    uint16_t(19 + i), uint16_t(10 + i),
                                    i + 1 < ROCKETS ? uint16_t(12 + i) : NONE));
    }
    m.nodes.push_back(Body_Part("cabin", {0.3f, 0, 4.55f}, {0.4f, 0.4f, 0.25f}, 9, 1));
    m.nodes.push_back(Body_Part("cannons", {1.5f, 0, 3.8f}, {0.6f, 0.15f, 0.15f}, 10, 1));
    // The same y and z as in the link loop, so that each rocket sits exactly on its link, node 11
    // + i.
    for (int i = 0; i < ROCKETS; ++i) {
        const float y = (i % 2 ? -1.0f : 1.0f) * 0.95f;
        const float z = 3.6f + 0.2f * float(i / 2);
        m.nodes.push_back(Body_Part(("roket" + std::to_string(i + 1)).c_str(), {0, y, z},
                                    {0.3f, 0.06f, 0.06f}, uint16_t(11 + i), 1));
    }
    // The hull's key track moves the body; the turret's plays the weapons.
    Tkm_Node& h = m.nodes[0];
    // The references h and u are taken only after the last node is pushed, since a push may move
    // the vector's storage and leave them dangling.
    Key_Segment(h, 1, 2, Move(0, 0, 0));
    Key_Segment(h, 18, 31, Move(3.0f, 0, 0), 0x2);
    Key_Segment(h, 19, 31, Move(-1.5f, 0, 0), 0x2);
    // The collapse goes down by 1 unit and tilts by 512 units about x, which is 22.5 degrees.
    Key_Segment(h, 10, 30, Move(0, 0, -1.0f, QUARTER / 4, 0, 0));
    Tkm_Node& u = m.nodes[5];
    Key_Segment(u, 1, 2, Move(0, 0, 0));
    Key_Segment(u, 7, 8, Move(0, 0, 0, 0, -64, 0));
    Key_Segment(u, 6, 8, Move(0, 0, 0, 0, 64, 0));
    // The shot has no movement of its own, but the script's "shoot" plays id 8, so the range has
    // to exist.
    Key_Segment(u, 8, 3, Move(0, 0, 0));
    m.textures = {"robot.mt"};
    return m;
}

std::string Robot_Actions() {
    const auto play = Script_Play;
    // Each direction stops the other and clears its state before setting its own, so "go" and
    // "go_back" do not stay set together. The repeat block after the play raises "step" every half
    // second.
    const auto walk = [&](const char* name, const char* other, int id) {
        return std::string("Name = ") + name + "\nStopAction = " + other +
               "\nClearState = " + other + "\nSetState = " + name + "\n" + play("body", id, false) +
               "Repeat\nWaitSeconds = 0.5\nExternal = step\nEndRepeat\n";
    };
    // The before and after texts stand on either side of the play, which lets "shoot" set its
    // state ahead of the animation and clear it behind.
    const auto turret = [&](const char* name, int id, const char* before, const char* after) {
        return std::string("Name = ") + name + "\n" + before + play("upper_part", id, true) + after;
    };
    std::string s = "ACTIONS\nMoveModelCenter = 1\n[States]\n";
    for (const char* state : {"go", "go_back", "shoot", "controlled", "dying", "crouched"})
        s += std::string("Name = ") + state + "\n";
    // The plays below address "body" and "upper_part", so both groups must be declared here.
    // "body" adds the hull alone, not its tree, which would take in the turret too.
    s += "[Groups]\nName = all\nAddTree = hull\nName = body\nAddElement = hull\n"
         "Name = upper_part\nAddTree = upper\nName = head\nAddTree = upper\n"
         "Name = only_head\nAddElement = cabin\n";
    s += "[Actions]\n";
    s += walk("go", "go_back", 18) + walk("go_back", "go", 19);
    s += "Name = stop\nStopAction = go\nClearState = go\nStopAction = go_back\n"
         "ClearState = go_back\n" +
         play("body", 1, true);
    s += turret("shoot", 8, "SetState = shoot\n", "ClearState = shoot\n");
    s += turret("start_cannons", 7, "", "") + turret("stop_cannons", 6, "", "");
    s += turret("main_position", 1, "", "") + turret("normal_mode", 1, "", "");
    s += "Name = controlled\nSetState = controlled\nName = clear_controlled\n"
         "ClearState = controlled\n";
    s += "Name = death_stay_forward\nStopAllActions\nSetState = dying\n" + play("body", 10, true);
    return s;
}

Tkm_Model Robot_Rocket_Model() {
    Tkm_Model m;
    m.body_desc = Physical_Body_Desc(20.0f, {1.0f, 1.0f, 1.0f}, 50);
    Tkm_Node n = Body_Part("rocket", {0, 0, 0}, {0.3f, 0.06f, 0.06f}, NONE, 1);
    n.hull = true;
    m.nodes.push_back(n);
    m.textures = {"robot.mt"};
    return m;
}

std::vector<Human_File> Robot_Files() {
    std::vector<Human_File> files;
    files.push_back({"data/models/robot.tkm", Tkm_Bytes(Robot_Model())});
    // Kept in a variable because both iterators must come from the same string; two calls would
    // give iterators into two different temporaries.
    const std::string actions = Robot_Actions();
    files.push_back(
        {"data/models/robot.act", std::vector<uint8_t>(actions.begin(), actions.end())});
    files.push_back({"data/models/AW_potron.tkm", Tkm_Bytes(Robot_Rocket_Model())});
    files.push_back({"data/models/submarin_gb.tkm", Tkm_Bytes(Box_Prop())});
    files.push_back(
        {"data/textures/robot.mt", Mt_File_Bytes(Make_Mt_Texture(16, 16, 1, 2, Armour_Texel))});
    files.push_back(
        {"data/textures/curs.mt", Mt_File_Bytes(Make_Mt_Texture(32, 32, 1, 2, Cursor_Texel))});
    return files;
}

bool Write_Robot_Files(const std::string& data_root, std::string* error) {
    return Write_Data_Files(data_root, Robot_Files(), error);
}

} // namespace writers

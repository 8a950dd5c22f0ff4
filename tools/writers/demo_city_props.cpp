// The demo city's physical props (see demo_city_props.h).
#include "writers/demo_city_props.h"

#include "writers/demo_city.h"
#include "writers/demo_district.h"
#include "writers/demo_models.h"
#include "writers/human_writer.h"
#include "writers/mesh_builder.h"
#include "writers/texture_writer.h"

namespace writers {

namespace {

constexpr uint16_t CLASS_PHYSICAL = 1;
constexpr uint16_t CLASS_ITEM = 2;
constexpr uint16_t CLASS_PEDESTRIAN = 3;
constexpr uint16_t CLASS_PISTOL_CLIP = 5;
constexpr uint16_t CLASS_SHOTGUN_CLIP = 6;
constexpr const char* DEMO_CITY_HUMAN_MODEL = "Data\\Models\\human.tkm";
constexpr float WEAPON_HALF = DEMO_WEAPON_HALF_HEIGHT;
constexpr float CRATE_HALF = 0.5f; // the writers' crate is a box of half size 0.5
constexpr float DOOR_HALF = 1.0f;  // the writers' hinged door is a leaf 2 m high
// The house's door fills the doorway (2 m wide, 2.2 m high) from its hinge on the west edge.
constexpr float HOUSE_DOOR_HALF_WIDTH = 1.0f, HOUSE_DOOR_HALF_HEIGHT = 1.1f;
constexpr float PAVEMENT = DEMO_CITY_PAVEMENT_HEIGHT;
constexpr float Z_CRATE = PAVEMENT + CRATE_HALF;
constexpr float Z_BARREL = PAVEMENT + DEMO_BARREL_HALF_HEIGHT;
constexpr float Z_WEAPON = PAVEMENT + WEAPON_HALF;
// The stack's crates, each on the top of the one below.
constexpr float STACK_X = -10.0f, STACK_Y = -28.0f;
constexpr float Stacked_Z(int below) {
    return Z_CRATE + 2 * CRATE_HALF * float(below);
}
constexpr float Stack_Floor(int below) {
    return PAVEMENT + 2 * CRATE_HALF * float(below);
}

// The number of a model-list entry (counting from 1), 0 when the list lacks it.
uint16_t Model_Number(const char* entry) {
    return Name_Number(Demo_City_Models(), entry);
}

// Appends the placements of the list that stand in the cell, each of the class that
// class_of gives it; ids count from first_id through the whole list.
template <typename Entry, typename Class_Of>
void Add_Cell_Placements(World_Geometry_Desc& cell, int cell_index, uint32_t first_id,
                         const std::vector<Entry>& list, Class_Of class_of) {
    const float ox = float(cell_index & 255) * 64.0f - 8192.0f;
    const float oy = float(cell_index >> 8) * 64.0f - 8192.0f;
    uint32_t id = first_id;
    for (const Entry& p : list) {
        const float x = p.position.x - ox, y = p.position.y - oy;
        if (x >= 0 && x < 64 && y >= 0 && y < 64) {
            Feature_Desc f;
            f.feature_class = class_of(p);
            f.template_number = Model_Number(p.model);
            f.id = id;
            f.placement.position = {x, y, p.position.z};
            f.placement.angles[2] = p.turn;
            f.placement.form = 0x40;
            cell.placements.push_back(f);
        }
        ++id;
    }
}

} // namespace

const std::vector<Demo_City_Prop>& Demo_City_Props() {
    // On the pavement south of the avenue (y -32..-24), clear of the kerb and of each other;
    // the door's leaf faces along x (its thin side), its hinge at its -y edge, so
    // that it swings clear of the stack.
    static const std::vector<Demo_City_Prop> props = {
        {DEMO_CITY_CRATE_MODEL, {-6.0f, -28.0f, Z_CRATE}, CRATE_HALF, PAVEMENT, 0},
        {DEMO_CITY_CRATE_MODEL, {-4.5f, -28.3f, Z_CRATE}, CRATE_HALF, PAVEMENT, 512},
        {DEMO_CITY_CRATE_MODEL, {-3.0f, -27.8f, Z_CRATE}, CRATE_HALF, PAVEMENT, 0},
        {DEMO_CITY_BARREL_MODEL, {-1.5f, -28.0f, Z_BARREL}, DEMO_BARREL_HALF_HEIGHT, PAVEMENT, 0},
        {DEMO_CITY_CRATE_MODEL, {STACK_X, STACK_Y, Stacked_Z(0)}, CRATE_HALF, Stack_Floor(0), 0},
        {DEMO_CITY_CRATE_MODEL, {STACK_X, STACK_Y, Stacked_Z(1)}, CRATE_HALF, Stack_Floor(1), 0},
        {DEMO_CITY_CRATE_MODEL, {STACK_X, STACK_Y, Stacked_Z(2)}, CRATE_HALF, Stack_Floor(2), 0},
        {DEMO_CITY_HINGED_DOOR_MODEL,
         {-13.0f, -28.0f, PAVEMENT + DOOR_HALF},
         DOOR_HALF,
         PAVEMENT,
         0},
    };
    return props;
}

const std::vector<Demo_City_Item>& Demo_City_Items() {
    // On the pavement in front of the single crates (y -27.5), clear of them and of each other,
    // each with its shape's bottom on the pavement.
    const float clip_half = -Item_Shape_Bottom(SHAPE_PISTOL_CLIP),
                shells_half = -Item_Shape_Bottom(SHAPE_SHELLS),
                key_half = -Item_Shape_Bottom(SHAPE_KEY);
    static const std::vector<Demo_City_Item> items = {
        {CLASS_ITEM, DEMO_CITY_PISTOL_MODEL, "Pistol", {-6.0f, -26.0f, Z_WEAPON}, WEAPON_HALF, 0},
        {CLASS_ITEM,
         DEMO_CITY_SHOTGUN_MODEL,
         "Shotgun",
         {-4.5f, -26.0f, Z_WEAPON},
         WEAPON_HALF,
         1024},
        {CLASS_PISTOL_CLIP,
         DEMO_CITY_CLIP_MODEL,
         "Pistol clip",
         {-7.5f, -25.5f, PAVEMENT + clip_half},
         clip_half,
         0},
        {CLASS_SHOTGUN_CLIP,
         DEMO_CITY_SHELLS_MODEL,
         "Shotgun clip",
         {-3.0f, -25.5f, PAVEMENT + shells_half},
         shells_half,
         0},
        {CLASS_ITEM,
         DEMO_CITY_KEY_MODEL,
         "Key of the house",
         {-29.0f, 3.0f, PAVEMENT + key_half},
         key_half,
         2048}, // its blade pointing at the house
    };
    return items;
}

std::vector<std::string> With_Demo_City_Prop_Models(std::vector<std::string> models) {
    for (const char* entry :
         {DEMO_CITY_CRATE_MODEL, DEMO_CITY_BARREL_MODEL, DEMO_CITY_HINGED_DOOR_MODEL,
          DEMO_CITY_PISTOL_MODEL, DEMO_CITY_SHOTGUN_MODEL, DEMO_CITY_CLIP_MODEL,
          DEMO_CITY_SHELLS_MODEL, DEMO_CITY_KEY_MODEL})
        models.push_back(entry);
    return models;
}

void Add_Demo_City_Props(World_Geometry_Desc& cell, int cell_index, uint32_t first_id) {
    Add_Cell_Placements(cell, cell_index, first_id, Demo_City_Props(),
                        [](const Demo_City_Prop&) { return CLASS_PHYSICAL; });
    Add_Cell_Placements(cell, cell_index, first_id + uint32_t(Demo_City_Props().size()),
                        Demo_City_Items(),
                        [](const Demo_City_Item& item) { return item.placement_class; });
}

const std::vector<Demo_City_Prop>& Demo_City_People() {
    // West of the props (x -13.5 .. -1) and east of the lamp at x -32, facing about.
    static const std::vector<Demo_City_Prop> people = {
        {DEMO_CITY_HUMAN_MODEL, {-17.0f, -27.0f, PAVEMENT}, 0, PAVEMENT, 0},
        {DEMO_CITY_HUMAN_MODEL, {-20.0f, -29.5f, PAVEMENT}, 0, PAVEMENT, 4096},
        {DEMO_CITY_HUMAN_MODEL, {-23.0f, -26.5f, PAVEMENT}, 0, PAVEMENT, 2048},
    };
    return people;
}

void Add_Demo_City_People(World_Geometry_Desc& cell, int cell_index, uint32_t first_id) {
    Add_Cell_Placements(cell, cell_index, first_id, Demo_City_People(),
                        [](const Demo_City_Prop&) { return CLASS_PEDESTRIAN; });
}

namespace {

// A door model's first two nodes: a tiny frame without a hull (node 0) and the link (node 1)
// at `joint` that carries the leaf, node 2.
Tkm_Model Door_Frame(const char* frame_name, const char* joint_name, std::array<float, 3> joint) {
    Tkm_Model m;
    Tkm_Node frame = Compound_Node(frame_name, {0, 0, 0}, 0.01f, 0xFFFF);
    frame.hull = false;
    frame.first_child = 1;
    m.nodes.push_back(frame);
    m.nodes.push_back(Link_Node(joint_name, joint, 0, 2, 0xFFFF, 0xFFFF));
    return m;
}

} // namespace

Tkm_Model Demo_House_Door_Model() {
    Tkm_Model m = Door_Frame("door_frame", "door_joint", {-HOUSE_DOOR_HALF_WIDTH, 0, 0});
    Tkm_Node leaf = Compound_Node("door", {-HOUSE_DOOR_HALF_WIDTH, 0, 0}, 1.0f, 1);
    for (auto& p : leaf.mesh.points)
        p = {(p[0] + 1.0f) * HOUSE_DOOR_HALF_WIDTH, p[1] * 0.05f,
             (p[2] + 1.0f) * HOUSE_DOOR_HALF_HEIGHT};
    // The doorway's portal leads in; the leaf only shows whether the door is shut: it is drawn
    // (a part shows with a hull), its hull a small box at its top corner by the hinge, above
    // every head, so that nobody walks into it.
    leaf.hull = false;
    Split_Faces(leaf.mesh, [](Box_Face face, const Point3& p) {
        return Box_Face_Uv(face, p, {0, -0.05f, 0},
                           {2 * HOUSE_DOOR_HALF_WIDTH, 0.05f, 2 * HOUSE_DOOR_HALF_HEIGHT},
                           {0.02f, 0.02f, 0.98f, 0.98f});
    });
    leaf.element_flags = 0x400;
    Add_Hull_Box(leaf, {0, -0.05f, 2 * HOUSE_DOOR_HALF_HEIGHT - 0.05f},
                 {0.05f, 0.05f, 2 * HOUSE_DOOR_HALF_HEIGHT});
    m.nodes.push_back(leaf);
    m.textures = {"door_wood.mt"};
    return m;
}

std::string Demo_House_Door_Actions() {
    // The toggle starts both halves with the turn state set: a closing door clears it, so the
    // opening half, which needs it, does not open the door again in the same use.
    return "ACTIONS\n[States]\nName = door_open\nName = door_turn\n[Actions]\n"
           "Name = open_or_close_door\nSetState = door_turn\nStartAction = close_door\n"
           "StartAction = open_door\nClearState = door_turn\n"
           "Name = close_door\nFromState = door_open\nClearState = door_open\n"
           "ClearState = door_turn\nElementOn = door\n"
           "Name = open_door\nFromState = door_turn\nNotFromState = door_open\n"
           "SetState = door_open\nElementOff = door\n";
}

Tkm_Model Demo_Elevator_Cabin_Model() {
    constexpr float HALF = 0.95f, SLAB = 0.1f, SILL = 0.02f, DOOR_HALF_WIDTH = 0.6f,
                    DOOR_HEIGHT = 2.1f;
    Tkm_Model m;
    // The floor, its top a sill of SILL above the origin (above the floor of the storey it stands
    // at, so that a look down at it meets the cabin and not that floor); its hull is what the
    // rider stands on.
    Tkm_Node floor = Compound_Node("cabin", {0, 0, 0}, 1.0f, 0xFFFF);
    for (auto& p : floor.mesh.points)
        p = {p[0] * HALF, p[1] * HALF, (p[2] - 1.0f) * SLAB / 2 + SILL};
    floor.first_child = 1;
    const float rise = DISTRICT_FLOOR_HEIGHT;
    Key_Segment(floor, DEMO_ELEVATOR_MOVE_UP, DEMO_ELEVATOR_MOVE_FRAMES, {{0, 0, rise}, {0, 0, 0}});
    Key_Segment(floor, DEMO_ELEVATOR_MOVE_DOWN, DEMO_ELEVATOR_MOVE_FRAMES,
                {{0, 0, -rise}, {0, 0, 0}});
    m.nodes.push_back(floor);
    m.nodes.push_back(Link_Node("cabin_door_joint", {0, -HALF, 0}, 0, 2, 0xFFFF, 0xFFFF));
    // The door shows whether it is shut, as the house's door does: drawn, with a small hull
    // at its top that stands in nobody's way.
    Tkm_Node door = Compound_Node("cabin_door", {0, -HALF, 0}, 1.0f, 1);
    for (auto& p : door.mesh.points)
        p = {p[0] * DOOR_HALF_WIDTH, p[1] * 0.025f, (p[2] + 1.0f) * DOOR_HEIGHT / 2};
    door.hull = false;
    door.element_flags = 0x400;
    Add_Hull_Box(door, {-0.05f, -0.025f, DOOR_HEIGHT - 0.05f}, {0.05f, 0.025f, DOOR_HEIGHT});
    m.nodes.push_back(door);
    m.textures = {"metal.mt"};
    return m;
}

std::string Demo_Elevator_Cabin_Actions() {
    const auto move = [](const char* name, uint32_t range) {
        return std::string("Name = ") + name + "\nFromState = door_closed\n" +
               Script_Play("cabin", int(range), true) + "External = elev_arrived\n";
    };
    return "ACTIONS\nMoveModelCenter = 1\n[States]\nName = door_closed\nInitial = door_closed\n"
           "[Groups]\nName = cabin\nAddElement = cabin\n[Actions]\n"
           "Name = open_door\nFromState = door_closed\nClearState = door_closed\n"
           "ElementOff = cabin_door\n"
           "Name = close_door\nNotFromState = door_closed\nSetState = door_closed\n"
           "ElementOn = cabin_door\n" +
           move("move_up", DEMO_ELEVATOR_MOVE_UP) + move("move_down", DEMO_ELEVATOR_MOVE_DOWN);
}

Tkm_Model Demo_Elevator_Floor_Door_Model() {
    constexpr float HALF_WIDTH = 0.6f, HALF_THICKNESS = 0.025f, HEIGHT = 2.1f;
    Tkm_Model m = Door_Frame("e_door_frame", "e_door_joint", {0, 0, 0});
    Tkm_Node leaf = Compound_Node("e_door_leaf", {0, 0, 0}, 1.0f, 1);
    for (auto& p : leaf.mesh.points)
        p = {p[0] * HALF_WIDTH, p[1] * HALF_THICKNESS, (p[2] + 1.0f) * HEIGHT / 2};
    leaf.hull = false;
    leaf.element_flags = 0x400;
    Add_Hull_Box(leaf, {-0.05f, -HALF_THICKNESS, HEIGHT - 0.05f}, {0.05f, HALF_THICKNESS, HEIGHT});
    m.nodes.push_back(leaf);
    m.textures = {"metal.mt"};
    return m;
}

std::string Demo_Elevator_Floor_Door_Actions() {
    return "ACTIONS\n[States]\nName = door_open\n[Actions]\n"
           "Name = open_door\nNotFromState = door_open\nSetState = door_open\n"
           "ElementOff = e_door_leaf\n"
           "Name = close_door\nFromState = door_open\nClearState = door_open\n"
           "ElementOn = e_door_leaf\n";
}

std::vector<Demo_City_Prop_File> Demo_City_Prop_Files() {
    const std::string door = Demo_House_Door_Actions();
    const std::string cabin = Demo_Elevator_Cabin_Actions();
    const std::string floor_door = Demo_Elevator_Floor_Door_Actions();
    return {
        {"data/models/crate.tkm", Tkm_Bytes(Light_Crate_Model())},
        {"data/models/barrel.tkm", Tkm_Bytes(Barrel_Model())},
        {"data/models/hinged_door.tkm", Tkm_Bytes(Hinged_Door_Model())},
        {"data/models/door.tkm", Tkm_Bytes(Demo_House_Door_Model())},
        {"data/models/door.act", std::vector<uint8_t>(door.begin(), door.end())},
        {"data/models/elevator.tkm", Tkm_Bytes(Demo_Elevator_Cabin_Model())},
        {"data/models/elevator.act", std::vector<uint8_t>(cabin.begin(), cabin.end())},
        {"data/models/e_door.tkm", Tkm_Bytes(Demo_Elevator_Floor_Door_Model())},
        {"data/models/e_door.act", std::vector<uint8_t>(floor_door.begin(), floor_door.end())},
    };
}

} // namespace writers

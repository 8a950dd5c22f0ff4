// The console's spawners of people and the final mission's scene (see people_spawners.h).
//
// Decisions kept here:
// - A person whose type name the people table lacks keeps the default values of a person.
// - The guard duty of GoodGuard and EvilGuard is the behaviour's (Npc_Services().set_guard_post:
//   a walking post of radius 1 and guarded radius 10 where it was put); so is the brain of the
//   robot "Goelro" (Npc_Services().make_robot_guard: its post at (0, 5), radii 75).
// - The submarine needs the cave: without the location "cave" there is no submarine.
#include "people/people_spawners.h"

#include "core/name_generator.h"
#include "mission/people_table.h"
#include "people/player.h"
#include "people/robot_walker.h"
#include "space/segment_cast.h"
#include "sys/random.h"

#include <cmath>
#include <string>

namespace {

constexpr float SPAWN_REACH = 100.0f;
constexpr float SPAWN_RAISE = 2.0f;
// The entity flag of persons and things put into the world by hand.
constexpr uint32_t ENTITY_PLACED_BY_HAND = 0x1;

const Spawn_Kind KINDS[] = {
    {" the civilian", "Civilian", "civilian.tkm"},
    {" the neutral", "Neutral", "docent.tkm"},
    {" the bandit", "Bandit", "docent.tkm"},
    {" the cop", "Cop", "cop.tkm"},
};

} // namespace

const Spawn_Kind* Spawn_Kind_Of(int kind) {
    return kind >= 0 && kind < int(sizeof KINDS / sizeof KINDS[0]) ? &KINDS[kind] : nullptr;
}

bool Spawn_Point(Vector3D& point, Space_class*& space) {
    CHand* player = CHand::Local();
    if (!player)
        return false;
    Vector3D from, direction;
    player->GetPointAhead(from, direction);
    space = Space_Entity_class::Get_Space(player);
    if (!space)
        return false;
    const Vector3D to = from + direction * SPAWN_REACH;
    const CastResult* hit = WorldCollision::Cast_Segment(player, space, from, to, CAST_POLYGONS);
    if (!hit)
        return false;
    point = from + (to - from) * hit->fraction;
    point.z += SPAWN_RAISE;
    return true;
}

void Take_Characteristics(HumanEntity& person, CHumanCharacteristics& t) {
    person.characteristics.MakeFromTemplate(t);
    person.accuracy = person.characteristics.Accuracy();
    person.walking_kmh = person.characteristics.Walk_Speed();
    person.running_kmh = person.characteristics.Run_Speed();
}

namespace {

// A person of a kind at a point, named by a generated name, the tag and the kind's suffix, with
// the characteristics of its type, dropped to the floor.
HumanEntity* Make_Spawned_Person(const Spawn_Kind& k, int kind, const Vector3D& at,
                                 Space_class* space, const char* tag, bool guard,
                                 bool placed_by_hand) {
    const std::string name = std::string(NameGenerator::Make_Name(true).Text()) + tag + k.suffix;
    auto* person =
        new HumanEntity(k.model_file, name.c_str(), space, 0, &at, nullptr, kind, guard, true);
    if (CHumanCharacteristics* t = People_Table().FindTemplate(k.type_name))
        Take_Characteristics(*person, *t);
    else
        person->characteristics.name = k.type_name;
    if (placed_by_hand)
        person->fields.flags |= ENTITY_PLACED_BY_HAND;
    person->DropToFloor();
    return person;
}

} // namespace

HumanEntity* Spawn_Human_By_Kind(int kind, bool friendly_guard, bool aggressive_guard, float spread,
                                 float offset) {
    const Spawn_Kind* k = Spawn_Kind_Of(kind);
    Vector3D at;
    Space_class* space = nullptr;
    if (!k || !Spawn_Point(at, space))
        return nullptr;
    at.x += (float(Random_Int()) / 32768.0f - 0.5f) * 2.0f * spread;
    at.y += (float(Random_Int()) / 32768.0f - 0.5f) * 2.0f * spread;
    at.x += offset;
    HumanEntity* person = Make_Spawned_Person(*k, kind, at, space, " (summoned)",
                                              friendly_guard || aggressive_guard, true);
    if ((friendly_guard || aggressive_guard) && Npc_Services().set_guard_post)
        Npc_Services().set_guard_post(*person, aggressive_guard, true, at.x, at.y, 1.0f, 10.0f);
    return person;
}

bool Spawn_Avoid_Collision() {
    Vector3D at;
    Space_class* space = nullptr;
    if (!Spawn_Point(at, space))
        return false;
    Make_Spawned_Person(*Spawn_Kind_Of(SPAWN_COP), SPAWN_COP, at, space,
                        " (summoned to avoid collision)", false, false);
    Make_Spawned_Person(*Spawn_Kind_Of(SPAWN_CIVILIAN), SPAWN_CIVILIAN,
                        at + Vector3D(AVOID_COLLISION_SPACING, 0, 0), space,
                        " (summoned to provide collision)", false, false);
    return true;
}

int Spawn_Humans(int count, int kind) {
    if (count < 1)
        return 0;
    const float spread = std::sqrt(float(count)) * 0.75f;
    int made = 0;
    for (int i = 0; i < count; ++i)
        if (Spawn_Human_By_Kind(kind, false, false, spread, 0))
            ++made;
    return made;
}

CRobot* Spawn_Final_Mission_Robot(Space_class* (*find_space)(const char* name)) {
    if (!find_space)
        return nullptr;
    if (Space_class* cave = find_space("cave")) {
        const Vector3D at(12, -32, 41);
        const Matrix3D turn = Matrix3D::Rotation_Z(3.14159265f);
        auto* submarine = new Dynamic_Entity_class("submarin_gb.tkm", "Submarine", cave, 0, &at,
                                                   &turn, nullptr, 10, -1);
        submarine->Physics_Flags() |= PHYSICS_RESTING | PHYSICS_PINNED;
    }
    Space_class* inside = find_space("robot_in010000");
    Space_class* world = find_space("World");
    if (!inside || !world)
        return nullptr;
    const Matrix3D turn = Matrix3D::Rotation_Z(4.712389f);
    const Vector3D outside_at(21.7f, -104, 3);
    auto* guard = new CRobot("robot.tkm", "Goelro", world, 0, &outside_at, &turn, 1);
    guard->fields.flags |= ENTITY_PLACED_BY_HAND;
    if (Npc_Services().make_robot_guard)
        Npc_Services().make_robot_guard(*guard, 0, 5, 75, 75);
    const Vector3D inside_at(0, 5, 37.6f);
    new CRobot("robot.tkm", "Our_Robot", inside, 0, &inside_at, &turn, -1);
    return guard;
}

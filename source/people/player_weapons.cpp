// CHand's weapon side beyond selection and fire (player_messages.cpp): the held weapon placed in
// the view with its walking bob, the click of an empty magazine, the launch of a projectile and
// its replay on a remote copy (message 85), the weapons that run out of rounds, the reload of
// the weapons not held, and what the player's creation announces (the held weapon, 72, and the
// appearance lists, 63).
//
// Main thread only.
#include "people/player.h"

#include "core/settings.h"
#include "entity/entity_replication.h"
#include "items/inventory.h"
#include "items/weapon.h"
#include "kernel/base_server.h"
#include "model/actions.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float TWO_PI = 6.2831853f;
constexpr float PI = 3.14159265f;

CWeapon* As_Weapon(Model_Entity_class* e) {
    return dynamic_cast<CWeapon*>(e);
}

} // namespace

// ---- the weapon in the view ----

void CHand::PlaceHeldWeapon(float dt) {
    auto* weapon = As_Weapon(held);
    if (!weapon || held == empty_hand || !on_foot || (state & (HUMAN_DEAD | HUMAN_IN_CAR))) {
        bob_from_set = 0;
        return;
    }
    // The bob follows the walk over the ground.
    Vector3D walked = bob_from_set ? fields.position - bob_from : Vector3D(0, 0, 0);
    walked.z = 0;
    bob_from = fields.position;
    bob_from_set = 1;
    bob_phase =
        std::fmod(bob_phase + walked.Length() * PLAYER_BOB_RATE * PI / PLAYER_BOB_STEP, TWO_PI);
    const float side = std::sin(bob_phase) * PLAYER_BOB_SIDE;
    const Vector3D bob(-0.5f * side, side, std::sin(2.0f * bob_phase) * PLAYER_BOB_UP);

    const GameSettings& s = Settings();
    const Weapon_Parameters& p = weapon->Parameters();
    const bool own = s.WeaponPositionOverride != 0;
    const Vector3D at =
        own ? Vector3D(s.WeaponPositionX, s.WeaponPositionY, s.WeaponPositionZ) : p.view_position;
    const Vector3D turn =
        own ? Vector3D(s.WeaponRotationX, s.WeaponRotationY, s.WeaponRotationZ) : p.view_rotation;
    const Matrix3D frame = View_Frame();
    Vector3D offset = at + bob;
    offset.Rotate(frame);
    held->fields.position = Eye_Point() + offset;
    Matrix3D orientation;
    Matrix3D::Multiply(orientation, Matrix3D::From_Euler(turn.x, turn.y, turn.z), frame);
    held->fields.orientation = orientation;
    held->fields.flags |= ENTITY_MOVED;
    if (held->Has_Flags(EXEC_SLEEPING))
        held->Execute(dt);
}

bool CHand::PlayEmptyClick(bool alternate) {
    const CWeapon* weapon = As_Weapon(held);
    if (!weapon || held == empty_hand || !weapon->Empty(alternate))
        return false;
    Play_Sound(PLAYER_EMPTY_CLICK);
    return true;
}

// ---- launched projectiles ----

void CHand::LaunchProjectile(CWeapon& launcher, const Vector3D* point, const Vector3D* angles) {
    CActions* actions = launcher.Actions();
    if (!actions)
        return;
    if (point && angles) {
        // The owner's launch: the projectile leaves from where it left there.
        actions->spawn_position = *point;
        actions->spawn_rotation = Matrix3D::From_Euler(angles->x, angles->y, angles->z);
        actions->spawn_override = true;
        launcher.Set_Holder(this);
        actions->StartAction("launch");
        return;
    }
    actions->spawn_valid = false;
    actions->StartAction("launch");
    Vector3D from;
    Matrix3D rotation;
    if (actions->spawn_valid) {
        from = actions->spawn_position;
        rotation = actions->spawn_rotation;
    } else {
        // The action makes its projectile later: the peers take the transform that a launcher
        // held in the view spawns from.
        Vector3D direction;
        GetPointAhead(from, direction);
        rotation = View_Frame();
    }
    Send_To_Peers(PLAYER_MESSAGE_LAUNCH, {Rep_Vector(from), Rep_Vector(rotation.Get_Euler())});
}

// ---- rounds and reloads ----

void CHand::ReloadSpareWeapons() {
    CInventory* inventory = Carried();
    if (!inventory)
        return;
    // Each walk that changes the item count (a clip used up) starts again; the count only falls,
    // so the walks end.
    for (bool again = true; again;) {
        again = false;
        for (int i = 0; i < inventory->Count() && !again; ++i) {
            auto* weapon = As_Weapon(inventory->Real_At(i));
            if (!weapon || weapon == held || !(weapon->fields.flags & PLAYER_VIEW_WEAPON))
                continue;
            const int before = inventory->Count();
            weapon->Reload(inventory, false);
            weapon->Reload(inventory, true);
            again = inventory->Count() != before;
        }
    }
}

void CHand::ReleaseHud() {
    ReloadSpareWeapons();
    if (Player_Services().show_damage_diagram)
        Player_Services().show_damage_diagram(*this);
}

bool CHand::Rounds_Step() {
    auto* weapon = As_Weapon(held);
    CInventory* inventory = Carried();
    if (!weapon || held == empty_hand || !inventory || !weapon->Empty(false) ||
        weapon->Reload(inventory, false))
        return false;
    // The view weapons the player carries, in inventory order.
    std::vector<CWeapon*> order;
    for (int i = 0; i < inventory->Count(); ++i) {
        CWeapon* w = As_Weapon(inventory->Real_At(i));
        if (w && (w->fields.flags & PLAYER_VIEW_WEAPON) && w != empty_hand &&
            HasWeapon(w->Name().Text()))
            order.push_back(w);
    }
    const auto at = std::find(order.begin(), order.end(), weapon);
    const auto usable = [&](CWeapon* w) {
        return w != weapon &&
               ((w->primary.kind & WEAPON_KIND_KNIFE) || w->CountRounds(inventory, false) > 0);
    };
    CWeapon* next = nullptr;
    if (at != order.end()) {
        for (auto i = at + 1; i != order.end() && !next; ++i)
            next = usable(*i) ? *i : nullptr;
        for (auto i = at; i != order.begin() && !next;)
            next = usable(*--i) ? *i : nullptr;
    }
    Model_Entity_class* chosen = next ? static_cast<Model_Entity_class*>(next) : empty_hand;
    if (!chosen)
        return false;
    SelectWeapon(chosen, false);
    if (next && held == next && next->Empty(false) && !next->Has_Sight())
        next->Reload(inventory, false);
    return held == chosen;
}

// ---- what the creation announces ----

void CHand::SendCreate() {
    Model_Entity_class::SendCreate();
    if (held)
        Send_To_Peers(PLAYER_MESSAGE_WEAPON, {Rep_Text(held->Name().Text())});
    SendWeaponList();
}

void CHand::SendWeaponList() {
    Base_server* kernel = Kernel();
    if (!kernel || !Settings().Multiplayer || !Local_Player())
        return;
    const uint32_t count = uint32_t(std::min(
        {appearance_parts.size(), appearance_skins.size(), size_t(MESSAGE_APPEARANCE_NAMES)}));
    std::vector<Replication_Value> values{Rep_Int('d', count)};
    for (const std::vector<std::string>* list : {&appearance_parts, &appearance_skins})
        for (uint32_t i = 0; i < MESSAGE_APPEARANCE_NAMES; ++i) {
            const std::string name = i < count ? (*list)[i] : std::string();
            values.push_back(Rep_Text(name.size() < MESSAGE_APPEARANCE_SLOT ? name : ""));
        }
    std::vector<uint8_t> buffer(MESSAGE_APPEARANCE_SIZE);
    if (Pack_Replication(MESSAGE_APPEARANCE, values, buffer.data(), uint32_t(buffer.size())))
        kernel->Message(REPLICATION_TO_ALL, Id(), Id(), buffer.data());
}

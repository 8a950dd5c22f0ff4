// CHand's commands beyond movement and weapons: the pull key, dropping and using items of the
// inventory (medikits), the binoculars and the night-vision device, the developer's keys (the
// player's own camera, the fly mode), the remote players that a network game creates, and the
// final mission's frame step.
//
// Main thread only.
#include "people/player.h"

#include "core/error.h"
#include "core/log.h"
#include "core/settings.h"
#include "entity/entity_factory.h"
#include "entity/entity_replication.h"
#include "items/inventory.h"
#include "items/weapon.h"
#include "kernel/base_server.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "platform/input_action_table.h"
#include "render/render_device.h"
#include "space/world_space.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <string>

namespace {

// The fastest throw of a dropped item (units per second).
constexpr float DROP_SPEED_LIMIT = 5.0f;
// A dropped item does not collide with the player for this long (seconds).
constexpr float DROP_IGNORE_TIME = 5.0f;
// The item's mark while the night-vision device is on.
constexpr uint32_t INFRAVISOR_ON_FLAG = 0x10000;
inline constexpr char MEDIKIT_PREFIX[] = "Medikit";

// The final mission.
inline constexpr char FINAL_BOSS[] = "BigBoss";
// The final mission finds its objects by these exact names through Entity_Named, so a renamed
// object is simply not found and its part of the scene is skipped.
inline constexpr char FINAL_LIFT[] = "lift4cave.tkm";
inline constexpr char FINAL_DOOR_LEFT[] = "dv_big-door-l.tkm";
inline constexpr char FINAL_DOOR_RIGHT[] = "dv_big-door-r.tkm";
// Compared with a squared length, so the boss reacts when the player is less than 3 units away.
constexpr float FINAL_BOSS_REACH_SQUARED = 9.0f;
// In seconds. It must agree with the 2 minutes that FINAL_BOSS_TEXT announces.
constexpr float FINAL_COUNTDOWN = 120.0f;
inline constexpr char FINAL_GUARD[] = "Goelro";
inline constexpr char FINAL_GUARD_REASON[] =
    "communism is the Soviet rule plus electrification of the whole country";
inline constexpr char FINAL_BOT[] = "Final bot";
inline constexpr char FINAL_BOT_MODEL[] = "bot2.tkm";
const Vector3D FINAL_BOT_AT{1.4f, -883.0f, -26.0f};
// Radians about the vertical axis, about 162 degrees.
constexpr float FINAL_BOT_TURN = 2.82743f;
const Vector3D FINAL_ASHORE_AT{-19.3419f, -884.368f, -23.0006f};
// This becomes a column of the player's orientation without being normalized, so it must stay
// horizontal and of unit length.
const Vector3D FINAL_ASHORE_FORWARD{0.636504f, -0.771273f, 0};
inline constexpr char FINAL_BOSS_TEXT[] =
    "You killed many of my men, now it's time of your death. I set timer for 2 minutes, and "
    "nothing can stop the bomb. You may kill me, but you'll never get off this island.";

// Looks the entity up anew on each call, so a caller that keeps an id instead of a pointer, as
// carrier does, never holds on to a deleted object. Id 0 means no entity.
Model_Entity_class* Entity_Of(uint32_t id) {
    Base_server* kernel = Current_Kernel();
    return kernel && id ? Model_Entity_class::From_Execute(kernel->Find_Execute_By_ID(id))
                        : nullptr;
}

Model_Entity_class* Entity_Named(const char* name) {
    Base_server* kernel = Current_Kernel();
    return kernel ? Model_Entity_class::From_Execute(kernel->Find_Execute_By_Name(name)) : nullptr;
}

// Does nothing for a null entity or one without actions, which lets callers pass the result of
// Entity_Named straight in.
void Start_Action(Model_Entity_class* e, const char* action) {
    if (CActions* a = e ? e->Actions() : nullptr)
        a->StartAction(action);
}

// The previous maker of remote creations (every class but the player's).
ExecuteObject* (*other_remote_maker)(const Replicated_Entity_Info&) = nullptr;

// A remote player: a CHand not owned here, which replays the messages of its owner.
ExecuteObject* Make_Remote_Player(const Replicated_Entity_Info& r) {
    // The replication services have a single maker for all classes, so anything that is not a
    // player goes on to the maker that was installed before this one. Without such a maker nothing
    // is created.
    if (Entity_Class_Bit(r.class_mask) != CLASS_PLAYER)
        return other_remote_maker ? other_remote_maker(r) : nullptr;
    // An empty model or name falls back to this machine's body model setting and the default
    // player name, and a negative skin becomes 0.
    const char* model = r.model_file.empty() ? Settings().BodyModel.Text() : r.model_file.c_str();
    const Vector3D at = r.position;
    const Matrix3D turn = r.orientation;
    auto* player =
        new CHand(model, r.name.empty() ? PLAYER_NAME : r.name.c_str(), r.space, r.kernel_flags,
                  &at, &turn, nullptr, 1000, r.skin < 0 ? 0 : r.skin, false);
    // Cleared after construction, since the owner of this player is another machine and the copy
    // must not count as owned here.
    player->fields.flags &= ~ENTITY_OWNED_HERE;
    return player;
}

} // namespace

// May be called repeatedly. The test keeps Make_Remote_Player from being saved as its own
// predecessor, which would make it call itself without end for every class but the player's.
void Install_Remote_Players() {
    Entity_Replication_Services& s = Replication_Services();
    if (s.make_entity != Make_Remote_Player) {
        other_remote_maker = s.make_entity;
        s.make_entity = Make_Remote_Player;
    }
}

// Returns whether the key belongs to this group, not whether the command succeeded: a refused drop
// still returns true, and so do the developer's keys while DebugKeys is off.
bool CHand::Extra_Press(uint32_t action) {
    switch (action) {
    case input_action::PULL:
        PullUp();
        return true;
    case input_action::DROP:
        DropSelected();
        return true;
    case input_action::BINOCULARS:
        ToggleBinoculars(Player_Services().shift_held && Player_Services().shift_held());
        return true;
    case input_action::INFRAVISION:
        ToggleInfravision();
        return true;
    case input_action::HAND_USE_ITEM:
        UseSelectedItem();
        return true;
    case input_action::CAMERA:
        if (Settings().DebugKeys)
            NextDebugMode();
        return true;
    case input_action::FLY:
        if (Settings().DebugKeys)
            ToggleFly();
        return true;
    default:
        return false;
    }
}

// Finds the first item whose whole name matches. The empty hand and the player's view weapons are
// passed over, so they never count as carried items.
Model_Entity_class* CHand::Carried_Item(const char* name) const {
    CInventory* inventory = Carried();
    if (!inventory || !name)
        return nullptr;
    for (int i = 0; i < inventory->Count(); ++i) {
        Model_Entity_class* item = inventory->Real_At(i);
        if (item && !(item->fields.flags & PLAYER_VIEW_WEAPON) && item != empty_hand &&
            item->Name() == String_class(name))
            return item;
    }
    return nullptr;
}

namespace {

// The inventory's selected entry as a real item (a deferred entry is made), or null.
Model_Entity_class* Selected_Item(CInventory& inventory) {
    // A selection of -1 means that nothing is selected. The upper bound catches an index left over
    // after the inventory has shrunk.
    if (inventory.selection < 0 || inventory.selection >= inventory.Count())
        return nullptr;
    return inventory.GetItem(inventory.selection, 0xFFFFFFFFu);
}

} // namespace

bool CHand::DropSelected() {
    CInventory* inventory = Carried();
    Model_Entity_class* item = inventory ? Selected_Item(*inventory) : nullptr;
    // The cast of a null item gives null, so the test of body below comes first and also protects
    // the uses of item and inventory that follow it.
    auto* body = dynamic_cast<Dynamic_Entity_class*>(item);
    // The player's own weapons, the empty hand and the credit card stay with the player.
    if (!body || !body->Model() || (item->fields.flags & PLAYER_VIEW_WEAPON) ||
        item == empty_hand || item == inventory->FindCreditCard())
        return false;
    // Only a successful drop goes on to clear the selection and move the item; after a failure
    // both stay as they were.
    if (!DropItem(item))
        return false;
    inventory->selection = -1;
    // The throw: the body's mass over the item's, at most DROP_SPEED_LIMIT.
    const CBodyDesc* own = Model() ? Model()->Body_Desc() : nullptr;
    const CBodyDesc* its = body->Model()->Body_Desc();
    const float strength = own ? own->mass : 0.0f;
    const float mass = its && its->mass > 0 ? its->mass : 1.0f;
    // With a body of mass 80, an item of mass 40 leaves at 2, while one of mass 4 would get 20 and
    // is held to 5. An item without a positive mass counts as 1, and a player without a body
    // record gives speed 0.
    const float speed = std::min(strength / mass, DROP_SPEED_LIMIT);
    Vector3D point, direction;
    GetPointAhead(point, direction);
    body->Velocity() = direction * speed;
    // The velocity also serves as the starting offset, as if the item had already flown for one
    // second, so a faster throw starts farther from the player.
    body->fields.position = fields.position + body->Velocity();
    // A resting or pinned body would not take up the throw, so both marks go before the item is
    // placed in the player's space and woken.
    body->Physics_Flags() &= ~(PHYSICS_RESTING | PHYSICS_PINNED);
    body->Set_Position(body->fields.position, body->Model()->radius,
                       Space_Entity_class::Get_Space(this));
    body->fields.flags |= ENTITY_MOVED;
    body->Wake();
    body->SetLinkedEntity(this, DROP_IGNORE_TIME, FLT_MAX);
    Start_Action(body, "on_drop_item");
    return true;
}

bool CHand::ToggleBinoculars(bool shift) {
    if (!Carried_Item(PLAYER_BINOCULARS))
        return false;
    // Zooming in and zooming out exclude each other: pressing one key clears the other's state and
    // flips its own.
    uint8_t& toggled = shift ? zoom_out : zoom_in;
    (shift ? zoom_in : zoom_out) = 0;
    toggled ^= 1;
    if (toggled) {
        const auto* w = dynamic_cast<const CWeapon*>(held);
        // A held weapon with a sight takes the zoom itself, so the binoculars' view is chosen only
        // when there is none.
        const bool sight = w && held != empty_hand && w->Has_Sight();
        binoculars = sight ? 0 : 1;
    }
    return true;
}

bool CHand::ToggleInfravision() {
    Model_Entity_class* item = Carried_Item(PLAYER_INFRAVISOR);
    if (!item)
        return false;
    // The state lives in the item's flags, and the render device only receives a copy of it. The
    // toggle therefore works without a device too.
    const bool on = !(item->fields.flags & INFRAVISOR_ON_FLAG);
    if (on)
        item->fields.flags |= INFRAVISOR_ON_FLAG;
    else
        item->fields.flags &= ~INFRAVISOR_ON_FLAG;
    if (Render_Device)
        Render_Device->infravisor = on ? 1 : 0;
    return true;
}

bool CHand::UseSelectedItem() {
    CInventory* inventory = Carried();
    Model_Entity_class* item = inventory ? Selected_Item(*inventory) : nullptr;
    CBodyDesc* root = Model() ? Model()->GetBodyDesc() : nullptr;
    if (!item || !root ||
        std::strncmp(item->Name().Text(), MEDIKIT_PREFIX, std::strlen(MEDIKIT_PREFIX)) != 0)
        return false;
    // At full hit points the use is refused before the medikit is removed, so it is not wasted.
    if (root->current_hit_points >= root->hit_points)
        return false;
    // The medikit's heal value: the hit points of its own root part.
    const CBodyDesc* kit = item->Model() ? item->Model()->GetBodyDesc() : nullptr;
    // Read while the medikit still exists, as the item is deleted at the end. A negative value
    // counts as 0, so healing never takes points away.
    const int32_t heal = kit ? std::max(kit->current_hit_points, 0) : 0;
    if (!inventory->Remove(item, true, true))
        return false;
    inventory->selection = -1;
    item->SetStored(false);
    if (Player_Services().inventory_changed)
        Player_Services().inventory_changed(*this);
    const int32_t before = root->current_hit_points;
    // The sum is made in 64 bits so that a large heal value cannot overflow before it is limited
    // to the root's maximum.
    root->current_hit_points = int32_t(std::min<int64_t>(int64_t(before) + heal, root->hit_points));
    // The healed points go to the parts in proportion to what each has lost.
    const int32_t healed = root->current_hit_points - before;
    if (CModel* m = Model(); m && healed > 0 && root->hit_points > before) {
        // For example, a root at 40 of 100 healed by 30 recovers 30 of 60 lost points, a share of
        // 0.5, and a part at 10 of 30 then gains 10. Fractions are cut off, so a part never passes
        // its own maximum.
        const float share = float(healed) / float(root->hit_points - before);
        for (uint16_t n = 0; n < m->Node_Count(); ++n) {
            // Only the parts that lost hit points get their own copy of the record.
            const CModelNode* node = m->Node(n);
            if (!node || !node->hull || node->hull == root ||
                node->hull->current_hit_points >= node->hull->hit_points)
                continue;
            if (CBodyDesc* part = m->GetNodeHull(n))
                part->current_hit_points +=
                    int32_t(float(part->hit_points - part->current_hit_points) * share);
        }
    }
    Delete_Execute(item);
    return true;
}

void CHand::NextDebugMode() {
    // Cycles 1, 2, 3 and back to 1. Mode 1 has no camera of its own; modes 2 and 3 share one, made
    // on leaving mode 1 and kept between them.
    mode = mode >= 3 ? 1 : mode + 1;
    Player_Hooks& hooks = Player_Services();
    if (mode == 1) {
        if (own_camera && hooks.delete_own_camera)
            hooks.delete_own_camera(own_camera);
        own_camera = 0;
        return;
    }
    if (!own_camera && hooks.make_own_camera)
        own_camera = hooks.make_own_camera(*this);
}

void CHand::ToggleFly() {
    GameSettings& s = Settings();
    s.Fly = s.Fly ? 0 : 1;
    if (!s.Fly)
        return;
    // Flying starts from a standstill: the body is put to rest and its remaining speeds are
    // cleared, so that no earlier fall or push carries over.
    Physics_Flags() |= PHYSICS_RESTING;
    fields.velocity = fields.angular_velocity = Vector3D(0, 0, 0);
    vertical_speed = 0;
}

// Each event has its own flag in FinalMissionState, because this runs again and again and the
// conditions stay true while the player remains in place.
void CHand::FinalMissionStep(float dt) {
    if (!final_mission || !Local_Player())
        return;
    FinalMissionState& f = *final_mission;
    // The bomb's countdown: at its end the logo video plays and the game is finished.
    if (f.countdown_started && !f.game_finished) {
        // The time is taken off before the boss test below can start the countdown, so the step
        // that starts it leaves the full 120 seconds.
        f.countdown -= dt;
        if (f.countdown <= 0)
            f.game_finished = 1;
    }
    Player_Hooks& hooks = Player_Services();
    Model_Entity_class* boss = Entity_Named(FINAL_BOSS);
    if (!f.countdown_started && boss &&
        Space_Entity_class::Get_Space(boss) == Space_Entity_class::Get_Space(this) &&
        (boss->fields.position - fields.position).Length2() < FINAL_BOSS_REACH_SQUARED) {
        f.countdown_started = 1;
        f.countdown = FINAL_COUNTDOWN;
        if (hooks.final_mission_message)
            hooks.final_mission_message(FINAL_BOSS_TEXT);
        Model_Entity_class* lift = Entity_Named(FINAL_LIFT);
        // The lift is started only when its script does not already report the state "up".
        if (lift && !(lift->Actions() && lift->Actions()->GetState("up")))
            Start_Action(lift, "on_use");
    }
    // The flag stays set, so further steps call the end hook again and never reach the doors.
    if (f.game_finished) {
        if (hooks.final_mission_end)
            hooks.final_mission_end();
        return;
    }
    // The doors react to a rectangle in x and y of the world space, whatever the height: a player
    // at x -30, y -20 triggers them. Inside another space the same coordinates mean a different
    // place and are ignored.
    if (!f.cave_doors_opened &&
        dynamic_cast<World_Space_class*>(Space_Entity_class::Get_Space(this)) &&
        fields.position.x > -50 && fields.position.x < -20 && fields.position.y > -25 &&
        fields.position.y < -15) {
        Start_Action(Entity_Named(FINAL_DOOR_LEFT), "open_or_close_door");
        Start_Action(Entity_Named(FINAL_DOOR_RIGHT), "open_or_close_door");
        if (Model_Entity_class* guard = Entity_Named(FINAL_GUARD);
            guard && hooks.final_mission_attack)
            hooks.final_mission_attack(*guard, *this, FINAL_GUARD_REASON);
        f.cave_doors_opened = 1;
    }
}

// Starts the ride that Ride_Step then watches: the player is attached, the script "start_swim"
// runs, and carrier keeps the ride's id as the sign that a ride is under way.
void CHand::StartSwim(Model_Entity_class* ride) {
    if (!ride)
        return;
    ResetControls();
    AttachTo(ride, 0, true);
    Start_Action(ride, "start_swim");
    // Resting and pinned keep physics from moving the ride while its script does.
    if (auto* body = Dynamic_Entity_class::From_Execute(ride))
        body->Physics_Flags() |= PHYSICS_RESTING | PHYSICS_PINNED;
    Player_Hooks& hooks = Player_Services();
    if (!own_camera && hooks.make_own_camera)
        own_camera = hooks.make_own_camera(*this);
    carrier = ride->Id();
    mode = 3;
}

bool CHand::Ride_Step() {
    if (!carrier)
        return false;
    Model_Entity_class* ride = Entity_Of(carrier);
    ResetControls();
    mode = 3;
    const CActions* script = ride ? ride->Actions() : nullptr;
    // The ride ends when its script has no running action left, and also when the ride or its
    // actions are gone, so the player cannot stay stuck on a lost carrier.
    if (!ride || !script || script->GetRunningActionNames().empty())
        FinalBotTalk();
    // FinalBotTalk sets carrier to 0, so the step that ends the ride already returns false.
    return carrier != 0;
}

void CHand::FinalBotTalk() {
    Model_Entity_class* ride = Entity_Of(carrier);
    // The player must come off the ride before it is deleted below, and the ride's space must be
    // read before that too.
    Detach();
    Space_class* space = ride ? Space_Entity_class::Get_Space(ride) : nullptr;
    if (!space)
        space = Space_Entity_class::Get_Space(this);
    if (ride) {
        // The carrier gives way to the bot the player talks to.
        Delete_Execute(ride);
        try {
            const Matrix3D turn = Matrix3D::Rotation_Z(FINAL_BOT_TURN);
            new Dynamic_Entity_class(FINAL_BOT_MODEL, FINAL_BOT, space, 0, &FINAL_BOT_AT, &turn,
                                     nullptr, 10, 0);
        } catch (const Engine_Error& e) {
            // A failure to make the bot is only logged, so the player is still brought ashore and
            // gets the controls back.
            Log_Printf("The final bot cannot be made: %s\n", e.Text());
        }
    }
    fields.position = FINAL_ASHORE_AT;
    // Upright, facing the bot: the body axes as columns (forward, left, up).
    fields.orientation = Matrix3D::From_Columns(
        FINAL_ASHORE_FORWARD, Vector3D(0, 0, 1).Cross(FINAL_ASHORE_FORWARD), Vector3D(0, 0, 1));
    // The view direction is kept apart from the body's orientation and has to be set with it, or
    // the player would go on looking the old way.
    facing = fields.orientation;
    if (space)
        Set_Position(fields.position, Sphere().radius, space);
    ResetControls();
    if (own_camera && Player_Services().delete_own_camera)
        Player_Services().delete_own_camera(own_camera);
    own_camera = 0;
    mode = 1;
    Mark_Drawn();
    // Ends the ride for Ride_Step; a value left here would bring the player back to this spot on
    // the next step.
    carrier = 0;
}

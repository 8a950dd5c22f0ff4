// CHand's messages: the input manager's actions turned into the control block and into
// immediate commands (weapon choice, jump, crouch, run mode, fire, reload), the replay of the
// small messages that a remote player's owner sends (54 to 79), the player's state message 40,
// and weapon selection and fire. A dead player's input only brings it back (CHand::Respawn);
// the owner's messages of death, respawn, appearance and cars are in player_damage.cpp.
//
// Input (code channel MESSAGE_CHANNEL_INPUT; sender the kind): kind 3 carries an action id,
// with INPUT_RELEASE_BIT on a release; kind 4 an analogue action id and its amount. Game
// messages (channel MESSAGE_CHANNEL_GAME) are kind-2 messages (entity/entity_replication.h)
// that name the player as sender and target.
//
// Who may change the player: the local player takes no owner's-view message (state 40, quick
// state 41, end 53) from anyone, since it is its own owner; a remote copy takes them, and the
// replayed actions, only from the player that owns it while the transport delivers that
// player's packet (Replication_From_Owner). A replayed message on the local player is refused.
#include "people/player.h"

#include "core/settings.h"
#include "entity/entity_replication.h"
#include "items/inventory.h"
#include "items/weapon.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "platform/input_action_table.h"
#include "space/geometry_storage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Presses handled as commands (the table of weapon keys and the rest).
struct Weapon_Key {
    uint32_t action;
    const char* name;
};
constexpr Weapon_Key WEAPON_KEYS[] = {
    {input_action::WEAPON_0, "Altweapon"},   {input_action::WEAPON_1, "Knife"},
    {input_action::WEAPON_2, "Pistol"},      {input_action::WEAPON_3, "Shotgun"},
    {input_action::WEAPON_4, "Smg"},         {input_action::WEAPON_5, "Machinegun"},
    {input_action::WEAPON_6, "Snipe"},       {input_action::WEAPON_7, "Minigun"},
    {input_action::WEAPON_8, "Glauncher"},   {input_action::WEAPON_9, "Rlauncher"},
    {input_action::HAND_GRENADE, "Grenade"},
};

// The messages in which an owner's actions are replayed on its remote copy.
bool Is_Replay(uint8_t number) {
    static constexpr uint8_t REPLAYS[] = {
        PLAYER_MESSAGE_STOP,       PLAYER_MESSAGE_GO,        PLAYER_MESSAGE_RUN,
        PLAYER_MESSAGE_LOOK,       PLAYER_MESSAGE_CROUCH,    PLAYER_MESSAGE_SWIM,
        PLAYER_MESSAGE_CLIMB,      PLAYER_MESSAGE_PULL,      PLAYER_MESSAGE_FIRE_ANIMATION,
        PLAYER_MESSAGE_JUMP,       PLAYER_MESSAGE_USE,       PLAYER_MESSAGE_WEAPON,
        PLAYER_MESSAGE_START_FIRE, PLAYER_MESSAGE_STOP_FIRE, PLAYER_MESSAGE_LAUNCH};
    return std::find(std::begin(REPLAYS), std::end(REPLAYS), number) != std::end(REPLAYS);
}

bool Is_Weapon(Model_Entity_class* e) {
    return dynamic_cast<CWeapon*>(e) != nullptr;
}

} // namespace

void CHand::Send_To_Peers(uint8_t number, const std::vector<Replication_Value>& values) {
    Base_server* kernel = Kernel();
    if (!kernel || !Settings().Multiplayer || !Local_Player())
        return;
    uint8_t buffer[256];
    if (Pack_Replication(number, values, buffer, sizeof buffer))
        kernel->Message(REPLICATION_TO_ALL, Id(), Id(), buffer);
}

bool CHand::Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) {
    const uint32_t channel = code & MESSAGE_CHANNEL_MASK;
    if (channel == MESSAGE_CHANNEL_GAME)
        return Game_Message(sender, target, payload) ||
               CHuman::Message(code, sender, target, payload);
    if (channel != MESSAGE_CHANNEL_INPUT || !Local_Player())
        return CHuman::Message(code, sender, target, payload);
    // The answer of the service question box (a byte: 1 yes or the time-out, 0 no).
    if (sender == PLAYER_SERVICE_BOX_SENDER && service_box_id != 0) {
        Answer_Service(payload && payload[0] != 0);
        return true;
    }
    Message_Reader reader(payload);
    const uint32_t word = reader.Read_Dword();
    const float amount = reader.Read_Real();
    if (!reader.Ok())
        return false;
    if (sender == INPUT_KIND_ANALOG_ACTION) {
        const float z = Player_Services().render_zoom ? Player_Services().render_zoom() : 1.0f;
        const float value = amount / ((z - 1.0f) * 0.5f + 1.0f);
        switch (word) {
        case input_action::ANALOG_TURN:
            analog_turn += value;
            return true;
        case input_action::ANALOG_LOOK:
            analog_look += value;
            return true;
        case input_action::ANALOG_MOVE:
            analog_move += amount;
            return true;
        default:
            return CHuman::Message(code, sender, target, payload);
        }
    }
    if (sender != INPUT_KIND_DIGITAL_ACTION)
        return CHuman::Message(code, sender, target, payload);
    const bool press = !(word & INPUT_RELEASE_BIT);
    const uint32_t action = word & 0xFFFFu;
    if ((state & HUMAN_DEAD) && press) {
        // The dead come back by the use key, or by any press in single play without
        // resurrection, which ends the game (CHand::Respawn). A release (of a key held at the
        // death) does neither.
        if ((Settings().NoResurrect && !Settings().Multiplayer) || action == input_action::USE) {
            Respawn(false, true, false, 0);
            return true;
        }
    }
    if (press && action >= 12 && action <= 90 && (state & HUMAN_DEAD) == 0) {
        // A press command; JUMP goes on to the flags when it starts no jump.
        switch (action) {
        case input_action::JUMP:
            if (on_floor && !in_water && !Settings().Fly) {
                if (PullUp())
                    return true;
                CHuman::Jump();
                Send_To_Peers(PLAYER_MESSAGE_JUMP, {Rep_Real(0)});
                vertical_speed = Settings().HandJumpSpeed;
                on_floor = 0;
                return true;
            }
            break;
        case input_action::NO_WEAPON:
            SelectWeaponByName(PLAYER_EMPTY_HAND, false);
            return true;
        case input_action::NEXT_WEAPON:
        case input_action::PREV_WEAPON:
            Select_Next(action == input_action::NEXT_WEAPON);
            return true;
        case input_action::RELOAD:
            if (auto* w = dynamic_cast<CWeapon*>(held); w && held != empty_hand)
                w->Reload(Carried(), false);
            return true;
        case input_action::RUN_MODE:
            run_mode ^= 1;
            return true;
        case input_action::USE:
            Use(false);
            return true;
        case input_action::KICK:
        case input_action::PUSH:
            FireShot(true, action == input_action::KICK);
            return true;
        default:
            if (Extra_Press(action))
                return true;
            for (const Weapon_Key& k : WEAPON_KEYS)
                if (k.action == action) {
                    SelectWeaponByName(k.name, false);
                    return true;
                }
            break;
        }
    }
    if ((action & 0xFFu) >= 1 && (action & 0xFFu) <= 74) {
        Apply_Flag(action & 0xFFu, press);
        return true;
    }
    return CHuman::Message(code, sender, target, payload);
}

void CHand::Apply_Flag(uint32_t action, bool press) {
    const uint8_t on = press ? 1 : 0;
    const bool fly_or_water = Settings().Fly || in_water;
    switch (action) {
    case input_action::MOVE_FORWARD:
        directions[PLAYER_FORWARD].raw = on;
        break;
    case input_action::MOVE_BACK:
        directions[PLAYER_BACK].raw = on;
        break;
    case input_action::TURN_LEFT:
        if (strafe_modifier)
            modifier_strafe_left = on, turn_left = 0;
        else
            turn_left = on, modifier_strafe_left = 0;
        break;
    case input_action::TURN_RIGHT:
        if (strafe_modifier)
            modifier_strafe_right = on, turn_right = 0;
        else
            turn_right = on, modifier_strafe_right = 0;
        break;
    case input_action::STRAFE:
        // A held turn moves to the strafe of its side on the press, and back on the release.
        strafe_modifier = on;
        if (press) {
            modifier_strafe_left = turn_left, modifier_strafe_right = turn_right;
            turn_left = turn_right = 0;
        } else {
            turn_left = modifier_strafe_left, turn_right = modifier_strafe_right;
            modifier_strafe_left = modifier_strafe_right = 0;
        }
        break;
    case input_action::STRAFE_LEFT:
        strafe_left_key = on;
        break;
    case input_action::STRAFE_RIGHT:
        strafe_right_key = on;
        break;
    case input_action::VIEW_UP:
        view_up = on;
        break;
    case input_action::VIEW_DOWN:
        view_down = on;
        break;
    case input_action::RUN:
        run_key = on;
        break;
    case input_action::JUMP:
        if (fly_or_water)
            directions[PLAYER_UP].raw = on;
        break;
    case input_action::CROUCH:
        if (fly_or_water) {
            directions[PLAYER_DOWN].raw = on;
            break;
        }
        if (Settings().CrouchToggle && !press)
            break;
        if (!Settings().CrouchToggle && bool(crouched) == press)
            break;
        crouched ^= 1;
        crouch_timer = 0;
        crouch_request = crouched;
        stand_request = !crouched;
        CHuman::ToggleCrouch();
        Send_To_Peers(PLAYER_MESSAGE_CROUCH, {Rep_Real(0)});
        break;
    case input_action::FIRE:
        if (press && !fire) {
            fire = 1;
            if (held == empty_hand || !held) {
                empty_hand_striking = 1;
                FireShot(true, false);
            } else {
                StartFire(false, false);
                PlayEmptyClick(false);
            }
            fire_hold_time = 0;
        } else if (!press && fire) {
            fire = 0;
            if (held == empty_hand || !held)
                empty_hand_striking = 0;
            else
                StopFire(false, false);
        }
        break;
    case input_action::HAND_FIRE_SECONDARY:
        if (press && !secondary_fire) {
            secondary_fire = 1;
            StartFire(true, false);
            PlayEmptyClick(true);
        } else if (!press && secondary_fire) {
            secondary_fire = 0;
            StopFire(true, false);
        }
        break;
    default:
        break;
    }
}

bool CHand::Game_Message(uint32_t sender, uint32_t target, const uint8_t* payload) {
    if (Message_Length(payload) < MESSAGE_HEADER_SIZE + 1)
        return false;
    const uint8_t number = payload[MESSAGE_HEADER_SIZE];
    const bool owner_view =
        number == MESSAGE_STATE || number == MESSAGE_QUICK_STATE || number == MESSAGE_DESTROY;
    const bool replay = Is_Replay(number);
    const bool network = number == MESSAGE_APPEARANCE || number == PLAYER_MESSAGE_KILLED_BY ||
                         number == PLAYER_MESSAGE_RESPAWNED || number == PLAYER_MESSAGE_TAKE_CAR;
    if (!owner_view && !replay && !network)
        return false;
    // Refused (and handled, so no base class takes it) unless the owner of a remote copy sent it.
    if (!Replication_From_Owner(*this, sender, target))
        return true;
    if (number == MESSAGE_STATE) {
        Replication_Message m;
        if (!Parse_Replication_As(payload, Message_Length(payload), "vvdfd", m))
            return false; // another layout of 40: the bases take it
        const Vector3D position = m.fields[0].vector;
        Space_class* space = nullptr;
        if (Geometry_Storage_class* storage = Geometry_Storage()) {
            space = storage->Get_Location_Space(m.fields[2].integer, REPLICATION_LOCATION_FLAGS);
            if (!space)
                return true; // a location this world does not have
        }
        Replication_Place(*this, position, m.fields[1].vector, space);
        foot_height = m.fields[3].real;
        Wake();
        const int32_t received = int32_t(m.fields[4].integer);
        const CBodyDesc* root = fields.model ? fields.model->GetBodyDesc() : nullptr;
        // The loss is bounded by the largest damage (the difference of two hit point values
        // may not fit in 32 bits).
        if (root && received < root->current_hit_points)
            Damage(
                int32_t(std::min<int64_t>(int64_t(root->current_hit_points) - received, INT32_MAX)),
                nullptr, nullptr, nullptr, nullptr, false, 0);
        return true;
    }
    if (owner_view)
        return false; // 41 and 53 of the owner: the model entity takes them
    if (network)
        return Network_Message(number, payload);
    Replication_Message m;
    if (!Parse_Replication(payload, Message_Length(payload), m))
        return true;
    const auto real = [&]() { return m.fields.empty() ? 0.0f : m.fields[0].real; };
    switch (number) {
    case PLAYER_MESSAGE_STOP:
        Stop();
        break;
    case PLAYER_MESSAGE_GO:
        Go(real());
        break;
    case PLAYER_MESSAGE_RUN:
        Run(real());
        break;
    case PLAYER_MESSAGE_LOOK: {
        const Vector3D a = m.fields[0].vector;
        look = Matrix3D::From_Euler(a.x, a.y, a.z);
        Vector3D point, direction;
        GetPointAhead(point, direction);
        AimAt(point + direction * 10.0f, false, true, true);
        break;
    }
    case PLAYER_MESSAGE_CROUCH:
        ToggleCrouch();
        break;
    case PLAYER_MESSAGE_SWIM:
        Swim(real(), m.fields.size() > 1 && m.fields[1].integer != 0);
        break;
    case PLAYER_MESSAGE_CLIMB:
        Climb(real());
        break;
    case PLAYER_MESSAGE_PULL:
        Pull();
        break;
    case PLAYER_MESSAGE_FIRE_ANIMATION:
        PlayFireAnimation(false);
        break;
    case PLAYER_MESSAGE_JUMP:
        Jump();
        break;
    case PLAYER_MESSAGE_USE:
        Use();
        break;
    case PLAYER_MESSAGE_WEAPON:
        SelectWeaponByName(m.fields[0].text.c_str(), true);
        break;
    case PLAYER_MESSAGE_START_FIRE:
        StartFire(m.fields[0].integer != 0, true);
        remote_fire_countdown = PLAYER_REMOTE_FIRE_FRAMES;
        remote_fire_kind = uint8_t(m.fields[0].integer);
        break;
    case PLAYER_MESSAGE_STOP_FIRE:
        if (remote_fire_countdown <= 0) {
            remote_fire_countdown = PLAYER_REMOTE_FIRE_FRAMES;
            remote_fire_kind = uint8_t(m.fields[0].integer);
        }
        break;
    case PLAYER_MESSAGE_LAUNCH:
        if (auto* launcher = dynamic_cast<CWeapon*>(held); launcher && held != empty_hand)
            LaunchProjectile(*launcher, &m.fields[0].vector, &m.fields[1].vector);
        break;
    default:
        break;
    }
    return true;
}

void CHand::SendState() {
    Base_server* kernel = Kernel();
    if (!kernel)
        return;
    const Vector3D angles = fields.orientation.Get_Euler();
    const CBodyDesc* root = fields.model ? fields.model->GetBodyDesc() : nullptr;
    const uint32_t hit_points = root ? uint32_t(root->current_hit_points) : 0;
    uint8_t buffer[128];
    if (Pack_Replication(MESSAGE_STATE,
                         {Rep_Vector(fields.position), Rep_Vector(angles),
                          Rep_Int('d', Location_Id()), Rep_Real(foot_height),
                          Rep_Int('d', hit_points)},
                         buffer, sizeof buffer))
        kernel->Message(REPLICATION_TO_OWNER_STATE, Id(), Id(), buffer);
}

// ---- weapons ----

void CHand::SelectWeaponByName(const char* name, bool forced) {
    if (!name || pulling)
        return;
    zoom_in = zoom_out = 0;
    if (CWeapon* w = View_Weapon(name))
        SelectWeapon(w, forced);
}

void CHand::SelectWeapon(Model_Entity_class* w, bool forced) {
    zoom_in = zoom_out = 0;
    if (!w)
        return;
    const std::string name = w->Name().Text();
    if (!Settings().Multiplayer && under_water && name != "Knife" && name != "Grenade" &&
        name != PLAYER_EMPTY_HAND)
        return;
    if (!Local_Player() && !forced)
        return;
    if (w == held || !HasWeapon(name.c_str()))
        return;
    auto* weapon_item = dynamic_cast<CWeapon*>(w);
    if (weapon_item && weapon_item->primary.ammo_type != 0 &&
        weapon_item->primary.cartridges == 0 && weapon_item->CountRounds(Carried(), false) == 0 &&
        weapon_item->Parameters().uses_ammo)
        return;
    if (Local_Player())
        Send_To_Peers(PLAYER_MESSAGE_WEAPON, {Rep_Text(name)});
    if (auto* old = dynamic_cast<CWeapon*>(held); old && held != empty_hand) {
        old->StopFire(false);
        old->StopFire(true);
        old->fields.flags |= ENTITY_PASSIVE;
        old->Set_Holder(nullptr);
    }
    pending = nullptr;
    held = w;
    if (weapon_item) {
        // Shown in the view and carried by the eye (CHand::Execute places it): it takes no
        // physics step of its own.
        weapon_item->Set_Holder(this);
        weapon_item->fields.flags &= ~ENTITY_PASSIVE;
        weapon_item->Physics_Flags() |= PHYSICS_PINNED | PHYSICS_RESTING;
        weapon_item->Velocity() = Vector3D(0, 0, 0);
    }
    pending_fire = 0;
}

bool CHand::Select_Next(bool forward) {
    CInventory* inventory = Carried();
    if (!inventory)
        return false;
    std::vector<Model_Entity_class*> order;
    for (int i = 0; i < inventory->Count(); ++i) {
        Model_Entity_class* item = inventory->Real_At(i);
        if (Is_Weapon(item) && (item->fields.flags & PLAYER_VIEW_WEAPON) &&
            HasWeapon(item->Name().Text()))
            order.push_back(item);
    }
    if (order.empty())
        return false;
    const Model_Entity_class* from = pending ? pending : held;
    const auto at = std::find(order.begin(), order.end(), from);
    int index = at == order.end() ? (forward ? -1 : 0) : int(at - order.begin());
    const int n = int(order.size());
    index = (index + (forward ? 1 : n - 1)) % n;
    SelectWeapon(order[size_t(index)], false);
    return true;
}

void CHand::StartFire(bool alternate, bool remote) {
    if (Local_Player() && !remote)
        Send_To_Peers(PLAYER_MESSAGE_START_FIRE, {Rep_Int('b', alternate ? 1 : 0)});
    auto* w = dynamic_cast<CWeapon*>(held);
    if (!w || held == empty_hand)
        return;
    if (const CActions* a = w->Actions();
        a && a->GetRunningActionNames().size() > 0 && a->GetState("reload")) {
        pending_fire = 1;
        return;
    }
    w->Set_Holder(this);
    w->StartFire(alternate);
}

void CHand::StopFire(bool alternate, bool remote) {
    if (Local_Player() && !remote)
        Send_To_Peers(PLAYER_MESSAGE_STOP_FIRE, {Rep_Int('b', alternate ? 1 : 0)});
    if (auto* w = dynamic_cast<CWeapon*>(held); w && held != empty_hand)
        w->StopFire(alternate);
    pending_fire = 0;
}

void CHand::FireShot() {
    FireShot(false, false);
}

void CHand::FireShot(bool melee, bool kick) {
    Vector3D point, direction;
    GetPointAhead(point, direction);
    if (melee) {
        if (auto* hand = dynamic_cast<CWeapon*>(empty_hand); hand && Actions())
            hand->ShotEffect(this, point, direction, kick, (state & HUMAN_MOVING) != 0, false);
        return;
    }
    auto* w = dynamic_cast<CWeapon*>(held);
    if (!w || held == empty_hand)
        return;
    time_since_shot = 0;
    if (first_shot) {
        first_shot = 0;
        Player_Ask_Cd_Track(PLAYER_SHOT_TRACK);
    }
    w->ShotEffect(this, point, direction, true, false, false);
    PlayFireAnimation(false);
    Send_To_Peers(PLAYER_MESSAGE_FIRE_ANIMATION, {Rep_Real(0)});
    if (std::fabs(zoom - 1.0f) > 0.001f && w->Has_Sight())
        AddShake(PLAYER_SIGHT_SHOT_SHAKE);
    ++shots;
}

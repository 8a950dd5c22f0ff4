// CHand: damage to the full body, the death step, the kill statistics and rank of a network
// game with their money reward, the respawn that replaces a dead player by a new CHand, and
// the messages of a remote copy's owner that belong to them (46 take a car over, 63
// appearance, 67 killed by, 68 respawned).
//
// Rank arithmetic (levels are f32, M = MaxLevel): a suicide moves the level by
// (level / M + 1) x SuicideProgress; a death by another player by
// ((level - killer's level) x 0.5 / M + 1) x KilledProgress, and the killer's then by
// ((victim's new level - level) x 0.5 / M + 1) x KillProgress, paying the killer
// (victim's new level + M) x PLAYER_KILL_REWARD.
//
// What a peer may do here (each received message is taken only from the player that owns the
// remote copy it names, Replication_From_Owner):
// - 63: at most MESSAGE_APPEARANCE_NAMES names per list, each terminated inside its slot and a
//   safe data name (the parser refuses the block otherwise); a name only retitles a texture of
//   the model's own list, and the new title is resolved through the data paths;
// - 68: the new player takes the id only when it lies in the sending player's own range, has a
//   valid index and names no object here;
// - 46: the car goes to the player whose packet it is (the transport's sender), never to an
//   owner that the packet names.
//
// Main thread only.
#include "people/player.h"

#include "core/settings.h"
#include "entity/entity_replication.h"
#include "items/inventory.h"
#include "items/weapon.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/message.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "platform/net_transport.h"
#include "space/geometry_storage.h"
#include "space/segment_cast.h"
#include "sys/random.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A share of the money that a death leaves on the credit card.
constexpr float PLAYER_DEATH_MONEY_SHARE = 0.33333334f;
// The floor probe of the start point fallback (height above, step).
constexpr float PLAYER_RESPAWN_DROP = 100.0f;
constexpr float PLAYER_RESPAWN_DROP_STEP = 0.01f;
// No part of the body falls below this many hit points from a hit's random share.
constexpr int32_t PLAYER_PART_FLOOR = 10;

void Print_Name_Line(const char* format, const std::string& name) {
    char line[256];
    std::snprintf(line, sizeof line, format, name.c_str());
    Game_Print(line);
}

// The player that a kill is credited to: a player itself, or the player driving a vehicle.
CHand* Killing_Player(Model_Entity_class* killer) {
    if (!killer)
        return nullptr;
    if (CHand* p = CHand::From_Execute(killer))
        return p;
    if ((killer->Type_Bits() & CLASS_CAR) && Player_Services().vehicle_driver)
        return CHand::From_Execute(Player_Services().vehicle_driver(*killer));
    return nullptr;
}

} // namespace

void Player_Ask_Cd_Track(int32_t track) {
    Base_server* kernel = Current_Kernel();
    uint8_t payload[16];
    const Message_Arg args[] = {Message_Arg(track)};
    if (kernel && Pack_Message_Into(payload, sizeof payload, "d", args, 1))
        kernel->Message(MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_INPUT, INPUT_KIND_VIDEO_END,
                        MESSAGE_TO_FIRST, payload);
}

void KillStats::Add(std::vector<NameCount>& list, const std::string& name) {
    bool found = false;
    for (NameCount& entry : list)
        if (entry.name == name) {
            ++entry.count;
            found = true;
        }
    if (!found)
        list.push_back({name, 1});
}

Kill_Rank_Parameters CHand::Rank_Parameters() {
    Kill_Rank_Parameters p;
    if (Player_Services().rank_parameters)
        Player_Services().rank_parameters(p);
    if (p.max_level == 0)
        p.max_level = Kill_Rank_Parameters().max_level; // a level divides by it
    return p;
}

std::string CHand::Network_Player_Name() const {
    if (CDirectPlay* t = Network_Transport(); t && t->Connected())
        if (const char* name = t->GetPlayerName(owner_player))
            return name;
    return Settings().PlayerName.Text();
}

// ---- the console's kill statistics ----

std::vector<const CHand*> Kill_Statistics_Players(const Base_server& kernel) {
    std::vector<const CHand*> players;
    for (ExecuteObject* list : {kernel.First_Awake(), kernel.First_Sleeping()})
        for (ExecuteObject* o = list; o; o = Base_server::Next_In_List(o))
            if (const auto* player = dynamic_cast<const CHand*>(o); player && player->kill_stats)
                players.push_back(player);
    return players;
}

namespace {
// The name the statistics know a player by: the one taken on its first frame, else its
// owner's network name.
std::string Statistics_Name(const CHand& player) {
    return player.player_name.empty() ? player.Network_Player_Name() : player.player_name;
}
} // namespace

std::string Frags_Text(const std::vector<const CHand*>& players) {
    std::string text = "name frags kills killed\n";
    char line[512];
    for (const CHand* p : players) {
        const KillStats& k = *p->kill_stats;
        std::snprintf(line, sizeof line, "%s %d %d %d\n", Statistics_Name(*p).c_str(), k.frags,
                      k.kills, k.deaths);
        text += line;
    }
    return text;
}

std::string Statistics_Text(const std::vector<const CHand*>& players) {
    std::string text;
    char line[512];
    for (const CHand* p : players) {
        std::snprintf(line, sizeof line, "%s:\n", Statistics_Name(*p).c_str());
        text += line;
        for (const NameCount& v : p->kill_stats->victims) {
            std::snprintf(line, sizeof line, "    killed %s: %d\n", v.name.c_str(), v.count);
            text += line;
        }
        for (const NameCount& k : p->kill_stats->killers) {
            std::snprintf(line, sizeof line, "    killed by %s: %d\n", k.name.c_str(), k.count);
            text += line;
        }
    }
    return text;
}

// ---- damage ----

void CHand::Damage(int32_t amount, const Vector3D* hit_point, Model_Entity_class* attacker,
                   Model_Entity_class* weapon_used, uint8_t* destroyed, bool no_apply,
                   uint32_t extra) {
    // The hit points and parts hit are those of the full body, also while the collision model
    // stands in for it in a step.
    const Full_Body_Scope full(*this);
    CModel* m = fields.model;
    CBodyDesc* root = m ? m->GetBodyDesc() : nullptr;
    if (root && root->current_hit_points > 0)
        hit_flash = std::min(255.0f, hit_flash + float(std::max(amount, 0)));
    if (Settings().Invulnerability)
        return;
    time_since_shot = 0;
    CHuman::Damage(amount, hit_point, attacker, weapon_used, destroyed, no_apply, extra);
    if (!m || no_apply || amount <= 0)
        return;
    // Every part with a hull takes a random share: r = amount x rand / 32768, half of it off.
    for (int i = 0; i < m->Node_Count(); ++i) {
        const CModelNode* node = m->Node(uint16_t(i));
        if (!node || !node->hull)
            continue;
        CBodyDesc* hull = m->GetNodeHull(uint16_t(i));
        const int32_t r = int32_t(int64_t(amount) * Random_Int() / 32768);
        hull->current_hit_points = std::max(hull->current_hit_points - r / 2, PLAYER_PART_FLOOR);
    }
    root = m->GetBodyDesc();
    if (root && root->current_hit_points < 0)
        root->current_hit_points = 0;
}

void CHand::OnDamageThreshold2(int32_t, const Vector3D* hit_point, Model_Entity_class* attacker,
                               Model_Entity_class* weapon_used, uint8_t*, bool no_apply, uint32_t) {
    OnKilled(hit_point, attacker, weapon_used, no_apply);
}

// ---- death ----

void CHand::OnKilled(const Vector3D* hit_direction, Model_Entity_class* killer,
                     Model_Entity_class* second, bool skip) {
    if (skip || (state & HUMAN_DEAD))
        return;
    // A player that dies in a car falls out of it: the body lies on foot where it sat.
    if (car && (state & HUMAN_IN_CAR))
        EjectFromCar(car);
    if (auto* w = dynamic_cast<CWeapon*>(held); w && held != empty_hand) {
        w->StopFire(false);
        w->StopFire(true);
        w->fields.flags |= ENTITY_PASSIVE;
    }
    HideWeapon();
    fire = secondary_fire = 0;
    pending_fire = 0;
    Player_Ask_Cd_Track(PLAYER_DEATH_TRACK);

    death_centre = fields.position;
    death_angle = 0;
    death_height = -0.1f;
    death_radius = 0.3f;
    death_time = 0;

    fields.velocity = fields.angular_velocity = Vector3D(0, 0, 0);
    Physics_Flags() |= PHYSICS_RESTING;
    if (hit_direction) {
        Die(*hit_direction, true, nullptr);
    } else {
        const Vector3D forward = fields.orientation.Column(0);
        Die(Vector3D(-forward.x, -forward.y, 0), false, nullptr);
    }

    const Player_Hooks& hooks = Player_Services();
    if (Settings().Multiplayer && hooks.announce_kill) {
        Model_Entity_class* shown = killer;
        Model_Entity_class* party = second;
        if (killer && (killer->Type_Bits() & CLASS_CAR)) {
            party = killer;
            shown = hooks.vehicle_driver ? hooks.vehicle_driver(*killer) : nullptr;
        }
        hooks.announce_kill(shown, party, *this);
    }

    if (Settings().Multiplayer && Local_Player()) {
        // Anyone but a player (on foot or driving) counts as the player's own doing.
        CHand* credited = Killing_Player(killer);
        if (!credited)
            credited = this;
        Send_To_Peers(PLAYER_MESSAGE_KILLED_BY, {Rep_Int('d', credited->Id())});
        CountDeath(credited);
        if (CInventory* inventory = Carried())
            if (Model_Entity_class* card = inventory->FindCreditCard()) {
                SetMoney(GetMoney() * PLAYER_DEATH_MONEY_SHARE);
                DropItem(card);
            }
        Print_Name_Line("  killed by %s\n", credited->player_name);
    }
}

// ---- kill statistics ----

void CHand::CountDeath(CHand* killer) {
    KillStats& own = *kill_stats;
    ++own.deaths;
    if (!killer)
        return;
    const Kill_Rank_Parameters p = Rank_Parameters();
    KillStats::Add(own.killers, killer->player_name);
    if (killer == this) {
        own.level += (own.level / p.max_level + 1.0f) * p.suicide_progress;
        --own.frags;
        ++own.kills;
        KillStats::Add(own.victims, player_name);
        return;
    }
    own.level +=
        ((own.level - killer->kill_stats->level) * 0.5f / p.max_level + 1.0f) * p.killed_progress;
    killer->CountKill(*this);
}

void CHand::CountKill(CHand& victim) {
    KillStats& own = *kill_stats;
    const Kill_Rank_Parameters p = Rank_Parameters();
    const float victim_level = victim.kill_stats->level;
    own.level += ((victim_level - own.level) * 0.5f / p.max_level + 1.0f) * p.kill_progress;
    ++own.frags;
    ++own.kills;
    KillStats::Add(own.victims, victim.player_name);
    SetMoney(GetMoney() + (victim_level + p.max_level) * PLAYER_KILL_REWARD);
    if (Local_Player())
        Print_Name_Line("  %s killed\n", victim.player_name);
}

// ---- the view of the dead ----

void CHand::Death_View(Vector3D& point, Matrix3D& frame) const {
    point = death_centre + Vector3D(std::cos(death_angle) * death_radius,
                                    std::sin(death_angle) * death_radius, death_height);
    Space_class* space = Owner();
    if (space)
        if (const CastResult* hit = WorldCollision::Cast_Segment(
                const_cast<CHand*>(this), space, death_centre, point, CAST_POLYGONS);
            hit && hit->fraction < 1.0f)
            point = death_centre + (point - death_centre) * std::max(hit->fraction - 0.001f, 0.0f);
    Vector3D forward = death_centre - point;
    forward = forward.Length() > 1e-6f ? forward.Normalized() : Vector3D(1, 0, 0);
    Vector3D left = Vector3D(0, 0, 1).Cross(forward);
    left = left.Length() > 1e-6f ? left.Normalized() : Vector3D(0, 1, 0);
    frame = Matrix3D::From_Columns(forward, left, forward.Cross(left));
}

// ---- respawn ----

CHand* CHand::Respawn(bool keep_body, bool announce, bool remote, uint32_t new_id) {
    const Player_Hooks& hooks = Player_Services();
    const GameSettings& s = Settings();
    if (hooks.hide_current_mission)
        hooks.hide_current_mission();
    if (s.NoResurrect && !s.Multiplayer) {
        if (hooks.final_mission_end)
            hooks.final_mission_end();
        return nullptr;
    }
    const bool local = Local_Player();
    if (!local && !remote)
        return nullptr;
    const CBodyDesc* root = fields.model ? fields.model->Body_Desc() : nullptr;
    if (keep_body && root && root->current_hit_points == root->hit_points) {
        player_name = Network_Player_Name();
        return this;
    }

    // Where the new body stands: a respawn point, a district point, or the start point.
    Space_class* world = nullptr;
    if (Geometry_Storage_class* storage = Geometry_Storage())
        world = storage->Get_Location_Space(0, REPLICATION_LOCATION_FLAGS);
    if (!world)
        world = Space_Entity_class::Get_Space(this);
    Vector3D at = fields.position;
    Matrix3D turn = fields.orientation;
    bool drop = false;
    if (local) {
        turn = Matrix3D::Identity();
        if (!respawn_points.empty()) {
            const size_t index = respawn_points.size() * size_t(Random_Int()) / 32768;
            at = respawn_points[index].position;
            turn = respawn_points[index].orientation;
        } else if (!hooks.district_point || !hooks.district_point(at)) {
            at = Vector3D(s.PlayerX, s.PlayerY, s.PlayerZ);
            drop = true;
        }
    }

    auto* next = new CHand(model_file.c_str(), Name().Text(), world, 0, &at, &turn, nullptr,
                           PLAYER_PRIORITY, 0, local);
    Base_server* kernel = Kernel();
    if (announce && local && kernel)
        Send_To_Peers(PLAYER_MESSAGE_RESPAWNED, {Rep_Int('d', next->Id())});
    if (remote)
        Set_ID(next, new_id, true);
    next->appearance_parts = appearance_parts;
    next->appearance_skins = appearance_skins;
    next->Apply_Appearance();
    next->respawn_points = respawn_points;
    next->begins_game = 0;
    next->kill_stats = std::move(kill_stats);
    kill_stats = std::make_unique<KillStats>();
    next->player_name = player_name;
    next->hit_flash = 0;
    next->state = (next->state & ~HUMAN_DEAD) | HUMAN_PLAYER_BODY;
    constexpr uint32_t COPIED = ENTITY_OWNED_HERE | ENTITY_REPLICATED;
    next->fields.flags = (next->fields.flags & ~COPIED) | (fields.flags & COPIED);
    next->on_foot = local ? 1 : 0;
    next->owner_player = owner_player;
    if (drop)
        next->DropToFloor(PLAYER_RESPAWN_DROP, PLAYER_RESPAWN_DROP_STEP, false, false);
    next->facing = next->fields.orientation;
    if (local && hooks.show_damage_diagram)
        hooks.show_damage_diagram(*next);
    Delete_Execute(this);
    if (announce && local && Settings().Multiplayer)
        if (auto announce_inventory = Replication_Services().announce_inventory)
            announce_inventory(*next);
    return next;
}

// ---- the owner's messages ----

void CHand::Apply_Appearance() {
    CModel* m = fields.model;
    if (!m || appearance_parts.empty())
        return;
    std::vector<String_class> from, to;
    for (size_t j = 0; j < appearance_parts.size() && j < appearance_skins.size(); ++j)
        if (!appearance_parts[j].empty() && !appearance_skins[j].empty()) {
            from.emplace_back(appearance_parts[j].c_str());
            to.emplace_back(appearance_skins[j].c_str());
        }
    m->ApplyTextureSet(from, to);
}

bool CHand::Network_Message(uint8_t number, const uint8_t* payload) {
    Replication_Message m;
    if (!Parse_Replication(payload, Message_Length(payload), m) || m.fields.empty())
        return true; // refused
    Base_server* kernel = Kernel();
    const uint32_t from = Replication_Sending_Player();
    switch (number) {
    case MESSAGE_APPEARANCE: {
        const uint32_t count = std::min(m.fields[0].integer, MESSAGE_APPEARANCE_NAMES);
        appearance_parts.clear();
        appearance_skins.clear();
        for (uint32_t i = 0; i < count; ++i) {
            appearance_parts.push_back(m.fields[1 + i].text);
            appearance_skins.push_back(m.fields[1 + MESSAGE_APPEARANCE_NAMES + i].text);
        }
        Apply_Appearance();
        return true;
    }
    case PLAYER_MESSAGE_KILLED_BY: {
        CHand* credited =
            CHand::From_Execute(kernel ? kernel->Find_Execute_By_ID(m.fields[0].integer) : nullptr);
        CountDeath(credited);
        // The kills display of this machine shows the death that the owner's machine saw (the
        // player credited with it, or a death by the player's own hand).
        const Player_Hooks& hooks = Player_Services();
        if (hooks.announce_kill)
            hooks.announce_kill(credited ? credited : this, credited ? credited : this, *this);
        return true;
    }
    case PLAYER_MESSAGE_RESPAWNED: {
        const uint32_t id = m.fields[0].integer;
        const uint32_t index = id & 0xFFFFFFu;
        CDirectPlay* transport = Network_Transport();
        if (!kernel || !transport || index == 0 || index > KERNEL_MAX_INDEX ||
            !transport->Range_Belongs_To(from, id) || kernel->Find_Execute_By_ID(id))
            return true;
        Respawn(false, false, true, id);
        return true;
    }
    case PLAYER_MESSAGE_TAKE_CAR: {
        Model_Entity_class* car = Replication_Entity(m.fields[0].integer);
        const Player_Hooks& hooks = Player_Services();
        if (!car || !(car->fields.flags & ENTITY_OWNED_HERE) || !hooks.car_left_by_player ||
            !hooks.car_left_by_player(*car))
            return true;
        const char* door = m.fields[1].text.c_str();
        car->SetOwner(from);
        uint8_t buffer[256];
        if (kernel && Pack_Replication(PLAYER_MESSAGE_CAR_DOOR, m.fields, buffer, sizeof buffer))
            kernel->Message(REPLICATION_TO_ALL, Id(), Id(), buffer);
        if (hooks.use_car_door)
            hooks.use_car_door(*car, *this, door);
        if (hooks.approach_car_door)
            hooks.approach_car_door(*this, *car, door);
        return true;
    }
    default:
        return false;
    }
}

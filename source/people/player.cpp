// CHand: construction, destruction, the weapon set, saved state and the small operations.
// The frame step is in player_step.cpp, the input and game messages in player_messages.cpp.
#include "people/player.h"
#include "people/player_final_mission.h"

#include "core/error.h"
#include "core/file.h"
#include "core/log.h"
#include "core/path_list.h"
#include "core/settings.h"
#include "entity/entity_factory.h"
#include "entity/entity_save.h"
#include "items/inventory.h"
#include "items/weapon.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "kernel/message.h"
#include "model/actions.h"
#include "model/model.h"
#include "model/model_element.h"
#include "model/model_library.h"
#include "people/human_cars.h"
#include "physics/contacts.h"
#include "platform/input_manager.h"
#include "space/geometry_storage.h"
#include "space/world_space.h"
#include "sys/data_path.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

const Player_Weapon_Kind PLAYER_WEAPON_KINDS[11] = {
    {"Knife", "knife.tkm"},
    {"Pistol", "pistol.tkm"},
    {"Shotgun", "shotgun.tkm"},
    {"Smg", "smg.tkm"},
    {"Machinegun", "machinegun.tkm"},
    {"Snipe", "sniper.tkm"},
    {"Minigun", "minigun.tkm"},
    {"Glauncher", "grenadelauncher.tkm"},
    {"Rlauncher", "rocketlauncher.tkm"},
    {"Altweapon", "alt weapon.tkm"},
    {"Grenade", "h_grenade.tkm"},
};

namespace {

CHand* g_local_player = nullptr;
// The player characters that exist, in order of construction.
std::vector<CHand*> g_players;
// Set while the entity factory makes a player for a saved game's record.
bool g_player_from_record = false;

// Whether the player's items come from a saved game rather than from its construction.
bool Game_Loading() {
    auto* game = dynamic_cast<GameApplication*>(Current_Kernel());
    return g_player_from_record || (game && game->Loading_Entities());
}

} // namespace

Player_Hooks& Player_Services() {
    static Player_Hooks hooks;
    return hooks;
}

Player_Appearance_Lists& Player_Texture_Lists() {
    static Player_Appearance_Lists lists;
    return lists;
}

void Ask_Cd_Track(Base_server* kernel, int32_t track) {
    if (!kernel)
        return;
    uint8_t payload[16];
    const Message_Arg args[] = {Message_Arg(track)};
    if (Pack_Message_Into(payload, sizeof payload, "d", args, 1))
        kernel->Message(MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_INPUT, INPUT_KIND_VIDEO_END,
                        MESSAGE_TO_FIRST, payload);
}

float Player_Ramp(const Player_Direction& d, float inertia) {
    if (inertia <= 0)
        return 1.0f;
    const float r = std::clamp(1.0f - d.timer / inertia, 0.0f, 1.0f);
    return d.applied ? 1.0f - r : r;
}

CHand::CHand(const char* model_file, const char* name, Space_class* space, uint16_t kernel_flags,
             const Vector3D* position, const Matrix3D* orientation, CModel* model, int32_t priority,
             int skin, bool local)
    : CHuman(model_file, name, space, kernel_flags, position, orientation, model, priority, skin, 0,
             0, local) {
    Set_Type_Bits(uint16_t(Type_Bits() | CLASS_PLAYER));
    class_bits = Type_Bits();
    fields.flags |= ENTITY_REPLICATED;
    if (Local_Player()) {
        g_local_player = this;
        // Damage tells the player's own car (and the player's hits while trading) by it.
        Damage_Hooks().player = As_Part_Owner();
    }

    Physics_Flags() &= ~PHYSICS_PINNED;
    Physics_Flags() |= PHYSICS_RESTING | PHYSICS_NO_ROTATION;
    SetStored(true);

    const GameSettings& s = Settings();
    stand_eye = s.HandEyeOffset;
    stand_foot = s.HandFootOffset;
    stand_head = s.HandCapOffset;
    stand_knee = s.HandKneeSize;
    // The position is the body's centre, its feet stand_foot below it (the mover's cylinder),
    // while the body model's origin is at its feet: a drop onto the floor places the feet there,
    // not the model's box.
    floor_offset = stand_foot;
    run_mode = s.AlwaysRun;
    facing = fields.orientation;
    ResetControls();
    this->model_file = model_file ? model_file : "";
    player_name = Network_Player_Name();

    if (s.FinalMissionINI)
        final_mission = std::make_unique<FinalMissionState>();
    if (!Game_Loading())
        Make_Weapon_Set();
    else
        begins_game = 0;

    if (CActions* a = Actions()) {
        a->SetState("our_model", true);
        a->StartAutorun();
        a->StartAction("controlled");
    }
    state |= HUMAN_PLAYER_BODY;
    Load_Sounds();
    // The player dies when its hit points run out, whatever its body model's flags say.
    Arm_Death_Hook();
    full_body_model = fields.model;
    Make_Collision_Model();
    g_players.push_back(this);
    Make_Mission_Arrow();
}

Model_Entity_class* CHand::Mission_Arrow() const {
    Base_server* kernel = mission_arrow_id ? Current_Kernel() : nullptr;
    return kernel ? Model_Entity_class::From_Execute(kernel->Find_Execute_By_ID(mission_arrow_id))
                  : nullptr;
}

void CHand::Make_Mission_Arrow() {
    // A network game keeps only replicated entities loose in the world; the arrow is this
    // machine's own and is not made there for now.
    if (Settings().Multiplayer)
        return;
    Geometry_Storage_class* storage = Geometry_Storage();
    Space_class* world = storage ? storage->Get_Location_Space(0, 0) : nullptr;
    if (!world) // no world loaded: the player's own space
        world = Space_Entity_class::Get_Space(this);
    if (!world)
        return;
    try {
        auto* mission_arrow =
            new Dynamic_Entity_class(PLAYER_MISSION_ARROW_MODEL, PLAYER_MISSION_ARROW, world, 0,
                                     &fields.position, nullptr, nullptr, 10, 0);
        mission_arrow->fields.flags |= PLAYER_MISSION_ARROW_FLAGS;
        // Only the HUD draws it, into its own rectangle: it takes no part in the world's
        // collisions, contacts and drawing, and has no step of its own.
        mission_arrow->Remove_From_Space();
        mission_arrow->Sleep();
        mission_arrow_id = mission_arrow->Id();
    } catch (const Engine_Error& e) {
        Log_Printf("The player's mission arrow cannot be made: %s\n", e.Text());
    }
}

CHand::~CHand() {
    if (CDirectInput* input = Input_Manager())
        input->Unsubscribe(this);
    Stop_Ambient();
    Let_Car_Go();
    std::erase(g_players, this);
    if (collision_model) {
        if (fields.model == collision_model)
            fields.model = full_body_model;
        delete collision_model;
        collision_model = nullptr;
    }
    if (Local_Player() && Player_Services().hide_current_mission)
        Player_Services().hide_current_mission();
    // The pick-up strip's ring only names items of the inventory; the strip object is the HUD's.
    kill_stats.reset();
    // The mission arrow is this player's own: it goes with it (a respawned or loaded player
    // makes its own).
    if (Model_Entity_class* arrow = Mission_Arrow())
        Delete_Execute(arrow);
    mission_arrow_id = 0;
    if (g_local_player == this)
        g_local_player = nullptr;
    if (Damage_Hooks().player == As_Part_Owner())
        Damage_Hooks().player = nullptr;
    final_mission.reset();
}

void CHand::Let_Car_Go() {
    Human_Car* seat = As_Human_Car(car);
    if (!seat)
        return;
    // A passenger beside another driver leaves the car to that driver.
    if (const Model_Entity_class* driver = seat->Seated_Driver(); driver && driver != this)
        return;
    Tell_Left_Car(*car);
    seat->Release_Driver_Seat();
    seat->Stop_Engine();
}

void CHand::Tell_Left_Car(Model_Entity_class& vehicle) {
    Base_server* kernel = Kernel();
    uint8_t buffer[32];
    if (kernel && (vehicle.fields.flags & ENTITY_OWNED_HERE) &&
        Pack_Replication(PLAYER_MESSAGE_LEFT_CAR_LOCAL, {}, buffer, sizeof buffer))
        kernel->Message(MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_GAME, Id(), MESSAGE_TO_ALL, buffer);
}

const std::vector<CHand*>& CHand::Players() {
    return g_players;
}

// ---- the full body and the short collision model ----

bool Widen_Node_Horizontally(CModel& model, uint16_t node, float factor) {
    const CModelNode* n = model.Node(node);
    if (!n || !dynamic_cast<CGeomObject*>(n->element))
        return false;
    auto* element = static_cast<CGeomObject*>(model.MakeElementUnique(node, true));
    // A kind that cannot be copied stays shared with the prototype, which must not change.
    if (model.Node_Flags(node) & NODE_ELEMENT_SHARED)
        return false;
    const size_t point_size = size_t(element->Point_Size());
    const size_t points_end = size_t(element->point_count) * point_size;
    if (!(element->format & FORMAT_SHARED_POINTS) && element->mesh &&
        element->mesh->size() >= points_end) {
        uint8_t* mesh = element->Mesh_Mutable();
        for (size_t at = 0; at < points_end; at += point_size)
            for (size_t axis = 0; axis < 2; ++axis) {
                uint8_t* value = mesh + at + axis * (point_size / 3);
                if (element->format & FORMAT_FLOAT) {
                    float f;
                    std::memcpy(&f, value, sizeof f);
                    f *= factor;
                    std::memcpy(value, &f, sizeof f);
                } else {
                    int16_t v;
                    std::memcpy(&v, value, sizeof v);
                    const long scaled = std::lround(float(v) * factor);
                    v = int16_t(std::clamp(scaled, -32768L, 32767L));
                    std::memcpy(value, &v, sizeof v);
                }
            }
    }
    // The radii grow with the factor; a sphere that would then no longer hold every widened
    // point (a factor below 1 on a part with height) is made to hold them, so that the tests
    // against the spheres do not miss the part.
    float reach = 0;
    for (int i = 0; i < element->point_count; ++i)
        reach = std::max(reach, (element->Point(i) - element->sphere.center).Length());
    element->sphere.radius = std::max(element->sphere.radius * factor, reach);
    if (model.Node(node)->transform)
        if (CNodeTransform* t = model.MakeTransformUnique(node))
            t->sphere.radius = std::max(t->sphere.radius * factor, element->sphere.radius);
    model.MeshChanged(node);
    return true;
}

void CHand::Make_Collision_Model() {
    CGameModelLibrary* library = Game_Model_Library();
    if (!library)
        return;
    // A player without the file keeps its full body in the step (the library would hand out
    // its stand-in model instead).
    const String_class key = CModelLibrary::Key_Of(PLAYER_COLLISION_MODEL);
    PathList* paths = Model_Search_Paths();
    const String_class path = paths ? paths->Find_File(key.Text())
                                    : String_class::Concat(String_class("data\\models\\"), key);
    std::string host;
    struct stat st;
    if (!sys::Resolve_Data_Path(path.Text(), host) || stat(host.c_str(), &st) != 0) {
        Log_Printf("The player '%s' has no collision model: %s is missing\n", Name().Text(),
                   PLAYER_COLLISION_MODEL);
        return;
    }
    try {
        collision_model = new CModel(*library->GetModel(PLAYER_COLLISION_MODEL), 0);
    } catch (const Engine_Error& e) {
        Log_Printf("The player's collision model cannot be made: %s\n", e.Text());
        return;
    }
    collision_model->owner = this;
    Widen_Node_Horizontally(*collision_model, 0,
                            Settings().HandModelRadius * PLAYER_COLLISION_WIDENING);
}

void CHand::SwitchBodyModel(bool on) {
    if (collision_model && full_body_model)
        fields.model = on ? collision_model : full_body_model;
}

CHand::Full_Body_Scope::Full_Body_Scope(CHand& p) : player(p), kept(p.fields.model) {
    if (p.full_body_model)
        p.fields.model = p.full_body_model;
}

float CHand::ApplyBlastDamage(float power, const Vector3D& centre, const Vector3D* hit_point,
                              bool no_total, Model_Entity_class* attacker,
                              Model_Entity_class* weapon) {
    const Full_Body_Scope full(*this);
    return CHuman::ApplyBlastDamage(power, centre, hit_point, no_total, attacker, weapon);
}

CHand* CHand::Local() {
    return g_local_player;
}

CHand* CHand::From_Execute(ExecuteObject* object) {
    CHuman* h = CHuman::From_Execute(object);
    return h && (h->Type_Bits() & CLASS_PLAYER) ? static_cast<CHand*>(h) : nullptr;
}

CInventory* CHand::Carried() const {
    return Make_Part_Inventory(const_cast<CHand&>(*this), 0);
}

void CHand::Make_Weapon_Set() {
    Space_class* space = Space_Entity_class::Get_Space(this);
    const auto make = [&](const char* model, const char* kind, uint32_t flags) -> CWeapon* {
        auto* w = new CWeapon(model, kind, space, 0, &fields.position, nullptr, nullptr, 10, 0);
        w->SetKind(kind);
        w->fields.flags |= flags;
        w->SetStored(true);
        AddItem(w, true, true);
        return w;
    };
    // The player's own card and devices go straight into the inventory: the taking rules are
    // for things found in the world (an own thing without an item record would be refused).
    const auto carry_own = [&](Model_Entity_class* item) {
        if (CInventory* inventory = Carried(); inventory && inventory->Add(item, true))
            item->SetStored(true);
    };
    if (Local_Player())
        try {
            auto* card = new Dynamic_Entity_class("tkm-card.tkm", INVENTORY_MONEY_ITEM, space, 0,
                                                  &fields.position, nullptr, nullptr, 10, 0);
            card->fields.flags |= ENTITY_REPLICATED;
            carry_own(card);
            SetMoney(Settings().InitialCash);
        } catch (const Engine_Error& e) {
            Log_Printf("The player's credit card cannot be made: %s\n", e.Text());
        }
    // A weapon that cannot be made (its model cannot be read) is left out.
    const auto try_make = [&](const char* model, const char* kind, uint32_t flags) -> CWeapon* {
        try {
            return make(model, kind, flags);
        } catch (const Engine_Error& e) {
            Log_Printf("The player's weapon '%s' cannot be made: %s\n", kind, e.Text());
            return nullptr;
        }
    };
    empty_hand = try_make(PLAYER_EMPTY_HAND_MODEL, PLAYER_EMPTY_HAND, PLAYER_EMPTY_HAND_FLAGS);
    for (const Player_Weapon_Kind& k : PLAYER_WEAPON_KINDS)
        if (CWeapon* w = try_make(k.model, k.name, PLAYER_VIEW_WEAPON_FLAGS))
            view_weapons.push_back(w);
    held = empty_hand;
    // The local player's two devices (left out when their model cannot be read).
    if (Local_Player())
        for (const char* device : {PLAYER_INFRAVISOR, PLAYER_BINOCULARS})
            try {
                auto* item = new Dynamic_Entity_class(PLAYER_DEVICE_MODEL, device, space, 0,
                                                      &fields.position, nullptr, nullptr, 10, 0);
                item->fields.flags |= ENTITY_REPLICATED;
                carry_own(item);
            } catch (const Engine_Error& e) {
                Log_Printf("The player's '%s' cannot be made: %s\n", device, e.Text());
            }
}

float CHand::GetMoney() const {
    const CInventory* inventory = Carried();
    return inventory ? inventory->GetMoney() : 0.0f;
}

void CHand::SetMoney(float value) {
    if (CInventory* inventory = Carried())
        inventory->SetMoney(value);
}

CWeapon* CHand::View_Weapon(const char* name) const {
    for (Model_Entity_class* w : view_weapons)
        if (w && w->Name() == String_class(name))
            return static_cast<CWeapon*>(w);
    if (empty_hand && empty_hand->Name() == String_class(name))
        return static_cast<CWeapon*>(empty_hand);
    return nullptr;
}

bool CHand::HasWeapon(const char* name) const {
    if (!name)
        return false;
    if (String_class(name) == String_class(PLAYER_EMPTY_HAND))
        return true;
    CInventory* inventory = Carried();
    if (!inventory)
        return false;
    for (int i = 0; i < inventory->Count(); ++i) {
        Model_Entity_class* item = inventory->Real_At(i);
        auto* d = dynamic_cast<Dynamic_Entity_class*>(item);
        // Names compare as weapon kinds do, without regard to case.
        if (d && d->GetItemType() == ITEM_TYPE_WEAPON &&
            !(item->fields.flags & PLAYER_VIEW_WEAPON) &&
            strcasecmp(item->Name().Text(), name) == 0)
            return true;
    }
    return false;
}

void CHand::ApplyNameLists() {
    const Player_Appearance_Lists& lists = Player_Texture_Lists();
    appearance_parts = lists.parts;
    appearance_skins = lists.skins;
    Apply_Appearance();
    // The player's creation message is its weapon list with the appearance.
    if (Settings().Multiplayer && Local_Player())
        SendCreate();
}

void CHand::ResetControls() {
    const GameSettings& s = Settings();
    look = Matrix3D::Identity();
    look_pitch = 0;
    eye_height = stand_eye;
    foot_height = stand_foot;
    head_height = stand_head;
    knee_height = stand_knee;
    for (Player_Direction& d : directions)
        d = Player_Direction();
    directions[PLAYER_STRAFE_LEFT].timer = directions[PLAYER_STRAFE_RIGHT].timer =
        s.HandStrafeInertia;
    for (int i : {PLAYER_FORWARD, PLAYER_BACK, PLAYER_UP, PLAYER_DOWN})
        directions[i].timer = s.HandGoInertia;
    directions[PLAYER_RUN].timer = s.HandRunInertia;
    landing_timer = s.HandLandingTime;
    landing_speed = 0;
    turn_left = turn_right = view_up = view_down = 0;
    strafe_modifier = modifier_strafe_left = modifier_strafe_right = 0;
    strafe_left_key = strafe_right_key = run_key = 0;
    fire = secondary_fire = crouch_request = stand_request = 0;
    crouched = 0;
    crouch_timer = 0.5f;
    analog_turn = analog_look = analog_move = 0;
    on_floor = 1;
    Settings().Fly = 0;
    vertical_speed = 0;
    mode = 1;
    water_surface = -FLT_MAX;
    in_water = under_water = entered_water = 0;
    depth_offset = 0;
    control_possible = 1;
    airborne_time = 0;
    first_shot = 1;
}

Vector3D CHand::Eye_Point() const {
    return fields.position + fields.orientation.Column(2) * eye_height +
           Vector3D(0, 0, depth_offset);
}

Matrix3D CHand::View_Frame() const {
    Matrix3D frame;
    Matrix3D::Multiply(frame, look, fields.orientation);
    return frame;
}

Model_Entity_class* CHand::GetPointAhead(Vector3D& point, Vector3D& direction) const {
    point = Eye_Point();
    direction = View_Frame().Column(0).Normalized();
    return held;
}

void CHand::AddShake(float amount) {
    if (amount < 0)
        return;
    shake = std::clamp(shake + amount, 0.0f, 2.0f);
}

float CHand::GetMoveSpeed() {
    const CActions* a = Actions();
    if (!a)
        return 0;
    if (a->GetState("go"))
        return walk_speed * movement_rate;
    if (a->GetState("run"))
        return run_speed * movement_rate;
    if (a->GetState("go_back"))
        return -walk_speed * movement_rate;
    if (a->GetState("run_back"))
        return -run_speed * movement_rate;
    return 0;
}

bool CHand::Draw(const Entity_Placement* placement) {
    const bool eye =
        Local_Player() && mode == 1 && on_foot && !(state & HUMAN_DEAD) && !(state & HUMAN_IN_CAR);
    bool drawn = true;
    if (eye) {
        if (held && held != empty_hand && zoom == 1.0f) {
            held->Draw(placement);
            held->Mark_Drawn();
        }
    } else {
        fields.flags &= ~ENTITY_PASSIVE;
        drawn = CHuman::Draw(placement);
    }
    Mark_Drawn();
    return drawn;
}

void CHand::OnActionFinished(const RunningAction& action) {
    CHuman::OnActionFinished(action);
}

void CHand::OnObjectDestroyed(ExecuteObject* dying) {
    const auto forget = [&](Model_Entity_class*& e) {
        if (e && static_cast<ExecuteObject*>(e) == dying)
            e = nullptr;
    };
    if (held && static_cast<ExecuteObject*>(held) == dying)
        held = nullptr;
    forget(pending);
    forget(empty_hand);
    for (Model_Entity_class*& w : view_weapons)
        forget(w);
    forget(used_entity);
    for (Model_Entity_class*& slot : pickup_ring)
        forget(slot);
    const auto gone = [dying](Model_Entity_class* e) {
        return static_cast<ExecuteObject*>(e) == dying;
    };
    std::erase_if(service_queue, gone);
    std::erase_if(services_met_on_foot, gone);
    if (gone(offered_service)) {
        offered_service = nullptr;
        offered_record = nullptr;
    }
    CHuman::OnObjectDestroyed(dying);
}

// ---- saved state ----

void CHand::OnGameLoaded() {
    CHuman::OnGameLoaded();
    // The view weapons came back as items of the carried inventory.
    view_weapons.clear();
    if (CInventory* inventory = Carried())
        for (int i = 0; i < inventory->Count(); ++i) {
            Model_Entity_class* item = inventory->Real_At(i);
            if (dynamic_cast<CWeapon*>(item) && (item->fields.flags & PLAYER_VIEW_WEAPON) &&
                item != empty_hand)
                view_weapons.push_back(item);
        }
    if (!held)
        held = empty_hand;
}

void CHand::SaveGameEntity(FileClass& file) {
    CHuman::SaveGameEntity(file);
    bool ok = file.Write_Byte(on_foot);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            ok = ok && file.Write_Float(look.m[r][c]);
    if (!ok)
        Throw_Format("Saved game: the record of player '%s' cannot be written: %s", Name().Text(),
                     file.Error_Message().Text());
    WriteSaveId(file, held);
    WriteSaveId(file, empty_hand);
    if (!file.Write_Byte(PLAYER_SAVE_END))
        Throw_Format("Saved game: the record of player '%s' cannot be written: %s", Name().Text(),
                     file.Error_Message().Text());
}

void CHand::LoadGameEntity(FileClass& file) {
    CHuman::LoadGameEntity(file);
    const auto cut = [&]() {
        Throw_Format("Saved game: the record of player '%s' is cut short", Name().Text());
    };
    if (!file.Read_Byte(on_foot))
        cut();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!file.Read_Float(look.m[r][c]))
                cut();
    held = empty_hand = nullptr;
    ReadSaveId(file, [this](Model_Entity_class* e) { held = Watch(e); });
    ReadSaveId(file, [this](Model_Entity_class* e) { empty_hand = Watch(e); });
    uint8_t end = 0;
    if (!file.Read_Byte(end))
        cut();
    if (end != PLAYER_SAVE_END)
        Throw_Format("Saved game: the record of player '%s' has a wrong end mark", Name().Text());
}

// ---- the game's wiring ----

namespace {

Model_Entity_class* (*Earlier_Current_Weapon)(Model_Entity_class&) = nullptr;
void (*Earlier_Human_Call)(Model_Entity_class&, Weapon_Human_Call, CWeapon&, bool) = nullptr;

} // namespace

CHand* Make_Local_Player(Space_class* space) {
    const GameSettings& s = Settings();
    const Vector3D at{s.PlayerX, s.PlayerY, s.PlayerZ};
    const Matrix3D turn = Matrix3D::Rotation_Z(s.PlayerAngle);
    // The cell under the start point is loaded first, so that the player is dropped onto its
    // floor rather than left above a street that has not arrived yet.
    if (Geometry_Storage_class* storage = Geometry_Storage()) {
        const int column = Grid_Coordinate(at.x), row = Grid_Coordinate(at.y);
        if (column >= 0 && column < 256 && row >= 0 && row < 256)
            storage->Request_Cell(row * 256 + column, true);
    }
    auto* player = new CHand(s.BodyModel.Text(), PLAYER_NAME, space, 0, &at, &turn, nullptr,
                             PLAYER_PRIORITY, 0, true);
    player->fields.flags |= ENTITY_OWNED_HERE;
    // The drop puts the feet (floor_offset below the position) on the floor.
    player->DropToFloor(1.0f, 0.0f, false, false);
    player->facing = player->fields.orientation;
    Give_Kept_Items(*player);
    return player;
}

namespace {

// The factory's player: the local one of a saved game (its weapons and items come with the
// saved game's records).
ExecuteObject* Make_Saved_Player(uint32_t, const Entity_Create_Info& info) {
    const char* model =
        info.model_file.Is_Empty() ? Settings().BodyModel.Text() : info.model_file.Text();
    struct From_Record {
        From_Record() { g_player_from_record = true; }
        ~From_Record() { g_player_from_record = false; }
    } scope;
    return new CHand(model, info.name.Is_Empty() ? PLAYER_NAME : info.name.Text(), info.space,
                     info.kernel_flags, info.position, info.orientation, info.model,
                     PLAYER_PRIORITY, info.skin < 0 ? 0 : info.skin, true);
}

} // namespace

void Install_Player() {
    Register_Entity_Class(CLASS_PLAYER, 0, Make_Saved_Player);
    Rigid_Step_Hooks().switch_player_bodies = [](bool on) {
        for (CHand* player : g_players)
            player->SwitchBodyModel(on);
    };
    Install_Remote_Players();
    Weapon_Services_Hooks& w = Weapon_Services();
    w.local_player = []() -> Model_Entity_class* { return CHand::Local(); };
    if (w.current_weapon != nullptr && Earlier_Current_Weapon == nullptr)
        Earlier_Current_Weapon = w.current_weapon;
    w.current_weapon = [](Model_Entity_class& human) -> Model_Entity_class* {
        if (CHand* p = CHand::From_Execute(&human))
            return p->held;
        return Earlier_Current_Weapon ? Earlier_Current_Weapon(human) : nullptr;
    };
    if (w.human_call != nullptr && Earlier_Human_Call == nullptr)
        Earlier_Human_Call = w.human_call;
    w.human_call = [](Model_Entity_class& human, Weapon_Human_Call call, CWeapon& weapon,
                      bool alternate) {
        CHand* p = CHand::From_Execute(&human);
        if (!p) {
            if (Earlier_Human_Call)
                Earlier_Human_Call(human, call, weapon, alternate);
            return;
        }
        switch (call) {
        case WEAPON_HAND_FIRE_SHOT:
        case WEAPON_HUMAN_FIRE_SHOT:
            if (&weapon == p->held)
                p->FireShot(false, false);
            break;
        case WEAPON_SHOT_FIRED:
            p->pending_fire = 0;
            break;
        case WEAPON_LAUNCH:
            // A remote copy's launcher makes its projectile on its owner's message 85.
            if (p->Local_Player())
                p->LaunchProjectile(weapon, nullptr, nullptr);
            break;
        case WEAPON_FINISH_RELOAD:
        case WEAPON_RAISE:
        case WEAPON_HAND_START_FIRE:
        case WEAPON_HAND_STOP_FIRE:
        case WEAPON_HUMAN_RELOAD:
            break;
        }
    };
    // A view weapon is held by the player whose view weapon it is (its holder).
    Entity_Services().view_holder = [](Model_Entity_class& item, Vector3D& point, Matrix3D& look,
                                       Matrix3D& orientation) -> Model_Entity_class* {
        auto* weapon = dynamic_cast<CWeapon*>(&item);
        CHand* p = weapon ? CHand::From_Execute(weapon->Holder()) : nullptr;
        if (!p)
            return nullptr;
        Vector3D direction;
        p->GetPointAhead(point, direction);
        look = p->look;
        orientation = p->fields.orientation;
        return p;
    };
}

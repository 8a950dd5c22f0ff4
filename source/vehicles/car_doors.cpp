// The parts of a car that people touch: doors, hood and trunk (opened and closed by the
// model's ACTIONS script), the driver's seat, the lock and the alarm of a parked car, the
// headlights and the horn, and the car's message handler that turns the driving player's input
// into pedals, steering, body-part actions and leaving the car.
//
// Lock values live in the car body descriptor (state_words: lock type, lock level, alarm
// level; -1 drawn from the price on the first frame); the car changes them only through its
// own copy (CModel::GetBodyDesc). A lock once picked or broken stays open (level 0); an alarm
// once disarmed stays off (level 0).
#include "vehicles/car_entity.h"

#include "camera/camera.h"
#include "core/settings.h"
#include "entity/entity_replication.h"
#include "items/doors_closer.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "model/model_element.h"
#include "people/human.h"
#include "people/player.h"
#include "platform/input_action_table.h"
#include "platform/input_manager.h"
#include "space/segment_cast.h"
#include "space/space_entity.h"
#include "sys/random.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr float ALARM_SECONDS = 10.0f;
constexpr float ALARM_REPEAT = 3.0f;
constexpr float HORN_REACH = 10.0f;
// The alarm's message (the cause's id) to the people around: immediate, game channel.
constexpr uint8_t MESSAGE_ALARM = 109;
constexpr uint32_t ALARM_CODE = MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_GAME;
constexpr float ALARM_REACH = 100.0f;
constexpr uint32_t HORN_CAST_FLAGS = CAST_HULLS;
// Windows virtual-key codes; a letter's code equals its capital ASCII character.
constexpr uint32_t KEY_L = 'L', KEY_DELETE = 46, KEY_INSERT = 45, KEY_F = 'F', KEY_J = 'J';
constexpr uint32_t KEY_LEFT = 37, KEY_UP = 38, KEY_RIGHT = 39;
// The turn of one Alt+Left or Alt+Right press, radians about the vertical (left positive).
constexpr float ALT_TURN = 0.1f;
// How far below the car the Insert key looks for the floor it parks the car on (the search of
// cars parked at the kerb), world units.
constexpr float PARK_DROP_SEARCH = 3.0f;
// The game message of a car whose driver's seat the local player took ("bd": the number, the
// car's id), to every object at once.
constexpr uint8_t MESSAGE_CAR_TAKEN = 2;
// The message a peer sends when its player left a car.
constexpr uint8_t MESSAGE_LEFT_CAR = 51;

// The car must have a model whose body descriptor is a car's; the cast does not test this. Damage
// therefore checks Model() before it comes here.
const CCarBodyDesc& Car_Desc(const CarEntity& car) {
    return static_cast<const CCarBodyDesc&>(*car.Model()->Body_Desc());
}

// A level drawn by rounding 5 x c at random: floor(5c), one more with the chance of the rest.
int32_t Draw_Level(float c) {
    const float scaled = 5.0f * c;
    const float whole = std::floor(scaled);
    const int32_t level = int32_t(whole);
    // With c = 0.5, scaled is 2.5 and whole is 2, so a draw below int(0.5 x 32767) = 16383 gives
    // level 3 and any other draw gives level 2. The nearer c is to the next fifth, the likelier
    // the higher level.
    return Random_Int() < int((scaled - whole) * 32767.0f) ? level + 1 : level;
}

// A null driver, or one that is not a CHuman, counts as in control, because the cast then yields
// null.
bool Out_Of_Control(const Model_Entity_class* driver) {
    const auto* human = dynamic_cast<const CHuman*>(driver);
    return human && (human->state & HUMAN_DEAD);
}

} // namespace

// ---- lock values ----

int32_t CarEntity::Lock_Type() const {
    // The words are unsigned, so the "not drawn yet" value -1 is stored as 0xFFFFFFFF and becomes
    // -1 again through this cast. Code that compares with -1 has to go through these three
    // getters.
    return int32_t(Car_Desc(*this).state_words[0]);
}
int32_t CarEntity::Lock_Level() const {
    return int32_t(Car_Desc(*this).state_words[1]);
}
int32_t CarEntity::Alarm_Level() const {
    return int32_t(Car_Desc(*this).state_words[2]);
}

void CarEntity::Set_Lock(int32_t type, int32_t level, int32_t alarm) {
    // Unchanged values return before GetBodyDesc is called, so a car does not ask for its own
    // descriptor copy until a value really differs.
    if (type == Lock_Type() && level == Lock_Level() && alarm == Alarm_Level())
        return;
    auto* desc = static_cast<CCarBodyDesc*>(Model()->GetBodyDesc());
    desc->state_words[0] = uint32_t(type);
    desc->state_words[1] = uint32_t(level);
    desc->state_words[2] = uint32_t(alarm);
}

// Replaces only values that are still -1, so a later call keeps what was drawn before. With a
// price a quarter of the maximum, c is 0.25: the lock is electrical (2) about one time in four,
// and the level comes from 1.25, so it is 1 three times in four and otherwise 2.
void CarEntity::Draw_Lock(float car_price) {
    const float max_price = Settings().MaxCarPrice;
    const float c = max_price > 0 ? car_price / max_price : 0;
    int32_t type = Lock_Type(), level = Lock_Level(), alarm = Alarm_Level();
    // The level is looked at before the type: a lock already opened (level 0) loses its type here,
    // and without this a type of -1 would be drawn for it.
    if (level == 0)
        type = 0;
    else if (type == -1)
        type = float(Random_Int()) > c * 32767.0f ? 1 : 2;
    // Type and level are kept consistent: no lock means level 0, even where the level was still
    // -1.
    if (type == 0)
        level = 0;
    else if (level == -1)
        level = Draw_Level(c);
    if (alarm == -1)
        alarm = Draw_Level(c);
    Set_Lock(type, level, alarm);
}

// Tells whether the user gets past the lock, and stores what the attempt changed. A user who is
// not a player passes at once, with lock and alarm untouched.
bool CarEntity::Check_Lock(Model_Entity_class* user) {
    if (!user || !(user->class_bits & CLASS_PLAYER))
        return true;
    const Car_Entity_Services& services = Car_Services();
    auto* human = dynamic_cast<CHuman*>(user);
    // An installed service answers in place of the human's own method; the pick levels below
    // follow the same order. Without either, the user has no key and all picks stay 0.
    const bool key = services.has_key_for ? services.has_key_for(*user, *this)
                                          : human && human->HasKeyFor(*this);
    // A key holder returns before the alarm and lock tests, so the lock stays as it is for the
    // next user.
    if (key)
        return true;
    int mechanical = 0, electrical = 0, alarm_pick = 0;
    if (services.picklock_levels)
        services.picklock_levels(*user, mechanical, electrical, alarm_pick);
    else if (human)
        human->GetPicklockLevels(mechanical, electrical, alarm_pick);
    int32_t type = Lock_Type(), level = Lock_Level(), alarm = Alarm_Level();
    // An equal level is enough: pick 2 disarms an alarm of level 2, while pick 1 sets it off if
    // nobody sits in the driver's seat. The alarm is judged apart from the lock, so a door can
    // open while the alarm starts, and an alarm that was not disarmed keeps its level for the next
    // attempt.
    if (alarm_pick >= alarm)
        alarm = 0;
    else if (!driver && alarm > 0)
        Start_Alarm(user);
    bool opens = true;
    // Any other type, 0 or the undrawn -1, leaves opens true. Type 1 is tested against the
    // mechanical pick and type 2 against the electrical one.
    if (type == 1 || type == 2) {
        const int pick = type == 1 ? mechanical : electrical;
        opens = pick >= level;
        if (opens)
            level = 0;
    }
    // Stored even when the lock holds, because the alarm may have been disarmed in the same
    // attempt.
    Set_Lock(type, level, alarm);
    return opens;
}

// The second part is written at offset n, over the first part's terminating zero. Undrawn values
// of -1 read as no lock and no alarm; type 1, level 2 and alarm 0 give "Mechanical lock, level 2.
// No alarm."
std::string CarEntity::Lock_Description() const {
    char text[96];
    const int32_t type = Lock_Type(), level = Lock_Level(), alarm = Alarm_Level();
    int n = 0;
    if (type == 1 && level > 0)
        n = std::snprintf(text, sizeof text, "Mechanical lock, level %d.", int(level));
    else if (type == 2 && level >= 1)
        n = std::snprintf(text, sizeof text, "Electrical lock, level %d.", int(level));
    else
        n = std::snprintf(text, sizeof text, "No lock.");
    if (alarm >= 1)
        std::snprintf(text + n, sizeof text - size_t(n), " Alarm, level %d.", int(alarm));
    else
        std::snprintf(text + n, sizeof text - size_t(n), " No alarm.");
    return text;
}

void CarEntity::Damage(int32_t amount, const Vector3D* hit_point, Model_Entity_class* attacker,
                       Model_Entity_class* weapon, uint8_t* destroyed, bool no_apply,
                       uint32_t extra) {
    // The base class goes first because the tests below read the door hulls' hit points after this
    // hit, and it may leave the car deleted or without a model.
    PhysicalCarEntity::Damage(amount, hit_point, attacker, weapon, destroyed, no_apply, extra);
    if (Has_Flags(EXEC_DELETED) || !Model())
        return;
    // The descriptor's percentage is the share of a door's full hit points below which its lock
    // breaks: at 30, a door of 200 points gives way below 60.
    const float break_share = float(Car_Desc(*this).percentage) * 0.01f;
    static const char* const doors[2][2] = {{"door_l_f", "left_door_open"},
                                            {"door_r_f", "right_door_open"}};
    for (const auto& door : doors) {
        const CModelNode* node = Model()->FindNode(door[0], true);
        // With the door's node gone, the script is told that the door is open, so that it does not
        // go on reporting a closed one.
        if (!node && Actions())
            Actions()->SetState(door[1], true);
        // One front door that is missing, has no hull or is badly damaged is enough to remove the
        // lock of the whole car. The alarm level is passed on unchanged, so the alarm can still go
        // off below.
        if (!node || !node->hull ||
            float(node->hull->current_hit_points) < break_share * float(node->hull->hit_points))
            Set_Lock(0, 0, Alarm_Level());
    }
    // Damage sets off the alarm only in a car without a driver and with an alarm level of at least
    // 1.
    if (driver || Alarm_Level() < 1)
        return;
    if (attacker) {
        Start_Alarm(attacker);
    } else {
        // Damage without an attacker runs the alarm's action and timer but names no cause.
        if (Actions())
            Actions()->StartAction("open_or_close_hood");
        alarm_time = ALARM_SECONDS;
    }
}

// ---- the alarm ----

void CarEntity::Send_Alarm_Message() {
    Base_server* kernel = Kernel();
    // The message consists of the cause's id, so an alarm without a cause sends nothing.
    if (!kernel || !alarm_cause)
        return;
    const uint32_t cause = alarm_cause->Id();
    for (uint32_t target : Entity_Ids_Around(ALARM_REACH)) {
        uint8_t buffer[16];
        if (Pack_Replication(MESSAGE_ALARM, {Rep_Int('d', cause)}, buffer, sizeof buffer))
            kernel->Message(ALARM_CODE, Id(), target, buffer);
    }
}

// May be called while the alarm is already running: the time starts again from the full ten
// seconds. A null cause leaves an earlier cause in place.
void CarEntity::Start_Alarm(Model_Entity_class* cause) {
    if (cause) {
        Watch(cause);
        alarm_cause = cause;
        // Has to follow the assignment above, since the message takes the id from alarm_cause.
        Send_Alarm_Message();
    }
    if (Actions())
        Actions()->StartAction("open_or_close_hood");
    alarm_time = ALARM_SECONDS;
}

void CarEntity::Update_Alarm(float dt) {
    if (alarm_time <= 0)
        return;
    // Sends again whenever the remaining time passes below a multiple of ALARM_REPEAT. From 10
    // seconds the quotient goes 3, 2, 1, 0, so the message repeats just below 9, 6 and 3 seconds.
    // The last step sends nothing, because a small negative time also truncates to 0.
    if (alarm_cause && int((alarm_time - dt) / ALARM_REPEAT) < int(alarm_time / ALARM_REPEAT))
        Send_Alarm_Message();
    alarm_time -= dt;
    if (alarm_time <= 0) {
        // Zero marks the alarm as off for the test at the top, and the cause is dropped so that it
        // is not used after the alarm. The action started at the beginning is started once more.
        alarm_time = 0;
        alarm_cause = nullptr;
        if (Actions())
            Actions()->StartAction("open_or_close_hood");
    }
}

// ---- doors, hood, trunk and the seat ----

bool CarEntity::Use_Part(Model_Entity_class* user, int spare, const char* part,
                         uint8_t** permission) {
    // One static byte serves all cars, so that the pointer handed out stays valid after the
    // return. The next Use_Part on any car overwrites it; a caller has to read it before then.
    static uint8_t boarding = 0;
    boarding = 0;
    if (permission)
        *permission = &boarding;
    return Use_Car_Part(user, part, boarding);
}

// The result tells whether the part is one handled here, and permission whether the user is let
// in. A door that stays locked therefore returns true with permission 0.
bool CarEntity::Use_Car_Part(Model_Entity_class* user, const char* part, uint8_t& permission) {
    permission = 0;
    if (!part)
        return false;
    CActions* script = Actions();
    const auto start = [script](const char* action) {
        if (script)
            script->StartAction(action);
    };
    const auto door = [&](const char* closed, const char* toggle) {
        // A script without the closed state has the door standing open.
        const bool is_closed = script && script->GetState(closed);
        // An open door is only toggled: no lock test is made, no alarm can start and permission
        // stays 0. FindStateIndex tells a state that is not set from one the script does not have.
        if (!is_closed && script && script->FindStateIndex(closed) >= 0) {
            start(toggle);
            return true;
        }
        // Check_Lock can start the alarm and store a picked lock, so it is called once and its
        // answer kept. Without a script the permission is still given, although no action runs.
        permission = Check_Lock(user) ? 1 : 0;
        if (permission)
            start(toggle);
        return true;
    };
    const std::string name = part;
    if (name == "door_l_f")
        return door("left_door_closed", "open_or_close_left_door");
    if (name == "door_r_f")
        return door("right_door_closed", "open_or_close_right_door");
    // The seat asks for no lock test; the doors are where the lock is checked.
    if (name == "sedlo_f") {
        permission = 1;
        return true;
    }
    if (name == "hood" || name == "trunk") {
        start(name == "hood" ? "open_or_close_hood" : "open_or_close_trunk");
        return true;
    }
    // A push from behind: each use adds one unit of speed along the car's forward axis, on top of
    // the velocity it already has.
    if (name == "bamper_b" || name == "Plate_b") {
        fields.velocity += fields.orientation.Column(0).Normalized();
        Physics_Flags() |= PHYSICS_TOUCHED;
        return true;
    }
    return false;
}

bool CarEntity::IsUsable(uint16_t part) {
    // A living driver blocks every part; a dead one does not, so the car can still be opened.
    if (driver && !Out_Of_Control(driver))
        return false;
    const CModelNode* node = Model() ? Model()->Node(part) : nullptr;
    if (!node || !node->element)
        return false;
    const std::string name = static_cast<const CGeomObject*>(node->element)->name.Text();
    // Searching backwards from position 0 can match only at the very start, so this accepts every
    // name that begins with "door".
    return name.rfind("door", 0) == 0 || name == "sedlo_f" || name == "hood" || name == "trunk";
}

// Sets the car up for player control; the driver pointer itself is set separately by
// Set_Seated_Driver. The handbrake is let go, the parked and AI bits give way to the player bit,
// and full physics is turned on before the car is woken.
void CarEntity::Take_Driver_Seat() {
    handbrake = 0;
    state = (state | CAR_PLAYER_DRIVES) & ~(CAR_STANDS_PARKED | CAR_AI_DRIVES);
    Set_Physics_Level(PHYSICS_LEVEL_FULL);
    Wake();
    // Every object hears that the player took this car (the camera follows it from now on);
    // a copy of another player's car says nothing.
    Base_server* kernel = Kernel();
    uint8_t buffer[16];
    if (kernel && (fields.flags & ENTITY_OWNED_HERE) &&
        Pack_Replication(MESSAGE_CAR_TAKEN, {Rep_Int('d', Id())}, buffer, sizeof buffer))
        kernel->Message(MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_GAME, Id(), MESSAGE_TO_ALL, buffer);
    // From here on input arrives in Message; Release_Driver_Seat ends the subscription.
    if (CDirectInput* input = Input_Manager())
        input->Subscribe(this);
}

void CarEntity::Park_Here() {
    DropToFloor(PARK_DROP_SEARCH, 0, true, false);
    // Both velocities are cleared after the drop and forces are then skipped, so the car stays
    // where it was set down.
    fields.velocity = fields.angular_velocity = Vector3D(0, 0, 0);
    Physics_Flags() |= PHYSICS_SKIP_FORCES;
    Stop_Engine();
}

// A press of Alt and an arrow turns the car by 0.1 radian, about 5.7 degrees, so a full circle
// takes some 63 presses.
void CarEntity::Turn_About_Vertical(float angle) {
    Matrix3D turned;
    Matrix3D::Multiply(turned, fields.orientation, Matrix3D::Rotation_Z(angle));
    SetTransform(nullptr, &turned);
    fields.flags |= ENTITY_MOVED;
}

void CarEntity::Back_To_Start_With_Camera() {
    // The car is moved before the camera is reset, so that the camera settles on the new place.
    // Without a camera the car still returns.
    Return_To_Start();
    Base_server* kernel = Kernel();
    auto* camera =
        kernel ? dynamic_cast<CCamera*>(kernel->Find_Execute_By_Name(CAMERA_NAME)) : nullptr;
    if (!camera)
        return;
    camera->flight.reset_glide = 1;
    camera->ResetToTarget(false);
}

void CarEntity::Release_Driver_Seat() {
    if (CDirectInput* input = Input_Manager())
        input->Unsubscribe(this);
    // The car no longer receives the release of a pedal or steering key that is still held down,
    // so the controls are zeroed here; otherwise the empty car would keep its last input.
    accelerator = reverse_pedal = brake_pedal = steer_left = steer_right = 0;
    state = (state & ~CAR_PLAYER_DRIVES) | CAR_STANDS_PARKED;
}

void CarEntity::Set_Seated_Driver(Model_Entity_class* human) {
    driver = human;
    Watch(human);
}

// ---- input ----

void CarEntity::Open_Garage_Door_Ahead() {
    Space_class* space = Space_Entity_class::Get_Space(this);
    if (!space)
        return;
    const Vector3D forward = fields.orientation.Column(0).Normalized();
    // The segment starts at the front of the model's bounds, not at the car's origin: with max.x
    // at 2.2 it runs from 2.2 to 12.2 units ahead.
    const Vector3D from = fields.position + forward * Model()->bounds.max.x;
    const CastResult* hit = WorldCollision::Cast_Segment(
        this, space, from, from + forward * HORN_REACH, HORN_CAST_FLAGS);
    if (!hit || !hit->entity)
        return;
    Model_Entity_class* door = static_cast<Model_Entity_class*>(hit->entity);
    const String_class* file = door->Secondary_Name();
    const char* name = file ? file->Text() : "";
    const char* slash = std::max(std::strrchr(name, '\\'), std::strrchr(name, '/'));
    const char* base = slash ? slash + 1 : name;
    if (strcasecmp(base, "doorst.tkm") != 0 && strcasecmp(base, "door_gara.tkm") != 0)
        return;
    // The script action toggles, so a door that is not closed is left alone; a second sound of the
    // horn would otherwise shut it again.
    if (!door->Actions() || !door->Actions()->GetState("door_closed"))
        return;
    door->Actions()->StartAction("open_or_close_door");
    if (CDoorsCloser* closer = Doors_Closer())
        closer->AddDoor(door);
}

bool CarEntity::Test_Car_Key(const uint8_t* payload) {
    Message_Reader reader(payload);
    const uint32_t word = reader.Read_Dword();
    // Returning false hands the message back to Message, which goes on with its usual handling.
    if (!reader.Ok() || (word & INPUT_RELEASE_BIT))
        return false;
    const uint32_t key = word & 0xFFFFu;
    const char* name = Name().Text();
    // For a car of this name under AI control the switch decides alone: its default returns false
    // before the Shift keys below are looked at.
    if (ai && std::strcmp(name, "Testing_parker") == 0) {
        switch (key) {
        case 70:
            ai->Post_Command(CMD_Park, std::make_unique<ParkArgs>(0));
            return true;
        case 71:
            ai->Post_Command(CMD_Unpark);
            return true;
        case 72:
            ai->Post_Command(CMD_Wander, std::make_unique<WanderArgs>(false));
            return true;
        default:
            return false;
        }
    }
    // The modifiers word is optional; without it Shift is not held.
    const uint32_t modifiers = reader.Read_Dword();
    const bool shift = reader.Ok() && (modifiers & INPUT_KEY_SHIFT);
    if (shift && std::strcmp(name, "AlienCar") == 0 && key >= 116 && key <= 118) {
        // Keys 116, 117 and 118 give physics levels 1, 2 and 3.
        Set_Physics_Level(int(key) - 115);
        return true;
    }
    return false;
}

bool CarEntity::Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) {
    const uint32_t channel = code & MESSAGE_CHANNEL_MASK;
    // The length is tested before the type byte is read, so a message with nothing after its
    // header is not read past its end.
    if (channel == MESSAGE_CHANNEL_GAME && Message_Length(payload) >= MESSAGE_HEADER_SIZE + 1 &&
        payload[MESSAGE_HEADER_SIZE] == MESSAGE_LEFT_CAR) {
        // A player left this car on another machine. Only the player who drives it may say so:
        // the named entity must be this car's driver, owned by the player whose packet is
        // being delivered.
        Replication_Message m;
        if (!Parse_Replication(payload, Message_Length(payload), m) || m.fields.empty())
            return true;
        Model_Entity_class* named = Replication_Entity(m.fields[0].integer);
        const uint32_t from = Replication_Sending_Player();
        // Without the test against 0, an entity whose owner_player is 0 would pass whenever no
        // sending player is known. The message counts as handled whether or not the driver leaves.
        if (named && named == driver && from != 0 && named->owner_player == from)
            if (auto* human = dynamic_cast<CHuman*>(named))
                human->UseCarDoorToLeave(false);
        return true;
    }
    // The keys of the named test cars work whoever drives (they are meant for AI cars).
    if (channel == MESSAGE_CHANNEL_INPUT && sender == INPUT_KIND_WINDOW_KEY && payload &&
        Test_Car_Key(payload))
        return true;
    // From here on only input for a car driven by a player is handled; the rest goes to the base
    // class, as does input while the driver is dead.
    if (channel != MESSAGE_CHANNEL_INPUT || !Player_Drives())
        return PhysicalCarEntity::Message(code, sender, target, payload);
    if (!payload || Out_Of_Control(driver))
        return PhysicalCarEntity::Message(code, sender, target, payload);
    Message_Reader reader(payload);
    const uint32_t word = reader.Read_Dword();
    if (!reader.Ok())
        return false;
    const bool press = !(word & INPUT_RELEASE_BIT);
    const uint32_t value = word & 0xFFFFu;
    Wake();
    if (sender == INPUT_KIND_DIGITAL_ACTION || sender == INPUT_KIND_ANALOG_ACTION) {
        const float amount = reader.Read_Real();
        // Pedals and steering get the first chance, with the amount that follows the word. If the
        // amount is missing or the action is not a driving one, a digital action goes on to the
        // switch below.
        if (reader.Ok() && Driving_Action(sender, word, amount))
            return true;
    }
    if (sender == INPUT_KIND_DIGITAL_ACTION) {
        Physics_Flags() &= ~PHYSICS_RESTING;
        switch (value) {
        case input_action::QUIT_FROM_CAR:
        case input_action::USE:
            if (!press)
                return true;
            // A press that closes message windows is used up by that, so the same press does not
            // also take the player out of the car.
            if (Car_Services().close_message_windows && Car_Services().close_message_windows())
                return true;
            if (Out_Of_Control(driver) && !Settings().Multiplayer) {
                if (Car_Services().respawn_player && driver)
                    Car_Services().respawn_player(*driver);
            } else if (auto* human = dynamic_cast<CHuman*>(driver)) {
                human->UseCarDoorToLeave(false);
            }
            return true;
        case input_action::CAR_HORN:
            if (press) {
                // The horn sounds from press to release and needs the AI object, while the garage
                // door is tried on every press, with or without one.
                if (ai)
                    ai->Honk();
                Open_Garage_Door_Ahead();
            } else if (ai) {
                ai->StopHorn();
            }
            return true;
        case input_action::CAR_OPEN_LEFT_FRONT:
        case input_action::CAR_OPEN_RIGHT_FRONT:
        case input_action::CAR_OPEN_LEFT_BACK:
        case input_action::CAR_OPEN_RIGHT_BACK:
        case input_action::CAR_OPEN_TRUNK:
        case input_action::CAR_OPEN_HOOD: {
            static const char* const actions[] = {
                "open_or_close_left_door",      "open_or_close_right_door",
                "open_or_close_left_back_door", "open_or_close_right_back_door",
                "open_or_close_trunk",          "open_or_close_hood"};
            if (press && Actions())
                Actions()->StartAction(actions[value - input_action::CAR_OPEN_LEFT_FRONT]);
            return true;
        }
        default:
            return PhysicalCarEntity::Message(code, sender, target, payload);
        }
    }
    if (sender == INPUT_KIND_WINDOW_KEY) {
        const bool alt = Car_Services().alt_held && Car_Services().alt_held();
        // Returning here keeps the arrow's release from the handling further down, so the steering
        // is cleared on the spot.
        if (alt && (value == KEY_LEFT || value == KEY_RIGHT)) {
            if (press)
                Turn_About_Vertical(value == KEY_LEFT ? ALT_TURN : -ALT_TURN);
            else
                steer_left = steer_right = 0;
            return true;
        }
        // As with the turn, the release is used up here and therefore lets go of the accelerator
        // itself. The press only raises a flag for the physics.
        if (alt && value == KEY_UP) {
            if (press)
                Physics_Flags() |= PHYSICS_FORWARD_KICK;
            else
                accelerator = 0;
            return true;
        }
        // Only presses go on to the switch and to Driving_Key below.
        if (!press)
            return PhysicalCarEntity::Message(code, sender, target, payload);
        const GameSettings& s = Settings();
        // Both settings must be on. Without them, Insert and J leave the switch and are offered to
        // Driving_Key like any other key.
        const bool debug_keys = s.DebugKeys && s.DebugAllowed;
        switch (value) {
        case KEY_L:
            if (Actions())
                Actions()->StartAction(Actions()->GetState("headlight_on") ? "headlight_off"
                                                                           : "headlight_on");
            return true;
        case KEY_DELETE:
            Back_To_Start_With_Camera();
            return true;
        case KEY_INSERT:
            if (!debug_keys)
                break;
            Park_Here();
            return true;
        case KEY_J:
            if (!debug_keys)
                break;
            Physics_Flags() |= PHYSICS_UPWARD_KICK;
            return true;
        case KEY_F: // the engine's tank filler, a developer key
            // Without debug keys, F goes straight to the base class and skips Driving_Key; with
            // them it is offered to Driving_Key first.
            if (!debug_keys)
                return PhysicalCarEntity::Message(code, sender, target, payload);
            break;
        default:
            break;
        }
        if (Driving_Key(word))
            return true;
    }
    return PhysicalCarEntity::Message(code, sender, target, payload);
}

// The human's action request queue: how a wish reaches the body by type and channel, the walk
// that runs one request per free channel at the end of every frame, the script's events of the
// body's bearing ("controlled", "set_modifier", "bored", "do_alt_shot"), and the kind-2 messages
// the body takes (75 armour attached, 81 a request replayed from the player that owns the body).
//
// Message 81 (kind 2, network-only code 0xC0000002, sender and target the human's id):
//   b   81
//   d   the request type (only 1 stop, 2 run, 3 go are ever sent or taken)
// Message 75 (kind 2):
//   b   75
//   d   the id of the armour suit put on
//   w   the link (not read)
//
// Decisions kept here:
// - A request's argument belongs to the request value the caller hands in; the queue keeps a
//   copy. A request that is dropped (dead body, an unsent movement of a copy, request 34 with
//   nothing to raise, an unknown type) leaves nothing behind and takes nothing of the caller's.
//   The car of request 33 is never owned, only watched.
// - Request 34 (raise the weapon with the mode byte) is queued on the weapon channel when the
//   held weapon is not in a holder's hand, and runs CHuman::RaiseWeapon then; with no weapon, or
//   a weapon already held by its holder, there is nothing to raise and the request is dropped.
// - Types above 39 are dropped.
#include "people/human.h"

#include "core/settings.h"
#include "entity/entity_replication.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "model/node_animation.h"
#include "sys/random.h"

#include <algorithm>

namespace {

constexpr uint8_t MESSAGE_ARMOUR_ATTACHED = 75;
constexpr uint8_t MESSAGE_ACTION_REQUEST = 81;
constexpr uint32_t NETWORK_ONLY_CODE = 0xC0000002u;
constexpr uint32_t HUMAN_REQUEST_LIMIT = 39;
constexpr uint32_t AT_ONCE = 0;

// The channel of each request type (AT_ONCE: run when asked; type 0 and 34 have their own rule).
constexpr uint32_t CHANNELS[HUMAN_REQUEST_LIMIT + 1] = {
    AT_ONCE, 4, 2, 2, 2, 2, 1, 1,       1,       1,       1,       1,       1,       3,
    3,       3, 3, 3, 3, 1, 1, AT_ONCE, AT_ONCE, AT_ONCE, AT_ONCE, AT_ONCE, AT_ONCE, AT_ONCE,
    AT_ONCE, 3, 2, 1, 4, 1, 3, 4,       3,       1,       1,       AT_ONCE};

} // namespace

void CHuman::RequestAction(const HumanActionRequest& request) {
    if (state & HUMAN_DEAD)
        return;
    const uint32_t type = request.type;
    if (type > HUMAN_REQUEST_LIMIT)
        return;
    if (type == 23 || type == 26)
        Watch(request.entity);
    if (type == 2 && !requests.empty() && requests.back().channel == HUMAN_CHANNEL_MOVEMENT)
        return;
    if (type >= 1 && type <= 3) {
        if (fields.flags & ENTITY_OWNED_HERE) {
            Base_server* kernel = Kernel();
            if (Settings().Multiplayer && kernel)
                Send_Message(kernel, NETWORK_ONLY_CODE, Id(), Id(), "bd", MESSAGE_ACTION_REQUEST,
                             type);
        } else if (!request.replayed) {
            return;
        }
    }
    switch (type) {
    case 0:
        requests.clear();
        return;
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
        // The aim and head controllers take these at once; the queue keeps nothing.
        Run_Look_Request(request);
        return;
    case 39:
        SetAlternateFire(request.byte != 0);
        return;
    case 34: {
        Human_Weapon* ops = Weapon_Ops();
        if (!weapon || (ops && ops->HasHolder()))
            return;
        break;
    }
    default:
        break;
    }
    HumanActionRequest queued = request;
    queued.channel = type == 34 ? HUMAN_CHANNEL_WEAPON : CHANNELS[type];
    queued.entity = Watch(request.entity);
    requests.push_back(std::move(queued));
}

void CHuman::CancelRequests() {
    requests.clear();
}

void CHuman::CancelRequests(uint32_t type) {
    requests.erase(std::remove_if(requests.begin(), requests.end(),
                                  [type](const HumanActionRequest& r) { return r.type == type; }),
                   requests.end());
}

void CHuman::ProcessActionQueue() {
    if ((state & (HUMAN_IN_CAR | HUMAN_DEAD)) || request_wait > 0)
        return;
    if ((Type_Bits() & CLASS_NPC_HUMAN) && car_operation_armed)
        return;
    bool ran[5] = {false, false, false, false, false};
    // Indexes, not iterators: a handler may queue or cancel requests.
    for (size_t i = 0; i < requests.size();) {
        const uint32_t channel = requests[i].channel;
        bool free = false;
        switch (channel) {
        case HUMAN_CHANNEL_GESTURE:
        case HUMAN_CHANNEL_WEAPON:
            free = !gesture_action && !weapon_action && !stance_action;
            break;
        case HUMAN_CHANNEL_MOVEMENT:
            free = !gesture_action && !stance_action;
            break;
        case HUMAN_CHANNEL_STANCE:
            free = !stance_action;
            break;
        default:
            break;
        }
        if (!free || channel > 4 || ran[channel]) {
            ++i;
            continue;
        }
        const HumanActionRequest r = requests[i];
        requests.erase(requests.begin() + std::ptrdiff_t(i));
        ran[channel] = true;
        switch (r.type) {
        case 1:
            Stop();
            break;
        case 2:
            Run(0);
            break;
        case 3:
            Go(0);
            break;
        case 4:
            Climb(r.value);
            break;
        case 5:
            Swim(r.value, false);
            break;
        case 6:
            Kick();
            break;
        case 7:
            ReservedGestureC();
            break;
        case 8:
            Take();
            break;
        case 9:
            Use();
            break;
        case 10:
            ShowAggression(int(r.words[0]), int(r.words[1]));
            break;
        case 11:
            Talk();
            break;
        case HUMAN_REQUEST_DRAW_WEAPON:
            DrawWeapon(r.name.c_str());
            break;
        case 15:
            PlayFireAnimation(false);
            break;
        case 16:
            Reload();
            break;
        case 17:
            HideWeapon();
            break;
        case 18:
            DropWeapon();
            break;
        case 19:
            ToggleCrouch();
            break;
        case 20:
            Fear();
            break;
        case 29:
            FearAndRun(0);
            break;
        case 30:
            Rotate(r.value);
            break;
        case 31:
            StandAfraid();
            break;
        case 32:
            request_wait = r.value;
            break;
        case HUMAN_REQUEST_ENTER_CAR:
            if (r.entity)
                EnterCar(r.entity);
            break;
        case 34:
            RaiseWeapon(r.byte);
            break;
        case 35:
            LowerWeapon(r.byte);
            break;
        case 36:
            StartReadyAnimation();
            break;
        case 37:
            EnterMainPosition();
            break;
        case 38:
            EnterNormalMode();
            break;
        default: // 12, 13: removed without effect
            break;
        }
        if (channel == HUMAN_CHANNEL_STANCE || Has_Flags(EXEC_DELETED))
            return;
    }
}

bool CHuman::On_Body_Event(const std::string& e) {
    const CActions* a = Actions();
    if (e == "set_modifier") {
        // The hands play at the weapon's motion rate.
        CModel* m = Model();
        const ActionGroup* hands = a ? a->FindGroup("hands") : nullptr;
        if (m && hands)
            for (uint16_t node : hands->nodes)
                if (anim::CNodeAnimation* player = m->Node_Animation(node))
                    for (anim::CKeyAnimationState* key : player->Key_States())
                        key->speed = weapon_motion_rate;
        return true;
    }
    if (e == "controlled") {
        if (state & HUMAN_PLAYER_BODY)
            Start("controlled");
        else if (!(state & HUMAN_DEAD))
            Start(weapon || (state & HUMAN_AIM_ON) ? "controlled" : "clear_controlled");
        return true;
    }
    if (e == "bored") {
        if ((state & (HUMAN_PLAYER_BODY | HUMAN_IN_CAR | HUMAN_DEAD)) || weapon)
            return true;
        if ((state & HUMAN_BORED) && boredom_countdown < 0) {
            state &= ~(HUMAN_MOVING | HUMAN_BORED);
            const int i = Random_Int() * 10 / 32768 + 1;
            const std::string name = "bored" + std::to_string(i);
            if (Start(name.c_str(), &movement_action)) {
                boredom_interval -= 1.0f;
                if (boredom_interval < 0)
                    boredom_interval = 5.0f + 5.0f * float(Random_Int()) / 32768.0f;
                boredom_countdown = boredom_interval;
            }
        } else if (!Script_State("bored0")) {
            Start("bored0");
            state |= HUMAN_BORED;
        }
        return true;
    }
    if (e == "do_alt_shot") {
        if ((state & HUMAN_PLAYER_BODY) || !weapon ||
            (a && a->IsActionListed(Weapon_Form("ready_%s").c_str())))
            return true;
        OnShotFired();
        if (Human_Weapon* ops = Weapon_Ops())
            ops->ShotEffect(*this, fields.position, weapon->fields.orientation.Column(0));
        PlayFireAnimation(true);
        return true;
    }
    return false;
}

bool CHuman::Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) {
    const bool game = (code & MESSAGE_CHANNEL_MASK) == MESSAGE_CHANNEL_GAME;
    const uint32_t length = Message_Length(payload);
    if (!game || length < MESSAGE_HEADER_SIZE + 1)
        return Dynamic_Entity_class::Message(code, sender, target, payload);
    const uint8_t number = payload[MESSAGE_HEADER_SIZE];
    if (number != MESSAGE_ARMOUR_ATTACHED && number != MESSAGE_ACTION_REQUEST)
        return Dynamic_Entity_class::Message(code, sender, target, payload);
    // Both change the body: only its owner's word counts.
    if (!Replication_From_Owner(*this, sender, target))
        return false;
    Message_Reader reader(payload, length);
    reader.Read_Byte();
    const uint32_t value = reader.Read_Dword();
    if (!reader.Ok())
        return false;
    if (number == MESSAGE_ACTION_REQUEST) {
        // Only the movement requests are ever replayed; any other type has an argument that no
        // message carries.
        if (value < 1 || value > 3)
            return false;
        HumanActionRequest request;
        request.type = value;
        request.replayed = true;
        RequestAction(request);
        return true;
    }
    Base_server* kernel = Kernel();
    Model_Entity_class* suit =
        kernel ? Model_Entity_class::From_Execute(kernel->Find_Execute_By_ID(value)) : nullptr;
    const CBodyDesc* body = suit && suit->Model() ? suit->Model()->Body_Desc() : nullptr;
    if (!body || !(body->hull_flags & HUMAN_SUIT_BODY_FLAG))
        return false;
    PutOnArmour(suit, true);
    return true;
}

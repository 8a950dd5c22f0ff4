// The human's weapon actions (draw, hide, raise, lower, fire, reload), the aim controller's
// angles and putting things down.
#include "people/human.h"

#include "core/settings.h"
#include "items/inventory.h"
#include "items/weapon.h"
#include "kernel/base_server.h"
#include "model/action_script.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "model/model_element.h"
#include "model/node_animation.h"
#include "physics/shots.h"
#include "space/volume_query.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

namespace {

constexpr float PI = 3.14159265f;
constexpr float TWO_PI = 6.2831853f;
// Rate of draw and hide for every holder but the player.
constexpr float OTHERS_WEAPON_RATE = 1.5f;
// Spread of a shot per point of missing accuracy (radians).
constexpr float SPREAD_PER_POINT = 0.00523598f;
// The nodes whose animation speed the automatic fire sets.
constexpr const char* FIRING_NODE = "MAN(SUIT)159";
constexpr const char* SECOND_HAND_NODE = "MAN(SUIT)203";

// The result indexes the weapon's per-mode tables (range, capacity, single shot): 1 for alternate
// fire, 0 for primary fire.
int Mode_Of(uint32_t state) {
    return (state & HUMAN_ALTERNATE_FIRE) ? 1 : 0;
}

// The animation speed of every key state of a named node's player (a node the model lacks, or
// one without a player, is left alone).
void Set_Node_Speed(CModel* model, const char* name, float speed) {
    const CModelNode* node = model ? model->FindNode(name, false) : nullptr;
    anim::CNodeAnimation* player = node ? model->Node_Animation(node->index) : nullptr;
    if (!player)
        return;
    // The cast to a compound holds only after the kind test. The ids of the key ranges come from
    // the element's own track, so an element of another kind or one without a track has no speed
    // to set.
    const auto* compound = node->element && node->element->GetKind() == ELEMENT_COMPOUND
                               ? static_cast<const CCompoundObject*>(node->element)
                               : nullptr;
    if (!compound || !compound->key_track)
        return;
    for (const anim::CAnimationRange& range : compound->key_track->ranges)
        player->SetSpeed(range.id, speed, anim::CHANNEL_KEY);
}

// Accepts a null entity and an entity without actions, which lets callers such as FireShot pass
// the held weapon without testing it first.
RunningAction* Start_On(Model_Entity_class* entity, const char* name) {
    CActions* a = entity ? entity->Actions() : nullptr;
    return a ? a->StartAction(name) : nullptr;
}

} // namespace

namespace {

// A game weapon as the human drives it.
class Weapon_Adapter : public Human_Weapon {
  public:
    // Borrowed, and set again by each CHuman::Weapon_Ops call. The methods below use it unchecked,
    // so the adapter is usable only through the pointer that call returns.
    CWeapon* weapon = nullptr;
    void StartFire(int mode) override { weapon->StartFire(mode != 0); }
    void StopFire(int mode) override { weapon->StopFire(mode != 0); }
    void Reload(CHuman& holder) override {
        // The holder's own items: the inventory of its model's root part.
        CModel* m = holder.Model();
        CModelNode* root = m ? m->Node(0) : nullptr;
        // Without a root inventory the weapon itself is not reloaded, although CHuman::Reload
        // still goes on to start the reload actions.
        if (root && root->inventory)
            weapon->Reload(root->inventory, (holder.state & HUMAN_ALTERNATE_FIRE) != 0);
    }
    void ShotEffect(CHuman& holder, const Vector3D& origin, const Vector3D& direction) override {
        weapon->ShotEffect(&holder, origin, direction, true, false,
                           (holder.state & HUMAN_ALTERNATE_FIRE) != 0);
    }
    bool HasHolder() const override { return weapon->Holder() != nullptr; }
    float Range(int mode) const override { return weapon->Parameters().range[mode ? 1 : 0]; }
    int Capacity(int mode) const override {
        return int(weapon->Parameters().capacity[mode ? 1 : 0]);
    }
    int SingleShot(int mode) const override {
        return int(weapon->Parameters().single_shot[mode ? 1 : 0]);
    }
    // The cartridge counters are unsigned 32-bit, so they are capped before the cast: a counter of
    // 0xFFFFFFFF reads as 2147483647 and not as -1.
    int Loaded(int mode) const override {
        return int(std::min<uint32_t>(
            mode ? weapon->alternate.cartridges : weapon->primary.cartridges, INT32_MAX));
    }
};

} // namespace

// Finds the firing interface of the held weapon in two steps: a weapon that implements
// Human_Weapon itself is returned directly, a CWeapon is wrapped in this human's adapter. With no
// weapon, or one of neither kind, the result is null, so callers must test it.
Human_Weapon* CHuman::Weapon_Ops() {
    if (auto* own = dynamic_cast<Human_Weapon*>(weapon))
        return own;
    auto* game_weapon = dynamic_cast<CWeapon*>(weapon);
    if (!game_weapon)
        return nullptr;
    if (!weapon_adapter)
        weapon_adapter = std::make_unique<Weapon_Adapter>();
    // The one adapter is reused for whatever weapon is held now, so it is pointed at that weapon
    // on each call. A result kept across a weapon change would still drive the old weapon until
    // the next call.
    static_cast<Weapon_Adapter*>(weapon_adapter.get())->weapon = game_weapon;
    return weapon_adapter.get();
}

// Connects the weapon and shot code to the human through callbacks, so that code needs no
// knowledge of CHuman. Each callback converts the entity first and does nothing, or returns null,
// when it is not a CHuman.
void Install_Human_Weapon_Services() {
    // An NPC bends under a shot before its part takes the damage.
    Shot_Hooks().bend_on_hit = [](Model_Entity_class& npc, uint16_t part,
                                  const Vector3D& direction) {
        if (CHuman* h = CHuman::From_Execute(&npc))
            h->BendOnHit(direction, part);
    };
    Weapon_Services_Hooks& s = Weapon_Services();
    s.current_weapon = [](Model_Entity_class& human) -> Model_Entity_class* {
        CHuman* h = CHuman::From_Execute(&human);
        return h ? h->weapon : nullptr;
    };
    s.human_call = [](Model_Entity_class& human, Weapon_Human_Call call, CWeapon& weapon,
                      bool alternate) {
        CHuman* h = CHuman::From_Execute(&human);
        if (!h)
            return;
        switch (call) {
        case WEAPON_FINISH_RELOAD:
            h->FinishReload();
            break;
        case WEAPON_SHOT_FIRED:
            // Only the shot's bookkeeping on the human; WEAPON_HUMAN_FIRE_SHOT below runs the
            // whole shot through FireShot, which calls OnShotFired itself.
            h->OnShotFired();
            break;
        case WEAPON_RAISE:
            h->RaiseWeapon(alternate ? 1 : 0);
            break;
        case WEAPON_HUMAN_FIRE_SHOT:
            h->FireShot();
            break;
        case WEAPON_HUMAN_RELOAD:
            h->Reload();
            break;
        default: // the player's hand and launches belong to the player
            break;
        }
        (void)weapon;
    };
}

// Turns events into weapon state, which is how actions started elsewhere in this file get
// finished. Names not handled here go to On_Body_Event and, if refused there too, to the base
// class, which receives the caller's original pointer even when it is null.
void CHuman::OnEvent(const char* event) {
    const std::string e = event ? event : "";
    const CActions* a = Actions();
    if (e == "check_angle") {
        // Ignored while the reload action is listed: Reload has cleared HUMAN_AIMED, and setting
        // it here would let the human fire in the middle of the reload.
        if (weapon && !(a && a->IsActionListed(Weapon_Form("reload_%s").c_str()))) {
            Human_Weapon* ops = Weapon_Ops();
            // Completes a RaiseWeapon that came before the weapon was aimed: that call only left
            // HUMAN_FIRE_REQUESTED, and for an NPC the fire starts here, in primary mode.
            if ((Type_Bits() & CLASS_NPC_HUMAN) && (state & HUMAN_FIRE_REQUESTED) && ops)
                ops->StartFire(0);
            state |= HUMAN_AIMED;
            // The offsets are sampled at this moment and kept; GetAimAngles, AimAt and
            // ApplyAimAngles work with the stored values and do not ask the weapon again.
            weapon_yaw_offset = ops ? ops->YawOffset() : 0.0f;
            weapon_pitch_offset = ops ? ops->PitchOffset() : 0.0f;
        }
    } else if (e == "null_angle") {
        weapon_yaw_offset = 0;
        state &= ~HUMAN_AIMED;
    } else if (e == "hide_weapon") {
        // Second half of HideWeapon, which only starts the hide action and leaves the weapon held.
        // The pointer is cleared after DetachWeaponFromHand, because that method returns at once
        // when there is no weapon.
        if (weapon) {
            weapon->fields.flags |= ENTITY_PASSIVE;
            state &= ~HUMAN_HIDE_PENDING;
            DetachWeaponFromHand();
            weapon = nullptr;
            weapon_yaw_offset = 0;
        }
    } else if (e == "drop_weapon") {
        DropWeapon();
    } else if (e == "local_move") {
        if (state & HUMAN_PLAYER_BODY)
            state |= HUMAN_LOCAL_MOVE;
    } else if (e == "throw_grenade" || e == "show_grenade") {
        if (weapon)
            weapon->fields.flags = e == "throw_grenade" ? weapon->fields.flags | ENTITY_PASSIVE
                                                        : weapon->fields.flags & ~ENTITY_PASSIVE;
    } else if (!On_Body_Event(e)) {
        Dynamic_Entity_class::OnEvent(event);
    }
}

// ---- drawing and hiding ----

void CHuman::DrawWeapon(const char* name) {
    // Draws in one step when the hand is empty or already holds the item, otherwise in two: hide
    // now, draw by request later. A name that is not found while a weapon is held still puts that
    // weapon away, since null differs from it.
    if (!name || (state & HUMAN_DEAD))
        return;
    Model_Entity_class* item = Find_Item(name);
    if (weapon && weapon != item) {
        // The held weapon is put away first; the new one is drawn by the queued request.
        HideWeapon();
        // HideWeapon has just started an action in weapon_action, and the queue runs a weapon
        // request only when no gesture, weapon or stance action is running. The draw therefore
        // waits for the hide to end and then enters this method again.
        HumanActionRequest request;
        request.type = HUMAN_REQUEST_DRAW_WEAPON;
        request.channel = HUMAN_CHANNEL_WEAPON;
        request.name = name;
        RequestAction(request);
        return;
    }
    if (!item)
        item = weapon;
    if (!item)
        return;
    weapon = Watch(item);
    // Undoes the passive flag that the hide_weapon event sets when a weapon is put away.
    weapon->fields.flags &= ~ENTITY_PASSIVE;
    Start(Weapon_Form("draw_%s").c_str(), &weapon_action);
    AttachWeaponToHand();
    weapon->Set_Flags(EXEC_WATCHED);
    // Takes effect at the "set_modifier" event, where On_Body_Event copies this rate to the key
    // states of the hands group. Reload sets it back to 1.
    weapon_motion_rate = OTHERS_WEAPON_RATE;
    Send_Notice(MESSAGE_WEAPON_DRAWN);
}

// Starts putting the weapon away; the weapon stays held until the hide_weapon event detaches it.
// Code that needs the hand empty at once must detach and clear it itself, as PlaceObjectInFront
// does.
void CHuman::HideWeapon() {
    // Cleared before the LowerWeapon calls on purpose of order: LowerWeapon speeds up the firing
    // nodes only while one of these flags is set, so hiding skips that step.
    state &= ~(HUMAN_AIMED | HUMAN_FIRE_REQUESTED);
    // Both modes are lowered because fire may be running in either one.
    LowerWeapon(1);
    LowerWeapon(0);
    weapon_motion_rate = OTHERS_WEAPON_RATE;
    Start(Weapon_Form("hide_%s").c_str(), &weapon_action);
}

// Does nothing when the weapon already has a parent, so drawing a weapon that is in the hand does
// not attach it twice.
void CHuman::AttachWeaponToHand() {
    if (!weapon || weapon->Parent())
        return;
    CModel* m = Model();
    // The attachment node is found by the weapon's name: a weapon named "Rifle" would need a node
    // "Rifle link" in the human's model. Without that node the weapon gets no parent, but its
    // holder and the right_hand action link are still set.
    const std::string link = std::string(weapon->Name().Text()) + " link";
    const CModelNode* node = m ? m->FindNode(link.c_str(), false) : nullptr;
    weapon->fields.flags |= ENTITY_NO_REATTACH | 0x10000;
    if (node)
        weapon->AttachTo(this, node->index, false);
    if (auto* game_weapon = dynamic_cast<CWeapon*>(weapon))
        game_weapon->Set_Holder(this);
    if (CActions* a = Actions())
        a->LinkTo(weapon->Actions(), "right_hand");
}

// Reverses AttachWeaponToHand but leaves the weapon pointer set; the caller clears it afterwards.
// For holders other than the player the 0x10000 flag stays on.
void CHuman::DetachWeaponFromHand() {
    if (!weapon)
        return;
    weapon->fields.flags &= ~ENTITY_NO_REATTACH;
    if (Type_Bits() & CLASS_PLAYER)
        weapon->fields.flags &= ~0x10000u;
    weapon->Detach();
    if (auto* game_weapon = dynamic_cast<CWeapon*>(weapon))
        game_weapon->Set_Holder(nullptr);
    if (CActions* a = Actions())
        a->Unlink();
}

// When no ready action can be started, the weapon counts as aimed at once instead of waiting for
// the check_angle event, which sets the same flag.
void CHuman::StartReadyAnimation() {
    if (!Start(Weapon_Form("ready_%s").c_str(), &weapon_action))
        state |= HUMAN_AIMED;
}

// ---- firing ----

void CHuman::RaiseWeapon(int mode) {
    Human_Weapon* ops = Weapon_Ops();
    if (!weapon)
        return;
    // The player's body gets no ready action here; its weapon_action is cleared, which also stops
    // it from holding back queued weapon requests.
    if (Type_Bits() & CLASS_PLAYER)
        weapon_action = nullptr;
    else
        Start(Weapon_Form("ready_%s").c_str(), &weapon_action);
    // An aimed weapon fires now. Otherwise the wish is only recorded, and check_angle picks it up
    // for an NPC once the weapon is aimed.
    if (state & HUMAN_AIMED) {
        if (ops)
            ops->StartFire(mode);
    } else {
        state |= HUMAN_FIRE_REQUESTED;
    }
    // Puts the firing nodes back to normal speed, undoing the factor of 20 that LowerWeapon may
    // have left on them.
    if (ops && ops->Capacity(mode) >= 2) {
        Set_Node_Speed(Model(), FIRING_NODE, 1.0f);
        if (Table_State(CHumanActionTable::TWO_HANDED))
            Set_Node_Speed(Model(), SECOND_HAND_NODE, 1.0f);
    }
}

// Stops the given mode. Everyone but the player also starts the free action, and the weapon is
// told to stop even during a reload; the node speeds and the request flag are handled only past
// the test further down.
void CHuman::LowerWeapon(int mode) {
    Human_Weapon* ops = Weapon_Ops();
    if (!weapon)
        return;
    if (!(Type_Bits() & CLASS_PLAYER))
        Start(Weapon_Form("free_%s").c_str(), &weapon_action);
    if (ops)
        ops->StopFire(mode);
    // During a reload, or with a single-shot value below 2 in this mode, the method ends here and
    // HUMAN_FIRE_REQUESTED keeps its value.
    if (Table_State(CHumanActionTable::RELOAD) || !ops || ops->SingleShot(mode) < 2)
        return;
    if (state & (HUMAN_AIMED | HUMAN_FIRE_REQUESTED)) {
        Set_Node_Speed(Model(), FIRING_NODE, 20.0f);
        if (Table_State(CHumanActionTable::TWO_HANDED))
            Set_Node_Speed(Model(), SECOND_HAND_NODE, 20.0f);
    }
    state &= ~HUMAN_FIRE_REQUESTED;
}

// Returns true only when a new shoot action began, and only then is the shot announced. While a
// shoot or reload is still in progress none is started, yet the weapon's finish_fire_wait action
// is started regardless.
bool CHuman::PlayFireAnimation(bool alternate) {
    if (!weapon)
        return false;
    RunningAction* shot = nullptr;
    if (!Table_State(CHumanActionTable::SHOOT_WEAPON) && !Table_State(CHumanActionTable::RELOAD))
        shot = Start(Weapon_Form(alternate ? "shoot_alt_%s" : "shoot_%s").c_str(), &weapon_action);
    Start_On(weapon, "finish_fire_wait");
    if (!shot)
        return false;
    Send_Notice(MESSAGE_SHOT_HEARD);
    return true;
}

// The human's own shot effect is made only for a body that is not the player's and has an aimed
// weapon. The weapon's do_shot action is started in every case.
void CHuman::FireShot() {
    if (!(state & HUMAN_PLAYER_BODY) && weapon && (state & HUMAN_AIMED)) {
        // While the body is bent by hits, the shot follows the weapon's actual direction;
        // otherwise it follows the direction AimAt stored last.
        Vector3D direction =
            !hit_bends.empty() ? weapon->fields.orientation.Column(0) : look_direction;
        // Accuracy 100 gives no spread, accuracy 60 gives 40 * 0.00523598 = 0.209 radians (about
        // 12 degrees), accuracy 0 about 30 degrees. Values above 100 would turn negative and are
        // skipped by the test below.
        const float spread = (100.0f - accuracy) * SPREAD_PER_POINT;
        if (spread > 0)
            direction.Random_Spread(spread);
        OnShotFired();
        if (Human_Weapon* ops = Weapon_Ops())
            ops->ShotEffect(*this, fields.position, direction);
        PlayFireAnimation(false);
    }
    Start_On(weapon, "do_shot");
}

void CHuman::Reload() {
    if (!weapon || (state & HUMAN_DEAD))
        return;
    // The weapon is not aimed during the reload, so FireShot makes no shot effect and RaiseWeapon
    // only records a request. FinishReload sets the flag again.
    state &= ~HUMAN_AIMED;
    weapon_motion_rate = 1.0f;
    if (Human_Weapon* ops = Weapon_Ops())
        ops->Reload(*this);
    Start_On(weapon, "reload");
    Start(Weapon_Form("reload_%s").c_str(), &weapon_action);
}

// Looks at the primary magazine only, and waits until the shoot action is over so that the last
// shot is not cut short. Without a weapon interface it does nothing.
void CHuman::Reload_Empty_Weapon() {
    Human_Weapon* ops = Weapon_Ops();
    if (ops && ops->Loaded(0) == 0 && !Table_State(CHumanActionTable::SHOOT_WEAPON))
        Reload();
}

// Has no effect while the body's own reload action is still listed, so a weapon that reports its
// end early cannot make the human aim before the animation is done.
void CHuman::FinishReload() {
    const CActions* a = Actions();
    if (!weapon || (a && a->IsActionListed(Weapon_Form("reload_%s").c_str())))
        return;
    Start_On(weapon, "finish_reload");
    state |= HUMAN_AIMED;
}

// The mode being left is the one lowered: switching to alternate stops mode 0, switching back
// stops mode 1. Without this, fire begun in the old mode would not be told to stop.
void CHuman::SetAlternateFire(bool on) {
    if (on) {
        state |= HUMAN_ALTERNATE_FIRE;
        LowerWeapon(0);
    } else {
        state &= ~HUMAN_ALTERNATE_FIRE;
        LowerWeapon(1);
    }
}

// ---- aim ----

void CHuman::SetControlled(bool on) {
    aim_blend = 0;
    aim_body_yaw = 0;
    state = on ? state | HUMAN_AIM_ON : state & ~HUMAN_AIM_ON;
    if (!(state & HUMAN_PLAYER_BODY))
        Start("controlled");
}

namespace {

// The turn limit of the body descriptor: while shooting, otherwise (radians).
float Turn_Limit(const CModel* model, bool shooting) {
    // A model without this kind of descriptor may turn its upper body 90 degrees to either side,
    // shooting or not.
    const auto* body = model ? dynamic_cast<const CBodyDesc21*>(model->Body_Desc()) : nullptr;
    if (!body)
        return PI / 2;
    return shooting ? body->values[0] : body->values[1];
}

// Brings an angle into -PI..PI by whole turns: 4.0 becomes 4.0 - 6.283 = -2.283, the same
// direction the short way round.
float Wrap_Pi(float a) {
    while (a > PI)
        a -= TWO_PI;
    while (a < -PI)
        a += TWO_PI;
    return a;
}

} // namespace

// Computes the angles toward a point without moving anything: yaw is the share the upper body can
// take, remainder what the whole body would have to turn. AimAt makes a similar split but also
// acts on it.
void CHuman::GetAimAngles(const Vector3D& point, float& yaw, float& remainder, float& pitch) {
    // For the player's body the point is not a place in the world: its y component carries the
    // pitch with its sign reversed.
    if (state & HUMAN_PLAYER_BODY) {
        yaw = weapon_yaw_offset;
        remainder = 0;
        pitch = -point.y;
        return;
    }
    const Vector3D d = point - fields.position;
    const Vector3D forward = fields.orientation.Column(0), left = fields.orientation.Column(1);
    const float angle = Wrap_Pi(std::atan2(d.Dot(left), d.Dot(forward)));
    const float limit = Turn_Limit(Model(), Table_State(CHumanActionTable::SHOOT_WEAPON));
    // Positive angles lie to the left. With a limit of 1.571, a target at 2.094 (120 degrees left)
    // gives body 1.571 and remainder 0.523; a target at 1.0 gives body 1.0 and remainder 0.
    float body = std::max(-limit, std::min(limit, angle));
    remainder = angle - body;
    if (std::fabs(body) < 0.005f)
        body = 0;
    // The weapon's offset is added after the limit, so yaw can exceed the limit by that much.
    // AimAt adds it before limiting instead.
    yaw = body + weapon_yaw_offset;
    const float horizontal = std::sqrt(d.Dot(forward) * d.Dot(forward) + d.Dot(left) * d.Dot(left));
    pitch = std::atan2(d.Dot(fields.orientation.Column(2)), horizontal);
}

// Points the body, the weapon and look_direction at a place, raising or lowering the weapon as
// needed. Returns true when part of the turn is left over and turn_body forbids making it, so the
// caller learns that the target is outside the reach of the upper body.
bool CHuman::AimAt(const Vector3D& point, bool turn_body, bool smooth, bool aim_weapon) {
    float remainder = 0, pitch = 0;
    // The player's body only gets its angles applied, with the point again carrying the pitch in
    // y; it is neither turned nor made to raise or lower the weapon here.
    if (state & HUMAN_PLAYER_BODY) {
        aim_body_yaw = weapon_yaw_offset;
        pitch = -point.y;
        ApplyAimAngles(aim_body_yaw, pitch);
        return false;
    }
    const Vector3D d = point - fields.position;
    const Vector3D forward = fields.orientation.Column(0), left = fields.orientation.Column(1);
    float angle = std::atan2(d.Dot(left), d.Dot(forward)) + weapon_yaw_offset;
    angle = std::max(-TWO_PI, std::min(TWO_PI, angle));
    const bool shooting = Table_State(CHumanActionTable::SHOOT_WEAPON);
    const float limit = Turn_Limit(Model(), shooting);
    aim_body_yaw = std::max(-limit, std::min(limit, angle));
    remainder = angle - aim_body_yaw;
    if (std::fabs(aim_body_yaw) < 0.005f)
        aim_body_yaw = 0;
    // While shooting, each call moves 0.05 radians from the upper body to the whole body: yaw 0.30
    // with remainder 0 becomes 0.25 and 0.05. The sum stays the same, so the aim holds while the
    // legs gradually come round. Below 0.05 the yaw is simply zeroed.
    if (shooting && turn_body && smooth) {
        if (std::fabs(aim_body_yaw) < 0.05f) {
            aim_body_yaw = 0;
        } else {
            const float step = aim_body_yaw > 0 ? 0.05f : -0.05f;
            aim_body_yaw -= step;
            remainder += step;
        }
    }
    if (turn_body && std::fabs(remainder) > 0.001f)
        Rotate(remainder);

    Human_Weapon* ops = Weapon_Ops();
    const int mode = Mode_Of(state);
    // True only with a weapon, its interface and aim_weapon set, which is why the branch that
    // raises the weapon may use ops without a test of its own. The distance is measured from the
    // weapon, not from the human.
    const bool in_range = aim_weapon && weapon && ops &&
                          (point - weapon->fields.position).Length() < ops->Range(mode);
    const bool left_over = std::fabs(remainder) >= 0.001f;
    const CActions* a = Actions();
    const bool reloading = a && a->IsActionListed(Weapon_Form("reload_%s").c_str());
    // Raise only when the target can be faced, either within the limit or by turning the body. A
    // weapon that is already aimed and has a holder is not raised again, and a reload is not
    // interrupted.
    if (weapon && aim_weapon && in_range && (!left_over || turn_body)) {
        if ((!(state & HUMAN_AIMED) || !ops->HasHolder()) && !reloading)
            RaiseWeapon(mode);
    } else if (ops && ops->HasHolder() &&
               (!in_range || ((state & HUMAN_AIMED) && aim_weapon && left_over && !turn_body))) {
        LowerWeapon(mode);
    }

    const float horizontal = std::sqrt(d.Dot(forward) * d.Dot(forward) + d.Dot(left) * d.Dot(left));
    pitch = std::atan2(d.Dot(fields.orientation.Column(2)), horizontal);
    ApplyAimAngles(aim_body_yaw, pitch);
    // A point exactly at the human's position has no direction, so the previous look_direction is
    // kept for FireShot.
    if (d.Length() > 0)
        look_direction = d.Normalized();
    return left_over && !turn_body;
}

namespace {

// The rest frame of a node: its compound's stored placement, else none.
Matrix3D Rest_Rotation(const CModel& model, uint16_t node) {
    const CModelNode* n = model.Node(node);
    if (n && n->element && n->element->GetKind() == ELEMENT_COMPOUND)
        return static_cast<const CCompoundObject*>(n->element)->rest_rotation;
    return Matrix3D::Identity();
}

bool In_Group(const ActionGroup* group, uint16_t node) {
    return group && std::find(group->nodes.begin(), group->nodes.end(), node) != group->nodes.end();
}

// The node's nearest compound above it (through its link), or MODEL_NO_NODE.
uint16_t Parent_Part(const CModel& model, uint16_t node) {
    // Goes up two steps because a link node lies between a part and the part above it.
    const CModelNode* n = model.Node(node);
    const CModelNode* link = n ? model.Node(n->parent) : nullptr;
    return link ? link->parent : MODEL_NO_NODE;
}

} // namespace

// Each rotation is built from the node's rest frame and not from its current one, so repeated
// calls do not add up.
void CHuman::ApplyAimAngles(float yaw, float pitch) {
    (void)yaw; // the upper part turns by the stored aim body yaw
    CModel* m = Model();
    if (!m)
        return;
    // Head: the nodes of the group whose parent part is outside it nod by the pitch (less while
    // crouched) and the weapon's pitch offset; the head itself also turns by the yaw offset. The
    // head stays with its own controller while that is on.
    const uint16_t only_head = only_head_group && !only_head_group->nodes.empty()
                                   ? only_head_group->nodes.front()
                                   : MODEL_NO_NODE;
    if (head_group)
        for (uint16_t node : head_group->nodes) {
            // Only the topmost nodes of the group are turned; the nodes below follow their parent,
            // and turning them as well would apply the angle twice.
            if (In_Group(head_group, Parent_Part(*m, node)))
                continue;
            if (node == only_head && (state & HUMAN_HEAD_ON))
                continue;
            // With pitch 0.5 and no weapon offset the nod is -0.3; crouched it becomes -0.3 -
            // 0.785 = -1.085.
            float nod = pitch * -0.6f + weapon_pitch_offset;
            if (state & HUMAN_CROUCHED)
                nod -= PI / 4;
            Matrix3D r;
            Matrix3D::Multiply(r, Rest_Rotation(*m, node), Matrix3D::Rotation_Z(nod));
            if (node == only_head) {
                Matrix3D turned;
                Matrix3D::Multiply(turned, r, Matrix3D::Rotation_X(-weapon_yaw_offset));
                r = turned;
            }
            m->SetNodeLocalTransform(node, &r, nullptr);
        }
    // Upper part: the nodes whose parent part is outside it lean by the pitch and turn by the
    // aim body yaw.
    if (upper_part_group)
        for (uint16_t node : upper_part_group->nodes) {
            if (In_Group(upper_part_group, Parent_Part(*m, node)))
                continue;
            // The upper part takes a fifth of the pitch, reversed: pitch 0.5 leans it by -0.1
            // radians, while the yaw is taken in full.
            Matrix3D lean, r;
            Matrix3D::Multiply(lean, Matrix3D::Rotation_Y(pitch * -0.2f),
                               Matrix3D::Rotation_Z(aim_body_yaw));
            Matrix3D::Multiply(r, Rest_Rotation(*m, node), lean);
            r.Orthonormalize();
            m->SetNodeLocalTransform(node, &r, nullptr);
        }
}

// ---- putting things down ----

namespace {

constexpr uint32_t PLACE_QUERY_FLAGS = VQ_POLYGONS | VQ_ENTITIES;

// A model's box turned by a frame and placed at a point.
OrientedBox3D Turned_Box(const Box3D& bounds, const Matrix3D& frame, const Vector3D& at) {
    OrientedBox3D box;
    box.From_Box(bounds);
    // The centre is turned along with the box because a model's bounds need not be centred on its
    // origin; adding it unturned would shift the box sideways.
    Vector3D centre = box.center;
    centre.Rotate(frame);
    box.center = at + centre;
    // The frame keeps its directions in columns while the box expects them as rows, hence the
    // transpose.
    box.axes = frame.Transposed();
    return box;
}

// Whether the box meets anything in the human's space (the human and what hangs on it left
// out).
bool Meets_Something(CHuman& human, Space_class* space, const OrientedBox3D& box) {
    HitList* met = WorldCollision::Query_Volume(space, &human, nullptr, &box, PLACE_QUERY_FLAGS);
    // Read before the list is released, since the list must not be used afterwards.
    const bool found = met && met->found;
    HitList::Release(met);
    return found;
}

// Where the world lets a thing go from the human along a direction: the sweeping box (in the
// frame of the direction, the human's left axis and their cross product) moves `distance` from
// the human's position against the world's polygons and bodies and stops 0.01 of the sweep
// short of the first contact; the thing's box must overlap nothing there. False when no more
// than 0.01 of the sweep is free or the spot is taken. Outside a space every spot is free.
bool Free_Spot(CHuman& human, const Box3D& sweeping, const Box3D& thing, const Vector3D& along,
               float distance, Vector3D& spot, Matrix3D& frame) {
    const Vector3D left = human.fields.orientation.Column(1);
    frame = Matrix3D::From_Columns(along, left, along.Cross(left));
    spot = human.fields.position;
    Space_class* space = Space_Entity_class::Get_Space(&human);
    if (!space)
        return true;
    const Vector3D sweep = along * distance;
    // Starts beyond the end of the sweep, so an untouched value means no contact and is cut to 1
    // below.
    float first = 2.0f;
    WorldCollision::Sweep_Box(nullptr, PLACE_QUERY_FLAGS, &human,
                              Turned_Box(sweeping, frame, human.fields.position), &sweep, &first,
                              0);
    const float free_part = std::min(first, 1.0f);
    if (free_part <= 0.01f)
        return false;
    // A contact at 0.5 of the sweep places the thing at 0.49, and a sweep without contact ends at
    // 0.99. The gap keeps the box from touching what stopped it.
    const Vector3D moved = sweep * (free_part - 0.01f);
    if (Meets_Something(human, space, Turned_Box(thing, frame, human.fields.position + moved)))
        return false;
    spot = human.fields.position + moved;
    return true;
}

// An entity without a model counts as a single point at its origin.
Box3D Bounds_Of(const Model_Entity_class& e) {
    const CModel* m = e.Model();
    return m ? m->bounds : Box3D{{0, 0, 0}, {0, 0, 0}};
}

} // namespace

// Puts an object down where Free_Spot finds room. A held weapon is a special case: the search only
// decides whether there is room, and the weapon is then replaced or deleted rather than moved to
// the spot.
bool CHuman::PlaceObjectInFront(Model_Entity_class* object, const Vector3D* direction) {
    if (!object)
        return false;
    // A missing or zero-length direction means straight ahead; normalizing a zero vector would
    // give no usable direction.
    const Vector3D along = direction && direction->Length() > 0 ? direction->Normalized()
                                                                : fields.orientation.Column(0);
    Vector3D spot;
    Matrix3D frame;
    const Box3D bounds = Bounds_Of(*object);
    if (!Free_Spot(*this, bounds, bounds, along, HUMAN_PLACE_DISTANCE, spot, frame)) {
        object->SetLinkedEntity(nullptr, FLT_MAX, FLT_MAX);
        return false;
    }
    if (object == weapon) {
        const std::string name = weapon->Name().Text();
        if (name == HUMAN_ROCKET_LAUNCHER) {
            // The launcher stays where it is, not drawn; an empty launcher lies in its stead.
            weapon->fields.flags |= ENTITY_PASSIVE;
            auto* empty = new Dynamic_Entity_class(
                HUMAN_EMPTY_LAUNCHER_MODEL, HUMAN_EMPTY_LAUNCHER_NAME,
                Space_Entity_class::Get_Space(this), 0, &weapon->fields.position,
                &weapon->fields.orientation, nullptr, 10, 0);
            empty->SetLinkedEntity(this, FLT_MAX, FLT_MAX);
            empty->fields.flags &= ~(0x2u | ENTITY_PASSIVE);
            empty->Wake();
            return true;
        }
        // The order matters: hiding and detaching both need the weapon pointer, so deletion comes
        // after them and the pointer is cleared last.
        HideWeapon();
        DetachWeaponFromHand();
        Delete_Execute(weapon);
        weapon = nullptr;
        return true;
    }
    // Comes before the position is written, because leaving the inventory places the item at the
    // human and would otherwise override the spot.
    Take_From_Inventory(*object);
    object->SetLinkedEntity(this, FLT_MAX, FLT_MAX);
    if (auto* body = dynamic_cast<Dynamic_Entity_class*>(object)) {
        // The resting flag is cleared so that the body moves; along has length 1, so it starts at
        // one unit of speed in the chosen direction.
        body->Physics_Flags() &= ~PHYSICS_RESTING;
        body->Velocity() = along;
    }
    object->fields.position = spot;
    object->fields.orientation = frame;
    object->fields.flags = (object->fields.flags & ~(0x2u | ENTITY_PASSIVE)) | ENTITY_MOVED;
    object->Wake();
    return true;
}

// The first direction, 0.5 ahead and 0.7 up, points about 54 degrees above the horizontal;
// PlaceObjectInFront normalizes it. The result tells whether the weapon was put down, but the hand
// is also emptied when it was not.
bool CHuman::DropWeapon() {
    if (!weapon)
        return false;
    // Up and ahead first, then straight ahead.
    const Vector3D up_front =
        fields.orientation.Column(0) * 0.5f + fields.orientation.Column(2) * 0.7f;
    const Vector3D ahead = fields.orientation.Column(0);
    for (const Vector3D* direction : {&up_front, &ahead})
        if (PlaceObjectInFront(weapon, direction))
            return true;
    // No room: the weapon is put away and forgotten where it is.
    HideWeapon();
    // Tested again because the hide_weapon event clears the pointer, and it may already have come
    // while the hide action was being started.
    if (weapon)
        weapon->Detach();
    weapon = nullptr;
    return false;
}

// Succeeds for every item that is not null, since the human's own position serves as the last
// resort.
bool CHuman::DropItem(Model_Entity_class* item) {
    if (!item)
        return false;
    // With something around, the nearest free end of HUMAN_DROP_DIRECTIONS casts of the human's
    // box from ahead toward the left; else, or when none is free, at the human's feet.
    Vector3D at = fields.position;
    // This shorter link time stays only for an item left at the human's feet; a free spot found
    // below replaces it with FLT_MAX.
    float link_time = 10.0f;
    Space_class* space = Space_Entity_class::Get_Space(this);
    const Vector3D reach(2, 2, 2);
    const Box3D around{fields.position - reach, fields.position + reach};
    HitList* near =
        space ? WorldCollision::Query_Volume(space, this, &around, nullptr, PLACE_QUERY_FLAGS)
              : nullptr;
    const bool something = near && near->found;
    HitList::Release(near);
    if (something) {
        const Vector3D forward = fields.orientation.Column(0), left = fields.orientation.Column(1);
        float best = FLT_MAX;
        for (int i = 0; i < HUMAN_DROP_DIRECTIONS; ++i) {
            // Steps of 18 degrees: index 0 is straight ahead and index 5 is exactly left.
            const float a = float(i) * 0.314159f;
            const Vector3D along = forward * std::cos(a) + left * std::sin(a);
            Vector3D spot;
            Matrix3D frame;
            // The human's box is swept, which asks for a path as wide as the person, while the
            // item's own box decides whether the end spot is taken.
            if (!Free_Spot(*this, Bounds_Of(*this), Bounds_Of(*item), along, HUMAN_DROP_DISTANCE,
                           spot, frame))
                continue;
            const float d = (spot - fields.position).Length();
            // Strictly nearer, so of two equal distances the earlier direction, closer to straight
            // ahead, wins.
            if (d < best)
                best = d, at = spot, link_time = FLT_MAX;
        }
    }
    // Out of the inventory only now: taken out, it stands in the world at the human's place.
    Take_From_Inventory(*item);
    item->fields.position = at;
    item->fields.orientation = fields.orientation;
    item->SetLinkedEntity(this, link_time, FLT_MAX);
    item->fields.flags = (item->fields.flags & ~(0x2u | ENTITY_PASSIVE)) | ENTITY_MOVED;
    item->Wake();
    return true;
}

void CHuman::DropAllItems() {
    // The loop has no step of its own: DropItem takes item 0 out of the inventory, the next one
    // moves up, and the count falls to zero.
    for (CInventory* own = Inventory(); own && own->Count() > 0;) {
        Model_Entity_class* item = own->GetItem(0, 0xFFFFFFFFu);
        if (!item || !DropItem(item))
            break;
    }
}

// The highest rating among the held weapon and those carried, counting only weapons that can fire;
// 0 when there is none.
float CHuman::GetBestWeaponRating() {
    CInventory* inventory = Inventory();
    float best = 0;
    const auto rate = [&](Model_Entity_class* item) {
        auto* w = dynamic_cast<CWeapon*>(item);
        if (!w)
            return;
        // Primary fire alone decides: an empty magazine still counts as armed when the inventory
        // holds rounds for it, while a weapon with only alternate rounds does not.
        const bool armed = !w->Empty(false) || (inventory && w->CountRounds(inventory, false) > 0);
        if (armed)
            best = std::max(best, w->GetRating());
    };
    rate(weapon);
    if (inventory)
        for (int i = 0; i < inventory->Count(); ++i)
            if (Model_Entity_class* item = inventory->Real_At(i); item && item != weapon)
                rate(item);
    return best;
}

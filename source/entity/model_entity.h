// Model_Entity_class: the base of every game entity placed in the world (props, doors, lamps,
// items and weapons, humans, the player, cars). It joins a spatial entity of the world, a
// kernel object that runs every frame, and an animated model instance; on top of them it keeps
// its orientation and world position, a tint, the owner player of a network game, a parent link
// that hangs it on a part of another entity, the children hung on its own parts, a linked
// entity with a time and distance limit, the referrers, and the last attacker and weapon.
//
// Interfaces: the spatial entity (Space_Entity_class) is the primary one; the kernel knows the
// entity through its ExecuteObject part and turns it back with Model_Entity_class::From_Execute
// (type bit CLASS_MODEL_ENTITY). The spatial database reads the fields it needs through
// Model_Fields(); the world layer deletes and forgets placed entities through Placed_Entity; the
// model keeps the entity's list of dynamic-light nodes through Dynamic_Light_Node_Owner.
//
// Links between entities: every pointer an entity keeps to another (parent, children, linked
// entity, referrers, last attacker and weapon) is cleared when the other dies: both sides of a
// parent link are undone by either side's destructor, and the others are watched through the
// kernel's destroy listeners. The parent named by a saved game is kept as a kernel id until it
// is attached again after loading.
//
// Main thread only.
#pragma once

#include "core/bounds.h"
#include "core/math3d.h"
#include "kernel/entity_view.h"
#include "model/actions.h"
#include "model/damage.h"
#include "model/model.h"
#include "space/space_entity.h"
#include "world/light_receiver.h"
#include "world/placed_entities.h"

#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

class CActions;
class FileClass;
struct Entity_Save_Header;
class Model_Action_Target;
class Picture;
struct RunningAction;

// Entity flags (the entity flags word, Model_Entity_Fields::flags).
constexpr uint32_t ENTITY_KEEP_OUT_OF_DISAPPEAR = 0x1; // a damaged car stays out of fading
constexpr uint32_t ENTITY_PASSIVE = 0x4;      // carried by a parent, not simulated by itself
constexpr uint32_t ENTITY_DRAWN = 0x8;        // set by every draw
constexpr uint32_t ENTITY_MOVED = 0x10;       // moved this frame: placed and relit
constexpr uint32_t ENTITY_AWAKE = 0x20;       // kept by the physical entity
constexpr uint32_t ENTITY_ALIVE = 0x40;       // set at construction, cleared by the destructor
constexpr uint32_t ENTITY_OWNED_HERE = 0x80;  // owned by this player
constexpr uint32_t ENTITY_OWNS_MODEL = 0x100; // deletes its model instance
constexpr uint32_t ENTITY_FRESH = 0x400;      // cleared at the start of every Execute
constexpr uint32_t ENTITY_TINTED = 0x800;     // SetColor was called
constexpr uint32_t ENTITY_CREATION_SENT = 0x1000;
constexpr uint32_t ENTITY_MOVED_LATELY = 0x2000; // set after every frame in which it moved
constexpr uint32_t ENTITY_REPLICATED = 0x4000;   // exists on every player's machine
constexpr uint32_t ENTITY_OWN_DESCRIPTION = 0x20000;
constexpr uint32_t ENTITY_NO_REATTACH = 0x40000; // not hung on its saved parent after loading
constexpr uint32_t ENTITY_CONSTRUCTED = 0x200000;
constexpr uint32_t ENTITY_LADDER = 0x400000;
constexpr uint32_t ENTITY_ANY_SIZE = 0x800000;
constexpr uint32_t ENTITY_SETTLING = 0x1000000;
constexpr uint32_t ENTITY_IN_DISAPPEAR = 0x4000000;
constexpr uint32_t ENTITY_NOT_SAVED = 0x8000000;
constexpr uint32_t ENTITY_LOADED = 0x10000000;
constexpr uint32_t ENTITY_LINK_UPDATED = 0x20000000; // the link update has run at least once
constexpr uint32_t ENTITY_NOT_CARRIED = 0x40000000;  // the holder's Execute does not carry it
// The construction value: 0x200400 with ENTITY_DRAWN, ENTITY_ALIVE and ENTITY_OWNED_HERE. The
// model-ownership bit ENTITY_OWNS_MODEL is set only when the entity made its own instance.
constexpr uint32_t ENTITY_CONSTRUCTION_FLAGS =
    ENTITY_CONSTRUCTED | ENTITY_FRESH | ENTITY_DRAWN | ENTITY_ALIVE | ENTITY_OWNED_HERE;

// Model flags (the entity's second word, mostly about its model).
constexpr uint32_t ENTITY_MODEL_MARKS = 0x1;
constexpr uint32_t ENTITY_MODEL_MARKS_FADING = 0x2;
constexpr uint32_t ENTITY_MODEL_VOICES = 0x4; // sound voices on parts follow the entity
constexpr uint32_t ENTITY_MODEL_TIMERS = 0x8;
constexpr uint32_t ENTITY_MODEL_HEAT_GLOW = 0x40;
constexpr uint32_t ENTITY_MODEL_RELIGHT = 0x100000; // lighting must be recomputed
constexpr uint32_t ENTITY_MODEL_STORED = 0x400000;  // stored in an inventory

// Flags of the model's root body (CBodyDesc::hull_flags) read at construction.
constexpr uint32_t ROOT_BODY_VOICES = 0x20000;
constexpr uint32_t ROOT_BODY_STORED = 0x400;
// The model flag word bit of a model that is in range at any distance.
constexpr uint32_t MODEL_ALWAYS_IN_RANGE = 0x20000;
// The model flag word bits of a lit model and of a model with light parts.
constexpr uint32_t MODEL_LIT = 0x10000;
constexpr uint32_t MODEL_LIGHT_PARTS = 0x40000;

constexpr uint16_t ENTITY_NO_LINK = 0xFFFF;
// Part-table flag (CModel::Node_Flags) of a link part that keeps a link state while an entity
// hangs on it: the six run-time words of its link element. Detach drops that state and
// refreshes the parent model's part states.
constexpr uint32_t NODE_KEEPS_LINK_STATE = 0x800;
// The y coordinate of an entity made without a position.
constexpr float ENTITY_NO_POSITION_Y = -10000.0f;

class Model_Entity_class;
class Light_Entity_class;
class Light_class;

// A placement that overrides the entity's own for one draw: the position replaces the entity's,
// the rotation is applied after its orientation.
struct Entity_Placement {
    Vector3D position;
    Matrix3D rotation = Matrix3D::Identity();
};

// An effect object hung on an entity, owned by it.
class Entity_Attached_Effect : public Engine_Allocated {
  public:
    virtual ~Entity_Attached_Effect() = default;
};

// What an entity finds in the items table for its own name among its model's item records.
struct Model_Entity_Item_Record {
    float mission_price = 0;
    const String_class* description = nullptr;
    Picture* picture = nullptr;
};

// The physical entity that the actions' CreateObject made, as the model entity links it.
class Entity_Spawned : public Action_Spawned {
  public:
    virtual Model_Entity_class& Spawned_Entity() = 0;
    // The entity credited with what the object does (a projectile's launcher).
    virtual void Set_Creator(Model_Entity_class* creator) = 0;
};

// The services above the model entity that other subsystems install (all optional; a null hook
// means the service does not exist).
struct Model_Entity_Services {
    // The scene renderer's range margin (MMVD x zoom scale), world units; written every frame.
    float range_margin = 0;
    // The render device's mark floor: fading marks stop at it.
    float mark_floor = 25.0f;
    // This machine's network player id (the transport's); null: no transport, owner 0.
    uint32_t (*own_player_id)() = nullptr;
    // Takes step off every active mark of the model's parts, none below floor; returns whether
    // a mark is still at or above the floor.
    bool (*fade_marks)(CModel& model, float step, float floor) = nullptr;
    // The items table's own picture ("items.mt").
    Picture* (*items_picture)() = nullptr;
    // The item record of this name among the records that name the model's file.
    bool (*find_item_record)(const CModel& model, const char* name,
                             Model_Entity_Item_Record& out) = nullptr;
    // The items table's record of a name: its picture, or null.
    Picture* (*item_picture_of)(const char* name) = nullptr;
    // The player's carried items follow it (every item of every part's inventory not flagged
    // ENTITY_NOT_CARRIED is placed at the player's position in its space, radius 1.0).
    void (*carry_inventory_items)(Model_Entity_class& player) = nullptr;
    // Takes the entity out of the inventory that carries it.
    void (*remove_from_inventory)(void* inventory, Model_Entity_class& entity) = nullptr;
    // Frees the inventories of the entity's parts (its destructor, while the model still lives).
    void (*release_inventories)(Model_Entity_class& holder) = nullptr;
    // A physical entity of the model file made for the actions' CreateObject in the owner's
    // space; null: none. The object stays valid until the next call.
    Entity_Spawned* (*spawn_object)(Model_Entity_class& owner, const char* model_file,
                                    const char* name, const Vector3D& position,
                                    const Matrix3D& orientation) = nullptr;
    // The human that holds an item in its view (entity flag 0x80000, a player's view weapon),
    // with its point ahead, its view rotation (the look matrix) and its orientation; null when
    // none holds it. CreateObject of such an item spawns from that view.
    Model_Entity_class* (*view_holder)(Model_Entity_class& item, Vector3D& point_ahead,
                                       Matrix3D& view_rotation, Matrix3D& orientation) = nullptr;
};
Model_Entity_Services& Entity_Services();

class Model_Entity_class : public Executable_Entity_class,
                           public Entity_View,
                           public Placed_Entity,
                           public Dynamic_Light_Node_Owner {
  public:
    // Made in `space` (the world when null) under `name` with the kernel priority and flags.
    // position null: (0, ENTITY_NO_POSITION_Y, 0); orientation null: identity. The model: a
    // copy (owned) of `model`, or of the model library's model of `model_file` when `model` is
    // null, when model_file is given; the given model itself (not owned) without a file name.
    // skin < 0 chooses a skin by weight; a skin past the last is 0.
    Model_Entity_class(const char* model_file, const char* name, Space_class* space,
                       uint16_t kernel_flags, const Vector3D* position, const Matrix3D* orientation,
                       CModel* model, int32_t priority, int skin);
    ~Model_Entity_class() override;

    // The entity behind a kernel object, or null when it is none.
    static Model_Entity_class* From_Execute(ExecuteObject* object);

    // ---- the spatial entity's operations ----
    // Codes SPACE_EVENT_PARKED and SPACE_EVENT_LEFT_TO_OUTSIDE put the entity to sleep.
    void On_Space_Event(int code) override;
    // True for a model always in range; an attached entity answers as its parent; else
    // (radius + range margin)^2 >= squared distance.
    bool Is_In_Range(float squared_distance) override;
    Model_Entity_Fields* Model_Fields() override { return &fields; }

    // ---- the entity's own operations ----
    // Humans return their movement rate.
    virtual float GetFactor() { return 1.0f; }
    // Replication messages: state (40), quick state (41), creation (42, then the children's
    // links), owner change (45), end (53), link (75), refresh request (76).
    virtual void SendState();
    virtual void SendQuickState();
    virtual void SendCreate();
    virtual void SetOwner(uint32_t player);
    virtual void SendDestroy();
    virtual void SendLink();
    virtual void SendRefreshRequest();
    // The creations of the replicated children that no inventory carries (SendCreate's second
    // half), each followed by its link message (75) when `linked`.
    void SendChildrenCreate(bool linked);
    // Hangs this entity on part `link` of `parent` (nothing is hung when the part does not
    // exist); it sleeps and is run by the parent. An entity hung elsewhere is first taken off
    // its old parent. quiet: no link message. True.
    virtual bool AttachTo(Model_Entity_class* parent, uint16_t link, bool quiet);
    // Takes the entity off its parent and wakes it; false when it had no parent. A part flagged
    // NODE_KEEPS_LINK_STATE that held it loses its link state.
    virtual bool Detach();
    // ---- behaviour: damage, blasts, dents, named events, use and barter
    //      (model_entity_behaviour.cpp) ----
    // The services above the model entity that its behaviour asks (null: none exists).
    struct Behaviour_Hooks {
        // Whether a car has a driver or either of its two further occupants.
        bool (*car_occupied)(const Model_Entity_class& car) = nullptr;
        // The driver of a car, or null (damage to the car the player drives counts apart).
        Model_Entity_class* (*car_driver)(const Model_Entity_class& car) = nullptr;
        // The AI world's elevator advances on its arrival event; its answer is OnEvent's.
        int (*advance_elevator)(CElevator& elevator) = nullptr;
        // A physical entity that is a service point used on request rather than by coming
        // near (its service's MessageRadius below 0.001 in magnitude).
        bool (*service_on_request)(const Model_Entity_class& entity) = nullptr;
        // Whether the barter window already shows these two inventories.
        bool (*barter_shows)(void* first, void* second) = nullptr;
        // Opens the barter window of the player with its inventory and a container's.
        void (*open_barter)(Model_Entity_class& player, void* own, void* other) = nullptr;
        // A physical entity lists a part that a hit heated for its temperature step
        // (Dynamic_Entity_class::AddHeatedPart); any other entity keeps no part temperatures.
        void (*add_heated_part)(Model_Entity_class& entity, uint16_t part) = nullptr;
        // The originator recorded by a physical entity (the launcher credited with what it
        // does), or null (none recorded, or no physical entity).
        Model_Entity_class* (*originator)(const Model_Entity_class& entity) = nullptr;
        // Takes the first item out of the inventory on a part of the holder's model into the
        // world (CInventory::DeleteAt) and returns it; null when the part has no inventory or
        // nothing in it can be made an item.
        Model_Entity_class* (*take_first_item)(Model_Entity_class& holder, uint16_t part) = nullptr;
    };
    static Behaviour_Hooks& Behaviour_Services();
    // Hands the behaviour to the replication of hits (its part owner and Damage), and to the
    // cutting of parts the release of a light that goes with a piece.
    static void Install_Behaviour();
    // max(0, 1 - 16 x^2): the falloff of blasts, dents and heat around a point.
    static float Falloff(float x);
    // Kernel ids of the executable entities in the box of +-reach (world units) around the
    // entity, in the order the space finds them; empty outside a space. Notices are sent by id:
    // a receiver may delete others while it handles one.
    std::vector<uint32_t> Entity_Ids_Around(float reach);
    // The same for the box of +-reach around a point of a space (empty without a space).
    static std::vector<uint32_t> Entity_Ids_Near(Space_class* space, const Vector3D& centre,
                                                 float reach);
    // The hit points of the entity are those of the model's root body. amount: hit points
    // taken (truncated by the callers); hit_point: world point or null; attacker and weapon
    // or null; destroyed: cleared here, set by a subclass that is destroyed; no_apply: only
    // the hooks run; extra: handed to the hooks. Each of the root body's four thresholds
    // whose hook its hull flags enable (0x10, 0x8000000, 0x10000000, 0x20) calls its hook, 1 to 4
    // in order, when the hit points pass from above it to at or below it. Then message 100 goes to
    // every entity within 200 units.
    virtual void Damage(int32_t amount, const Vector3D* hit_point, Model_Entity_class* attacker,
                        Model_Entity_class* weapon, uint8_t* destroyed, bool no_apply,
                        uint32_t extra);
    virtual void OnDamageThreshold1(int32_t amount, const Vector3D* hit_point,
                                    Model_Entity_class* attacker, Model_Entity_class* weapon,
                                    uint8_t* destroyed, bool no_apply, uint32_t extra) {}
    virtual void OnDamageThreshold2(int32_t amount, const Vector3D* hit_point,
                                    Model_Entity_class* attacker, Model_Entity_class* weapon,
                                    uint8_t* destroyed, bool no_apply, uint32_t extra) {}
    virtual void OnDamageThreshold3(int32_t amount, const Vector3D* hit_point,
                                    Model_Entity_class* attacker, Model_Entity_class* weapon,
                                    uint8_t* destroyed, bool no_apply, uint32_t extra) {}
    virtual void OnDamageThreshold4(int32_t amount, const Vector3D* hit_point,
                                    Model_Entity_class* attacker, Model_Entity_class* weapon,
                                    uint8_t* destroyed, bool no_apply, uint32_t extra) {}
    // A blast of `power` hit points centred at `centre` (world) shared out over the parts
    // with a hull by Falloff of their distance; the entity loses the sum unless no_total.
    // Returns the largest share of a part's maximum hit points (0: nothing was hit).
    virtual float ApplyBlastDamage(float power, const Vector3D& centre, const Vector3D* hit_point,
                                   bool no_total, Model_Entity_class* attacker,
                                   Model_Entity_class* weapon);
    // The model's named events (light switches, explosions, part timers, elevators).
    virtual void OnEvent(const char* event) { Run_Event(event); }
    // OnEvent with its answer: the elevator's for "elev_arrived", else 0.
    int Run_Event(const char* event);
    // A container part, a known item, a door, an elevator, a service on request, a model
    // used through its "on_use" action.
    virtual bool IsUsable(uint16_t part);
    // The user trades with the inventory on `part` (flag 0 only); true when the trade is on.
    // The result pointer is not read.
    virtual bool OnBarter(Model_Entity_class* user, int flag, uint16_t part, void* result);
    // "day_autorun" or "night_autorun" by the day flag, then the static lighting.
    void OnDayNightChange() override;
    // A hit of `impulse` (world axes, N s) at `hit_point` (body coordinates) presses the mesh
    // parts in, each vertex no farther from where it started than its dent limit. Impulses
    // under 500, NPC humans and the player: nothing.
    void DentOnImpact(const Vector3D& hit_point, const Vector3D& impulse);
    // Every dented part takes its first points back.
    void RestoreDents();
    // The entity as the model's damage and cutting code sees it (owned by the entity).
    Model_Part_Owner* As_Part_Owner();
    // The entity behind a part owner, or null.
    static Model_Entity_class* From_Part_Owner(const Model_Part_Owner* owner);
    // The points of each dented part before its first dent (16-bit mesh form).
    struct Undented_Part {
        uint16_t part = 0;
        std::vector<int16_t> points;
    };
    const std::vector<Undented_Part>& Undented_Parts() const { return undented; }

  private:
    class Part_Owner_Adapter;
    std::unique_ptr<Model_Part_Owner> part_owner;
    std::vector<Undented_Part> undented;

  public:
    // Called around each full physics step with true before and false after.
    virtual void SwitchBodyModel(bool on) {}
    virtual void SetItemPicture(Picture* picture) { item_picture = picture; }
    // After a saved game placed the entity (cell null).
    virtual void EnterLocation(const Vector3D& position, Space_class* space, void* cell) {}
    // Places the entity on its parent's link, runs the children, and registers a move.
    virtual void UpdateLinkTransform(float time_step);
    virtual void ClearMovedFlag() { fields.flags &= ~ENTITY_MOVED; }
    virtual void OnActionFinished(const RunningAction& action) {}
    // The items table's picture of the entity name (stored and returned), else null with the
    // table's own picture stored.
    virtual Picture* LookupItemPicture();
    virtual Vector3D GetPosition() const { return fields.position; }

    // ---- saved games (entity_save.cpp) ----
    // The common header of the entity's record (item type 0: classes with one fill it).
    virtual void GetSaveHeader(Entity_Save_Header& header);
    // The entity's own state after the header; each class writes or reads its base's first and
    // then its own fields. Failures throw an Engine_Error.
    virtual void SaveGameEntity(FileClass& file);
    virtual void LoadGameEntity(FileClass& file);

    // ---- the kernel object's operations ----
    void Execute(float time_step) override;
    // The model's file name.
    const String_class* Secondary_Name() override;
    // Both bases' Draw: the entity at its own placement (model_entity_draw.cpp).
    void Draw() override { Draw(nullptr); }
    void OnObjectDestroyed(ExecuteObject* dying) override;
    // The end of every class's message chain (model_entity_messages.cpp): the Backspace key
    // restores every part's hit points (false, so other objects see the key too); the kind-2
    // replication messages the model entity takes (entity/entity_replication.h), true when
    // one was taken; everything else false.
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    // Once per load (EXEC_GAME_LOADED): hangs the entity on the parent a saved game named,
    // unless ENTITY_NO_REATTACH.
    void OnGameLoaded() override;
    void OnRenderInit() override;
    // Nothing while the mission hold is set; a sleeping replicated copy of another player
    // that is not fresh asks for a refresh first (in a network game).
    void Wake() override;

    // ---- Entity_View ----
    Vector3D Entity_Position() const override { return fields.position; }
    float Entity_Radius() const override { return Sphere().radius; }
    uint32_t Entity_Flags() const override { return fields.flags; }
    void Set_Entity_Flags(uint32_t flags_) override { fields.flags = flags_; }
    uint32_t Former_Id() const override { return saved_id; }

    // ---- Placed_Entity ----
    Space_Entity_class* Placed_Space_Entity() override { return this; }
    void Set_Placement_Key(uint32_t key) override { placement_key = key; }
    // The kernel's deferred deletion (at once when no kernel exists).
    void Delete_Placed_Entity() override;

    // ---- Dynamic_Light_Node_Owner ----
    // Deletes a light (a Light_class) the entity made for one of its model's light nodes.
    void Destroy_Dynamic_Light(void* light) override;

    // ---- drawing and lighting (model_entity_draw.cpp) ----
    // Draws the entity at its placement, or at `placement` when given; true when its parts
    // went to the mesh pipeline. Its decisions stay in Model_Draw_Frame() until the next draw.
    virtual bool Draw(const Entity_Placement* placement);
    // Sets ENTITY_DRAWN: the entity is drawn in this frame's drawing. The flag stays set until
    // the next drawing begins (Begin_Drawing).
    void Mark_Drawn();
    // Called where a frame's drawing begins: clears ENTITY_DRAWN of every entity marked drawn
    // (or made) since the last call, and only of those, so that the flag reads "drawn in this
    // frame's drawing".
    static void Begin_Drawing();
    // Builds the lights of the model's light parts for the current day or night (models
    // flagged MODEL_LIGHT_PARTS only).
    virtual void ComputeStaticLighting();
    // The candidate lights, the choice of the strongest four and the colour sums; up to three
    // vertex lights when factor > 0 (their colours times factor).
    virtual void ChooseLights(float factor);
    // The share of sunlight that reaches the entity (sun_exposure[0]), while
    // ENTITY_MODEL_RELIGHT is set.
    virtual void UpdateSunExposure();
    // Parts of element kind ELEMENT_DYNAMIC_LIGHT that have polygons: nothing here.
    virtual void DrawSpecialPart(uint16_t part) {}

    // ---- drawing into a rectangle, one part, quad parts, marks, lights after a move
    //      (model_entity_draw_extra.cpp) ----
    // Draws the model fitted into the screen rectangle rect (x0, y0, x1, y1, pixels) for the
    // HUD and the menus: the entity at the origin in `orientation`, the camera far enough for
    // the sphere `bounds` (model space) to fit, a fixed white light from the camera, no fog, no
    // size test, shadow, marks or drawn flag. The viewport, camera and clip planes come back.
    virtual void DrawInRect(const float* rect, const Matrix3D& orientation, const Sphere3D& bounds);
    // Draws one part of the model as Draw would (same placement, lighting and fade), nothing
    // else; true when it went to the mesh pipeline.
    virtual bool DrawPart(uint16_t part);
    // The screen rectangle (x0, y0, x1, y1) of a part's bounding box under the current camera;
    // false for a part without geometry or a box corner at or behind the near distance.
    bool ProjectBounds(uint16_t part, float* rect) const;
    // Moves the lights of the light parts with the model and refreshes their colour,
    // intensity and range; notify: the dynamic light manager relights them.
    virtual void UpdateLightsAfterMove(bool notify);
    // A part of exactly four corners drawn as one fogged quad, sorted by depth with the other
    // translucent polygons of the frame.
    virtual void DrawQuadPart(uint16_t part);
    // The marks stuck on the model's parts; value: the projected size (pixels) of a sphere of
    // radius 31.25 at the entity (MODEL_MARK_REACH).
    virtual void DrawPartMarks(float value);

    // ---- plain operations ----
    // Stores the linked entity with its limits (seconds; world units) and watches it.
    void SetLinkedEntity(Model_Entity_class* entity, float time, float distance);
    // NPC humans that refer to this entity; watched, removed when they die.
    void AddReferrer(Model_Entity_class* entity);
    void RemoveReferrer(Model_Entity_class* entity);
    // The tint, 0..255 per channel; sets ENTITY_TINTED.
    void SetColor(uint8_t red, uint8_t green, uint8_t blue);
    void GetColor(uint8_t& red, uint8_t& green, uint8_t& blue) const;
    // The model's bounding box turned by the orientation and moved to the world position.
    OrientedBox3D GetOrientedBox() const;
    // true: ENTITY_MODEL_STORED and the attached effect deleted; false: the flag cleared.
    void SetStored(bool stored);
    // The attacker and weapon of the last replicated hit (watched; null clears).
    void Set_Last_Hit(Model_Entity_class* attacker, Model_Entity_class* weapon);
    // The parent a saved game named (by its kernel id once loaded) and its link index.
    void Set_Loaded_Parent(uint32_t parent_id, uint16_t link);
    // The link part of the parent read from the saved game (ENTITY_NO_LINK when none).
    uint16_t Loaded_Link_Index() const { return loaded_link_index; }

    // ---- fields ----
    Model_Entity_class* Parent() const { return parent; }
    uint16_t Link_Index() const { return link_index; }
    const std::vector<Model_Entity_class*>& Children() const { return children; }
    const std::vector<Model_Entity_class*>& Referrers() const { return referrers; }
    Model_Entity_class* Linked_Entity() const { return linked_entity; }
    float Link_Time() const { return link_time; }
    float Link_Distance() const { return link_distance; }
    Model_Entity_class* Last_Attacker() const { return last_attacker; }
    Model_Entity_class* Last_Weapon() const { return last_weapon; }
    CModel* Model() const { return fields.model; }
    CActions* Actions() const { return actions.get(); }
    uint32_t Placement_Key() const { return placement_key; }
    Picture* Item_Picture() const { return item_picture; }

    // The spatial database's view (model, orientation, position, entity flags, physics values).
    Model_Entity_Fields fields;
    uint32_t model_flags = 0;
    float mission_heading = 0;
    Vector3D mission_home;
    uint8_t mission_hold = 0; // while set, Wake does nothing
    uint8_t tint[4] = {255, 255, 255, 255};
    uint16_t skin = 0;
    uint8_t static_light[3] = {255, 255, 255};
    // Sun exposure: current, raw of the last test, raw at the last change, target.
    uint8_t sun_exposure[4] = {0, 0, 0, 0};
    Vector3D last_exposure_test{-1e10f, -1e10f, -1e10f};
    Vector3D exposure_change_point{-1e10f, -1e10f, -1e10f}; // none yet
    void* inventory = nullptr; // the CInventory that carries the entity, or null
    float price = 0;
    const String_class* item_description = nullptr;
    uint32_t owner_player = 0;
    Vector3D last_sent_position;
    Vector3D last_sent_angles;
    uint32_t last_sent_location = 0;
    // The attached effect; deleted when stored and by the destructor.
    std::unique_ptr<Entity_Attached_Effect> attached_effect;
    // The light receiver (lit.receiver) is made by the first lit draw and owned here; the
    // light links' frame sweep may delete it earlier, which clears lit.receiver.
    Light_Receiver_Owner lit;
    // The model's parts that carry lights (node indices).
    std::vector<uint16_t> light_parts;
    uint32_t saved_id = 0; // the id in the saved game it was loaded from
    // The entity's shadow projector (a CShadowProjector, source/shadow), owned and deleted by
    // the entity; the projector's destructor sets this back to null.
    Space_Entity_class* shadow_projector = nullptr;

  private:
    class Action_Owner_Adapter;
    void Choose_Skin(int index);
    void Look_Up_Item_Record();
    void Watch(Model_Entity_class* other);
    void Place_On_Parent();
    void Move_Part_Voices();
    void Forget_Drawn();

    // Whether the entity is on the list that the next Begin_Drawing clears.
    bool drawn_listed = false;
    uint32_t placement_key = 0;
    Model_Entity_class* parent = nullptr;
    uint16_t link_index = ENTITY_NO_LINK;
    std::vector<Model_Entity_class*> children;
    std::vector<Model_Entity_class*> referrers;
    Model_Entity_class* linked_entity = nullptr;
    float link_time = 0;
    float link_distance = FLT_MAX;
    Model_Entity_class* last_attacker = nullptr;
    Model_Entity_class* last_weapon = nullptr;
    Picture* item_picture = nullptr;
    uint32_t loaded_parent_id = 0;
    uint16_t loaded_link_index = ENTITY_NO_LINK;
    // Declared in this order so that the actions go before their target and owner.
    std::unique_ptr<Model_Action_Target> action_target;
    std::unique_ptr<Action_Owner_Adapter> action_owner;
    std::unique_ptr<CActions> actions;
};

// ---- drawing: the frame state shared by every model entity's draw ----

class Texture_class;
class CMaterialTable;

// One vertex light handed to the mesh lighting: its direction in model space (unit, towards
// the light), its source and its colour (0..255 per channel, times the light factor).
struct Model_Vertex_Light {
    Vector3D direction;
    Light_class* source = nullptr;
    float color[3] = {0, 0, 0};
};

// What the last Draw decided (one set for all entities; every Draw resets it).
struct Model_Draw_State {
    Vector3D camera_relative; // entity position - camera position
    Matrix3D orientation = Matrix3D::Identity();
    float distance2 = 0; // squared camera distance
    int level = 0;       // level of detail, -1 .. 5
    float blend = 0;     // blend towards the next level
    bool lighting = false;
    bool tinted = false;
    float light_factor = 0; // 1 - C of the lighting step
    int light_count = 0;
    Model_Vertex_Light lights[3];
    int sums[3] = {0, 0, 0}; // colour sums, 0..255 after the ambient step
    float ambient[3] = {0, 0, 0};
    uint32_t ambient_color = 0;   // 0xRRGGBB
    uint32_t tint_base_color = 0; // 0xRRGGBB
    // 255 opaque when not computed; once computed 255 - alpha, 255 meaning invisible. The mesh
    // pipeline's alpha byte: it blends a translucent model by this value.
    uint8_t transparency = 255;
    float opacity = 1.0f;
    uint32_t fog_color = 0;
    float reflection = 0, glare = 0;
    // Parts drawn after the others, and four-corner parts (node indices).
    std::vector<uint16_t> deferred;
    std::vector<uint16_t> quads;
    // Inputs of the next Draw, left as they are by it: drawing into a rectangle (DrawInRect),
    // and the one part to draw (DrawPart; -1 every part).
    bool in_rect = false;
    int only_part = -1;
};
Model_Draw_State& Model_Draw_Frame();

// A mark stuck on a triangle of a part (a bullet hole, a scratch, a scorch): its outline, at
// most MODEL_MARK_CORNERS corners, in the triangle's face coordinates (s, t: the point
// p0 + s (p1 - p0) + t (p2 - p0) of its corners p0, p1, p2) with the texture coordinates of
// each corner; its texture, its radius (world units) and its heat (the infravision view shows
// the fog colour of that distance).
constexpr int MODEL_MARK_CORNERS = 8;
struct Model_Part_Mark {
    uint16_t triangle = 0;
    uint8_t corner_count = 0;
    float s[MODEL_MARK_CORNERS] = {}, t[MODEL_MARK_CORNERS] = {};
    float u[MODEL_MARK_CORNERS] = {}, v[MODEL_MARK_CORNERS] = {};
    Texture_class* texture = nullptr;
    float radius = 0;
    float heat = 50.0f;
};
// The radius of the sphere whose projected size Draw hands to DrawPartMarks.
constexpr float MODEL_MARK_REACH = 31.25f;

// Services of the renderer that model drawing uses (null hooks: the service does not exist).
struct Model_Draw_Hooks {
    // The dynamic shadow of the entity: updates its shadow projector (the attached effect), or
    // makes one with the entity as owner when it has none.
    void (*update_shadow)(Model_Entity_class& entity) = nullptr;
    // The render device's texture of a model texture handle (CTextureRef::handle); null:
    // triangles of that texture are not drawn.
    Texture_class* (*texture_of)(uint32_t handle) = nullptr;
    // The model library's materials (null: every material at its defaults).
    const CMaterialTable* materials = nullptr;
    // The reflection map of the space being drawn (the reflection and glare passes draw with
    // it; null: untextured).
    Texture_class* reflection_texture = nullptr;
    // The render device's vertex fog switch (fog goes through the vertices' specular colour).
    bool vertex_fog = false;
    // The marks stuck on a part (null: none); the list belongs to whoever stuck them.
    const std::vector<Model_Part_Mark>* (*part_marks)(const CModel& model, uint16_t part) = nullptr;
    // The debug label overlay: shows the entity's label this frame (setting DrawModelLabels).
    void (*show_label)(Model_Entity_class& entity) = nullptr;
};
Model_Draw_Hooks& Model_Draw_Services();

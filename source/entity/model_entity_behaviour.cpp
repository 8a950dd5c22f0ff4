// What a model entity does when it is hurt, caught in a blast or struck hard enough to dent,
// when its model or a script sends it a named event, when day turns to night, and when a user
// wants to use it or trade with it; and the entity as the model's damage and cutting code sees
// it (Model_Part_Owner).
//
// Decisions kept here:
// - The four damage thresholds of the root body are its four words of the base section's third
//   block (CBodyDesc::zero_words[1..4], signed); every descriptor kind has them, and they are 0
//   unless a model sets them. Their hooks are enabled by the root body's hull flags.
// - A blast's share of a part goes through the model's part damage with the entity's own damage
//   operation skipped: the entity then loses the sum of the shares once (unless no_total).
// - A part body's per-vertex dent limits are its point table, one 32-bit float per point of the
//   part's element; a table whose size is not the element's point count carries no limits.
// - The points of a dented part before its first dent are kept by the entity, not the model.
//
// Message sent (kind 2, local, at once, code 0x40000002, sender the damaged entity):
//   100 "bddbd"  damage notice: 100, attacker id (0 none), amount, 0, 0
//
// Main thread only.
#include "entity/model_entity.h"

#include "core/byte_access.h"
#include "core/settings.h"
#include "entity/entity_replication.h"
#include "kernel/base_server.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/damage.h"
#include "model/material.h"
#include "model/model_element.h"
#include "model/model_library.h"
#include "space/space.h"
#include "world/light_source.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Root body hull flags that enable the threshold hooks 1 to 4.
constexpr uint32_t THRESHOLD_HOOK_FLAGS[4] = {0x10, 0x8000000, 0x10000000, 0x20};
// Part hull flags of the named events.
constexpr uint32_t HULL_TIMER_PRESENT = 0x100;
constexpr uint32_t HULL_TIMER_RUNNING = 0x1000000;
// The node slot flag of a dented part.
constexpr uint32_t NODE_DENTED = 0x20;

constexpr uint32_t DAMAGE_NOTICE_CODE = 0x40000002u;
constexpr uint8_t MESSAGE_DAMAGE_NOTICE = 100;
// Half size of the box around the entity whose entities hear of its damage.
constexpr float DAMAGE_NOTICE_REACH = 200.0f;

int32_t Damage_Threshold(const CBodyDesc& body, int hook) {
    return int32_t(body.zero_words[1 + hook]);
}

bool Starts_With(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

const char* Element_Name(const CModel& model, uint16_t node) {
    const CGeomObject* e = model.Geometry(node);
    return e ? e->name.Text() : "";
}

// The last part of the model (the highest index that holds a node), or MODEL_NO_NODE.
uint16_t Last_Part(const CModel& model) {
    for (int i = model.Node_Count(); i-- > 0;)
        if (model.Node(uint16_t(i)))
            return uint16_t(i);
    return MODEL_NO_NODE;
}

// The first part whose hull has `flag`, else the last part.
uint16_t Part_With_Hull_Flag(const CModel& model, uint32_t flag) {
    for (int i = 0; i < model.Node_Count(); ++i) {
        const CModelNode* n = model.Node(uint16_t(i));
        if (n && n->hull && (n->hull->hull_flags & flag))
            return uint16_t(i);
    }
    return Last_Part(model);
}

CDynamicLightSource* Light_Element(CModel& model, uint16_t node, bool own) {
    const CModelNode* n = model.Node(node);
    if (!n || !n->element || n->element->GetKind() != ELEMENT_DYNAMIC_LIGHT)
        return nullptr;
    return static_cast<CDynamicLightSource*>(own ? model.MakeElementUnique(node, false)
                                                 : n->element);
}

// Sets the intensity of a light part and of the light made for it. False when the part has no
// light.
bool Set_Light_Intensity(CModel& model, uint16_t node, float intensity) {
    CDynamicLightSource* part = Light_Element(model, node, false);
    if (!part || !part->attached_light)
        return false;
    part = Light_Element(model, node, true);
    part->intensity = intensity;
    // The model entity makes omni-family lights for its light parts (ComputeStaticLighting).
    static_cast<Omni_Light_class*>(part->attached_light)->Intensity = intensity;
    return true;
}

// The material record of an element's common material (the first material for an index
// outside the table), or null without a library or materials.
const CMaterial* Element_Material(const CGeomObject& element) {
    const CModelLibrary* library = Game_Model_Library();
    if (!library)
        return nullptr;
    const CMaterial* m = library->materials.Get(element.common_material);
    return m ? m : library->materials.Get(0);
}

// The dent limits of a part's points from its body's point table, or null.
const std::vector<uint32_t>* Dent_Limits(const CModelNode& node, const CGeomObject& element) {
    if (!node.hull || !node.hull->Point_Table())
        return nullptr;
    const std::vector<uint32_t>* table = node.hull->Point_Table();
    return table->size() == element.point_count ? table : nullptr;
}

float Limit_Of(const std::vector<uint32_t>* limits, int point, float material_limit) {
    if (limits) {
        float own;
        std::memcpy(&own, &(*limits)[size_t(point)], sizeof own);
        if (own >= 0.0f)
            return own;
    }
    return material_limit;
}

int16_t To_Fixed(float value) {
    const float scaled = std::clamp(value * 1024.0f, float(INT16_MIN), float(INT16_MAX));
    return int16_t(scaled); // truncated
}

// Sends one damage notice to the object of `target`.
void Send_Damage_Notice(Base_server* kernel, uint32_t sender, uint32_t target, uint32_t attacker,
                        int32_t amount) {
    uint8_t buffer[64];
    const std::vector<Replication_Value> fields = {
        Rep_Int('d', attacker), Rep_Int('d', uint32_t(amount)), Rep_Int('b', 0), Rep_Int('d', 0)};
    if (Pack_Replication(MESSAGE_DAMAGE_NOTICE, fields, buffer, sizeof buffer))
        kernel->Message(DAMAGE_NOTICE_CODE, sender, target, buffer);
}

} // namespace

// ---- the entity as the model's damage and cutting code sees it ----

// A car's driver comes from the cars (Behaviour_Services().car_driver); the heated parts and the
// originator from the physical entity (add_heated_part, originator); the items of a hit part and
// a weapon's index from the inventories (take_first_item, Replication_Services()
// .inventory_index_of). What cutting parts off asks of the new piece and of its owner (the
// piece's id from the cut, its fading, the entities hung on the links that go with it) works on
// the entity itself.
class Model_Entity_class::Part_Owner_Adapter : public Model_Part_Owner {
  public:
    explicit Part_Owner_Adapter(Model_Entity_class& e) : entity(e) {}

    Model_Entity_class& entity;

    uint32_t Owner_Id() const override { return entity.Id(); }
    const char* Owner_Name() const override { return entity.Name().Text(); }
    uint16_t Class_Bits() const override { return entity.Type_Bits(); }
    uint32_t Owner_Flags() const override { return entity.fields.flags; }
    void Set_Owner_Flags(uint32_t flags) override { entity.fields.flags = flags; }
    uint32_t Owner_Flags2() const override { return entity.model_flags; }
    void Set_Owner_Flags2(uint32_t flags) override { entity.model_flags = flags; }
    CModel* Owner_Model() const override { return entity.fields.model; }
    Matrix3D Rotation() const override { return entity.fields.orientation; }
    Vector3D Position() const override { return entity.fields.position; }
    void* Space() const override { return Space_Entity_class::Get_Space(&entity); }

    void Damage(int32_t amount, const Vector3D* hit_point, Model_Part_Owner* attacker,
                Model_Part_Owner* weapon, uint8_t* handled, bool quiet, uint32_t hook) override {
        entity.Damage(amount, hit_point, From_Part_Owner(attacker), From_Part_Owner(weapon),
                      handled, quiet, hook);
    }
    void Delete_Owner() override { entity.Delete_Placed_Entity(); }
    void Wake() override { entity.Wake(); }

    Model_Part_Owner* Driver() const override {
        auto driver_of = Behaviour_Services().car_driver;
        Model_Entity_class* driver = driver_of ? driver_of(entity) : nullptr;
        return driver ? driver->As_Part_Owner() : nullptr;
    }
    Model_Part_Owner* Attached_To() const override {
        return entity.parent ? entity.parent->As_Part_Owner() : nullptr;
    }
    Model_Part_Owner* Originator() const override {
        auto originator_of = Behaviour_Services().originator;
        Model_Entity_class* originator = originator_of ? originator_of(entity) : nullptr;
        return originator ? originator->As_Part_Owner() : nullptr;
    }
    Vector3D Velocity() const override { return entity.fields.velocity; }
    void Add_Velocity(const Vector3D& v) override { entity.fields.velocity += v; }
    void Set_Angular_Velocity(const Vector3D& w) override { entity.fields.angular_velocity = w; }
    uint8_t Physics_Level() const override { return entity.fields.physics_level; }
    void Clear_Physics_Flags(uint32_t mask) override { entity.fields.physics_state &= ~mask; }
    void Add_Heated_Part(uint16_t part) override {
        if (auto add = Behaviour_Services().add_heated_part)
            add(entity, part);
    }
    void Set_Linked_Entity(Model_Part_Owner* other, float time, float distance) override {
        entity.SetLinkedEntity(From_Part_Owner(other), time, distance);
    }
    int Inventory_Index_Of(const Model_Part_Owner* item) const override {
        auto index_of = Replication_Services().inventory_index_of;
        const Model_Entity_class* carried = From_Part_Owner(item);
        return index_of && carried ? index_of(entity, *carried) : -1;
    }
    Model_Part_Owner* Take_First_Item(uint16_t part) override {
        auto take = Behaviour_Services().take_first_item;
        Model_Entity_class* item = take ? take(entity, part) : nullptr;
        return item ? item->As_Part_Owner() : nullptr;
    }
    uint32_t Owning_Player() const override { return entity.owner_player; }
    void Set_Owning_Player(uint32_t player) override { entity.owner_player = player; }
    uint32_t Color() const override {
        return uint32_t(entity.tint[0]) << 16 | uint32_t(entity.tint[1]) << 8 | entity.tint[2];
    }
    void Set_Color(uint32_t color) override {
        entity.SetColor(uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color));
    }
    void Update_Radius() override {
        if (entity.fields.model)
            entity.Set_Position(entity.fields.position, entity.fields.model->radius, nullptr);
    }
    void Set_Id(uint32_t id) override {
        if (id != 0 && id != entity.Id())
            Set_ID(&entity, id, true);
    }
    void Add_To_Disappear_List(float weight, float distance_limit) override {
        if (Base_server* kernel = entity.Kernel())
            kernel->Add_To_Disappear_List(&entity, weight, distance_limit);
    }
    // The children hung on that link part go to the new holder's same part (nothing to hang
    // them on without one: they are only taken off).
    void Detach_Entity_From_Link(uint16_t link, Model_Part_Owner* new_holder) override {
        Model_Entity_class* holder = From_Part_Owner(new_holder);
        for (Model_Entity_class* child : std::vector<Model_Entity_class*>(entity.children)) {
            if (child->link_index != link)
                continue;
            child->Detach();
            if (holder)
                child->AttachTo(holder, link, true);
        }
    }
};

Model_Part_Owner* Model_Entity_class::As_Part_Owner() {
    if (!part_owner)
        part_owner = std::make_unique<Part_Owner_Adapter>(*this);
    return part_owner.get();
}

Model_Entity_class* Model_Entity_class::From_Part_Owner(const Model_Part_Owner* owner) {
    const auto* adapter = dynamic_cast<const Part_Owner_Adapter*>(owner);
    return adapter ? &adapter->entity : nullptr;
}

Model_Entity_class::Behaviour_Hooks& Model_Entity_class::Behaviour_Services() {
    static Behaviour_Hooks hooks;
    return hooks;
}

float Model_Entity_class::Falloff(float x) {
    return std::max(0.0f, 1.0f - 16.0f * x * x);
}

// ---- damage ----

void Model_Entity_class::Damage(int32_t amount, const Vector3D* hit_point,
                                Model_Entity_class* attacker, Model_Entity_class* weapon,
                                uint8_t* destroyed, bool no_apply, uint32_t extra) {
    if (destroyed)
        *destroyed = 0;
    CModel* m = fields.model;
    if (!amount || !m || !m->Body_Desc())
        return;
    const CBodyDesc& root = *m->Body_Desc();
    const int64_t h = root.current_hit_points;
    const int64_t n = h - int64_t(amount);

    if ((Type_Bits() & CLASS_CAR) && float(n) < 0.7f * float(root.hit_points) &&
        !(fields.flags & (ENTITY_KEEP_OUT_OF_DISAPPEAR | ENTITY_IN_DISAPPEAR))) {
        auto occupied = Behaviour_Services().car_occupied;
        Base_server* kernel = Current_Kernel();
        if (kernel && !(occupied && occupied(*this)))
            kernel->Add_To_Disappear_List(this, 1.0f, 25.0f);
    }

    for (int i = 0; i < 4; ++i) {
        // A hook may change the model: read the root body again for every threshold.
        const CBodyDesc* body = fields.model ? fields.model->Body_Desc() : nullptr;
        if (!body || !(body->hull_flags & THRESHOLD_HOOK_FLAGS[i]))
            continue;
        const int64_t t = Damage_Threshold(*body, i);
        if (!(h > t && t >= n))
            continue;
        switch (i) {
        case 0:
            OnDamageThreshold1(amount, hit_point, attacker, weapon, destroyed, no_apply, extra);
            break;
        case 1:
            OnDamageThreshold2(amount, hit_point, attacker, weapon, destroyed, no_apply, extra);
            break;
        case 2:
            OnDamageThreshold3(amount, hit_point, attacker, weapon, destroyed, no_apply, extra);
            break;
        default:
            OnDamageThreshold4(amount, hit_point, attacker, weapon, destroyed, no_apply, extra);
        }
    }
    if (no_apply || !fields.model || !fields.model->Body_Desc())
        return;
    fields.model->GetBodyDesc()->current_hit_points =
        int32_t(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));

    Base_server* kernel = Current_Kernel();
    if (!kernel)
        return;
    const std::vector<uint32_t> targets = Entity_Ids_Around(DAMAGE_NOTICE_REACH);
    const uint32_t attacker_id = attacker ? attacker->Id() : 0;
    const uint32_t sender = Id();
    for (uint32_t target : targets)
        Send_Damage_Notice(kernel, sender, target, attacker_id, amount);
}

std::vector<uint32_t> Model_Entity_class::Entity_Ids_Around(float reach) {
    return Entity_Ids_Near(Space_Entity_class::Get_Space(this), fields.position, reach);
}

std::vector<uint32_t> Model_Entity_class::Entity_Ids_Near(Space_class* space,
                                                          const Vector3D& centre, float reach) {
    std::vector<uint32_t> ids;
    if (!space)
        return ids;
    const Vector3D r(reach, reach, reach);
    Entity_Array found{16u}; // not owning
    space->Query_Volume(Box3D{centre - r, centre + r}, ENTITY_TYPE_EXECUTABLE, found, 0);
    for (int i = 0; i < found.Count(); ++i)
        if (auto* e = dynamic_cast<Executable_Entity_class*>(found[i]); e && e->Id())
            ids.push_back(e->Id());
    return ids;
}

float Model_Entity_class::ApplyBlastDamage(float power, const Vector3D& centre,
                                           const Vector3D* hit_point, bool no_total,
                                           Model_Entity_class* attacker,
                                           Model_Entity_class* weapon) {
    CModel* m = fields.model;
    if (power <= 10.0f || !m)
        return 0.0f;
    struct Share {
        uint16_t part;
        float weight;
    };
    std::vector<Share> parts;
    float sum = 0.0f;
    for (int i = 0; i < m->Node_Count(); ++i) {
        const CModelNode* n = m->Node(uint16_t(i));
        if (!n || !n->hull)
            continue;
        Vector3D at = m->Transform(uint16_t(i)).position;
        at.Rotate(fields.orientation);
        at += fields.position;
        const float d2 = (centre - at).Length2();
        const float w = Falloff(d2);
        parts.push_back({uint16_t(i), w});
        sum += w * power;
    }
    if (!(sum > 0.0f))
        return 0.0f;
    Model_Part_Owner* victim = As_Part_Owner();
    Model_Part_Owner* by = attacker ? attacker->As_Part_Owner() : nullptr;
    Model_Part_Owner* with = weapon ? weapon->As_Part_Owner() : nullptr;
    float largest = 0.0f;
    int64_t total = 0;
    for (const Share& s : parts) {
        // An earlier part's damage may have cut this one off.
        const CModelNode* n = fields.model == m ? m->Node(s.part) : nullptr;
        if (!n || !n->hull)
            continue;
        const int32_t share = int32_t(s.weight * power * (power / sum));
        const int32_t maximum = n->hull->hit_points;
        const float fraction = maximum != 0 ? float(share) / float(maximum) : 0.0f;
        largest = std::max(largest, fraction);
        if (fraction > 0.0f) {
            Model_ApplyDamage(*m, s.part, share, share, hit_point, victim, by, with, nullptr, false,
                              0, nullptr, true, false);
            total += share;
        }
    }
    if (!no_total && total > 0)
        Damage(int32_t(std::min<int64_t>(total, INT32_MAX)), hit_point, attacker, weapon, nullptr,
               false, 0);
    return largest;
}

// ---- dents ----

void Model_Entity_class::DentOnImpact(const Vector3D& hit_point, const Vector3D& impulse) {
    CModel* m = fields.model;
    if (!m || (Type_Bits() & (CLASS_NPC_HUMAN | CLASS_PLAYER)) || impulse.Length2() < 250000.0f)
        return;
    Vector3D body_impulse = impulse;
    body_impulse.Rotate_Inverse(fields.orientation);

    for (int i = 0; i < m->Node_Count(); ++i) {
        const uint16_t part = uint16_t(i);
        const CModelNode* node = m->Node(part);
        const CGeomObject* element = m->Geometry(part);
        if (!node || !element || element->GetKind() != ELEMENT_COMPOUND)
            continue;
        // Only own points of the 16-bit form can be pressed in.
        if (element->format & (FORMAT_FLOAT | FORMAT_SHARED_POINTS) || !element->point_count ||
            !element->Mesh() || size_t(element->point_count) * 6 > element->mesh->size())
            continue;
        const CMaterial* material = Element_Material(*element);
        const float material_limit = material ? material->viscosity : 0.0f;
        const std::vector<uint32_t>* limits = Dent_Limits(*node, *element);
        if (material_limit < 0.001f && !limits)
            continue;
        const CNodeTransform& t = m->Transform(part);
        const float b = std::max(0.0f, (hit_point - t.sphere.center).Length() - t.sphere.radius);
        if (!(Falloff(b * b) > 0.0f))
            continue;
        Vector3D local_hit = hit_point - t.position;
        local_hit.Rotate_Inverse(t.rotation);
        Vector3D local_impulse = body_impulse;
        local_impulse.Rotate_Inverse(t.rotation);

        CGeomObject* own = nullptr;
        const std::vector<int16_t>* start = nullptr;
        bool moved = false;
        for (int p = 0; p < element->point_count; ++p) {
            const CGeomObject* e = own ? own : element;
            const Vector3D v = e->Point(p);
            const float d2 = (v - local_hit).Length2();
            const float u = Falloff(d2) * 0.00005f;
            const Vector3D shift = local_impulse * u;
            const float shift2 = shift.Length2();
            if (shift2 < 0.0001f)
                continue;
            if (!own) {
                own = dynamic_cast<CGeomObject*>(m->MakeElementUnique(part, false));
                if (!own)
                    break;
                auto it = std::find_if(undented.begin(), undented.end(),
                                       [&](const Undented_Part& u) { return u.part == part; });
                if (it == undented.end()) {
                    Undented_Part first;
                    first.part = part;
                    first.points.resize(size_t(own->point_count) * 3);
                    std::memcpy(first.points.data(), own->Mesh(), first.points.size() * 2);
                    undented.push_back(std::move(first));
                    it = undented.end() - 1;
                }
                m->Set_Node_Flags(part, m->Node_Flags(part) | NODE_DENTED);
                start = &it->points;
            }
            const float limit = Limit_Of(limits, p, material_limit);
            const Vector3D r((*start)[size_t(p) * 3] / 1024.0f,
                             (*start)[size_t(p) * 3 + 1] / 1024.0f,
                             (*start)[size_t(p) * 3 + 2] / 1024.0f);
            Vector3D next = v + shift;
            if ((next - r).Length2() >= limit * limit) {
                const float a = shift.Dot(r - v);
                const float root =
                    std::sqrt(std::fabs(a * a - shift2 * ((v - r).Length2() - limit * limit)));
                next = v + shift * ((a + root) / shift2);
            }
            uint8_t* at = own->Mesh_Mutable() + size_t(p) * 6;
            Put<int16_t>(at, To_Fixed(next.x));
            Put<int16_t>(at + 2, To_Fixed(next.y));
            Put<int16_t>(at + 4, To_Fixed(next.z));
            moved = true;
        }
        if (moved) {
            for (int f = 0; f < own->triangle_count; ++f)
                own->MeshFaceNormal(f, m, part);
            m->MeshChanged(part);
        }
    }
}

void Model_Entity_class::RestoreDents() {
    CModel* m = fields.model;
    for (const Undented_Part& u : undented) {
        if (!m || !(m->Node_Flags(u.part) & NODE_DENTED))
            continue;
        auto* own = dynamic_cast<CGeomObject*>(m->MakeElementUnique(u.part, false));
        if (own && own->Mesh() && size_t(own->point_count) * 3 == u.points.size()) {
            std::memcpy(own->Mesh_Mutable(), u.points.data(), u.points.size() * 2);
            for (int f = 0; f < own->triangle_count; ++f)
                own->MeshFaceNormal(f, m, u.part);
            m->MeshChanged(u.part);
        }
        m->Set_Node_Flags(u.part, m->Node_Flags(u.part) & ~NODE_DENTED);
    }
    undented.clear();
}

// ---- named events ----

int Model_Entity_class::Run_Event(const char* event) {
    CModel* m = fields.model;
    if (!event || !m)
        return 0;
    const size_t length = std::strlen(event);
    int answer = 0;

    if (length > 14 && Starts_With(event, "traffic_light")) {
        // traffic_light.<part>.<state>: the part's light on, or off when the state's second
        // letter is f.
        const char* first = std::strchr(event, '.');
        const char* second = first ? std::strchr(first + 1, '.') : nullptr;
        if (second) {
            const std::string part_name(first + 1, second);
            const float intensity = second[1] && second[2] == 'f' ? 0.0f : 1.0f;
            for (int i = 0; i < m->Node_Count(); ++i)
                if (m->Node(uint16_t(i)) && part_name == Element_Name(*m, uint16_t(i))) {
                    Set_Light_Intensity(*m, uint16_t(i), intensity);
                    break;
                }
        }
        fields.flags |= ENTITY_MOVED;
        Wake();
    }
    // "headlight" alone switches nothing: a separator must follow.
    if (length > 9 && Starts_With(event, "headlight")) {
        const bool on = length > 11 && event[10] == 'o' && event[11] == 'n';
        for (int i = 0; i < m->Node_Count(); ++i)
            if (Light_Element(*m, uint16_t(i), false) &&
                Starts_With(Element_Name(*m, uint16_t(i)), "headlight"))
                Set_Light_Intensity(*m, uint16_t(i), on ? 1.0f : 0.0f);
        fields.flags |= ENTITY_MOVED;
        Wake();
    }
    if (length > 6 && Starts_With(event, "explode")) {
        const uint16_t part = Part_With_Hull_Flag(*m, HULL_EXPLODES);
        if (part != MODEL_NO_NODE)
            Node_Destroy(*m, part, As_Part_Owner());
    }
    if (length > 15 && Starts_With(event, "real_timer_start")) {
        const uint16_t part = Part_With_Hull_Flag(*m, HULL_TIMER_PRESENT);
        if (CBodyDesc* hull = part != MODEL_NO_NODE ? m->GetNodeHull(part) : nullptr)
            hull->hull_flags |= HULL_TIMER_RUNNING;
    }
    if (length > 14 && Starts_With(event, "real_timer_stop")) {
        const uint16_t part = Part_With_Hull_Flag(*m, HULL_TIMER_PRESENT);
        if (CBodyDesc* hull = part != MODEL_NO_NODE ? m->GetNodeHull(part) : nullptr)
            hull->hull_flags &= ~HULL_TIMER_RUNNING;
    }
    if (length > 11 && Starts_With(event, "elev_arrived")) {
        auto advance = Behaviour_Services().advance_elevator;
        auto it = Placed_Entity_Map().find(placement_key);
        // Only the entity the key was placed for: an entity that was never placed keeps key 0,
        // which a placement may use as well.
        if (advance && it != Placed_Entity_Map().end() && it->second.elevator &&
            it->second.entity == static_cast<Placed_Entity*>(this))
            answer = advance(*it->second.elevator);
    }
    return answer;
}

void Model_Entity_class::OnDayNightChange() {
    if (actions)
        actions->StartAction(Settings().IsDay ? "day_autorun" : "night_autorun");
    ComputeStaticLighting();
}

// ---- use and barter ----

bool Model_Entity_class::IsUsable(uint16_t part) {
    const CModel* m = fields.model;
    const CModelNode* node = m ? m->Node(part) : nullptr;
    if (node && node->inventory)
        return true;
    auto items_picture = Entity_Services().items_picture;
    if (item_picture && items_picture && item_picture != items_picture())
        return true;
    auto on_request = Behaviour_Services().service_on_request;
    if ((Type_Bits() & CLASS_DYNAMIC_ENTITY) && on_request && on_request(*this))
        return true;
    const char* name = Name().Text();
    const char* file = m ? m->name.Text() : "";
    if (Starts_With(name, "e_door") || std::strstr(file, "door") || std::strstr(name, "door") ||
        Starts_With(name, "elevator"))
        return true;
    if (actions && actions->FindAction("on_use"))
        return true;
    if (std::strstr(file, "bot2"))
        return true;
    return Settings().FinalMissionINI && std::strcmp(name, "Submarine") == 0;
}

bool Model_Entity_class::OnBarter(Model_Entity_class* user, int flag, uint16_t part, void*) {
    const CModelNode* node = fields.model ? fields.model->Node(part) : nullptr;
    const CModelNode* users = user && user->fields.model ? user->fields.model->Node(0) : nullptr;
    if (flag != 0 || !node || !node->inventory || !users || !users->inventory)
        return false;
    const Behaviour_Hooks& hooks = Behaviour_Services();
    if (hooks.barter_shows && hooks.barter_shows(users->inventory, node->inventory))
        return true;
    if ((user->Type_Bits() & CLASS_PLAYER) && hooks.open_barter)
        hooks.open_barter(*user, users->inventory, node->inventory);
    return true;
}

// ---- the services the behaviour fills ----

void Model_Entity_class::Install_Behaviour() {
    // A dynamic light that goes with a piece lets go of the light its entity made of it (and
    // the entity of its record of the part).
    Damage_Hooks().drop_light_object = [](CModel& model, uint16_t node) {
        if (CModelNode* n = model.Node(node))
            n->RemoveDynamicLight(model);
        if (auto* owner = dynamic_cast<Model_Entity_class*>(model.dynamic_light_owner))
            std::erase(owner->light_parts, node);
    };
    Entity_Replication_Services& s = Replication_Services();
    s.part_owner = [](Model_Entity_class& e) { return e.As_Part_Owner(); };
    s.damage = [](Model_Entity_class& e, int32_t amount, const Vector3D& point,
                  Model_Entity_class* attacker, Model_Entity_class* weapon) {
        e.Damage(amount, &point, attacker, weapon, nullptr, false, 0);
    };
}

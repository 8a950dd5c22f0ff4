// Fixtures of the damage and cutting tests: a small car built through the model's node
// operations, and a fake entity that records what the model code asks of it.
//
// The car (model units; "Car" is the entity's name):
//   0 compound "body"        box of half size 1 at the origin, hull 1000 hit points
//   1 link     "door_link"   child of the body, at (1.5, 0, 0)
//   2 compound "door"        box of half size 0.5 at (1.5, 0, 0) on the link, hull flag 0x10
//   3 heap                   welds the door's -x face (x = 1) to the body's +x face: a strip of
//                            8 triangles between the two square outlines
//   4 link     "tank_link"   child of the body, at (0, 0, -1.5)
//   5 compound "fuel_tank"   box of half size 0.25 on the tank link, hull flags 0x8 | 0x20
//   6 dynamic light "lamp"   in the body's child chain
// Textures: entry 0 empty, "car.mt", "inside.mt" (the last: the caps' texture).
#pragma once

#include "model/body_desc.h"
#include "model/damage.h"
#include "model/model.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace fixture {

inline void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    std::memcpy(b.data() + at, &v, 2);
}

// A 16-bit box mesh: point i at c + h (i&1 ? 1 : -1, i&2 ? 1 : -1, i&4 ? 1 : -1) in the node's
// frame, vertex i on point i, 12 triangles in level 0.
inline void Set_Box_Mesh(CGeomObject& e, float h, uint16_t texture = 1) {
    static const uint16_t faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6},
                                          {0, 1, 5}, {0, 5, 4}, {2, 6, 7}, {2, 7, 3},
                                          {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    std::vector<uint8_t> b(8 * 6 + 8 * 10 + 12 * 16, 0);
    for (int i = 0; i < 8; ++i) {
        const float x = (i & 1) ? h : -h, y = (i & 2) ? h : -h, z = (i & 4) ? h : -h;
        Put16(b, size_t(i) * 6, uint16_t(int16_t(x * 1024)));
        Put16(b, size_t(i) * 6 + 2, uint16_t(int16_t(y * 1024)));
        Put16(b, size_t(i) * 6 + 4, uint16_t(int16_t(z * 1024)));
        Put16(b, 48 + size_t(i) * 10, uint16_t(i));
    }
    for (int f = 0; f < 12; ++f) {
        const size_t at = 48 + 80 + size_t(f) * 16;
        for (int c = 0; c < 3; ++c)
            Put16(b, at + size_t(c) * 2, faces[f][c]);
        Put16(b, at + 14, texture);
    }
    e.Set_Mesh_Block(std::move(b), 8, 8, 12);
    e.level_start[0] = 0;
    e.level_count[0] = 12;
    for (int k = 1; k < MESH_LEVELS; ++k)
        e.level_start[k] = 12, e.level_count[k] = 0;
    e.box.center = {0, 0, 0};
    e.box.half_extents = {h, h, h};
    e.element_flags |= 1;
    e.sphere = Sphere3D({0, 0, 0}, h * 1.7320508f);
}

struct Car_Nodes {
    uint16_t body = 0, door_link = 1, door = 2, heap = 3, tank_link = 4, tank = 5, lamp = 6;
};

inline uint16_t Add(CModel& m, CModelElement* e, const Vector3D& at, CBodyDesc* hull = nullptr) {
    CModelNode* n = m.AddNode(new CModelNode(0), 0);
    const uint16_t i = n->index;
    m.SetNodeElement(i, e, false);
    m.SetNodeTransform(i, nullptr, &at);
    if (hull)
        m.SetNodeHull(i, hull, true);
    return i;
}

inline CBodyDesc* Hull(int32_t hit_points, uint32_t flags) {
    auto* h = new CBodyDesc;
    h->hit_points = h->current_hit_points = hit_points;
    h->hull_flags = flags;
    return h;
}

template <class T> T* Named(const char* name) {
    auto* e = new T;
    e->name.Assign_Text(name);
    return e;
}

// The car prototype (the test owns it).
inline std::unique_ptr<CModel> Make_Car() {
    auto m = std::make_unique<CModel>();
    m->name.Assign_Text("car.tkm");
    m->AddTexture(new CTextureRef);
    for (const char* t : {"car.mt", "inside.mt"}) {
        auto* ref = new CTextureRef;
        ref->name.Assign_Text(t);
        m->AddTexture(ref);
    }
    auto* body = Named<CCompoundObject>("body");
    Set_Box_Mesh(*body, 1.0f);
    Add(*m, body, {0, 0, 0}, Hull(1000, 0));
    Add(*m, Named<CLink>("door_link"), {1.5f, 0, 0});
    auto* door = Named<CCompoundObject>("door");
    Set_Box_Mesh(*door, 0.5f);
    Add(*m, door, {1.5f, 0, 0}, Hull(1000, HULL_COMES_OFF));

    // The weld: door -x face points 0, 2, 6, 4 and body +x face points 1, 3, 7, 5, in the
    // same order around the square.
    auto* heap = new CHeap;
    const uint16_t door_ring[4] = {0, 2, 6, 4}, body_ring[4] = {1, 3, 7, 5};
    std::vector<uint8_t> b(8 * 6 + 8 * 10 + 8 * 16, 0);
    for (int i = 0; i < 4; ++i) {
        Put16(b, size_t(i) * 6, 2), Put16(b, size_t(i) * 6 + 2, door_ring[i]);
        Put16(b, size_t(i) * 6 + 4, 0x8000);
        Put16(b, size_t(i + 4) * 6, 0), Put16(b, size_t(i + 4) * 6 + 2, body_ring[i]);
        Put16(b, size_t(i + 4) * 6 + 4, 0x8000);
    }
    for (int i = 0; i < 8; ++i)
        Put16(b, 48 + size_t(i) * 10, uint16_t(i));
    for (int i = 0; i < 4; ++i) {
        const uint16_t d0 = uint16_t(i), d1 = uint16_t((i + 1) % 4);
        const uint16_t b0 = uint16_t(4 + i), b1 = uint16_t(4 + (i + 1) % 4);
        const uint16_t tri[2][3] = {{d0, d1, b0}, {d1, b1, b0}};
        for (int t = 0; t < 2; ++t) {
            const size_t at = 128 + size_t(i * 2 + t) * 16;
            for (int c = 0; c < 3; ++c)
                Put16(b, at + size_t(c) * 2, tri[t][c]);
            Put16(b, at + 14, 1);
        }
    }
    heap->Set_Mesh_Block(std::move(b), 8, 8, 8);
    heap->level_count[0] = 8;
    for (int k = 1; k < MESH_LEVELS; ++k)
        heap->level_start[k] = 8;
    Add(*m, heap, {0, 0, 0});

    Add(*m, Named<CLink>("tank_link"), {0, 0, -1.5f});
    auto* tank = Named<CCompoundObject>("fuel_tank");
    Set_Box_Mesh(*tank, 0.25f);
    auto* tank_hull = Hull(200, HULL_EXPLODES | HULL_BLOWS_UP);
    tank_hull->first_coefficient = 2.0f; // explosion strength
    Add(*m, tank, {0, 0, -1.5f}, tank_hull);
    Add(*m, Named<CDynamicLightSource>("lamp"), {0, 0, 1.2f});

    // Tree: body -> door_link -> door; body -> tank_link -> tank; the lamp in the chain.
    const Car_Nodes c;
    m->AttachChild(c.body, c.lamp);
    m->AttachChild(c.body, c.tank_link);
    m->AttachChild(c.body, c.door_link);
    m->SetNodeFirstChild(c.door_link, c.door);
    m->SetNodeParent(c.door, c.door_link);
    m->SetNodeFirstChild(c.tank_link, c.tank);
    m->SetNodeParent(c.tank, c.tank_link);
    m->SetBodyDesc(new CCarBodyDesc, true);
    return m;
}

// A fake entity: records the calls the model code makes.
class Fake_Owner : public Model_Part_Owner {
  public:
    Fake_Owner(const char* name_, uint16_t classes_, uint32_t flags_ = OWNER_FLAG_MASTER)
        : name(name_), classes(classes_), flags(flags_) {}
    uint32_t Owner_Id() const override { return id; }
    const char* Owner_Name() const override { return name.c_str(); }
    uint16_t Class_Bits() const override { return classes; }
    uint32_t Owner_Flags() const override { return flags; }
    void Set_Owner_Flags(uint32_t f) override { flags = f; }
    uint32_t Owner_Flags2() const override { return flags2; }
    void Set_Owner_Flags2(uint32_t f) override { flags2 = f; }
    CModel* Owner_Model() const override { return model; }
    Vector3D Position() const override { return position; }
    void Damage(int32_t amount, const Vector3D*, Model_Part_Owner*, Model_Part_Owner*,
                uint8_t* handled, bool, uint32_t) override {
        if (handled)
            *handled = 0;
        damage_calls.push_back(amount);
        if (handled && take_hits)
            *handled = 1;
    }
    void Delete_Owner() override { ++deleted; }
    void Wake() override { ++woken; }
    Model_Part_Owner* Driver() const override { return driver; }
    Model_Part_Owner* Attached_To() const override { return attached_to; }
    void Add_Heated_Part(uint16_t part) override { heated.push_back(part); }
    void Add_Velocity(const Vector3D& v) override { velocity += v; }
    Vector3D Velocity() const override { return velocity; }
    void Set_Id(uint32_t new_id) override { id = new_id; }
    Model_Part_Owner* Take_First_Item(uint16_t) override {
        if (items.empty())
            return nullptr;
        Model_Part_Owner* item = items.front();
        items.erase(items.begin());
        return item;
    }
    void Clear_Physics_Flags(uint32_t mask) override { physics_flags &= ~mask; }

    std::string name;
    uint16_t classes;
    uint32_t flags;
    uint32_t flags2 = 0;
    uint32_t id = 7;
    uint32_t physics_flags = 0xFF;
    CModel* model = nullptr;
    Vector3D position{0, 0, 0};
    Vector3D velocity{0, 0, 0};
    Model_Part_Owner* driver = nullptr;
    Model_Part_Owner* attached_to = nullptr;
    bool take_hits = false;
    std::vector<int32_t> damage_calls;
    std::vector<uint16_t> heated;
    std::vector<Model_Part_Owner*> items;
    int deleted = 0;
    int woken = 0;
    // Pieces: the model the piece shows (owned).
    std::unique_ptr<CModel> own_model;
};

} // namespace fixture

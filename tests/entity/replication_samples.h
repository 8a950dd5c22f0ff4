// What the replication tests and the replication fuzz target share: plausible fields of every
// layout, and a snapshot of everything a received message could change on a model entity.
// Free of the test framework, so the fuzz target includes it too.
#pragma once

#include "entity/entity_replication.h"
#include "entity/model_entity.h"
#include "model/body_desc.h"
#include "model/model.h"

#include <string>
#include <vector>

namespace repfix {

// Fields of a plausible message of a layout: every letter a fixed value; ids, when given, in
// the id fields.
inline std::vector<Replication_Value> Sample_Fields(const Replication_Layout& layout,
                                                    uint32_t id = 0x01000005u) {
    std::vector<Replication_Value> out;
    if (!layout.letters) {
        out.push_back(Rep_Int('d', 2));
        for (uint32_t i = 0; i < 2 * MESSAGE_APPEARANCE_NAMES; ++i)
            out.push_back(Rep_Text(i % 10 < 2 ? "part" + std::to_string(i) : ""));
        return out;
    }
    for (int i = 0; layout.letters[i]; ++i) {
        const char c = layout.letters[i];
        const bool is_id = (layout.id_fields >> i) & 1;
        switch (c) {
        case 'b':
            out.push_back(Rep_Int('b', 1));
            break;
        case 'w':
            out.push_back(Rep_Int('w', 1));
            break;
        case 'd':
            out.push_back(Rep_Int('d', is_id ? id : 7u + uint32_t(i)));
            break;
        case 'f':
            out.push_back(Rep_Real(0.5f + float(i)));
            break;
        case 'v':
            out.push_back(Rep_Vector({1.0f + float(i), -2.0f, 3.5f}));
            break;
        case 's':
            out.push_back(Rep_Text("data\\models\\crate.tkm"));
            break;
        }
    }
    return out;
}

// Everything of an entity that a received message could change.
struct Entity_Snapshot {
    Vector3D position;
    Matrix3D orientation;
    uint32_t owner = 0, flags = 0;
    const void* parent = nullptr;
    size_t children = 0;
    // Per part: its hull's hit points, -1 without a hull, -2 for a part that is gone; then the
    // root body's.
    std::vector<int32_t> hit_points;
    bool deleted = false, asleep = false;
    bool operator==(const Entity_Snapshot&) const = default;
};

inline Entity_Snapshot Take_Snapshot(Model_Entity_class* e) {
    Entity_Snapshot s;
    s.position = e->fields.position;
    s.orientation = e->fields.orientation;
    s.owner = e->owner_player;
    s.flags = e->fields.flags & (ENTITY_OWNED_HERE | ENTITY_REPLICATED);
    s.parent = e->Parent();
    s.children = e->Children().size();
    CModel* m = e->Model();
    for (int i = 0; i < m->Node_Count(); ++i) {
        const CModelNode* n = m->Node(uint16_t(i));
        s.hit_points.push_back(!n ? -2 : n->hull ? n->hull->current_hit_points : -1);
    }
    s.hit_points.push_back(m->Body_Desc() ? m->Body_Desc()->current_hit_points : -1);
    s.deleted = e->Has_Flags(EXEC_DELETED);
    s.asleep = e->Has_Flags(EXEC_SLEEPING);
    return s;
}

} // namespace repfix

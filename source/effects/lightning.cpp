// The lightning bolts: see lightning.h.
#include "effects/lightning.h"

#include "effects/model_faces.h"
#include "entity/model_entity.h"
#include "kernel/base_server.h"
#include "model/model.h"
#include "model/model_element.h"
#include "render/texture_manager.h"
#include "sys/random.h"

#include <cfloat>

// Grows random bolts over the surface of a model. The constructor turns the mesh into a graph of
// points joined by triangle edges, appends the strike point as the last node and lays a path that
// steps from there to random neighbours. Execute then ages the bolt and periodically regrows the
// path from a random step, until its life or the entity ends.
const int LIGHTNING_REGROW_TABLE[41] = {0, 1, 2, 3, 4, 5, 6, 6, 6, 6, 6, 6, 7, 7,
                                        7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
                                        8, 8, 8, 8, 8, 8, 9, 9, 9, 9, 9, 9, 0};

CLightningInAir::CLightningInAir() : ExecuteObject(LIGHTNING_PRIORITY, LIGHTNING_IN_AIR_NAME) {}

void CLightningInAir::Set_Point(float x, float y, float z) {
    if (x != point.x || y != point.y || z != point.z)
        point = Vector3D(x, y, z);
}

// A life of 0 or less becomes FLT_MAX, in effect no limit. The entity is kept by id and looked up
// again when needed, so no pointer to it can go stale.
CLightningBolt::CLightningBolt(Model_Entity_class* entity, float x, float y, float z, float life_)
    : ExecuteObject(LIGHTNING_PRIORITY, LIGHTNING_ON_MODEL_NAME), strike(x, y, z),
      life(life_ > 0 ? life_ : FLT_MAX) {
    if (Current_Texture_Manager)
        texture = Current_Texture_Manager->Get_Texture("lightning.mt", 0);
    const CModel* model = entity ? entity->fields.model : nullptr;
    if (!entity || !model) {
        Delete_Execute(this);
        return;
    }
    entity_id = entity->Id();
    // One node per mesh point of every part; the strike point's node is appended last.
    std::vector<int> first_of_part(size_t(model->Node_Count()), 0);
    for (int p = 0; p < model->Node_Count(); ++p) {
        // If part 0 has 8 points, part 1 starts at node 8 and its point 3 is node 11.
        first_of_part[size_t(p)] = int(graph.size());
        if (const CGeomObject* e = model->Geometry(uint16_t(p)))
            for (int i = 0; i < e->point_count; ++i) {
                Graph_Node node;
                node.point = model->GetNodePoint(uint16_t(p), i);
                graph.push_back(node);
            }
    }
    node_count = int(graph.size());
    for (int p = 0; p < model->Node_Count(); ++p) {
        const CGeomObject* e = model->Geometry(uint16_t(p));
        for (int t = 0; e && t < e->triangle_count; ++t) {
            Effect_Face face;
            if (!Read_Model_Face(*model, uint16_t(p), t, face))
                continue;
            int n[3];
            for (int c = 0; c < 3; ++c)
                n[c] = first_of_part[size_t(p)] + face.point_index[c];
            Link(n[0], n[1], n[2]);
            Link(n[1], n[2], n[0]);
            Link(n[2], n[0], n[1]);
        }
    }
    // Must precede RegrowFrom, which starts the path at the last node.
    AttachPoint(false);
    RegrowFrom(0);
}

CLightningBolt::~CLightningBolt() {
    if (texture && Current_Texture_Manager)
        Current_Texture_Manager->Release_Texture(texture);
}

// Slots fill from the front without gaps, which RandomNeighbour relies on. Duplicates are ignored,
// and neighbours beyond a full list are dropped. A value of -1 matches a free slot and so is never
// stored.
void CLightningBolt::Link(int node, int a, int b) {
    if (node < 0 || node >= int(graph.size()))
        return;
    int* list = graph[size_t(node)].neighbours;
    for (int other : {a, b}) {
        bool present = false;
        int free_slot = -1;
        for (int i = 0; i < LIGHTNING_NEIGHBOURS; ++i) {
            if (list[i] == other)
                present = true;
            if (list[i] < 0 && free_slot < 0)
                free_slot = i;
        }
        if (!present && free_slot >= 0)
            list[free_slot] = other;
    }
}

void CLightningBolt::AttachPoint(bool replace) {
    Base_server* kernel = Kernel();
    auto* entity =
        kernel ? Model_Entity_class::From_Execute(kernel->Find_Execute_By_ID(entity_id)) : nullptr;
    if (entity) {
        // The mesh points are in the model's own frame, so the strike point is brought into it
        // before distances are compared.
        Vector3D local = strike - entity->fields.position;
        local.Rotate_Inverse(entity->fields.orientation);
        strike = local;
    }
    if (!replace || graph.empty())
        graph.push_back(Graph_Node{});
    Graph_Node& node = graph.back();
    node = Graph_Node{};
    node.point = strike;
    node_count = int(graph.size());
    const int self = node_count - 1;
    int best[2] = {-1, -1};
    float best_d[2] = {FLT_MAX, FLT_MAX};
    for (int i = 0; i < self; ++i) {
        const float d = (graph[size_t(i)].point - strike).Length2();
        if (d < best_d[0]) {
            best[1] = best[0], best_d[1] = best_d[0];
            best[0] = i, best_d[0] = d;
        } else if (d < best_d[1]) {
            best[1] = i, best_d[1] = d;
        }
    }
    // The link is one-way: no mesh node leads back to the strike point, so replacing that node
    // leaves no stale links behind.
    Link(self, best[0], best[1]);
}

void CLightningBolt::MoveStrikePoint(float x, float y, float z) {
    if (x == strike.x && y == strike.y && z == strike.z)
        return;
    strike = Vector3D(x, y, z);
    AttachPoint(true);
    RegrowFrom(0);
}

int CLightningBolt::RandomNeighbour(int node) const {
    if (node < 0 || node >= int(graph.size()))
        return node;
    const int* list = graph[size_t(node)].neighbours;
    int n = 0;
    while (n < LIGHTNING_NEIGHBOURS && list[n] >= 0)
        ++n;
    // A node without neighbours returns itself, and the path then stays there for its remaining
    // steps.
    return n ? list[Random_Int() % n] : node;
}

void CLightningBolt::RegrowFrom(int step) {
    if (step < 1) {
        path[0] = node_count - 1;
        step = 1;
    }
    // A step of 6 keeps path[0] to path[5] and draws the rest anew.
    for (int s = step; s < LIGHTNING_PATH; ++s)
        path[s] = RandomNeighbour(path[s - 1]);
}

void CLightningBolt::Execute(float dt) {
    Base_server* kernel = Kernel();
    ExecuteObject* entity = kernel ? kernel->Find_Execute_By_ID(entity_id) : nullptr;
    life -= dt;
    if (!entity || !Is_Execute_Registered(entity) || life < 0) {
        Delete_Execute(this);
        return;
    }
    timer -= dt;
    if (timer <= 0) {
        // The table weights the choice: 7 fills 16 of its 41 entries, while 0, a whole new path,
        // fills 2. The nodes next to the strike point therefore change less often than those
        // further along.
        RegrowFrom(LIGHTNING_REGROW_TABLE[Random_Int() % 41]);
        timer = LIGHTNING_REGROW_PERIOD;
    }
    if (kernel)
        kernel->Add_To_Draw_List(this);
}

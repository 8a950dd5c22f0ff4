// Lightning bolts: a bolt that runs over the surface of a model from a strike point
// (CLightningBolt, "LightningBolt_on_Model") and a bolt in the air (CLightningInAir,
// "LightningBolt_in_Air"). Nothing in the game makes them and neither draws anything (their
// kernel Draw is the default): the bolt on a model keeps a path of ten mesh points that it
// regrows at random ten times a second, over a graph of the model's mesh points linked along
// the parts' triangles (each corner to the other two, at most six neighbours a point) plus one
// node for the strike point, linked to the two mesh points nearest to it.
//
// Main thread only; random draws from the process-wide generator.
#pragma once

#include "core/math3d.h"
#include "kernel/execute_object.h"

#include <cstdint>
#include <vector>

class Model_Entity_class;
class Texture_class;

inline constexpr char LIGHTNING_IN_AIR_NAME[] = "LightningBolt_in_Air";
inline constexpr char LIGHTNING_ON_MODEL_NAME[] = "LightningBolt_on_Model";
constexpr int32_t LIGHTNING_PRIORITY = 10;
constexpr int LIGHTNING_PATH = 10;
constexpr int LIGHTNING_NEIGHBOURS = 6;
constexpr float LIGHTNING_REGROW_PERIOD = 0.1f;

class CLightningInAir : public ExecuteObject {
  public:
    CLightningInAir();
    // Stores the point when one of its values differs from the stored one.
    void Set_Point(float x, float y, float z);
    const Vector3D& Point() const { return point; }

  private:
    Vector3D point;
};

class CLightningBolt : public ExecuteObject {
  public:
    struct Graph_Node {
        Vector3D point; // model frame
        int neighbours[LIGHTNING_NEIGHBOURS] = {-1, -1, -1, -1, -1, -1};
        float value = 0; // kept, read by nothing
    };

    // Without an entity the bolt deletes itself at once. life <= 0: for ever.
    CLightningBolt(Model_Entity_class* entity, float x, float y, float z, float life);
    ~CLightningBolt() override;

    // Adds a and then b to the node's neighbours when absent, in the first free places.
    void Link(int node, int a, int b);
    void AttachPoint(bool replace);
    void MoveStrikePoint(float x, float y, float z);
    int RandomNeighbour(int node) const;
    void RegrowFrom(int step);
    void Execute(float dt) override;

    int Node_Count() const { return node_count; }
    const Graph_Node& Node(int i) const { return graph[size_t(i)]; }
    int Path(int i) const { return path[i]; }
    float Life() const { return life; }
    const Vector3D& Strike_Point() const { return strike; }

  private:
    Vector3D strike; // world when given, then the model's frame
    Vector3D second;
    int node_count = 0;
    int path[LIGHTNING_PATH] = {};
    uint32_t entity_id = 0;
    float timer = 0;
    std::vector<Graph_Node> graph;
    Texture_class* texture = nullptr;
    float life = 0;
};

// The regrow table (41 entries): the step a regrowth starts from.
extern const int LIGHTNING_REGROW_TABLE[41];

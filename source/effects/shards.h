// CSplittingTriangle ("SplittingTriangle"): debris. One triangle of a blown-up model part, or a
// small triangle struck off a wall or an entity by a hit, cut at once into pieces that fly off,
// spin, fall under gravity and vanish after a second or two. Pieces pass through everything.
//
// Made by the part destruction code (a shard per level-0 triangle of a blown-up part), by the
// explosion (six black shards), by the hit effects (a splinter of the surface hit) and by the
// free camera's effect key. Each is a world entity and a kernel object (priority 10, draw key
// 128); it deletes itself when its last piece's life is over.
//
// Splitting (once, at construction): the shard's triangle is cut into rows across its two
// longer edges (their common corner B first), each row into pieces of about the piece size,
// the cuts jittered at random; the pieces fly from the impact point, faster the nearer they
// are. A hit shard flies as one piece, pushed back along the hit direction. The pieces are
// built in a temporary list that grows geometrically and then copied into one array of their
// final count.
//
// Main thread only; random draws from the process-wide generator in the order of the steps.
#pragma once

#include "core/math3d.h"
#include "render/polygon.h"
#include "space/space_entity.h"

#include <cstdint>
#include <vector>

class CModel;
class Space_class;
class Texture_class;
struct WorldPolygon;

inline constexpr char SPLITTING_TRIANGLE_NAME[] = "SplittingTriangle";
constexpr int32_t SPLITTING_TRIANGLE_PRIORITY = 10;
// Pieces: textured, constant colour, constant alpha (255).
constexpr uint32_t SHARD_POLYGON_FLAGS = 0x1e1e0001;
// Distance whose infravision colour the pieces take while the fog switch is on.
constexpr float SHARD_FOG_DISTANCE = 50.0f;
// Texture coordinates of a splinter of a world polygon, in texels of a 256-texel texture.
constexpr float SHARD_WORLD_TEXELS[3][2] = {{90, 155}, {155, 90}, {90, 90}};

// One flying triangle.
struct ShardPiece {
    Vector3D corners[3];
    float u[3] = {0, 0, 0}, v[3] = {0, 0, 0};
    Texture_class* texture = nullptr;
    float alpha = 255, red = 255, green = 255, blue = 255; // the alpha is carried, not drawn
    Vector3D velocity;
    Vector3D angular_velocity; // radians per second about the centre
    Vector3D center;           // mean of the corners
    float size = 0;            // twice the largest distance from the centre to a corner
    float life = 0;            // seconds left

    void Update_Center_And_Size();
};

// What a hit gives the shard struck off its surface.
struct Shard_Hit_Surface {
    // The entity's part and triangle hit (the entity, its model and its colour), or none.
    Space_Entity_class* entity = nullptr;
    uint16_t node = 0xFFFF;
    int triangle = -1;
    // Else the world polygon hit (its world texture), or none.
    const WorldPolygon* polygon = nullptr;
    // The texture used in place of the world polygon's (the explosion's "blackness.mt").
    Texture_class* texture = nullptr;
    bool texture_given = false;
};

class CSplittingTriangle : public Executable_Entity_class {
  public:
    // Default form: white, empty, not split (nothing calls it).
    explicit CSplittingTriangle(Space_class* space);
    // One triangle of a model part breaks up: its corners through the entity's transform
    // (world = rotation x model point + position), split from point P with piece size s,
    // impulse I (spin 20 I), jitter 0.6 and life L. Corners less than 0.01 apart: the shard
    // deletes itself at once.
    CSplittingTriangle(Space_class* space, const CModel& model, uint16_t node, int triangle,
                       const Matrix3D& rotation, const Vector3D& position, const Vector3D& P,
                       float s, float I, float settle_time, float L, const Vector3D& velocity,
                       float gravity, float drag);
    // A small triangle of size S struck off a surface at P by a hit along D: one piece.
    CSplittingTriangle(Space_class* space, const Vector3D& P, const Vector3D& D, float settle_time,
                       float S, float I, float L, const Shard_Hit_Surface& surface,
                       const Vector3D& velocity, float gravity, float drag);
    ~CSplittingTriangle() override;

    void Execute(float dt) override;
    void Draw() override;

    int Split_State() const { return split_state; }
    int Piece_Count() const { return int(pieces.size()); }
    int Alive_Count() const { return alive; }
    const ShardPiece& Piece(int i) const { return pieces[size_t(i)]; }
    const ShardPiece& Source() const { return source; }
    float Gravity() const { return gravity; }
    float Drag() const { return drag; }

  private:
    // The source triangle's settling time, life, drag, gravity and velocity; its centre and size.
    void Set_Motion(float settle_time, float L, float drag, float gravity,
                    const Vector3D& velocity);
    // Cuts `source` into the pieces (split state 0 -> 1 -> 2). whole: one piece, the triangle.
    void Split(const Vector3D& P, float I, float W, float s, float jitter, float L, bool whole);

    ShardPiece source;
    float gravity = 0, drag = 0;
    int split_state = 0;
    float settle_time = 0;
    std::vector<ShardPiece> pieces;
    int alive = 0;
    Vector3D box_min{1e20f, 1e20f, 1e20f}, box_max{-1e20f, -1e20f, -1e20f};
};

// A piece's step of dt: the corners turn about the centre by the angular velocity and move
// with the velocity; velocity and spin lose dt x drag of themselves, gravity pulls z.
void Step_Shard_Piece(ShardPiece& piece, float dt, float gravity, float drag);

// The AI graph: sections and their frame, crossroads, the lane graph, road sections, the node
// pool and road users, walkways, lawn claims and door nodes.
#include "ai/ai_graph.h"

#include "ai/ai_world.h"
#include "core/error.h"
#include "core/math3d.h"
#include "world/placed_entities.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float TWO_PI = float(2.0 * M_PI);

// Asked before a graph record is made (the tests' failure seam); a refusal fails as a failed
// allocation does: with a text.
void Record_Can_Be_Made() {
    // An unset hook refuses nothing.
    const AI_World_Hooks& hooks = AI_World_Services();
    if (hooks.make_record && !hooks.make_record())
        throw Engine_Error("Out of memory!");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// DObjectRefs

DSectionObject* DObjectRefs::Get(const AIWorldSmall& instance, int i) const {
    // The list holds positions in the world's section_objects, not pointers, so both the place in
    // this list and the stored position are checked.
    if (i < 0 || size_t(i) >= indexes.size())
        return nullptr;
    const int32_t index = indexes[size_t(i)];
    if (index < 0 || size_t(index) >= instance.section_objects.size())
        return nullptr;
    return instance.section_objects[size_t(index)].get();
}

// The world takes ownership and this list keeps only the position, so taking an object out of the
// middle of section_objects would make the later positions point at other objects.
void DObjectRefs::Add(AIWorldSmall& instance, std::unique_ptr<DSectionObject> object) {
    const int32_t index = int32_t(instance.section_objects.size());
    instance.section_objects.push_back(std::move(object));
    Insert_Index(instance, index);
}

// Keeps the list in ascending h, with a new object behind those of equal h: 7 added to 3, 7, 9
// gives 3, 7, 7, 9 with the new one third.
void DObjectRefs::Insert_Index(const AIWorldSmall& instance, int32_t index) {
    const DSectionObject* object = instance.section_objects[size_t(index)].get();
    size_t at = 0;
    for (; at < indexes.size(); ++at) {
        const DSectionObject* listed = instance.section_objects[size_t(indexes[at])].get();
        if (listed->h > object->h)
            break;
    }
    indexes.insert(indexes.begin() + std::ptrdiff_t(at), index);
}

// Finds the object's position in the world first, then where this list names that position. An
// object the world holds but this list does not name gives -1 too.
int DObjectRefs::IndexOf(const AIWorldSmall& instance, const DSectionObject* object) const {
    int32_t index = -1;
    for (size_t i = 0; i < instance.section_objects.size(); ++i)
        if (instance.section_objects[i].get() == object) {
            index = int32_t(i);
            break;
        }
    if (index < 0)
        return -1;
    for (size_t i = 0; i < indexes.size(); ++i)
        if (indexes[i] == index)
            return int(i);
    return -1;
}

// ---------------------------------------------------------------------------------------------
// DSection

void DSection::Set_Ends(const DPoint2& from, const DPoint2& to) {
    start = from;
    const DPoint2 d = to - from;
    length = std::sqrt(Length_Sq(d));
    // A section of no length still gets a unit direction, so the frame conversions stay valid and
    // nothing is divided by zero.
    direction = length > 0 ? DPoint2(d.x / length, d.y / length) : DPoint2(1, 0);
}

// Not limited to the section: heights 2 and 4 over a length of 10 give 3 at along 5 and 5 at along
// 15.
float DSection::Height_At(float along) const {
    if (!(length > 0))
        return start_height;
    return start_height + along / length * (end_height - start_height);
}

namespace {

// The same index means an elevator of the world or a portal of the section's own level, depending
// on the flag, so index and flag have to be changed together. An index past the end of its list
// gives null.
DDoorNode* Door_Of(const AIWorldSmall& instance, const DSection& section, int32_t index,
                   bool elevator) {
    if (index < 0)
        return nullptr;
    if (elevator)
        return size_t(index) < instance.elevators.size() ? instance.elevators[size_t(index)].get()
                                                         : nullptr;
    const auto& portals = instance.GetPortals(section.level);
    return size_t(index) < portals.size() ? portals[size_t(index)].get() : nullptr;
}

void Set_Door(const AIWorldSmall& instance, const DSection& section, const DDoorNode* door,
              int32_t& index, uint8_t& elevator) {
    if (!door) {
        index = -1;
        return;
    }
    // Cleared before the search, so a door that is not in its list leaves the section without a
    // door. The door therefore has to be listed in the world before it is set here.
    index = -1;
    if (door->door_kind == 'e') {
        elevator = 1;
        for (size_t i = 0; i < instance.elevators.size(); ++i)
            if (instance.elevators[i].get() == door)
                index = int32_t(i);
        return;
    }
    elevator = 0;
    const auto& portals = instance.GetPortals(section.level);
    for (size_t i = 0; i < portals.size(); ++i)
        if (portals[i].get() == door)
            index = int32_t(i);
}

} // namespace

DDoorNode* DSection::GetFrontDoor(const AIWorldSmall& instance) const {
    return Door_Of(instance, *this, front_door, front_door_is_elevator != 0);
}

DDoorNode* DSection::GetBackDoor(const AIWorldSmall& instance) const {
    return Door_Of(instance, *this, back_door, back_door_is_elevator != 0);
}

void DSection::SetFrontDoor(const AIWorldSmall& instance, const DDoorNode* door) {
    Set_Door(instance, *this, door, front_door, front_door_is_elevator);
}

void DSection::SetBackDoor(const AIWorldSmall& instance, const DDoorNode* door) {
    Set_Door(instance, *this, door, back_door, back_door_is_elevator);
}

// On input p.x is the offset across, positive to the left of the direction, and p.y the distance
// along. With start (10, 0) and direction (0, 1), (2, 5) becomes (8, 5).
void DSection::LocalToWorld(DPoint2& p) const {
    const float across = p.x, along = p.y;
    p.x = start.x + along * direction.x - across * direction.y;
    p.y = start.y + along * direction.y + across * direction.x;
}

// The inverse of LocalToWorld without a division, which holds because the direction has unit
// length: with start (10, 0) and direction (0, 1), (8, 5) becomes (2, 5).
void DSection::WorldToLocal(DPoint2& p) const {
    const float dx = p.x - start.x, dy = p.y - start.y;
    p.x = direction.x * dy - direction.y * dx;
    p.y = direction.x * dx + direction.y * dy;
}

bool DSection::IntersectOutline(const DPoint2& p1, const DPoint2& p2, DPoint2* point,
                                float* t) const {
    // The outline is one unit wider than the lanes on each side but not longer than the section.
    // Forward lanes lie on the negative side of the frame, backward lanes on the positive.
    const float a = float(forward_lanes) * lane_width + 1.0f;
    const float b = float(backward_lanes) * lane_width + 1.0f;
    const DPoint2 corners[4] = {World_Of(-a, 0), World_Of(-a, length), World_Of(b, length),
                                World_Of(b, 0)};
    // Keeps the hit nearest to P1, as an outline can be crossed more than once; without a hit t is
    // 1.
    float best = 1.0f;
    bool hit = false;
    for (int i = 0; i < 4; ++i) {
        DPoint2 x;
        float tt;
        if (!IntersectSegments(p1, p2, corners[i], corners[(i + 1) % 4], &x, &tt))
            continue;
        hit = true;
        if (tt < best) {
            best = tt;
            if (point)
                *point = x;
        }
    }
    if (t)
        *t = best;
    return hit;
}

// The edges count as inside. Forward lanes take the negative offsets: two forward lanes and one
// backward lane of width 3 cover -6 to 3.
bool DSection::Contains(float x, float y) const {
    const DPoint2 p = Frame_Of(x, y);
    return 0 <= p.y && p.y <= length && -float(forward_lanes) * lane_width <= p.x &&
           p.x <= float(backward_lanes) * lane_width;
}

float DSection::DistanceSq(float x, float y, int* side_sign) const {
    const DPoint2 p = Frame_Of(x, y);
    const float across = p.x, along = p.y;
    const int g = across < 0 ? -1 : 1;
    if (side_sign)
        *side_sign = g;
    const float side_w = float(g < 0 ? forward_lanes : backward_lanes) * lane_width;
    const float a = std::fabs(across);
    if (AI_EPSILON < along && along < length - AI_EPSILON) {
        const float d = a - side_w;
        // Within the lanes the result is negative and not squared, so its sign tells inside from
        // outside. With a side 6 wide, offset 4 gives -2 and offset 9 gives 9.
        return d < 0 ? d : d * d;
    }
    // Beyond an end the excess along is measured from that end; an offset within the lanes adds
    // nothing to it.
    const float over = along <= AI_EPSILON ? along : along - length;
    if (a < side_w)
        return over * over;
    return (a - side_w) * (a - side_w) + over * over;
}

// Chooses the point to head for and the squared cost of getting there. The code tells where (x, y)
// lies: 2 within the lanes, 1 beside them, 4 at the start, 3 at the end, 0 when mode 0 finds no
// lanes that way. Without such lanes the target is left unwritten.
float DSection::ApproachPoint(float x, float y, int mode, bool join, DPoint2& target,
                              int* code) const {
    const DPoint2 p = Frame_Of(x, y);
    const float across = p.x, along = p.y, w = lane_width;
    const int g = across < 0 ? -1 : 1;
    const float side_w = float(g < 0 ? forward_lanes : backward_lanes) * w;
    const float a = std::fabs(across);
    const auto set_code = [code](int c) {
        if (code)
            *code = c;
    };
    if (AI_EPSILON < along && along < length - AI_EPSILON) {
        float tx = 0;
        if (mode == 0)
            tx = float(g) * (side_w + w / 2);
        else if (mode == 1)
            tx = float(g) * (side_w + 1.0f);
        else
            tx = float(g) * side_w / 2;
        target = World_Of(tx, along);
        set_code(a < side_w ? 2 : 1);
        // This is the squared distance to the edge of the lanes, not to the target: a side 6 wide
        // and offset 9 give 9 in each mode.
        return (a - side_w) * (a - side_w);
    }
    const bool at_start = along <= AI_EPSILON;
    // The side whose lanes lead away from the nearer end when joining, into it when leaving.
    const int needed = at_start ? (join ? -1 : 1) : (join ? 1 : -1);
    const int32_t needed_lanes = needed < 0 ? forward_lanes : backward_lanes;
    if (mode == 0 && needed_lanes == 0) {
        set_code(0);
        // A large cost rather than a failure, so a caller that compares costs passes over this
        // section by itself.
        return 100000.0f;
    }
    float ty = at_start ? std::max(along, 0.0f) : std::min(along, length);
    float tx = 0;
    if (mode == 2) {
        tx = float(g) * side_w / 2;
        ty = at_start ? 0.0f : length;
    } else if (mode == 1) {
        tx = a < side_w ? float(g) * a : float(g) * side_w;
    } else if (g == needed) {
        tx = a < side_w ? float(g) * (float(RoundToInt(a / w)) + 0.5f) * w
                        : float(g) * (side_w - w / 2);
    } else {
        tx = float(needed) * w / 2;
    }
    target = World_Of(tx, ty);
    set_code(at_start ? 4 : 3);
    const float over = at_start ? along : along - length;
    // Multiplying by g measures from the point's own side. When the target lies on the other side,
    // offset 2 and a lane 4 wide give 2 + 2 = 4, the full way across the middle line.
    const float lateral = a - float(g) * tx;
    return over * over + lateral * lateral;
}

// Returns the same codes 1 to 4 as ApproachPoint. A point within the lanes comes back unchanged;
// others move to the edge of the lanes on their own side or to the nearer end.
int DSection::ClampPoint(float x, float y, DPoint2& out) const {
    const DPoint2 p = Frame_Of(x, y);
    const int g = p.x < 0 ? -1 : 1;
    const float side_w = float(g < 0 ? forward_lanes : backward_lanes) * lane_width;
    const float a = std::fabs(p.x);
    if (AI_EPSILON < p.y && p.y < length - AI_EPSILON) {
        if (a < side_w) {
            out = DPoint2(x, y);
            return 2;
        }
        out = World_Of(float(g) * side_w, p.y);
        return 1;
    }
    const bool at_start = p.y <= AI_EPSILON;
    out = World_Of(float(g) * std::min(a, side_w), at_start ? 0.0f : length);
    return at_start ? 4 : 3;
}

// Gives one bit for each lane the box touches. Here s1 is the full size across u and s2 the full
// size along it. The extents along the section go to front and rear even when the mask is 0.
uint32_t DSection::LaneMask(const DPoint2& c, float s1, float s2, const DPoint2& u, float* front,
                            float* rear) const {
    const DPoint2 n(u.y, -u.x);
    const DPoint2 corners[4] = {c + u * (s2 / 2) + n * (s1 / 2), c + u * (s2 / 2) - n * (s1 / 2),
                                c - u * (s2 / 2) - n * (s1 / 2), c - u * (s2 / 2) + n * (s1 / 2)};
    float min_across = 0, max_across = 0, min_along = 0, max_along = 0;
    for (int i = 0; i < 4; ++i) {
        const DPoint2 p = Frame_Of(corners[i].x, corners[i].y);
        if (i == 0 || p.x < min_across)
            min_across = p.x;
        if (i == 0 || p.x > max_across)
            max_across = p.x;
        if (i == 0 || p.y < min_along)
            min_along = p.y;
        if (i == 0 || p.y > max_along)
            max_along = p.y;
    }
    if (front)
        *front = max_along;
    if (rear)
        *rear = min_along;
    // A box wholly before the start or past the end touches no lane.
    if (max_along < 0 || length < min_along)
        return 0;
    // Lanes of no width hold nothing.
    if (!(lane_width > 0))
        return 0;
    // Bit 15 is the first forward lane and bit 16 the first backward lane. With lanes 3 wide, a
    // box from -4 to 1 across gives -2 and 0, thus bits 14 to 16.
    int lo = Floor_To_Int(min_across / lane_width);
    int hi = Floor_To_Int(max_across / lane_width);
    // Floor_To_Int can return the limits of int; limiting the lane numbers first keeps the
    // addition of 16 from overflowing.
    lo = lo < -1000 ? -1000 : lo > 1000 ? 1000 : lo;
    hi = hi < -1000 ? -1000 : hi > 1000 ? 1000 : hi;
    lo += 16;
    hi += 16;
    // Strip_Lanes widens the range beyond the driving lanes, for instance by the boxes of a
    // ParkingSection.
    int below = 0, above = 0;
    Strip_Lanes(below, above);
    // With two forward lanes and no strip the lowest bit is 14; a box wholly outside the range
    // leaves lo above hi and holds nothing.
    lo = std::max(lo, 16 - forward_lanes - below);
    if (lo > hi)
        return 0;
    hi = std::min(hi, 15 + backward_lanes + above);
    if (lo > hi)
        return 0;
    // Only the 32 bits of the mask.
    lo = std::max(lo, 0);
    hi = std::min(hi, 31);
    if (lo > hi)
        return 0;
    uint32_t mask = 0;
    for (int bit = lo; bit <= hi; ++bit)
        mask |= uint32_t(1) << bit;
    return mask;
}

// ---------------------------------------------------------------------------------------------
// DCrossroad

DCrossroad::~DCrossroad() {
    // Takes the first road each time because detaching shortens the list. DetachCrossroad also
    // clears the road's own pointer, so no detached road keeps naming a destroyed crossroad.
    while (road_count > 0) {
        RoadSection* road = roads[0];
        road->DetachCrossroad(this);
        // A road that names this crossroad at no end any more is still listed: drop it.
        if (road_count > 0 && roads[0] == road)
            RemoveRoad(road);
    }
}

// Uses the direction from this crossroad to the far end of the road, so the order does not depend
// on which way the road was laid. Negative angles get a full turn added to give the order one
// starting point.
float DCrossroad::Angle_Of_Road(const RoadSection* road) const {
    const bool here_at_start = road->back_cross == this;
    const DPoint2 p = here_at_start ? road->GetStart() : road->GetEnd();
    const DPoint2 q = here_at_start ? road->GetEnd() : road->GetStart();
    float angle = Angle_Of(p.y - q.y, q.x - p.x);
    if (angle < 0)
        angle += TWO_PI;
    return angle;
}

// There is room for four roads; a fifth or a null is ignored without notice. The road's end must
// already name this crossroad, since the sort reads it.
void DCrossroad::AddRoad(RoadSection* road) {
    if (road_count >= 4 || !road)
        return;
    roads[road_count++] = road;
    SortRoads();
    Mark_Stale();
}

// Drops one entry a call. A road that begins and ends here is listed twice and needs two calls,
// which DetachCrossroad makes.
void DCrossroad::RemoveRoad(RoadSection* road) {
    for (int i = 0; i < road_count; ++i)
        if (roads[i] == road) {
            for (int j = i; j + 1 < road_count; ++j)
                roads[j] = roads[j + 1];
            roads[--road_count] = nullptr;
            SortRoads();
            Mark_Stale();
            return;
        }
}

void DCrossroad::SortRoads() {
    // Insertion in ascending angle; a road goes after roads of an equal angle.
    for (int i = 1; i < road_count; ++i) {
        RoadSection* road = roads[i];
        const float angle = Angle_Of_Road(road);
        int j = i;
        while (j > 0 && Angle_Of_Road(roads[j - 1]) > angle) {
            roads[j] = roads[j - 1];
            --j;
        }
        roads[j] = road;
    }
}

// The next road in ascending angle, wrapping round; at a crossroad with a single road that is the
// road itself. A road not listed here gives null.
RoadSection* DCrossroad::NextRoad(const RoadSection* road) const {
    for (int i = 0; i < road_count; ++i)
        if (roads[i] == road)
            return roads[(i + 1) % road_count];
    return nullptr;
}

RoadSection* DCrossroad::PrevRoad(const RoadSection* road) const {
    for (int i = 0; i < road_count; ++i)
        if (roads[i] == road)
            return roads[(i + road_count - 1) % road_count];
    return nullptr;
}

// Null when the far end is open. A road that names this crossroad at both ends gives this
// crossroad back.
DCrossroad* DCrossroad::FarEnd(const RoadSection* road) const {
    if (road->back_cross == this || (road->back_cross != this && road->forward_cross != this))
        return road->forward_cross;
    return road->back_cross;
}

RoadSection* DCrossroad::RoadTo(const DCrossroad* crossroad) const {
    for (int i = 0; i < road_count; ++i)
        if (FarEnd(roads[i]) == crossroad)
            return roads[i];
    return nullptr;
}

// Each road gives two corners, so c must lie below 2 * road_count. The sides are swapped between a
// road's start and end, so that corner 0 of a road lies to the left for someone leaving the
// crossroad; joined in order, the corners go round the outline one way.
void DCrossroad::Corner(DPoint2& out, int c) const {
    const RoadSection* road = roads[c / 2];
    const int side = c % 2;
    const float nf = float(road->forward_lanes) * road->lane_width + 1.0f;
    const float nb = float(road->backward_lanes) * road->lane_width + 1.0f;
    if (road->forward_cross == this)
        out = road->World_Of(side == 0 ? -nf : nb, road->length);
    else
        out = road->World_Of(side == 0 ? nb : -nf, 0);
}

bool DCrossroad::SegmentCrossesOutline(const DPoint2& p1, const DPoint2& p2) const {
    // Without roads the loop does not run, so the remainder by zero is not reached.
    const int corners = 2 * road_count;
    for (int i = 0; i < corners; ++i) {
        DPoint2 a, b;
        Corner(a, i);
        Corner(b, (i + 1) % corners);
        if (IntersectSegments(a, b, p1, p2, nullptr, nullptr))
            return true;
    }
    return false;
}

// Casts a ray to the left and one to the right of the point and asks for an odd number of edge
// crossings on both. Only the first m roads in angle order form the outline.
bool DCrossroad::Contains(int m, float x, float y) const {
    m = std::min(m, road_count);
    const int corners = 2 * m;
    int left = 0, right = 0;
    const DPoint2 p(x, y);
    for (int i = 0; i < corners; ++i) {
        DPoint2 a, b;
        Corner(a, i);
        Corner(b, (i + 1) % corners);
        // One unit past the edge on each side, so a ray that starts there crosses the edge instead
        // of ending on it.
        const float x0 = std::min(a.x, b.x) - 1, x1 = std::max(a.x, b.x) + 1;
        DPoint2 hit;
        // A corner belongs to two edges; leaving out a hit on the edge's first corner keeps it
        // from being counted for both.
        if (IntersectSegments(a, b, DPoint2(x0, y), p, &hit, nullptr) && !(hit == a))
            ++left;
        if (IntersectSegments(a, b, p, DPoint2(x1, y), &hit, nullptr) && !(hit == a))
            ++right;
    }
    return (left % 2) == 1 && (right % 2) == 1;
}

// Neighbours and costs are filled side by side and Expand pairs them by index. Roads with an open
// far end go into neither.
void DCrossroad::BuildNeighbours() {
    neighbours.clear();
    costs.clear();
    for (int i = 0; i < road_count; ++i)
        if (DCrossroad* far = FarEnd(roads[i])) {
            neighbours.push_back(far);
            costs.push_back(roads[i]->length);
        }
    flags &= uint16_t(~NODE_STALE);
}

// The neighbour list is rebuilt only here, when it was marked stale, so a change to the roads
// costs nothing until a search passes through. The cost of a step is the length of the road.
int DCrossroad::Expand() {
    if (flags & NODE_STALE)
        BuildNeighbours();
    for (size_t i = 0; i < neighbours.size(); ++i)
        neighbours[i]->Relax(this, distance + costs[i]);
    return int(neighbours.size());
}

// ---------------------------------------------------------------------------------------------
// Lane graph

DLaneGroup::DLaneGroup(RoadSection* section_, int32_t lane_count_, int direction)
    : section(section_), lane_count(lane_count_) {
    // Asked before each of the two vertices; when the second is refused, the first is freed by its
    // owning pointer as the exception leaves.
    Record_Can_Be_Made();
    own_in = std::make_unique<DInGraphVertex>(this);
    Record_Can_Be_Made();
    own_out = std::make_unique<DOutGraphVertex>(this);
    in_vertex = own_in.get();
    out_vertex = own_out.get();
    flags = uint8_t(PASSAGE_UNEXAMINED | (direction < 0 ? PASSAGE_FORWARD : PASSAGE_BACKWARD));
}

DLaneGroup::~DLaneGroup() {
    // The group may have claimed another group's vertex. Its back pointer is cleared only while it
    // still names this group, as a later claim may have taken it over.
    if (out_vertex && out_vertex != own_out.get() && out_vertex->group == this)
        out_vertex->group = nullptr;
    own_out.reset();
    own_in.reset();
}

// A claimed vertex stays in use; only the group's own one goes, and with it the co-edges leading
// to it.
void DLaneGroup::Drop_Own_Out_Vertex() {
    if (out_vertex == own_out.get())
        out_vertex = nullptr;
    own_out.reset();
}

// The vertex's neighbours are built from its group, hence the stale mark. The group's own vertex
// is not freed here; Drop_Own_Out_Vertex does that.
void DLaneGroup::Claim_Out_Vertex(DOutGraphVertex* vertex) {
    out_vertex = vertex;
    vertex->group = this;
    vertex->Mark_Stale();
}

DShortcut::DShortcut(DInGraphVertex* end, DOutGraphVertex* owner) {
    in_vertex = end;
    out_vertex = owner;
    flags = PASSAGE_UNEXAMINED;
}

DShortcut::~DShortcut() = default;

// Rows and columns count from 1 and a row is one byte, hence at most 8 columns. Row 2, column 3
// sets the value 4 in the second byte; a place outside the matrix is ignored.
void DCoEdge::SetBit(int row, int column) {
    if (row < 1 || size_t(row) > matrix.size() || column < 1 || column > 8)
        return;
    matrix[size_t(row - 1)] |= uint8_t(1u << (column - 1));
}

bool DCoEdge::Bit(int row, int column) const {
    if (row < 1 || size_t(row) > matrix.size() || column < 1 || column > 8)
        return false;
    return (matrix[size_t(row - 1)] >> (column - 1)) & 1u;
}

DInGraphVertex::~DInGraphVertex() {
    // The in-vertex owns the co-edges while the out-vertices list them by plain pointers, so each
    // is taken off its out-vertex's list before it is freed.
    for (auto& edge : co_edges) {
        auto& in = edge->out_vertex->incoming;
        in.erase(std::find(in.begin(), in.end(), edge.get()));
        edge->out_vertex->Mark_Stale();
    }
}

DCoEdge* DInGraphVertex::Find_Co_Edge(const DOutGraphVertex* out) const {
    for (const auto& edge : co_edges)
        if (edge->out_vertex == out)
            return edge.get();
    return nullptr;
}

// Keeps one co-edge for each pair of vertices. A call with fewer rows than the co-edge has does
// not shrink it.
DCoEdge* DInGraphVertex::FindOrAddCoEdge(DOutGraphVertex* out, int rows) {
    rows = std::max(rows, 0);
    if (DCoEdge* edge = Find_Co_Edge(out)) {
        // A co-edge named again with more rows keeps its bits and grows to take the new ones.
        if (size_t(rows) > edge->matrix.size())
            edge->matrix.resize(size_t(rows), 0);
        return edge;
    }
    Record_Can_Be_Made();
    auto edge = std::make_unique<DCoEdge>();
    edge->in_vertex = this;
    edge->out_vertex = out;
    edge->matrix.assign(size_t(rows), 0);
    DCoEdge* made = edge.get();
    co_edges.push_back(std::move(edge));
    // Each co-edge stands in both lists, the owner's and the out-vertex's. The destructors and
    // RemoveCoEdge erase what they find there without checking, so the two must not drift apart.
    out->incoming.push_back(made);
    Mark_Stale();
    return made;
}

bool DInGraphVertex::CanPass(const DOutGraphVertex* out, int row, int column) const {
    const DCoEdge* edge = Find_Co_Edge(out);
    return edge && edge->Bit(row, column);
}

// True when at least one column of the row is set; a missing co-edge or a row outside the matrix
// gives false.
bool DInGraphVertex::RowConnected(const DOutGraphVertex* out, int row) const {
    const DCoEdge* edge = Find_Co_Edge(out);
    return edge && row >= 1 && size_t(row) <= edge->matrix.size() &&
           edge->matrix[size_t(row - 1)] != 0;
}

void DInGraphVertex::RemoveCoEdge(DOutGraphVertex* out) {
    for (size_t i = 0; i < co_edges.size(); ++i)
        if (co_edges[i]->out_vertex == out) {
            auto& in = out->incoming;
            // Must come before the erase below, which frees the co-edge.
            in.erase(std::find(in.begin(), in.end(), co_edges[i].get()));
            co_edges.erase(co_edges.begin() + std::ptrdiff_t(i));
            Mark_Stale();
            out->Mark_Stale();
            return;
        }
}

void DInGraphVertex::BuildNeighbours() {
    neighbours.clear();
    for (const auto& edge : co_edges)
        neighbours.push_back(edge->out_vertex);
    flags &= uint16_t(~NODE_STALE);
}

int DInGraphVertex::Expand() {
    if (flags & NODE_STALE)
        BuildNeighbours();
    // Crossing a junction costs the same fixed amount whichever out-vertex follows; lengths are
    // added by the out-vertices.
    for (DGraphNode* n : neighbours)
        n->Relax(this, distance + AI_JUNCTION_COST);
    return int(neighbours.size());
}

DOutGraphVertex::~DOutGraphVertex() {
    // RemoveCoEdge takes the co-edge off this list, so the front is a new one each time and the
    // loop ends when none are left.
    while (!incoming.empty())
        incoming.front()->in_vertex->RemoveCoEdge(this);
    shortcut.reset();
}

namespace {
// Costs of an out-vertex's neighbours, parallel to its neighbour array (kept beside it).
float Out_Vertex_Cost(const DOutGraphVertex& v, size_t i) {
    // The order must match BuildNeighbours: the steps first, then the end of the shortcut, so the
    // index just past the steps takes the total cost.
    if (v.shortcut)
        return i < v.shortcut->steps.size() ? v.shortcut->steps[i].cost : v.shortcut->total_cost;
    return v.group ? v.group->section->length : 0.0f;
}
} // namespace

void DOutGraphVertex::BuildNeighbours() {
    neighbours.clear();
    // A shortcut replaces the plain way through the group. Its intermediate vertices stay
    // neighbours as well, so a search can still end or branch inside the run.
    if (shortcut) {
        for (const DShortcutStep& step : shortcut->steps)
            neighbours.push_back(step.vertex);
        neighbours.push_back(shortcut->in_vertex);
    } else if (group && group->in_vertex && group->section->length != -1.0f) {
        // A section whose length is -1 gets no neighbours, which closes the way through it to a
        // search.
        neighbours.push_back(group->in_vertex);
    }
    flags &= uint16_t(~NODE_STALE);
}

int DOutGraphVertex::Expand() {
    if (flags & NODE_STALE)
        BuildNeighbours();
    for (size_t i = 0; i < neighbours.size(); ++i)
        neighbours[i]->Relax(this, distance + Out_Vertex_Cost(*this, i));
    return int(neighbours.size());
}

namespace {

// The out-vertex the traffic of the group ending at `from` goes on into without a choice, or
// null: the group's in-vertex has one co-edge, its out-vertex has a group and no other
// incoming co-edge.
DOutGraphVertex* Only_Way_On(const DOutGraphVertex* from) {
    const DInGraphVertex* in = from->group ? from->group->in_vertex : nullptr;
    if (!in || in->co_edges.size() != 1)
        return nullptr;
    DOutGraphVertex* next = in->co_edges[0]->out_vertex;
    if (!next->group || next->incoming.size() != 1)
        return nullptr;
    return next;
}

} // namespace

// Finds runs of lane groups without a choice and gives the first vertex of each a jump to the end.
// The starts are gathered before the first shortcut is made. The unexamined flag is cleared on the
// way, so a later call looks only at groups made since.
void Build_Shortcuts(const std::vector<RoadSection*>& roads) {
    std::vector<DOutGraphVertex*> starts;
    for (RoadSection* road : roads)
        for (DLaneGroup* group : {road->forward_group.get(), road->backward_group.get()}) {
            if (!group || !(group->flags & PASSAGE_UNEXAMINED))
                continue;
            group->flags &= uint8_t(~PASSAGE_UNEXAMINED);
            DOutGraphVertex* out = group->out_vertex;
            // Skips a vertex that has gone over to another group, and one that already has its
            // shortcut.
            if (!out || out->group != group || out->shortcut)
                continue;
            // A vertex reached without a choice lies inside another run.
            const bool inside = out->incoming.size() == 1 &&
                                out->incoming[0]->in_vertex->co_edges.size() == 1 &&
                                out->incoming[0]->in_vertex->group->out_vertex;
            if (!inside)
                starts.push_back(out);
        }
    for (DOutGraphVertex* start : starts) {
        std::vector<DShortcutStep> steps;
        float cost = 0;
        const DOutGraphVertex* at = start;
        bool loop = false;
        for (;;) {
            if (at->group->section->length == -1.0f) {
                loop = true; // a way that leads nowhere is not jumped
                break;
            }
            // The cost at a step covers the way up to that vertex. For lengths 100, 50 and 80 and
            // junction cost J, the steps cost 100 + J and 150 + 2J and the total is 230 + 2J.
            cost += at->group->section->length;
            DOutGraphVertex* next = Only_Way_On(at);
            if (!next)
                break;
            // A road has at most two groups, so a run with more steps than that has come round to
            // a vertex it already passed, even if it never meets its start.
            if (next == start || steps.size() > roads.size() * 2) {
                loop = true;
                break;
            }
            cost += AI_JUNCTION_COST;
            steps.push_back({next, cost});
            at = next;
        }
        // A run of a single group needs no shortcut, as the plain neighbour already leads to the
        // same in-vertex.
        if (loop || steps.empty())
            continue;
        start->shortcut = std::make_unique<DShortcut>(at->group->in_vertex, start);
        start->shortcut->steps = std::move(steps);
        start->shortcut->total_cost = cost;
        start->Mark_Stale();
    }
}

// ---------------------------------------------------------------------------------------------
// Road sections

RoadSection::RoadSection(int32_t forward, int32_t backward, float lane_width_, float x0, float y0,
                         float z0, float x1, float y1, float z1, int32_t level_, char kind_letter)
    : DSection(kind_letter, SECTION_ROAD, level_) {
    // Lane counts are forced into 0 to AI_MAX_LANES. A side without lanes gets no group, so a null
    // group is normal and users must test for it.
    forward_lanes = std::clamp(forward, 0, AI_MAX_LANES);
    backward_lanes = std::clamp(backward, 0, AI_MAX_LANES);
    lane_width = lane_width_;
    Set_Ends(DPoint2(x0, y0), DPoint2(x1, y1));
    start_height = z0;
    end_height = z1;
    if (forward_lanes > 0)
        forward_group = std::make_unique<DLaneGroup>(this, forward_lanes, -1);
    if (backward_lanes > 0)
        backward_group = std::make_unique<DLaneGroup>(this, backward_lanes, +1);
}

RoadSection::~RoadSection() {
    forward_group.reset();
    backward_group.reset();
    if (forward_cross)
        DetachCrossroad(forward_cross);
    // Tested again after the first call, because detaching a road that names one crossroad at both
    // ends clears both.
    if (back_cross)
        DetachCrossroad(back_cross);
    // The road users outlive the road: each is told it has no road before the list is emptied.
    // Calling their Unlink here would change the list during the walk.
    for (DPoolNode* n = occupants.head; n; n = n->next)
        static_cast<DRoadUser*>(n->item)->element = nullptr;
    occupants.Clear();
}

void RoadSection::SetBackCross(DCrossroad* crossroad) {
    // Set before AddRoad, whose sort looks at back_cross to tell which end of the road lies at the
    // crossroad. A crossroad named here earlier is not told and has to be detached first.
    back_cross = crossroad;
    if (crossroad)
        crossroad->AddRoad(this);
}

void RoadSection::SetFwdCross(DCrossroad* crossroad) {
    forward_cross = crossroad;
    if (crossroad)
        crossroad->AddRoad(this);
}

// Both ends are tested, since a road can begin and end at the same crossroad and is then listed
// there twice; each RemoveRoad takes one entry away.
void RoadSection::DetachCrossroad(DCrossroad* crossroad) {
    if (forward_cross == crossroad) {
        crossroad->RemoveRoad(this);
        forward_cross = nullptr;
    }
    if (back_cross == crossroad) {
        crossroad->RemoveRoad(this);
        back_cross = nullptr;
    }
}

ParkingSection::ParkingSection(int32_t forward, int32_t backward, bool left, bool right,
                               int32_t box_count_, float box_length_, float box_width_,
                               float lane_width_, float x0, float y0, float z0, float x1, float y1,
                               float z1, int32_t level_, bool angled)
    : RoadSection(forward, backward, lane_width_, x0, y0, z0, x1, y1, z1, level_, 'p') {
    box_sides =
        uint8_t((left ? BOXES_LEFT : 0) | (right ? BOXES_RIGHT : 0) | (angled ? BOXES_ANGLED : 0));
    // The limit is 32 boxes for the section as a whole, so boxes on both sides leave 16 for each.
    const int32_t limit = (left && right) ? 16 : 32;
    box_count = std::clamp(box_count_, 0, limit);
    box_length = box_length_;
    box_width = box_width_;
}

int32_t ParkingSection::Total_Boxes() const {
    const bool both = (box_sides & BOXES_LEFT) && (box_sides & BOXES_RIGHT);
    return both ? 2 * box_count : box_count;
}

// Gives the depth of the box strips in whole lanes, so that LaneMask has bits for a car standing
// in a box. Boxes 5 long beside lanes 3 wide take 2 lanes. Right-hand boxes lie below the forward
// lanes' bits, left-hand ones above the backward lanes'.
void ParkingSection::Strip_Lanes(int& below, int& above) const {
    below = above = 0;
    if (!(lane_width > 0))
        return;
    const float lanes = std::ceil(box_length / lane_width);
    // Limited before the conversion, as a tiny lane width could give a number too large for an
    // int.
    const int k = lanes > 32 ? 32 : lanes < 0 ? 0 : int(lanes);
    if (box_sides & BOXES_RIGHT)
        below = k;
    if (box_sides & BOXES_LEFT)
        above = k;
}

// ---------------------------------------------------------------------------------------------
// Node pool, pooled lists, road users

DNodePool::DNodePool() {
    blocks.push_back(std::make_unique<DPoolNode[]>(NODES_PER_BLOCK));
}

DNodePool::~DNodePool() = default;

DNodePool& AI_Node_Pool() {
    // Made on first use and shared by the pooled lists, so a node freed by one list can turn up in
    // another.
    static DNodePool pool;
    return pool;
}

// Takes the node given back last, otherwise the next unused one of the current block. A reused
// node still holds its old links and item, so the taker must set them, as Insert_After does.
// Growing the block table does not move nodes already handed out.
DPoolNode* DNodePool::Take() {
    ++live;
    if (free_list) {
        DPoolNode* node = free_list;
        free_list = node->next;
        return node;
    }
    if (carved == NODES_PER_BLOCK) {
        ++current;
        carved = 0;
        if (size_t(current) == blocks.size())
            blocks.push_back(std::make_unique<DPoolNode[]>(NODES_PER_BLOCK));
    }
    return &blocks[size_t(current)][size_t(carved++)];
}

// The node's next now links the free list, so whoever walks a list must not read it after this
// call. A node given back twice would corrupt the free list.
void DNodePool::Give(DPoolNode* node) {
    --live;
    node->next = free_list;
    free_list = node;
}

// Looks only at the unused rest of the current block, not at the free list. When that is too short
// the next block is started, so n may not exceed NODES_PER_BLOCK.
void DNodePool::Reserve(int n) {
    if (NODES_PER_BLOCK - carved >= n)
        return;
    ++current;
    carved = 0;
    if (size_t(current) == blocks.size())
        blocks.push_back(std::make_unique<DPoolNode[]>(NODES_PER_BLOCK));
}

// A null place means the front. PushBack on an empty list passes its null tail and so becomes the
// same case, which sets both head and tail.
void DPoolList::Insert_After(DPoolNode* at, void* item) {
    DPoolNode* node = AI_Node_Pool().Take();
    node->item = item;
    if (!at) {
        node->prev = nullptr;
        node->next = head;
        if (head)
            head->prev = node;
        head = node;
        if (!tail)
            tail = node;
    } else {
        node->prev = at;
        node->next = at->next;
        if (at->next)
            at->next->prev = node;
        at->next = node;
        if (tail == at)
            tail = node;
    }
    ++count;
}

void DPoolList::PushBack(void* item) {
    Insert_After(tail, item);
}

void DPoolList::PushFront(void* item) {
    Insert_After(nullptr, item);
}

// The node must belong to this list: its neighbours, the ends and the count are adjusted without a
// check.
void DPoolList::Unlink(DPoolNode* node) {
    if (node->prev)
        node->prev->next = node->next;
    else
        head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        tail = node->prev;
    --count;
    AI_Node_Pool().Give(node);
}

bool DPoolList::Remove(const void* item) {
    for (DPoolNode* n = head; n; n = n->next)
        if (n->item == item) {
            // Returns right after the unlinking, because the node's next no longer leads through
            // this list. Only the first node with the item goes.
            Unlink(n);
            return true;
        }
    return false;
}

void DPoolList::Clear() {
    while (head)
        Unlink(head);
}

// Keeps a user on the list of one road at most, with element naming that road. Staying on the same
// road changes nothing, so the user keeps its place in the list.
void DRoadUser::Relink(RoadSection* to) {
    if (to == element)
        return;
    if (element)
        element->occupants.Remove(this);
    if (to)
        to->occupants.PushBack(this);
    element = to;
}

uint32_t DRoadUser::MoveTo(RoadSection* to, const DPoint2& centre, const DPoint2& direction,
                           float size_along, float size_across) {
    Relink(to);
    // LaneMask takes the size across first and the size along second, the reverse of this method's
    // order. Off any road the lanes, front and rear keep their last values, and the old mask is
    // returned.
    if (element)
        lanes = element->LaneMask(centre, size_across, size_along, direction, &front, &rear);
    return lanes;
}

// Takes over a position the caller already knows instead of working it out from a box; without a
// road the values are ignored.
void DRoadUser::MoveToLane(RoadSection* to, uint32_t lanes_, float rear_, float front_) {
    Relink(to);
    if (element) {
        lanes = lanes_;
        rear = rear_;
        front = front_;
    }
}

void DRoadUser::Unlink() {
    Relink(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Walkways

void DWalkWayNode::AddWay(WalkWay* way) {
    ways.push_back(way);
    Mark_Stale();
}

void DWalkWayNode::RemoveWay(WalkWay* way) {
    const auto at = std::find(ways.begin(), ways.end(), way);
    if (at != ways.end())
        ways.erase(at);
    // Neighbours are paired with ways by index in Expand, so each change to the ways has to mark
    // the list stale.
    Mark_Stale();
}

void DWalkWayNode::BuildNeighbours() {
    neighbours.clear();
    for (WalkWay* way : ways)
        neighbours.push_back(way->Other_End(this));
    flags &= uint16_t(~NODE_STALE);
}

int DWalkWayNode::Expand() {
    if (flags & NODE_STALE)
        BuildNeighbours();
    // Valid because BuildNeighbours adds exactly one neighbour for each way, in the same order.
    for (size_t i = 0; i < neighbours.size(); ++i)
        neighbours[i]->Relax(this, distance + ways[i]->length);
    return int(neighbours.size());
}

// A node passed in is shared with other walkways, and its own point and height then count instead
// of the given ones, so walkways that meet there join exactly.
WalkWay::WalkWay(const DPoint2& from, float from_height, const DPoint2& to, float to_height,
                 int32_t negative_ways, int32_t positive_ways, float width, int32_t level_,
                 DWalkWayNode* start_node_, DWalkWayNode* end_node_)
    : DSection('w', SECTION_WALKWAY, level_) {
    forward_lanes = std::clamp(negative_ways, 0, 1);
    backward_lanes = std::clamp(positive_ways, 0, 1);
    lane_width = width;
    if (start_node_) {
        start_node = start_node_;
        start_node->AddWay(this);
    } else {
        Record_Can_Be_Made();
        start_node = new DWalkWayNode(this, from, from_height);
    }
    if (end_node_) {
        end_node = end_node_;
        end_node->AddWay(this);
    } else {
        // The destructor does not run for a half-built walkway, so the start node is undone by
        // hand: deleted when no other walkway uses it, otherwise just released.
        try {
            Record_Can_Be_Made();
            end_node = new DWalkWayNode(this, to, to_height);
        } catch (...) {
            if (start_node->ways.size() < 2)
                delete start_node;
            else
                start_node->RemoveWay(this);
            throw;
        }
    }
    Set_Ends(start_node->point, end_node->point);
    start_height = start_node->height;
    end_height = end_node->height;
}

WalkWay::~WalkWay() {
    for (DWalkWayNode* node : {start_node, end_node}) {
        if (!node)
            continue;
        // The walkways own their nodes jointly: the last one to use a node deletes it, earlier
        // ones take themselves off its list.
        if (node->ways.size() < 2) {
            if (node == end_node && node == start_node)
                start_node = nullptr;
            delete node;
        } else {
            node->RemoveWay(this);
        }
    }
}

WalkWayCrossing::WalkWayCrossing(const DPoint2& from, float from_height, const DPoint2& to,
                                 float to_height, int32_t negative_ways, int32_t positive_ways,
                                 float width, int32_t level_, DWalkWayNode* start_node_,
                                 DWalkWayNode* end_node_)
    : WalkWay(from, from_height, to, to_height, negative_ways, positive_ways, width, level_,
              start_node_, end_node_) {
    kind = 'x';
}

// The object is kept as a position in the world's list; -1 or a position past the end gives null.
DSectionObject* WalkWayCrossing::GetAttachedObject(const AIWorldSmall& instance) const {
    if (object < 0 || size_t(object) >= instance.section_objects.size())
        return nullptr;
    return instance.section_objects[size_t(object)].get();
}

void WalkWayCrossing::SetAttachedObject(const DSectionObject* o, const AIWorldSmall& instance) {
    // An object not found in the world's list therefore clears the attachment.
    object = -1;
    for (size_t i = 0; i < instance.section_objects.size(); ++i)
        if (instance.section_objects[i].get() == o)
            object = int32_t(i);
}

// ---------------------------------------------------------------------------------------------
// Lawns (the exit and detour points are with the lawn queries, ai_lawns.cpp)

void Gazoon::AddPoint(float x, float y) {
    // Grows by at least four points at a time instead of at each new point.
    if (knots.size() == knots.capacity())
        knots.reserve(knots.size() + 4);
    knots.push_back(DPoint2(x, y));
}

void Gazoon::Reserve(int n) {
    if (n >= 0 && size_t(n) >= knots.size())
        knots.reserve(size_t(n));
}

// Each claim holds one bit in its lawn's users, and only these bits are cleared, so claims by
// others on the same lawn stay. The current lawn is then dropped from the list if no bit is left
// and keep is 0.
void Gazoon::ReleaseClaims(const std::vector<Gazoon_Claim>& claims, Gazoon* current, uint8_t keep,
                           std::vector<Gazoon*>& lawns) {
    for (const Gazoon_Claim& claim : claims)
        if (claim.lawn)
            claim.lawn->users &= ~claim.bit;
    if (!current || current->users != 0 || keep != 0)
        return;
    const auto at = std::find(lawns.begin(), lawns.end(), current);
    if (at != lawns.end())
        lawns.erase(at);
    // Reset so that a later use of the lawn does not start from the side and the gone-around mark
    // of this one.
    current->side = 2;
    current->flags &= uint16_t(~LAWN_GONE_AROUND);
}

// ---------------------------------------------------------------------------------------------
// Doors

DDoorNode::~DDoorNode() {
    Detach();
}

// Works through the section's stored indexes, so an end that meanwhile names another door stays as
// it is. A second call does nothing, as section is null by then.
void DDoorNode::Detach() {
    if (section && world) {
        // Only the ends of its own section that name this door.
        if (section->GetBackDoor(*world) == this)
            section->SetBackDoor(*world, nullptr);
        if (section->GetFrontDoor(*world) == this)
            section->SetFrontDoor(*world, nullptr);
    }
    section = nullptr;
}

// The back door stands at the start of the section, the front door at its end. A door without a
// section gives (0, 0).
DPoint2 DDoorNode::Position() const {
    if (!section)
        return DPoint2();
    return world && section->GetBackDoor(*world) == this ? section->GetStart() : section->GetEnd();
}

// The link is made from both sides, so only the second portal of a pair has to be given its
// partner.
DPortal::DPortal(int32_t port_id_, DSection* section_, DPortal* partner_, AIWorldSmall* world_)
    : DDoorNode(section_, 'o', world_), port_id(port_id_) {
    if (partner_) {
        partner = partner_;
        partner_->partner = this;
    }
}

DPortal::~DPortal() {
    // The partner's pointer is cleared only while it still names this portal, as it may have been
    // paired anew.
    if (partner && partner->partner == this)
        partner->partner = nullptr;
}

// The floor number is not used. A missing world, a missing hook and a hook that finds no height
// end in the same error, so a returned height is one the hook has set.
float DPortal::FloorHeight(int) const {
    float height = 0;
    const AI_World_Hooks& hooks = AI_World_Services();
    if (!world || !hooks.portal_floor_height ||
        !hooks.portal_floor_height(world->location_id, port_id, height))
        throw Engine_Error("Cannot find polygon");
    return height;
}

// Each other portal on the section's level counts as reachable directly, and the partner is added
// as the way through. A portal without a section or world has no neighbours.
void DPortal::BuildNeighbours() {
    neighbours.clear();
    if (section && world) {
        for (const auto& other : world->GetPortals(section->level))
            if (other.get() != this)
                neighbours.push_back(other.get());
        if (partner)
            neighbours.push_back(partner);
    }
    flags &= uint16_t(~NODE_STALE);
}

int DPortal::Expand() {
    if (flags & NODE_STALE)
        BuildNeighbours();
    const DPoint2 here = Position();
    for (DGraphNode* n : neighbours) {
        // Going through to the partner costs nothing, so it is offered even if already touched.
        // The others cost the straight distance, and those already touched are skipped, which
        // saves the square root.
        if (n == partner)
            n->Relax(this, distance);
        else if (!(n->flags & NODE_TOUCHED)) {
            const DPoint2 d = static_cast<DPortal*>(n)->Position() - here;
            n->Relax(this, distance + std::sqrt(Length_Sq(d)));
        }
    }
    return int(neighbours.size());
}

// There is one door place for each floor, empty until it is filled in. The map entry is made here
// if the id has none yet, so an elevator can be registered before its cabin entity exists.
CElevator::CElevator(AIWorldSmall* world_, uint32_t id_, int32_t floors)
    : DDoorNode(nullptr, 'e', world_), id(id_), floor_count(floors) {
    floor_doors.assign(size_t(std::max(floors, 0)), nullptr);
    Placed_Entity_Map()[id].elevator = this;
}

CElevator::~CElevator() {
    Forget_Placed_Registration(id, this, nullptr);
}

// Clears only a link that still names the caller, so something registered later under the same id
// is kept. The entry goes once no entity, elevator or door is left in it.
void Forget_Placed_Registration(uint32_t id, const CElevator* elevator, const DDoorObject* door) {
    auto& map = Placed_Entity_Map();
    auto it = map.find(id);
    if (it == map.end())
        return;
    Placed_Entity_Entry& entry = it->second;
    if (elevator && entry.elevator == elevator)
        entry.elevator = nullptr;
    if (door && entry.door == door)
        entry.door = nullptr;
    if (!entry.entity && !entry.elevator && !entry.door)
        map.erase(it);
}

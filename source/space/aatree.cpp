// Axis-aligned trees: the tree block reader, the box and segment walks and the leaf test.
#include "space/aatree.h"

#include "core/byte_access.h"
#include "core/error.h"
#include "core/file.h"
#include "space/segment_cast.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Loads a tree block into a buffer of machine words and walks it by box or by segment. Both public
// loaders run one template reader over a byte source; it links each node into its parent's slot
// and turns polygon indices into addresses. The box walk gathers the leaves it reaches, while the
// segment walk cuts the segment at each split it crosses and tests leaves front to back until one
// gives a hit. The leaf test takes its mask, filter and portal lookup from these globals and
// leaves its results in them, so set them before a walk and read the results before the next test.
uint32_t AATree_Polygon_Mask = 0;
AATree_Filter_Function AATree_Filter = nullptr;
uintptr_t AATree_Filter_Argument = 0;
float AATree_Best_Fraction = 2.0f;
bool AATree_Height_Seen = false;
float AATree_Seen_Height = 0;
AATree_Portal_Flags_Function AATree_Portal_Flags = nullptr;
AATree_Segment_Entry AATree_Segment_Stack[AATREE_STACK_SIZE];

namespace {

// Backs the pointer that AATree_Load_Error hands out, so that pointer is good only until the next
// load changes the string.
std::string load_error;

bool Fail(const std::string& reason) {
    load_error = reason;
    return false;
}

// The box walk's own stack of pending nodes.
const AATree_Word* box_stack[AATREE_STACK_SIZE];

// Copies the float's bits, not its numeric value, so that AATree_Split gets the same float back:
// 1.5f is stored as 0x3FC00000.
AATree_Word Float_Word(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return AATree_Word(bits);
}

} // namespace

const char* AATree_Load_Error() {
    return load_error.c_str();
}

float AATree_Split(const AATree_Word* node) {
    const uint32_t bits = uint32_t(node[2]);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

namespace {

// The two byte sources of the tree reader. Both give the same values and fail at the same
// field; only the memory source can hand out a run of bytes at once (Peek), which the reader
// uses for a leaf's polygon list when the whole list is there.
struct Memory_Source {
    const uint8_t* data;
    size_t size;
    // Never passes size, because each advance is checked first; that keeps size - pos from
    // wrapping and lets Byte test for the end with a plain equality.
    size_t pos = 0;
    bool Byte(uint8_t& value) {
        if (pos == size) [[unlikely]]
            return false;
        value = data[pos++];
        return true;
    }
    bool U16(uint16_t& value) {
        if (size - pos < 2) [[unlikely]]
            return false;
        // Low byte first: the bytes 0x34 0x12 give 0x1234.
        value = uint16_t(data[pos] | data[pos + 1] << 8);
        pos += 2;
        return true;
    }
    // The next n bytes when they are all there (not consumed), else null.
    const uint8_t* Peek(size_t n) const { return size - pos >= n ? data + pos : nullptr; }
    // Does no check of its own, so call it only for bytes that a Peek has just confirmed.
    void Skip(size_t n) { pos += n; }
};

struct Stream_Source {
    FileClass* stream;
    bool Byte(uint8_t& value) { return stream->Read_Byte(value); }
    bool U16(uint16_t& value) { return stream->Read_UInt16(value); }
    // The null sends the reader down its index-by-index path, so Skip is never called on this
    // source and can stay empty.
    const uint8_t* Peek(size_t) const { return nullptr; }
    void Skip(size_t) {}
};

[[gnu::noinline, gnu::cold]] bool Fail_Buffer(size_t buffer_words) {
    return Fail("tree block needs more than the " + std::to_string(buffer_words) +
                " words of its node buffer");
}

[[gnu::noinline, gnu::cold]] bool Fail_Index(uint16_t index, int polygon_count) {
    return Fail("tree leaf names polygon " + std::to_string(index) + " of " +
                std::to_string(polygon_count));
}

// Slots still to be filled, kept between loads (main thread only) so that a load allocates
// only while the deepest tree so far grows.
std::vector<AATree_Word*> pending_slots;

// Reads with a copy of the source (which stays in registers) and gives its position back on
// every way out.
template <class Source>
bool Load_Tree(Source& source, AATree_Word& root_slot, AATree_Word* buffer, size_t buffer_words,
               WorldPolygon* polygons, int polygon_count) {
    Source in = source;
    struct Give_Back {
        Source& to;
        const Source& from;
        // This is how Memory_Source's position reaches the caller after a failure too. The guard
        // is declared after `in`, so it runs while that copy is still alive.
        ~Give_Back() { to = from; }
    } give_back{source, in};
    load_error.clear();
    root_slot = 0;
    // The upper child's slot on top. Each slot is filled by exactly one node, so the stack
    // never holds more entries than nodes that fit in the buffer.
    std::vector<AATree_Word*>& slots = pending_slots;
    // A failed load leaves slots behind that point into its own buffer; clearing drops them but
    // keeps the capacity.
    slots.clear();
    // The root's address is gathered in a local and reaches root_slot only after the loop, so that
    // no walk can start on a half-linked tree.
    AATree_Word top_slot = 0;
    slots.push_back(&top_slot);
    size_t cursor = 0;
    while (!slots.empty()) {
        AATree_Word* slot = slots.back();
        slots.pop_back();
        uint8_t f;
        if (!in.Byte(f))
            return Fail("tree block ends before its last node");
        AATree_Word* node = buffer + cursor;
        // The low two bits tell the node kinds apart: 1 to 3 is a split axis, while 0 makes this
        // byte the low half of a leaf's count field.
        if (f & 3) {
            uint8_t s[3];
            if (!in.Byte(s[0]) || !in.Byte(s[1]) || !in.Byte(s[2]))
                return Fail("tree block ends inside a split");
            // Checked before any word is written. The cursor never exceeds buffer_words, so the
            // subtraction cannot wrap.
            if (buffer_words - cursor < 4)
                return Fail_Buffer(buffer_words);
            // Sign-extends 24 bits by hand: the bytes 00 F8 FF give 0xFFF800, bit 23 is set, so
            // 0x1000000 comes off and leaves -2048, a split at -2.0.
            int32_t split = int32_t(uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16);
            if (split & 0x800000)
                split -= 0x1000000;
            // Holds only the axis for now. The lower child later ORs its address in, which works
            // because word-aligned addresses have their two low bits clear; with no lower child
            // the address part stays 0 and AATree_Lower gives null.
            node[0] = f & 3;
            node[1] = 0;
            node[2] = Float_Word(float(split) / 1024.0f);
            node[3] = 0;
            *slot |= reinterpret_cast<AATree_Word>(node);
            // The lower slot is pushed first so that the upper one is popped first, matching the
            // block, where the upper subtree comes before the lower one. Swapping the pushes would
            // hang each subtree on the wrong side.
            if (f & 0x10)
                slots.push_back(&node[0]);
            if (f & 0x20)
                slots.push_back(&node[1]);
            cursor += 4;
        } else {
            uint8_t b;
            if (!in.Byte(b))
                return Fail("tree block ends inside a leaf's count");
            // The low two bits are already known to be 0, so the shift loses nothing: the bytes
            // 0x08 0x01 give 0x0108, or 264, and a count of 66.
            const int count = int(uint32_t(f) | uint32_t(b) << 8) >> 2;
            if (buffer_words - cursor < 1 + size_t(count))
                return Fail_Buffer(buffer_words);
            // The shift keeps the two low bits 0, which is what marks a leaf for AATree_Is_Leaf; a
            // count of 5 is stored as 20.
            node[0] = AATree_Word(count) << 2;
            AATree_Word* out = node + 1;
            if (const uint8_t* p = in.Peek(2 * size_t(count))) {
                // The whole list is there: its indices are checked together, and the first one
                // out of range gives the reason.
                uint32_t high = 0;
                for (int i = 0; i < count; ++i)
                    high = std::max<uint32_t>(high, Get<uint16_t>(p + 2 * i));
                // An empty leaf with a polygon_count of 0 also enters here, since high is then 0,
                // but it finds no offending index and goes on to the normal copy.
                if (high >= uint32_t(polygon_count)) [[unlikely]] {
                    for (int i = 0; i < count; ++i) {
                        const uint16_t index = Get<uint16_t>(p + 2 * i);
                        if (int(index) >= polygon_count) {
                            // Counts the bad index itself as taken, which is where index-by-index
                            // reading would have stopped: a bad third entry takes 6 bytes.
                            in.Skip(2 * size_t(i + 1));
                            return Fail_Index(index, polygon_count);
                        }
                        out[i] = reinterpret_cast<AATree_Word>(polygons + index);
                    }
                }
                for (int i = 0; i < count; ++i)
                    out[i] = reinterpret_cast<AATree_Word>(polygons + Get<uint16_t>(p + 2 * i));
                in.Skip(2 * size_t(count));
            } else {
                for (int i = 0; i < count; ++i) {
                    uint16_t index;
                    if (!in.U16(index))
                        return Fail("tree block ends inside a leaf's polygon list");
                    if (int(index) >= polygon_count)
                        return Fail_Index(index, polygon_count);
                    out[i] = reinterpret_cast<AATree_Word>(polygons + index);
                }
            }
            *slot |= reinterpret_cast<AATree_Word>(node);
            cursor += 1 + size_t(count);
        }
    }
    root_slot = top_slot;
    return true;
}

} // namespace

bool Load_AATree(const uint8_t* data, size_t size, size_t& used, AATree_Word& root_slot,
                 AATree_Word* buffer, size_t buffer_words, WorldPolygon* polygons,
                 int polygon_count) {
    Memory_Source in{data, size};
    const bool ok = Load_Tree(in, root_slot, buffer, buffer_words, polygons, polygon_count);
    used = in.pos;
    return ok;
}

bool Load_AATree(FileClass& stream, AATree_Word& root_slot, AATree_Word* buffer,
                 size_t buffer_words, WorldPolygon* polygons, int polygon_count) {
    if (!stream.In_Memory()) {
        Stream_Source in{&stream};
        return Load_Tree(in, root_slot, buffer, buffer_words, polygons, polygon_count);
    }
    const int start = stream.Tell();
    const size_t left = stream.Memory_Left();
    // The block's length is known only once it has been parsed, so everything left is taken and
    // the surplus is returned by the Seek below.
    const uint8_t* data = stream.Take_Memory(left);
    size_t used = 0;
    // A null pointer is passed on as an empty block, so the load fails at its first byte with a
    // reason instead of reading through the pointer.
    const bool ok = Load_AATree(data, data ? left : 0, used, root_slot, buffer, buffer_words,
                                polygons, polygon_count);
    if (used < left)
        stream.Seek(start + int(used)); // gives back what the block did not take
    return ok;
}

bool AATree::Load(const uint8_t* data, size_t size, size_t& used, int internal_nodes, int leaves,
                  int references, WorldPolygon* polygons, int polygon_count) {
    // Has to run first, since it provides the buffer and the word count that are passed on below.
    Size_Words(internal_nodes, leaves, references);
    return Load_AATree(data, size, used, root, words.get(), word_count, polygons, polygon_count);
}

bool AATree::Load(FileClass& stream, int internal_nodes, int leaves, int references,
                  WorldPolygon* polygons, int polygon_count) {
    Size_Words(internal_nodes, leaves, references);
    return Load_AATree(stream, root, words.get(), word_count, polygons, polygon_count);
}

// Negative counts are taken as 0, and the root is cleared because the old tree's words are about
// to be overwritten. 3 internal nodes, 4 leaves and 10 references give 12 + 4 + 10 = 26 words. The
// buffer is not zeroed, as the reader fills all words of a node before linking it.
void AATree::Size_Words(int internal_nodes, int leaves, int references) {
    root = 0;
    const size_t n = AATree_Buffer_Words(internal_nodes < 0 ? 0 : internal_nodes,
                                         leaves < 0 ? 0 : leaves, references < 0 ? 0 : references);
    if (n != word_count || !words) {
        words.reset(n > 0 ? new AATree_Word[n] : nullptr);
        word_count = n;
    }
}

void AATree_Collect_Leaves_In_Box(AATree_Word root, const Box3D& box,
                                  DArray<const AATree_Word*>& leaves) {
    // Treats x, y and z as three consecutive floats, so that the axis number can index them.
    const float* lo = &box.min.x;
    const float* hi = &box.max.x;
    int depth = 0;
    const AATree_Word* node = AATree_Root(root);
    for (;;) {
        while (node && !AATree_Is_Leaf(node)) {
            const int a = AATree_Axis(node);
            const float s = AATree_Split(node);
            const AATree_Word* lower = AATree_Lower(node);
            const AATree_Word* upper = AATree_Upper(node);
            // A box that only touches a split goes to one side. For a box from 2 to 5, a split at
            // 2 leads to the upper child alone, one at 5 to the lower alone, and one at 3 to both.
            if (lo[a] >= s) {
                node = upper;
            } else if (hi[a] > s) {
                if (lower && upper) {
                    if (depth >= AATREE_STACK_SIZE)
                        Throw_Text(AATREE_OVERFLOW_TEXT);
                    box_stack[depth++] = upper;
                    node = lower;
                } else {
                    // With one child there is nothing to postpone, so the stack is left alone;
                    // with neither, the null ends this descent.
                    node = lower ? lower : upper;
                }
            } else {
                node = lower;
            }
        }
        // Null means that the descent ended at an absent child. A polygon listed in two gathered
        // leaves will turn up twice for a caller that goes through them.
        if (node)
            leaves.Append(node);
        if (depth == 0)
            return;
        node = box_stack[--depth];
    }
}

namespace {

// The leaf test over any list of polygons: polygon(i) gives entry i.
template <class Get>
WorldPolygon* Test_Leaf(Get polygon, int count, const Vector3D& from, const Vector3D& to,
                        Space_class* space) {
    const uint32_t mask = AATree_Polygon_Mask;
    const bool portal_search = (mask & AATREE_PORTAL_SEARCH) != 0;
    // Lies past the segment's end at 1, so it can also stand for "nothing hit" when it is stored
    // at the end.
    float best = 2.0f;
    WorldPolygon* result = nullptr;
    for (int i = 0; i < count; ++i) {
        WorldPolygon* p = polygon(i);
        if (!p)
            continue;
        const uint32_t f = p->flags;
        if ((mask & AATREE_SELECTED_ONLY) && !(f & WPOLY_CAST_SELECTED))
            continue;
        if ((f & WPOLY_SECONDARY) && !(mask & (AATREE_WITH_SECONDARY | AATREE_ONLY_SECONDARY)))
            continue;
        // With mask 0x20 alone, only secondary polygons that are not portals get through. With 0x2
        // alone, only portals that are not secondary do, since the test above has already dropped
        // the secondary ones.
        if (mask & (AATREE_PORTAL_SEARCH | AATREE_ONLY_SECONDARY)) {
            if (!(f & (WPOLY_SECONDARY | WPOLY_PORTAL)))
                continue;
            if ((f & WPOLY_PORTAL) && !portal_search)
                continue;
        }
        const bool portal = (f & WPOLY_PORTAL) != 0;
        // The portal's flag byte, and whether the start lies in front of the portal's plane
        // (0 counts as in front; reversed portals negate the plane value).
        int portal_flags = AATREE_NO_PORTAL;
        bool start_in_front = true;
        if (portal) {
            // AATREE_NO_PORTAL is -1, which has all its bits set, so it must be ruled out before a
            // test for the open or reversed bit means anything.
            portal_flags = AATree_Portal_Flags ? AATree_Portal_Flags(space, p) : AATREE_NO_PORTAL;
            if (portal_flags != AATREE_NO_PORTAL) {
                // Signed distance of the start from the plane: with a normal along +z, a distance
                // of 5 and a start at z 8 it is 3, in front; a reversed portal makes it -3,
                // behind.
                float value = p->plane->normal.Dot(from) - p->plane->distance;
                if (portal_flags & AATREE_PORTAL_REVERSED)
                    value = -value;
                start_in_front = value >= 0;
            }
        }
        // In a portal search a portal must be open and approached from the front, and it is not
        // put to the filter; other polygons still are.
        if (portal_search && portal) {
            if (portal_flags == AATREE_NO_PORTAL || !(portal_flags & AATREE_PORTAL_OPEN) ||
                !start_in_front)
                continue;
        } else if (AATree_Filter && !AATree_Filter(p, AATree_Filter_Argument)) {
            continue;
        }
        const float t = Segment_Polygon_Hit(p, from, to, mask);
        // On a tie the polygon listed first stays, and the negated form also drops a NaN.
        if (!(t < best))
            continue;
        if (portal_search) {
            if (portal) {
                result = p;
                best = t;
            } else {
                // Only secondary polygons get here, since the mask tests dropped the other
                // non-portals. Best is not lowered, so such a hit does not hide a portal behind
                // it. From z 10 to z 0, a t of 0.25 gives a height of 7.5.
                AATree_Height_Seen = true;
                AATree_Seen_Height = from.z + (to.z - from.z) * t;
            }
        } else if (!portal || portal_flags == AATREE_NO_PORTAL ||
                   !(portal_flags & AATREE_PORTAL_OPEN) || start_in_front) {
            // An open portal met from behind is the one case that lets the segment pass; a closed
            // portal, or one with no flags to go by, stops it like an ordinary polygon.
            result = p;
            best = t;
        }
    }
    AATree_Best_Fraction = best;
    return result;
}

} // namespace

WorldPolygon* AATree_Test_Leaf(WorldPolygon* const* polygons, int count, const Vector3D& from,
                               const Vector3D& to, Space_class* space) {
    return Test_Leaf([polygons](int i) { return polygons[i]; }, count, from, to, space);
}

WorldPolygon* AATree_Test_Leaf(const AATree_Word* leaf, const Vector3D& from, const Vector3D& to,
                               Space_class* space) {
    return Test_Leaf([leaf](int i) { return AATree_Leaf_Polygon(leaf, i); },
                     AATree_Leaf_Count(leaf), from, to, space);
}

const void* AATree_Split_Piece(const void* near_child, const void* far_child, const Vector3D& x,
                               Vector3D& s, Vector3D& e, int& top) {
    if (!near_child) {
        s = x;
        return far_child;
    }
    if (far_child) {
        if (top >= AATREE_STACK_SIZE)
            Throw_Text(AATREE_OVERFLOW_TEXT);
        // Must come before e is moved, as the far piece needs the old end. For x from 0 to 10 cut
        // at 4, [4, 10] is stored and [0, 4] goes on.
        AATree_Segment_Stack[top++] = {far_child, x, e};
    }
    e = x;
    return near_child;
}

bool AATree_Pop_Piece(const void*& node, Vector3D& s, Vector3D& e, int& top) {
    if (top == 0)
        return false;
    // The piece pushed last lies nearest to the start among those pending, so popping from the top
    // keeps the walk front to back.
    const AATree_Segment_Entry& entry = AATree_Segment_Stack[--top];
    node = entry.node;
    s = entry.start;
    e = entry.end;
    return true;
}

WorldPolygon* AATree_Cast_Segment(AATree_Word root, const Vector3D& from, const Vector3D& to,
                                  Space_class* space) {
    // Starts at the bottom of the shared stack, so a filter or portal callback that began another
    // cast would overwrite this one's pending pieces.
    int depth = 0;
    const AATree_Word* node = AATree_Root(root);
    Vector3D s = from, e = to;
    for (;;) {
        while (node && !AATree_Is_Leaf(node)) {
            const int a = AATree_Axis(node);
            const float split = AATree_Split(node);
            const float d0 = (&s.x)[a] - split;
            const float d1 = (&e.x)[a] - split;
            const AATree_Word* lower = AATree_Lower(node);
            const AATree_Word* upper = AATree_Upper(node);
            if (d0 * d1 >= 0) {
                node = d0 > 0 ? upper : lower;
                continue;
            }
            // The ends now have opposite signs, so the divisor cannot be 0. From 2 to 10 with a
            // split at 4, d0 is -2 and d1 is 6, giving 0.25. The cut coordinate is then set to the
            // split itself, which removes rounding error on that axis.
            Vector3D x = s + (e - s) * (d0 / (d0 - d1));
            (&x.x)[a] = split;
            // A positive d0 puts the start on the upper side, which makes the upper child the near
            // one and so the first to be walked.
            node = static_cast<const AATree_Word*>(
                AATree_Split_Piece(d0 > 0 ? upper : lower, d0 > 0 ? lower : upper, x, s, e, depth));
        }
        if (node) {
            // A polygon lying in a split plane starts or ends the pieces on both sides of it,
            // and a segment that only touches a plane at an end does not cross it: the leaf
            // is tested with its piece reaching AATREE_CUT_OVERLAP past each cut, so such a
            // polygon is still met. The segment's own ends stay where they are.
            Vector3D ts = s, te = e;
            // Exact comparison works because an uncut end is still a plain copy of from or to. For
            // x from 0 to 10 cut at 4, the near leaf is tested up to 4.0005 and the far one from
            // 3.9995.
            if (!(s == from) || !(e == to)) {
                const Vector3D step = (to - from).Normalized() * AATREE_CUT_OVERLAP;
                if (!(s == from))
                    ts -= step;
                if (!(e == to))
                    te += step;
            }
            // Pieces still pending lie further along, so they are simply abandoned; the next cast
            // starts again at depth 0.
            if (WorldPolygon* hit = AATree_Test_Leaf(node, ts, te, space))
                return hit;
        }
        const void* next = nullptr;
        if (!AATree_Pop_Piece(next, s, e, depth))
            return nullptr;
        node = static_cast<const AATree_Word*>(next);
    }
}

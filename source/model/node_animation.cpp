// Animation blocks, play states and the node player; the file forms are in node_animation.h.
#include "model/node_animation.h"
#include "core/saturate.h"

#include "core/file.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <map>

namespace anim {

namespace {

// Most ranges, keys or records any block may declare; counts are also checked against the
// bytes left before anything is allocated.
constexpr uint32_t MAX_RECORDS = 1u << 20;
// Most frames one step walks.
constexpr int64_t MAX_STEP_FRAMES = 1 << 20;

// record_bytes is the file size of one record, so the count can be held against what the file
// still has: 16 for a range, 12 for a point's scale.
bool Read_Count(FileClass& file, uint32_t& n, uint32_t record_bytes) {
    return file.Read_Count(n, MAX_RECORDS, record_bytes);
}

// Reads n little-endian words, built byte by byte so the result does not depend on the host's byte
// order. The length check comes first, so a false count in a file cannot cause a huge allocation,
// and words is left untouched on failure.
bool Read_Words(FileClass& file, std::vector<int16_t>& words, size_t n) {
    if (int64_t(n) * 2 > file.Bytes_Left())
        return false;
    std::vector<uint8_t> bytes(n * 2);
    // An empty list skips the read, because data() of an empty vector may be null.
    if (n && !file.Read(bytes.data(), int(bytes.size())))
        return false;
    words.resize(n);
    for (size_t i = 0; i < n; ++i)
        words[i] = int16_t(uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    return true;
}

bool Write_Words(FileClass& file, const std::vector<int16_t>& words) {
    std::vector<uint8_t> bytes(words.size() * 2);
    for (size_t i = 0; i < words.size(); ++i) {
        bytes[2 * i] = uint8_t(uint16_t(words[i]));
        bytes[2 * i + 1] = uint8_t(uint16_t(words[i]) >> 8);
    }
    return bytes.empty() || file.Write(bytes.data(), int(bytes.size()));
}

// A position in 1/1024 units, held to the 16-bit range.
int16_t Position_Word(float v) {
    // Truncates toward zero in double: 1.5 gives 1536 and -1.5 gives -1536. From 32.0 upward the
    // result is held at 32767 rather than wrapping to the other side.
    const double w = std::trunc(double(v) * 1024.0);
    // Only NaN differs from itself, and it has no integer value to cast to, so it becomes 0.
    if (!(w == w))
        return 0;
    return Saturating_Cast<int16_t>(w);
}

// An angle in 8192 units per turn; whole turns beyond the 16-bit range wrap (65536 units are
// eight turns, so the angle is kept).
int16_t Angle_Word(float radians) {
    const double w = std::trunc(double(radians) * UNITS_PER_RADIAN);
    // NaN, infinity and magnitudes above 1e15 become 0 before the cast to int64_t below, which is
    // undefined for values that do not fit.
    if (!(w == w) || std::fabs(w) > 1e15)
        return 0;
    // Keeps the low 16 bits. Five turns are 40960 units, stored as -24576, which is minus three
    // turns and so the same direction.
    return int16_t(uint16_t(uint64_t(int64_t(w)) & 0xFFFF));
}

// Sines of the first quarter turn, built on the first call. The extra 2049th entry is the sine of
// a full quarter, needed because cosines are read backwards from index 2048.
const std::array<float, 2049>& Sine_Table() {
    static const std::array<float, 2049> table = [] {
        std::array<float, 2049> t{};
        for (int i = 0; i <= 2048; ++i)
            t[size_t(i)] = float(std::sin(double(i) * 6.283185307179586 / 8192.0));
        return t;
    }();
    return table;
}

// out = a x b (b applied first).
Matrix3D Product(const Matrix3D& a, const Matrix3D& b) {
    Matrix3D out;
    Matrix3D::Multiply(out, b, a);
    return out;
}

} // namespace

// ---- Ranges and blocks ------------------------------------------------------------------------

int FindAnimationRange(const std::vector<CAnimationRange>& ranges, int32_t id, bool dense_ids) {
    // With dense ids the place follows from the id alone, id 3 being at index 2, and the stored id
    // is not compared. That holds only for a list in the form NormaliseRanges produces; any other
    // list must be searched, where the first of equal ids wins.
    if (dense_ids)
        return id >= 1 && size_t(id) <= ranges.size() ? int(id - 1) : -1;
    for (size_t i = 0; i < ranges.size(); ++i)
        if (ranges[i].id == id)
            return int(i);
    return -1;
}

// Rebuilds the list so that id N stands at index N - 1, filling gaps with zeroed ranges. Ids 4, 2,
// 2 become 1 (filler), 2, 3 (filler), 4. An id above MAX_DENSE_RANGE_ID is refused before anything
// changes, since each gap costs an entry.
bool NormaliseRanges(std::vector<CAnimationRange>& ranges) {
    for (const CAnimationRange& r : ranges)
        if (r.id > MAX_DENSE_RANGE_ID)
            return false;
    std::vector<CAnimationRange> sorted = ranges;
    // The sort has to be stable: of several ranges with one id the first in file order is kept,
    // and the loop below drops the rest.
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const CAnimationRange& a, const CAnimationRange& b) { return a.id < b.id; });
    std::vector<CAnimationRange> out;
    for (const CAnimationRange& r : sorted) {
        // Ids below 1 have no place in a dense list. As the input is sorted, an id not above the
        // last one written is a repeat.
        if (r.id < 1 || (!out.empty() && out.back().id >= r.id))
            continue;
        while (int32_t(out.size()) + 1 < r.id)
            out.push_back({int32_t(out.size()) + 1, 0, 0, 0});
        out.push_back(r);
    }
    ranges = std::move(out);
    return true;
}

// Reads the part shared by all block types; the derived loaders call this first and then read
// their own fields. On failure the block may be partly filled and should not be used.
bool CAnimationBlock::Load(FileClass& file, const Block_Read_Options&) {
    uint32_t n = 0;
    if (!Read_Count(file, n, 16))
        return false;
    ranges.assign(n, {});
    for (CAnimationRange& r : ranges)
        if (!file.Read_Int32(r.id) || !file.Read_Int32(r.start) || !file.Read_Int32(r.end) ||
            !file.Read_UInt32(r.flags))
            return false;
    if (!file.Read_Float(frames_per_second) || !file.Read_Int32(frame_count))
        return false;
    // A rate of 0 (or not a number) would divide the frame stepping by zero.
    return std::isfinite(frames_per_second) && frames_per_second > 0 && frame_count >= 0;
}

// Writes the fields in exactly the order Load reads them; the two must be changed together.
bool CAnimationBlock::Save(FileClass& file) const {
    if (!file.Write_UInt32(uint32_t(ranges.size())))
        return false;
    for (const CAnimationRange& r : ranges)
        if (!file.Write_Int32(r.id) || !file.Write_Int32(r.start) || !file.Write_Int32(r.end) ||
            !file.Write_UInt32(r.flags))
            return false;
    return file.Write_Float(frames_per_second) && file.Write_Int32(frame_count);
}

// ---- Key tracks -------------------------------------------------------------------------------

void Angle_Sine_Cosine(int angle, float& sine, float& cosine) {
    // The mask reduces any angle to one turn, negative ones included: -2048 becomes 6144, which is
    // quadrant 3 with offset 0, giving sine -1 and cosine 0. The top two of the 13 bits choose the
    // quadrant and the low 11 the table entry.
    const auto& table = Sine_Table();
    const int a = angle & 0x1FFF;
    const int q = (a >> 11) & 3;
    const int o = a & 0x7FF;
    const float s = table[size_t(o)], c = table[size_t(2048 - o)];
    switch (q) {
    case 0:
        sine = s, cosine = c;
        break;
    case 1:
        sine = c, cosine = -s;
        break;
    case 2:
        sine = -s, cosine = -c;
        break;
    default:
        sine = -c, cosine = s;
        break;
    }
}

// Writes out the product Rz * Ry * Rx, so for column vectors the turn about x comes first, then y,
// then z. Changing the order would change every pose decoded from the tracks.
Matrix3D Rotation_Of_Words(int x, int y, int z) {
    float sa, ca, sb, cb, sc, cc;
    Angle_Sine_Cosine(x, sa, ca);
    Angle_Sine_Cosine(y, sb, cb);
    Angle_Sine_Cosine(z, sc, cc);
    Matrix3D r;
    r.m[0][0] = cb * cc, r.m[0][1] = sa * sb * cc - ca * sc, r.m[0][2] = ca * sb * cc + sa * sc;
    r.m[1][0] = cb * sc, r.m[1][1] = sa * sb * sc + ca * cc, r.m[1][2] = ca * sb * sc - sa * cc;
    r.m[2][0] = -sb, r.m[2][1] = sa * cb, r.m[2][2] = ca * cb;
    return r;
}

// Smallest number of words a key needs. Plain keys take 3 + 3 = 6, a sparse key one more for its
// frame number, and a dense key with both parts indexed only 2.
int CKeyTrack::Key_Words(uint8_t flags) {
    return ((flags & KEYS_POSITIONS_INDEXED) ? 1 : 3) + ((flags & KEYS_ROTATIONS_INDEXED) ? 1 : 3) +
           ((flags & KEYS_SPARSE) ? 1 : 0);
}

// words holds the key table, then the position triples, then the rotation triples, with nothing
// left over. words_per_key may be larger than the flags need but not smaller, so reading a key's
// fields stays inside the vector.
bool CKeyTrack::Layout_Ok() const {
    const size_t table = size_t(words_per_key) * key_count;
    return words.size() == table + (size_t(position_count) + rotation_count) * 3 &&
           (key_count == 0 || words_per_key >= Key_Words(key_flags));
}

// Adds to the layout check that each index stored in a key points into its table. Indices are
// compared as unsigned words, since a table may have more than 32767 entries.
bool CKeyTrack::Is_Consistent() const {
    if (!Layout_Ok())
        return false;
    for (int k = 0; k < key_count; ++k) {
        const int16_t* p = Key(k);
        // The rotation field follows the position, which takes one word when indexed and three
        // when not.
        int at = 3;
        if (key_flags & KEYS_POSITIONS_INDEXED) {
            if (uint16_t(p[0]) >= position_count)
                return false;
            at = 1;
        }
        if ((key_flags & KEYS_ROTATIONS_INDEXED) && uint16_t(p[at]) >= rotation_count)
            return false;
    }
    return true;
}

// Reads the shared block, the counts and then all words at once. The consistency check must come
// before the unit conversion, which indexes words without checks of its own.
bool CKeyTrack::Load(FileClass& file, const Block_Read_Options& options) {
    if (!CAnimationBlock::Load(file, options))
        return false;
    if (!file.Read_UInt16(key_count) || !file.Read_UInt16(position_count) ||
        !file.Read_UInt16(rotation_count) || !file.Read_Byte(words_per_key) ||
        !file.Read_Byte(key_flags))
        return false;
    const size_t n =
        (size_t(position_count) + rotation_count) * 3 + size_t(words_per_key) * key_count;
    if (!Read_Words(file, words, n) || !Is_Consistent())
        return false;
    if (!(options.section_mask & SECTION_ROTATION_UNITS)) {
        // The older rotation unit was 1/1024 radian: times 4 / pi, truncated toward zero.
        auto convert = [](int16_t& w) {
            // For example 1608, about a quarter turn in the older unit, becomes 2047 of 8192.
            // Large angles such as 30000 become 38197, which no longer fits and wraps by eight
            // whole turns, keeping the direction.
            w = int16_t(uint16_t(uint32_t(int32_t(double(w) * 1.273239546190051)) & 0xFFFF));
        };
        const size_t table = size_t(words_per_key) * key_count;
        // Indexed rotations are converted in their table, each triple once. Going through the keys
        // instead would convert a triple again for every key that shares it.
        if (key_flags & KEYS_ROTATIONS_INDEXED) {
            for (size_t i = table + size_t(position_count) * 3; i < words.size(); ++i)
                convert(words[i]);
        } else {
            const size_t at = (key_flags & KEYS_POSITIONS_INDEXED) ? 1 : 3;
            for (size_t k = 0; k < key_count; ++k)
                for (size_t c = 0; c < 3; ++c)
                    convert(words[k * words_per_key + at + c]);
        }
    }
    // The frame count read from the file gives way to the frame of the last key, so a dense track
    // of 10 keys has 9. StepFrames uses this value as the forward bound of a state without a
    // range.
    if (key_count)
        frame_count = Key_Frame(key_count - 1);
    return true;
}

// Merges a list of positions and a list of angles, each keyed by frame, into one unpacked track.
// The map sorts the frames and joins both lists; a frame repeated within one list keeps its last
// value.
bool CKeyTrack::Load_Older(FileClass& file) {
    if (!CAnimationBlock::Load(file))
        return false;
    std::map<int32_t, std::pair<Vector3D, Vector3D>> keys; // frame: position, angles
    for (int list = 0; list < 2; ++list) {
        uint32_t n = 0;
        if (!Read_Count(file, n, 16))
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            int32_t frame = 0;
            Vector3D v;
            if (!file.Read_Int32(frame) || !v.Read(file))
                return false;
            // Frames are 16-bit words of the merged track.
            if (frame < 0 || frame > 65535)
                return false;
            (list == 0 ? keys[frame].first : keys[frame].second) = v;
        }
    }
    // Frames 0 to 65535 allow 65536 distinct keys, one more than the 16-bit key_count can hold.
    if (keys.size() > 65535)
        return false;
    // The track is dense only if its frames run 0, 1, 2 and so on without a gap. Frames 0, 1, 2
    // are stored in six words per key, while 0, 2 need the seventh word for the frame.
    bool dense = true;
    int32_t i = 0;
    for (const auto& k : keys)
        dense = dense && k.first == i++;
    key_flags = dense ? 0 : KEYS_SPARSE;
    words_per_key = dense ? 6 : 7;
    // The counts, flags and word storage must be in place before the EncodeKey calls below,
    // because EncodeKey checks them and refuses a key that does not fit.
    key_count = uint16_t(keys.size());
    position_count = rotation_count = 0;
    words.assign(size_t(key_count) * words_per_key, 0);
    i = 0;
    for (const auto& k : keys)
        EncodeKey(i++, k.second.first, k.second.second, k.first);
    if (key_count)
        frame_count = keys.rbegin()->first;
    return true;
}

// Angles are written in 8192 units per turn whatever form was loaded. The block must therefore be
// read back with SECTION_ROTATION_UNITS set, or Load would convert them a second time.
bool CKeyTrack::Save(FileClass& file) const {
    return CAnimationBlock::Save(file) && file.Write_UInt16(key_count) &&
           file.Write_UInt16(position_count) && file.Write_UInt16(rotation_count) &&
           file.Write_Byte(words_per_key) && file.Write_Byte(key_flags) && Write_Words(file, words);
}

// Returns -1 for a key outside the track or a broken layout. In a dense track the key number is
// the frame; in a sparse one the frame follows the position and rotation fields and is read
// unsigned, so frames above 32767 come out right.
int CKeyTrack::Key_Frame(int key) const {
    if (key < 0 || key >= key_count || !Layout_Ok())
        return -1;
    if (!Sparse())
        return key;
    const int16_t* p = Key(key);
    const int at = ((key_flags & KEYS_POSITIONS_INDEXED) ? 1 : 3) +
                   ((key_flags & KEYS_ROTATIONS_INDEXED) ? 1 : 3);
    return uint16_t(p[at]);
}

// Finds a key's three angle words, following the index into the rotation table if there is one. It
// checks that index itself because Layout_Ok looks at sizes only.
bool CKeyTrack::Key_Rotation_Words(int key, int out[3]) const {
    if (key < 0 || key >= key_count || !Layout_Ok())
        return false;
    const int16_t* p = Key(key);
    const int16_t* r = p + ((key_flags & KEYS_POSITIONS_INDEXED) ? 1 : 3);
    if ((key_flags & KEYS_ROTATIONS_INDEXED) && uint16_t(*r) >= rotation_count)
        return false;
    // The rotation table begins after all the keys and all the position triples.
    if (key_flags & KEYS_ROTATIONS_INDEXED)
        r = words.data() + size_t(words_per_key) * key_count + size_t(position_count) * 3 +
            size_t(uint16_t(*r)) * 3;
    out[0] = r[0], out[1] = r[1], out[2] = r[2];
    return true;
}

// Any output pointer may be null. Both indices are checked before the first write, so a failed
// call leaves the outputs as they were. Step_Key_State relies on the false result for cursor -1,
// which means that no key has been reached yet.
bool CKeyTrack::DecodeKey(int key, Vector3D* position, Vector3D* angles, Matrix3D* rotation,
                          int* frame) const {
    int rot[3];
    if (!Key_Rotation_Words(key, rot))
        return false;
    const int16_t* p = Key(key);
    const int16_t* pos = p;
    if (key_flags & KEYS_POSITIONS_INDEXED) {
        if (uint16_t(p[0]) >= position_count)
            return false;
        pos = words.data() + size_t(words_per_key) * key_count + size_t(uint16_t(p[0])) * 3;
    }
    if (position)
        *position = {pos[0] / 1024.0f, pos[1] / 1024.0f, pos[2] / 1024.0f};
    if (angles)
        *angles = {rot[0] * ANGLE_UNIT, rot[1] * ANGLE_UNIT, rot[2] * ANGLE_UNIT};
    if (rotation)
        *rotation = Rotation_Of_Words(rot[0], rot[1], rot[2]);
    if (frame)
        *frame = Key_Frame(key);
    return true;
}

// Writes one key in place, for unpacked tracks only: a packed key has no room for the full
// triples, and its table entries may be shared with other keys. Positions saturate and angles
// wrap; frame is used only by sparse tracks, where 70000 is stored as 65535.
bool CKeyTrack::EncodeKey(int key, const Vector3D& position, const Vector3D& angles, int frame) {
    if (key < 0 || key >= key_count || Packed() || words_per_key < Key_Words(key_flags) ||
        words.size() < size_t(words_per_key) * key_count)
        return false;
    int16_t* p = words.data() + size_t(key) * words_per_key;
    p[0] = Position_Word(position.x), p[1] = Position_Word(position.y);
    p[2] = Position_Word(position.z);
    p[3] = Angle_Word(angles.x), p[4] = Angle_Word(angles.y), p[5] = Angle_Word(angles.z);
    if (Sparse())
        p[6] = int16_t(uint16_t(std::clamp(frame, 0, 65535)));
    return true;
}

// Rewrites indexed keys with their full triples, keeping the sparse frame word. A track that is
// already unpacked or is inconsistent is left alone, so a caller that needs the unpacked form has
// to check afterwards.
void CKeyTrack::Unpack() {
    if (!Packed() || !Is_Consistent())
        return;
    const int per_key = Sparse() ? 7 : 6;
    std::vector<int16_t> out(size_t(per_key) * key_count);
    for (int k = 0; k < key_count; ++k) {
        const int16_t* p = Key(k);
        const int16_t* pos =
            (key_flags & KEYS_POSITIONS_INDEXED)
                ? words.data() + size_t(words_per_key) * key_count + size_t(uint16_t(p[0])) * 3
                : p;
        // The result needs no check: Is_Consistent has already verified the layout and every
        // index.
        int rot[3];
        Key_Rotation_Words(k, rot);
        int16_t* q = out.data() + size_t(k) * per_key;
        q[0] = pos[0], q[1] = pos[1], q[2] = pos[2];
        q[3] = int16_t(rot[0]), q[4] = int16_t(rot[1]), q[5] = int16_t(rot[2]);
        if (Sparse())
            q[6] = int16_t(uint16_t(Key_Frame(k)));
    }
    // The members change only after the loop, because Key, Key_Rotation_Words and Key_Frame still
    // read the old words through the old counts and flags.
    words = std::move(out);
    words_per_key = uint8_t(per_key);
    position_count = rotation_count = 0;
    key_flags &= uint8_t(~(KEYS_POSITIONS_INDEXED | KEYS_ROTATIONS_INDEXED));
}

// Stores repeated positions or rotations once and lets the keys refer to them, each part only if
// that saves words. Sparse and empty tracks are left alone, and if neither part gains the track
// stays unpacked.
void CKeyTrack::Pack() {
    if (Sparse() || key_count == 0)
        return;
    // Starting from full triples lets the loop read the position at words 0 to 2 and the rotation
    // at 3 to 5, and lets a packed track be packed afresh.
    Unpack();
    // Unpack returns without a sign when the track is inconsistent, so this is tested here before
    // any key is read.
    if (!Is_Consistent())
        return;
    using Triple = std::array<int16_t, 3>;
    std::map<Triple, int> position_index, rotation_index;
    std::vector<Triple> positions, rotations;
    std::vector<int> key_position(key_count), key_rotation(key_count);
    for (int k = 0; k < key_count; ++k) {
        const int16_t* p = Key(k);
        const Triple pt{p[0], p[1], p[2]}, rt{p[3], p[4], p[5]};
        // emplace keeps an existing entry, so a.first->second is the index of the first equal
        // triple, and a.second is true only when the triple is new.
        auto a = position_index.emplace(pt, int(positions.size()));
        if (a.second)
            positions.push_back(pt);
        key_position[size_t(k)] = a.first->second;
        auto b = rotation_index.emplace(rt, int(rotations.size()));
        if (b.second)
            rotations.push_back(rt);
        key_rotation[size_t(k)] = b.first->second;
    }
    const size_t keys = key_count;
    // Indexing costs one word per key plus three per distinct triple, against three per key. With
    // 10 keys, 6 distinct positions cost 28 words instead of 30 and are indexed; 7 would cost 31
    // and are not.
    const bool index_positions = keys + 3 * positions.size() < 3 * keys;
    const bool index_rotations = keys + 3 * rotations.size() < 3 * keys;
    if (!index_positions && !index_rotations)
        return;
    // An indexed part shrinks from three words to one, which leaves 4 words per key for one
    // indexed part and 2 for both.
    const int per_key = 6 - (index_positions ? 2 : 0) - (index_rotations ? 2 : 0);
    std::vector<int16_t> out;
    out.reserve(keys * size_t(per_key) + 3 * (positions.size() + rotations.size()));
    for (size_t k = 0; k < keys; ++k) {
        const int16_t* p = Key(int(k));
        if (index_positions)
            out.push_back(int16_t(uint16_t(key_position[k])));
        else
            out.insert(out.end(), p, p + 3);
        if (index_rotations)
            out.push_back(int16_t(uint16_t(key_rotation[k])));
        else
            out.insert(out.end(), p + 3, p + 6);
    }
    // Positions must come before rotations: the decoders find the rotation table by skipping
    // position_count triples.
    if (index_positions)
        for (const Triple& t : positions)
            out.insert(out.end(), t.begin(), t.end());
    if (index_rotations)
        for (const Triple& t : rotations)
            out.insert(out.end(), t.begin(), t.end());
    // Replaced only now, since the loop above copies keys out of the old words. There are no more
    // distinct triples than keys, so the counts and indices fit in 16 bits.
    words = std::move(out);
    words_per_key = uint8_t(per_key);
    position_count = index_positions ? uint16_t(positions.size()) : 0;
    rotation_count = index_rotations ? uint16_t(rotations.size()) : 0;
    key_flags = uint8_t((index_positions ? KEYS_POSITIONS_INDEXED : 0) |
                        (index_rotations ? KEYS_ROTATIONS_INDEXED : 0));
}

// ---- Morph, texture and blending blocks
// ----------------------------------------------------------

bool CMorphAnimation::Load(FileClass& file, const Block_Read_Options& options) {
    // Everything from an earlier load is cleared first, so a failed load does not leave old frames
    // behind new header fields.
    older_form = false;
    older_scales.clear();
    older_values.clear();
    data.clear();
    frame_size = stored_frames = 0;
    if (!CAnimationBlock::Load(file, options))
        return false;
    // The section mask selects the form. The newer one is stored_frames raw records of frame_size
    // bytes each, kept as they are.
    if (options.section_mask & SECTION_MORPH_RECORDS) {
        if (!file.Read_UInt16(frame_size) || !file.Read_UInt16(stored_frames))
            return false;
        const size_t n = size_t(frame_size) * stored_frames;
        if (int64_t(n) > file.Bytes_Left())
            return false;
        data.resize(n);
        return n == 0 || file.Read(data.data(), int(n));
    }
    // The older form is one scale vector per point, followed by three words for every point of
    // every frame.
    uint32_t points = 0;
    if (!Read_Count(file, points, 12) || points > 65535)
        return false;
    older_scales.resize(points);
    for (Vector3D& v : older_scales)
        if (!v.Read(file))
            return false;
    // The product is formed and compared in 64 bits, because frame_count comes from the file and
    // the result can far exceed 32 bits.
    const int64_t values = int64_t(frame_count) * points * 3;
    if (values * 2 > file.Bytes_Left() || !Read_Words(file, older_values, size_t(values)))
        return false;
    older_form = true;
    return true;
}

// Values are ordered by frame, then point, then component: with 4 points, frame 2 and point 1
// start at word 27. Each is multiplied by the point's scale and turned into 1/1024 units, so a
// stored 10 with scale 0.25 gives 2560.
bool CMorphAnimation::Older_Frame_Point(int frame, int point, int16_t out[3]) const {
    const size_t n = older_scales.size();
    if (frame < 0 || point < 0 || size_t(point) >= n || frame >= Older_Frame_Count())
        return false;
    const int16_t* v = older_values.data() + (size_t(frame) * n + size_t(point)) * 3;
    const Vector3D& scale = older_scales[size_t(point)];
    const float s[3] = {scale.x, scale.y, scale.z};
    for (int c = 0; c < 3; ++c)
        out[c] = Position_Word(float(v[c]) * s[c]);
    return true;
}

bool CMorphAnimation::Save(FileClass& file) const {
    // A block still in the older form has no frame records; it is written without frames.
    const uint16_t size = older_form ? 0 : frame_size;
    const uint16_t count = older_form ? 0 : stored_frames;
    return CAnimationBlock::Save(file) && file.Write_UInt16(size) && file.Write_UInt16(count) &&
           (older_form || data.empty() || file.Write(data.data(), int(data.size())));
}

// Works out the values Cell_Offset and Start_Texture depend on. A 256 x 128 grid of 64 x 64 cells
// gives 4 columns and 2 rows, with steps 0.25 and 0.5. The checks keep every divisor below above
// zero; on failure the derived fields are not changed.
bool CTextureAnimation::Derive() {
    if (cell_width <= 0 || cell_height <= 0 || grid_width < cell_width ||
        grid_height < cell_height || frame_count <= 0)
        return false;
    columns = grid_width / cell_width;
    rows = grid_height / cell_height;
    column_step = 1.0f / float(columns);
    row_step = 1.0f / float(rows);
    // This is a whole-number division: 25 records over 10 frames count as 2 per frame.
    records_per_frame = float(int32_t(records.size() / 16) / frame_count);
    return true;
}

// Cells run along a row first. With 4 columns and 2 rows, frame 6 is column 2 of row 1, giving du
// 0.5 and dv -0.5. Negative frames use cell 0, and a block without derived columns is treated as
// having one.
void CTextureAnimation::Cell_Offset(int frame, float& du, float& dv) const {
    const int f = std::max(frame, 0);
    const int c = columns > 0 ? columns : 1;
    du = float(f % c) * column_step;
    dv = -float(f / c) * row_step;
}

bool CTextureAnimation::Load(FileClass& file, const Block_Read_Options& options) {
    records.clear();
    words[0] = words[1] = 0;
    if (!CAnimationBlock::Load(file, options) || !file.Read_Int32(first_word) ||
        !file.Read_Int32(grid_width) || !file.Read_Int32(grid_height) ||
        !file.Read_Int32(cell_width) || !file.Read_Int32(cell_height))
        return false;
    // The oldest format ends after the cell size; its records stay empty and the two closing words
    // stay 0.
    if (!options.oldest_format) {
        uint32_t n = 0;
        if (!Read_Count(file, n, 16))
            return false;
        records.resize(size_t(n) * 16);
        if (n && !file.Read(records.data(), int(records.size())))
            return false;
        if (!file.Read_Int32(words[0]) || !file.Read_Int32(words[1]))
            return false;
    }
    // Has to come last, as it needs the frame count, the grid and the records. A grid that cannot
    // hold one cell makes the whole load fail.
    return Derive();
}

// The count and the byte length are both rounded down to whole 16-byte records so that they agree.
// The records and closing words are always written, so the result must be read without
// oldest_format.
bool CTextureAnimation::Save(FileClass& file) const {
    return CAnimationBlock::Save(file) && file.Write_Int32(first_word) &&
           file.Write_Int32(grid_width) && file.Write_Int32(grid_height) &&
           file.Write_Int32(cell_width) && file.Write_Int32(cell_height) &&
           file.Write_UInt32(uint32_t(records.size() / 16)) &&
           (records.size() < 16 || file.Write(records.data(), int(records.size() / 16 * 16))) &&
           file.Write_Int32(words[0]) && file.Write_Int32(words[1]);
}

// Each record is four floats, 16 bytes in the file.
bool CBlendingAnimation::Load(FileClass& file, const Block_Read_Options& options) {
    uint32_t n = 0;
    colours.clear();
    if (!CAnimationBlock::Load(file, options) || !file.Read_Int32(blend_mode) ||
        !file.Read_Int32(second_word) || !Read_Count(file, n, 16))
        return false;
    colours.resize(size_t(n) * 4);
    for (float& c : colours)
        if (!file.Read_Float(c))
            return false;
    return true;
}

bool CBlendingAnimation::Save(FileClass& file) const {
    if (!CAnimationBlock::Save(file) || !file.Write_Int32(blend_mode) ||
        !file.Write_Int32(second_word) || !file.Write_UInt32(uint32_t(Record_Count())))
        return false;
    for (size_t i = 0; i < Record_Count() * 4; ++i)
        if (!file.Write_Float(colours[i]))
            return false;
    return true;
}

uint32_t CBlendingAnimation::Colour_Of_Frame(int frame) const {
    const int n = int(Record_Count());
    if (n == 0)
        return 0;
    // The second modulo brings negative frames into range: with 4 records, frame -1 gives 3.
    const int r = ((frame % n) + n) % n;
    auto byte = [&](int c) {
        const float v = colours[size_t(r) * 4 + size_t(c)];
        // Written this way round so that NaN also becomes 0, along with zero and negative values.
        if (!(v > 0))
            return 0u;
        return uint32_t(std::min(std::lround(v), 255l));
    };
    // The fourth component goes to the top byte, followed by the first three: 255, 128, 0, 255
    // becomes 0xFFFF8000.
    return byte(3) << 24 | byte(0) << 16 | byte(1) << 8 | byte(2);
}

// ---- Play states ------------------------------------------------------------------------------

bool CAnimationState::Save(FileClass& file) const {
    return file.Write_Byte(playing) && file.Write_Float(carry) && file.Write_Int32(frame) &&
           file.Write_Int32(range_index) && file.Write_Float(speed);
}

bool CAnimationState::Load(FileClass& file) {
    return file.Read_Byte(playing) && file.Read_Float(carry) && file.Read_Int32(frame) &&
           file.Read_Int32(range_index) && file.Read_Float(speed);
}

// finished and step_start are not stored. Step_Key_State sets both whenever it advances a state
// that is not followed from elsewhere.
bool CKeyAnimationState::Save(FileClass& file) const {
    return CAnimationState::Save(file) && file.Write_Int32(key_cursor) &&
           file.Write_Int32(pending_steps);
}

bool CKeyAnimationState::Load(FileClass& file) {
    return CAnimationState::Load(file) && file.Read_Int32(key_cursor) &&
           file.Read_Int32(pending_steps);
}

// Checks a state against the block it is to play, for example after the state was read from a
// file. Index -1 is valid and means no range; any other index the block does not have stops the
// state and resets it to -1.
bool Bind_State(CAnimationState& state, const CAnimationBlock& block) {
    if (state.range_index < -1 || (state.range_index >= 0 && !block.Range(state.range_index))) {
        state.playing = 0;
        state.range_index = -1;
        return false;
    }
    return true;
}

namespace {
// Frames of a time step at a rate; NaN, negative or huge products step nothing or are held.
double Frames_Of(float t, float rate) {
    const double f = double(t) * rate;
    if (!(f == f))
        return 0;
    // One million frames either way fits an int, so the conversions in StepFrames cannot overflow.
    return std::clamp(f, -1e6, 1e6);
}

// Frame differences of ranges read from files may exceed 32 bits.
int Clamp_Frames(int64_t n) {
    return int(std::clamp<int64_t>(n, -MAX_STEP_FRAMES, MAX_STEP_FRAMES));
}
} // namespace

namespace {
// Steps a playing state toward the end of its range (forward) or its start (backward) and
// returns the frames stepped; a step that reaches the bound stops the state there. Forward
// steps round to the nearest frame, backward steps truncate.
int StepFrames(const CAnimationBlock& block, CAnimationState& state, float dt, bool& finished,
               bool forward) {
    finished = false;
    if (!state.playing)
        return 0;
    // Without a range the state plays the whole block, from 0 to frame_count. The function returns
    // a count and leaves state.frame for the caller to move.
    const CAnimationRange* range = block.Range(state.range_index);
    if (state.range_index >= 0 && !range) {
        state.playing = 0;
        finished = true;
        return 0;
    }
    const int32_t bound =
        forward ? (range ? range->end : block.frame_count) : (range ? range->start : 0);
    const float rate = block.frames_per_second * state.speed;
    // A rate of zero, below zero or NaN steps nothing, and the state keeps playing. Direction
    // comes from the forward argument, not from the sign of the speed.
    if (!(rate > 0))
        return 0;
    const float t = dt + state.carry;
    const double f = Frames_Of(t, rate);
    const int n = forward ? int(std::lround(f)) : int(std::trunc(f));
    // Keeps the time the whole frames did not use; after rounding up it is negative. At 30 frames
    // per second a step of 0.05 s is 1.5 frames: it moves 2 and carries about -0.017 s, so the
    // next 0.05 s moves 1, which makes 3 frames in 0.1 s.
    state.carry = t - float(n) / rate;
    // Frames left to the bound, in 64 bits: ranges read from files may span more than 32.
    const int64_t left = forward ? int64_t(bound) - state.frame : int64_t(state.frame) - bound;
    // Landing exactly on the bound counts as finishing. If the state already stands beyond the
    // bound, left is negative and the returned count brings it back: at frame 12 with bound 10 the
    // result is -2.
    if (n < left)
        return n;
    state.carry = 0;
    state.playing = 0;
    finished = true;
    return Clamp_Frames(left);
}
} // namespace

int AdvanceFrames(const CAnimationBlock& block, CAnimationState& state, float dt, bool& finished) {
    return StepFrames(block, state, dt, finished, true);
}

// The count is a distance toward the start, so the caller subtracts it, where it would add the
// result of AdvanceFrames.
int RewindFrames(const CAnimationBlock& block, CAnimationState& state, float dt, bool& finished) {
    return StepFrames(block, state, dt, finished, false);
}

// ---- The node player ---------------------------------------------------------------------------

CNodeAnimation::CNodeAnimation(const Node_Animation_Blocks& blocks_, Node_Animation_Target* target_)
    : blocks(blocks_), target(target_) {}

// Release passes over states that belong to an owner or to the living part, so only the player's
// own are deleted.
CNodeAnimation::~CNodeAnimation() {
    for (CKeyAnimationState* s : key_states)
        Release(s);
    key_states.clear();
    Flush();
}

// The only way a key state gets freed. The living part's state is exempt, and in any non-zero mode
// the states belong to an owner, so the caller merely loses its link to them.
void CNodeAnimation::Release(CKeyAnimationState* state) {
    if (!state || state == living_part_state || mode != 0)
        return;
    // One state can be released twice within a step; a second entry would make Flush delete it
    // twice.
    if (std::find(graveyard.begin(), graveyard.end(), state) == graveyard.end())
        graveyard.push_back(state);
    // A depth above 0 means a start or step further up the call stack may still hold a pointer to
    // the state, so deletion waits for the outermost call.
    if (depth == 0)
        Flush();
}

void CNodeAnimation::Flush() {
    for (CKeyAnimationState* s : graveyard)
        delete s;
    graveyard.clear();
}

int CNodeAnimation::Find(const CAnimationBlock* block, int32_t id) const {
    return block ? FindAnimationRange(block->ranges, id,
                                      (blocks.element_flags & ELEMENT_DENSE_RANGE_IDS) != 0)
                 : -1;
}

// INT32_MIN stands for no range, which keeps such a state from matching ordinary ids in the
// callers' comparisons.
int32_t CNodeAnimation::Range_Id(const CAnimationBlock* block, const CAnimationState& state) {
    const CAnimationRange* r = block ? block->Range(state.range_index) : nullptr;
    return r ? r->id : INT32_MIN;
}

// Starts a key range, taking over the frame of the range it continues where there is one. Id -1,
// an unknown id or a missing track returns false with nothing changed. It may release states the
// caller is still using, so callers raise depth around it.
bool CNodeAnimation::Start_Key(int32_t key_id, CKeyAnimationState** started) {
    const CKeyTrack* key = blocks.key.get();
    if (key_id == -1 || !key)
        return false;
    const int r = Find(key, key_id);
    if (r < 0)
        return false;
    const CAnimationRange range = key->ranges[size_t(r)];
    CKeyAnimationState* s = nullptr;
    bool has_previous = false;
    int32_t previous_frame = 0, previous_id = 0;
    // The living part keeps one lasting state that is reused for each start. Its frame and range
    // id are noted first, since the fields are overwritten below.
    if (living_part == -1 || !living_part_state) {
        s = new CKeyAnimationState;
    } else {
        s = living_part_state;
        s->carry = 0;
        if (s->playing) {
            if (const CAnimationRange* p = key->Range(s->range_index)) {
                has_previous = true;
                previous_frame = s->frame;
                previous_id = p->id;
            }
        }
    }
    // The state is (re)appended below; it is never its own predecessor.
    key_states.erase(std::remove(key_states.begin(), key_states.end(), s), key_states.end());
    s->range_index = r;
    s->playing = 1;
    s->finished = 0;
    s->pending_steps = 0;
    // A range whose Group() names the range just playing carries on from its frame. If range 5 has
    // group 3 and starts while 3 is at frame 12, it begins at 12 and not at its own start.
    if (has_previous && range.Group() != 0 && range.Group() == previous_id)
        s->frame = previous_frame;
    else
        s->frame = range.Reversed() ? range.end : range.start;

    // Relative ranges can play side by side, so only a state with the same id, or the one this
    // range continues, is replaced. An absolute range sets the whole pose and displaces all
    // others.
    if (!range.Absolute()) {
        for (size_t i = 0; i < key_states.size();) {
            CKeyAnimationState* other = key_states[i];
            const int32_t id = Range_Id(key, *other);
            const bool continues = range.Group() != 0 && id == range.Group();
            if (continues)
                s->frame = other->frame;
            if (continues || id == key_id) {
                key_states.erase(key_states.begin() + long(i));
                Release(other);
            } else {
                ++i;
            }
        }
        if (!key->Sparse()) {
            // Key f carries the node from frame f to f + 1. Going forward from frame f applies key
            // f, while going backward must undo key f - 1, the one that led to f.
            s->key_cursor = range.Reversed() ? s->frame - 1 : s->frame;
        } else if (!range.Reversed()) {
            s->key_cursor = -1;
            for (int k = 0; k < key->key_count; ++k)
                if (key->Key_Frame(k) > s->frame) {
                    s->key_cursor = k - 1;
                    break;
                }
        } else {
            // Picks the last key strictly before the frame, for the same reason as in the dense
            // case. With keys at 0, 4 and 9 and a start at frame 9, the cursor is 1, the key that
            // led from 8 to 9.
            int k = key->key_count - 1;
            while (k >= 0 && key->Key_Frame(k) >= s->frame)
                --k;
            s->key_cursor = k;
        }
    } else {
        // States the player holds (mode 0) are freed here, not only unlinked: nothing else
        // refers to them.
        for (CKeyAnimationState* other : key_states)
            Release(other);
        key_states.clear();
    }
    key_states.push_back(s);
    // Step_Key_State measures the frames still to walk from here, so a new state must not inherit
    // the distance covered by an earlier one.
    last_key_frame = s->frame;
    if (started)
        *started = s;
    return true;
}

void CNodeAnimation::Show_Morph(int record) {
    const CMorphAnimation* morph = blocks.morph.get();
    if (!morph || !(blocks.element_flags & ELEMENT_APPLY_MORPH) || !target)
        return;
    // A record beyond the stored ones is never read: the mesh keeps what it shows.
    if (const uint8_t* p = morph->Record(record))
        target->Apply_Morph_Record(p, morph->frame_size);
}

// Places a state at the first frame of a range, which is its end when reversed. It leaves playing
// to the caller and touches nothing when it returns null. The returned pointer refers into the
// block's own list.
const CAnimationRange* CNodeAnimation::Start_Range(const CAnimationBlock* block, int32_t id,
                                                   CAnimationState& state) {
    if (id == -1 || !block)
        return nullptr;
    const int r = Find(block, id);
    if (r < 0)
        return nullptr;
    const CAnimationRange& range = block->ranges[size_t(r)];
    state.range_index = r;
    state.carry = 0;
    state.frame = range.Reversed() ? range.end : range.start;
    return &range;
}

void CNodeAnimation::Start_Morph(int32_t id) {
    if (!Start_Range(blocks.morph.get(), id, morph_state))
        return;
    // The record shown is one above the frame number, here and in StepMorph.
    Show_Morph(morph_state.frame + 1);
    morph_state.playing = 1;
}

void CNodeAnimation::Start_Texture(int32_t id) {
    const CTextureAnimation* texture = blocks.texture.get();
    const CAnimationRange* range = Start_Range(texture, id, texture_state);
    if (!range)
        return;
    texture_state.playing = 1;
    const double rpf = texture->records_per_frame;
    // Forward play begins at the first record of the start frame, reversed play at the last record
    // of the end frame. With 2 records per frame, start 3 gives record 6 and a reversed end of 5
    // gives 11.
    const double record =
        range->Reversed() ? (double(range->end) + 1) * rpf - 1 : double(range->start) * rpf;
    // Frame numbers come from files, so the product is held to the 32-bit range before the cast.
    texture_state.record_index =
        int32_t(std::clamp(std::trunc(record), double(INT32_MIN), double(INT32_MAX)));
    texture_state.further_word = 0;
}

void CNodeAnimation::Start_Blending(int32_t id) {
    if (Start_Range(blocks.blending.get(), id, blending_state))
        blending_state.playing = 1;
}

// Starts up to four channels, an id of -1 leaving a channel as it is. Raising depth keeps replaced
// key states alive until all four are done.
void CNodeAnimation::StartAnimation(int32_t key_id, int32_t morph_id, int32_t texture_id,
                                    int32_t blending_id) {
    ++depth;
    Start_Key(key_id, nullptr);
    Start_Morph(morph_id);
    Start_Texture(texture_id);
    Start_Blending(blending_id);
    if (--depth == 0)
        Flush();
}

// Starts like StartAnimation, but with a dense key track the new state is handed to the caller,
// who then holds it. For a sparse or missing track, or if no key range started, the result is
// null.
CKeyAnimationState* CNodeAnimation::StartDetached(int32_t key_id, int32_t morph_id,
                                                  int32_t texture_id, int32_t blending_id) {
    const bool dense = blocks.key && !blocks.key->Sparse();
    // Set before Start_Key, so that Release inside it already leaves the states to their owner.
    if (dense)
        mode = (mode | PLAYER_OWNER_HOLDS) & ~PLAYER_OWNER_STEPS;
    ++depth;
    CKeyAnimationState* started = nullptr;
    Start_Key(key_id, &started);
    Start_Morph(morph_id);
    Start_Texture(texture_id);
    Start_Blending(blending_id);
    if (--depth == 0)
        Flush();
    return dense ? started : nullptr;
}

// Makes this player follow a state that another one advances. Each step repeats that state's
// step_start and pending_steps, so the owner has to step first. Sparse tracks are refused because
// a follower derives its key cursor directly from the frame.
void CNodeAnimation::AttachKeyState(CKeyAnimationState* state) {
    if (!blocks.key || blocks.key->Sparse() || !state)
        return;
    // The player's own states must go while the old mode still applies; once mode is set below,
    // Release does nothing.
    for (CKeyAnimationState* s : key_states)
        if (s != state)
            Release(s);
    key_states.clear();
    key_states.push_back(state);
    mode = PLAYER_OWNER_STEPS;
}

// True if at least one of the named ranges is playing on its channel; an id of -1 leaves that
// channel out.
bool CNodeAnimation::IsPlaying(int32_t key_id, int32_t morph_id, int32_t texture_id,
                               int32_t blending_id) const {
    if (key_id != -1)
        for (const CKeyAnimationState* s : key_states)
            if (s->playing && Range_Id(blocks.key.get(), *s) == key_id)
                return true;
    auto plays = [](const CAnimationBlock* b, const CAnimationState& s, int32_t id) {
        return id != -1 && b && s.playing && Range_Id(b, s) == id;
    };
    return plays(blocks.morph.get(), morph_state, morph_id) ||
           plays(blocks.texture.get(), texture_state, texture_id) ||
           plays(blocks.blending.get(), blending_state, blending_id);
}

float CNodeAnimation::GetProgress(int32_t range_id, int channel) const {
    auto progress = [&](const CAnimationBlock* b, const CAnimationState& s) -> float {
        const CAnimationRange* r = b ? b->Range(s.range_index) : nullptr;
        if (!s.playing || !r || r->id != range_id)
            return -1;
        // A range of one frame counts as complete.
        if (r->end == r->start)
            return 1.0f;
        // In a range from 10 to 30, frame 15 gives 0.25. A reversed range therefore counts down
        // from 1 to 0.
        return float(s.frame - r->start) / float(r->end - r->start);
    };
    switch (channel) {
    case CHANNEL_KEY:
        for (const CKeyAnimationState* s : key_states) {
            const float p = progress(blocks.key.get(), *s);
            if (p != -1)
                return p;
        }
        return -1;
    case CHANNEL_MORPH:
        return progress(blocks.morph.get(), morph_state);
    case CHANNEL_TEXTURE:
        return progress(blocks.texture.get(), texture_state);
    case CHANNEL_BLENDING:
        return progress(blocks.blending.get(), blending_state);
    default:
        return -1;
    }
}

// The speed multiplies the block's frame rate in StepFrames, so 0 holds the animation still
// without ending it. For keys it applies to all states on the range, playing or not.
void CNodeAnimation::SetSpeed(int32_t range_id, float speed, int channel) {
    switch (channel) {
    case CHANNEL_KEY:
        for (CKeyAnimationState* s : key_states)
            if (Range_Id(blocks.key.get(), *s) == range_id)
                s->speed = speed;
        break;
    case CHANNEL_MORPH:
        if (Range_Id(blocks.morph.get(), morph_state) == range_id)
            morph_state.speed = speed;
        break;
    case CHANNEL_TEXTURE:
        if (Range_Id(blocks.texture.get(), texture_state) == range_id)
            texture_state.speed = speed;
        break;
    case CHANNEL_BLENDING:
        if (Range_Id(blocks.blending.get(), blending_state) == range_id)
            blending_state.speed = speed;
        break;
    default:
        break;
    }
}

void CNodeAnimation::Stop() {
    morph_state.playing = 0;
    texture_state.playing = 0;
    const uint32_t saved = mode;
    mode = 0; // every key state is freed here, in every mode
    // If this is called from within a step, the states are only queued, and the outermost call
    // deletes them.
    ++depth;
    for (CKeyAnimationState* s : key_states)
        Release(s);
    key_states.clear();
    current = nullptr;
    mode = saved;
    if (--depth == 0)
        Flush();
}

// Unlike Stop it respects the mode: states held by an owner are unlinked but not freed. The other
// channels play on.
void CNodeAnimation::DropKeyStates() {
    ++depth;
    for (CKeyAnimationState* s : key_states)
        Release(s);
    key_states.clear();
    current = nullptr;
    if (--depth == 0)
        Flush();
}

// The frame can equal frame_count after playing to the end and may be anything after loading a
// state, so values outside the block give 0.
int CNodeAnimation::GetAtlasFrame() const {
    const CTextureAnimation* t = blocks.texture.get();
    return t && texture_state.frame >= 0 && texture_state.frame < t->frame_count
               ? texture_state.frame
               : 0;
}

int CNodeAnimation::GetTextureFrame() const {
    const CBlendingAnimation* b = blocks.blending.get();
    return b && blending_state.frame >= 0 && blending_state.frame < b->frame_count
               ? blending_state.frame
               : 0;
}

// Steps the channels that need no key walking. The range's own flag gives the direction, and the
// result is signed: 3 frames of a reversed range return -3.
int CNodeAnimation::Step_Simple(const CAnimationBlock& block, CAnimationState& state, float dt,
                                bool& finished) {
    const CAnimationRange* r = block.Range(state.range_index);
    const int n = r && r->Reversed() ? -RewindFrames(block, state, dt, finished)
                                     : AdvanceFrames(block, state, dt, finished);
    state.frame += n;
    return n;
}

void CNodeAnimation::StepTexture(float dt) {
    const CTextureAnimation* t = blocks.texture.get();
    if (!t || !texture_state.playing)
        return;
    bool finished = false;
    Step_Simple(*t, texture_state, dt, finished);
    const CAnimationRange* r = t->Range(texture_state.range_index);
    // Reaching the bound cleared playing; starting the same range again sets it and goes back to
    // the first frame.
    if (finished && r && r->Loops())
        Start_Texture(r->id);
}

void CNodeAnimation::StepBlending(float dt) {
    const CBlendingAnimation* b = blocks.blending.get();
    if (!b || !blending_state.playing)
        return;
    bool finished = false;
    Step_Simple(*b, blending_state, dt, finished);
    const CAnimationRange* r = b->Range(blending_state.range_index);
    if (finished && r && r->Loops())
        Start_Blending(r->id);
}

void CNodeAnimation::StepMorph(float dt, bool apply) {
    const CMorphAnimation* m = blocks.morph.get();
    if (!m || !morph_state.playing)
        return;
    bool finished = false;
    const int n = Step_Simple(*m, morph_state, dt, finished);
    // The mesh is updated only when the frame moved. A looping range that ends here is started
    // again below, and that shows its first record whatever apply says.
    if (n != 0 && apply)
        Show_Morph(morph_state.frame + 1);
    const CAnimationRange* r = m->Range(morph_state.range_index);
    if (finished && r && r->Loops())
        Start_Morph(r->id);
}

// Moves the state in current by one time step and applies its keys to the target or hands the
// movement to the caller. Callers hold depth above 0, because the restart near the end may release
// the very state being stepped.
void CNodeAnimation::Step_Key_State(float dt, Vector3D* displacement, Matrix3D* rotation,
                                    bool apply, bool backward) {
    CKeyAnimationState* s = current;
    const CKeyTrack* key = blocks.key.get();
    if (!s || !key)
        return;
    const CAnimationRange* range = key->Range(s->range_index);
    if (!range) {
        s->playing = 0;
        return;
    }
    const int32_t limit = backward ? range->start : range->end;
    // A state already standing on its bound goes through the pose code even with no frames to
    // step.
    const bool at_limit = s->frame == limit && s->carry < 0.001f;
    const bool follower = (mode & PLAYER_OWNER_STEPS) != 0;
    // A follower walks its own copy of the frame and the key cursor (dense tracks only: key f
    // is frame f) from where the owner's step began; the shared state stays the owner's.
    int32_t own_frame = 0, own_cursor = -1;
    int32_t& frame = follower ? own_frame : s->frame;
    int32_t& cursor = follower ? own_cursor : s->key_cursor;
    int n = 0;
    const int32_t step_start = s->frame;
    if (follower) {
        n = s->pending_steps;
        // Starting the cursor one key before the frame suits both directions: forward, the walk
        // first moves it onto the key of this frame; backward, it is already the key to undo.
        own_frame = s->step_start;
        own_cursor = own_frame - 1;
    } else {
        bool finished = false;
        // These calls only count frames; s->frame is moved later by the code below, through the
        // reference.
        n = backward ? RewindFrames(*key, *s, dt, finished) : AdvanceFrames(*key, *s, dt, finished);
        s->finished = finished;
        s->pending_steps = n;
        s->step_start = step_start;
    }
    const int sign = backward ? -1 : 1;
    if (displacement)
        *displacement = {0, 0, 0};
    if (n == 0 && !at_limit)
        return;
    const bool grandparent = target && target->Has_Grandparent();
    // Here only the frame moves on and last_key_frame stays behind. The next relative step that is
    // applied then walks the skipped frames too: after three skipped steps of 2 frames, a step of
    // 2 walks 8.
    if (grandparent && !apply && !s->finished && !at_limit) {
        frame += sign * n;
        return;
    }
    // Relative keys are changes per frame, so every frame on the way has to be added up.
    if (!range->Absolute()) {
        // Frames to walk: this step's and the distance from the last key frame (several states
        // share it), held to MAX_STEP_FRAMES. A follower walks exactly the owner's frames.
        const int total =
            follower ? Clamp_Frames(n)
                     : Clamp_Frames(int64_t(n) + sign * (int64_t(s->frame) - last_key_frame));
        // The walk restarts from the last frame applied and moves the frame forward again itself,
        // one at a time.
        if (!follower)
            s->frame = last_key_frame;
        // Long walks, and those reported to the caller, add up the angles and build one matrix at
        // the end; short ones turn the target by a matrix product per frame.
        const bool summing = total > 5 || displacement;
        Vector3D sum{0, 0, 0};
        for (int i = 0; i < total; ++i) {
            if (!backward) {
                const int next = cursor + 1;
                // A key stays in force until the next key's frame is reached. With keys at 0 and
                // 4, frames 0 to 3 use the first. Backward, the cursor steps down at frame 4
                // before undoing, since the move from 3 to 4 came from the first key.
                if (next < key->key_count && key->Key_Frame(next) == frame)
                    cursor = next;
            } else if (cursor >= 0 && key->Key_Frame(cursor) == frame) {
                --cursor;
            }
            Vector3D kp, ka;
            Matrix3D kr;
            // With the cursor still at -1 decoding fails, so nothing moves, but the frame is
            // counted all the same.
            if (target && key->DecodeKey(cursor, &kp, &ka, &kr, nullptr)) {
                Vector3D position;
                Matrix3D turned;
                const Vector3D* pp = nullptr;
                const Matrix3D* pr = nullptr;
                // When the caller asks for the displacement, the movement is summed for it and the
                // target's own position is left out.
                if (displacement) {
                    *displacement = backward ? *displacement - kp : *displacement + kp;
                } else {
                    position =
                        backward ? target->Local_Position() - kp : target->Local_Position() + kp;
                    pp = &position;
                }
                if (summing) {
                    sum = backward ? sum - ka : sum + ka;
                } else {
                    // The transpose of a rotation matrix is its inverse, which undoes the key's
                    // turn when going backward.
                    turned = Product(target->Local_Rotation(), backward ? kr.Transposed() : kr);
                    pr = &turned;
                }
                target->Set_Local_Transform(pr, pp);
            }
            frame += sign;
        }
        const Matrix3D summed = Matrix3D::From_Euler(sum.x, sum.y, sum.z);
        // On this relative path rotation is filled in only when displacement is asked for as well.
        if (displacement) {
            if (rotation)
                *rotation = summed;
        } else if (total > 4 && target) {
            const Matrix3D turned = Product(target->Local_Rotation(), summed);
            target->Set_Local_Transform(&turned, nullptr);
        }
    } else {
        // Absolute keys hold a whole pose, so the step goes straight to the final frame, using the
        // frame number as the key number, with no walk in between.
        Vector3D np, op;
        Matrix3D nr, orot;
        const int to = frame + sign * n;
        if (target && key->DecodeKey(to, &np, nullptr, &nr, nullptr)) {
            const Matrix3D* pr = &nr;
            const Vector3D* pp = &np;
            Matrix3D delta;
            // The change is the new key against the key of the frame being left, so this must run
            // before frame is updated. A part reported to the caller is not also set on the
            // target. If the old key cannot be decoded, the new pose is set directly.
            if (!grandparent && (displacement || rotation) &&
                key->DecodeKey(frame, &op, nullptr, &orot, nullptr)) {
                if (rotation) {
                    *rotation = Product(nr, orot.Transposed());
                    pr = nullptr;
                }
                if (displacement) {
                    *displacement = np - op;
                    pp = nullptr;
                }
            }
            target->Set_Local_Transform(pr, pp);
        }
        frame = to;
    }
    bool restarted = false;
    // Only the player that advances the state restarts it; a follower sees the result through the
    // shared state.
    if (!follower && s->finished && range->Loops()) {
        // The restart sets the last key frame to the new state's frame. Followers still walk
        // the frames of this step.
        restarted = Start_Key(range->id, nullptr);
        if (restarted) {
            // Start_Key zeroes pending_steps if it reuses this state, and a follower still needs
            // them. If it released the state instead, depth keeps the object alive for this write.
            s->pending_steps = n;
            s->step_start = step_start;
        }
    }
    if (n != 0 && target)
        target->Mark_Moved();
    // After a restart Start_Key has already set last_key_frame to the new starting frame.
    // Overwriting it with the old end would make the next step walk the whole distance between
    // them.
    if (!restarted)
        last_key_frame = frame;
}

// Does nothing while current is null, as Animate and SeekKeys leave it when they return. The
// direction is the caller's choice here and is not taken from the range.
void CNodeAnimation::StepKeys(float dt, Vector3D* displacement, Matrix3D* rotation, bool apply) {
    ++depth;
    Step_Key_State(dt, displacement, rotation, apply, false);
    if (--depth == 0)
        Flush();
}

void CNodeAnimation::StepKeysBackward(float dt, Vector3D* displacement, Matrix3D* rotation,
                                      bool apply) {
    ++depth;
    Step_Key_State(dt, displacement, rotation, apply, true);
    if (--depth == 0)
        Flush();
}

// Steps all four channels and returns true while one still plays or the target is marked as moved.
bool CNodeAnimation::Animate(float dt, Vector3D* displacement, Matrix3D* rotation, bool apply) {
    ++depth;
    const CKeyTrack* key = blocks.key.get();
    // The loop runs over a copy because a restart changes key_states. A state created by a restart
    // is not in the copy, so it is first stepped in the next call.
    const std::vector<CKeyAnimationState*> states = key_states;
    for (CKeyAnimationState* s : states) {
        // A restart of a looping range may have replaced a state already.
        if (std::find(key_states.begin(), key_states.end(), s) == key_states.end())
            continue;
        current = s;
        const CAnimationRange* r = key ? key->Range(s->range_index) : nullptr;
        Step_Key_State(dt, displacement, rotation, apply, r && r->Reversed());
        if (!s->playing) {
            auto at = std::find(key_states.begin(), key_states.end(), s);
            // A looping range may already have replaced this state in the list, and Start_Key has
            // then released it.
            if (at != key_states.end()) {
                key_states.erase(at);
                Release(s);
            }
        }
    }
    current = nullptr;
    StepTexture(dt);
    StepMorph(dt, apply);
    StepBlending(dt);
    bool plays = morph_state.playing || texture_state.playing || blending_state.playing;
    for (const CKeyAnimationState* s : key_states)
        plays = plays || s->playing;
    if (--depth == 0)
        Flush();
    return plays || (target && target->Is_Moved());
}

void CNodeAnimation::SeekKeys(int32_t range_id, float fraction) {
    const CKeyTrack* key = blocks.key.get();
    if (!key)
        return;
    ++depth;
    const std::vector<CKeyAnimationState*> states = key_states;
    for (CKeyAnimationState* s : states) {
        if (std::find(key_states.begin(), key_states.end(), s) == key_states.end())
            continue;
        const CAnimationRange* r = key->Range(s->range_index);
        if (!s->playing || !r || r->id != range_id)
            continue;
        // The fraction counts back from the end: in a range from 10 to 30, 0 means frame 30, 0.25
        // means 25 and 1 means 10.
        const int goal = int(r->end - double(r->end - r->start) * fraction);
        const int x = goal - s->frame;
        const float rate = key->frames_per_second * s->speed;
        if (!(rate > 0))
            continue;
        current = s;
        // The distance is turned into time at the state's own rate, so the move goes through
        // normal stepping with its bounds and loops. A goal equal to the current frame counts as
        // backward with no time.
        Step_Key_State(float(std::abs(x)) / rate, nullptr, nullptr, true, x < 1);
    }
    current = nullptr;
    if (--depth == 0)
        Flush();
}

// value is a fraction of the block's frames. With 20 frames, 0.5 shows morph record 11 without
// moving morph_state, or sets the texture frame to 10. Other channels are ignored.
void CNodeAnimation::SetAnimationTime(int channel, float value) {
    if (channel == CHANNEL_MORPH && blocks.morph) {
        Show_Morph(int(double(value) * blocks.morph->frame_count) + 1);
    } else if (channel == CHANNEL_TEXTURE && blocks.texture) {
        texture_state.frame = int(double(value) * blocks.texture->frame_count);
    }
}

// Totals the relative keys from the track's start up to target_frame without touching the node.
// Each key counts once for every frame it is in force: with keys at 0 and 4 and target 6, that is
// 4 times the first plus 2 times the second.
void CNodeAnimation::Sum_Keys(int target_frame, Vector3D& position, Vector3D& angles) const {
    position = {0, 0, 0};
    angles = {0, 0, 0};
    const CKeyTrack* key = blocks.key.get();
    if (!key)
        return;
    for (int k = 0; k < key->key_count; ++k) {
        const int own = key->Key_Frame(k);
        // Keys are taken to be in frame order, so the first one at or after the target ends the
        // sum.
        if (own < 0 || own >= target_frame)
            break;
        const int next = k + 1 < key->key_count ? key->Key_Frame(k + 1) : target_frame;
        // The last key counts only up to the target. A key sharing its frame with the next one has
        // a length of 0 and is passed over.
        const float frames = float(std::min(next, target_frame) - own);
        Vector3D p, a;
        if (frames <= 0 || !key->DecodeKey(k, &p, &a, nullptr, nullptr))
            continue;
        position = position + p * frames;
        angles = angles + a * frames;
    }
}

} // namespace anim

// Light source and dynamic light records; the forms are in light_element.h.
#include "model/light_element.h"

#include "core/file.h"

#include <cmath>

namespace anim {

namespace {

// Upper limit on a count read from a file, checked before a vector is sized by it.
constexpr uint32_t MAX_RECORDS = 1u << 20;
// 4 bytes of frame, 6 x 4 bytes of values and 1 interpolate byte.
constexpr int LIGHT_KEY_BYTES = 29;

bool Read_Count(FileClass& file, uint32_t& n, uint32_t record_bytes) {
    return file.Read_Count(n, MAX_RECORDS, record_bytes);
}

} // namespace

// ---- Light source ---------------------------------------------------------------------------

Light_Source_Record::Light_Source_Record(float r, float g, float b, float range_)
    : red(int32_t(r)), green(int32_t(g)), blue(int32_t(b)),
      range_squared_term(range_ * range_ * 0.0390625f), range(range_) {}

// Fields are filled straight from the stream, so a false return leaves the record partly
// overwritten. When the extended flag is clear, the extended parameters keep the values they had.
bool Light_Source_Record::Read(FileClass& file, uint32_t element_flags) {
    uint32_t n = 0;
    if (!Read_Count(file, n, 12))
        return false;
    extra_points.assign(n, {});
    for (Vector3D& v : extra_points)
        if (!v.Read(file))
            return false;
    if (!file.Read_Int32(red) || !file.Read_Int32(green) || !file.Read_Int32(blue) ||
        !file.Read_Int32(light_type) || !file.Read_UInt32(light_word) ||
        !file.Read_Float(cone_angle) || !file.Read_Float(range) || !position.Read(file))
        return false;
    if (element_flags & LIGHT_EXTENDED_PARAMETERS)
        for (float& f : extended)
            if (!file.Read_Float(f))
                return false;
    return true;
}

// Mirrors Read field by field. The same element flags must be given to both, or the reader would
// take the seven extended floats for whatever follows them, or the reverse.
bool Light_Source_Record::Write(FileClass& file, uint32_t element_flags) const {
    if (!file.Write_UInt32(uint32_t(extra_points.size())))
        return false;
    for (const Vector3D& v : extra_points)
        if (!v.Write(file))
            return false;
    if (!file.Write_Int32(red) || !file.Write_Int32(green) || !file.Write_Int32(blue) ||
        !file.Write_Int32(light_type) || !file.Write_UInt32(light_word) ||
        !file.Write_Float(cone_angle) || !file.Write_Float(range) || !position.Write(file))
        return false;
    if (element_flags & LIGHT_EXTENDED_PARAMETERS)
        for (float f : extended)
            if (!file.Write_Float(f))
                return false;
    return true;
}

// ---- Light key block ------------------------------------------------------------------------

bool Light_Key_Block::Load(FileClass& file, const Block_Read_Options& options) {
    // Cleared before the base block is read, so a load that fails there or at the count leaves no
    // old keys beside new ranges. A failure later leaves the full number of keys, with the unread
    // ones at their defaults.
    keys.clear();
    uint32_t n = 0;
    if (!CAnimationBlock::Load(file, options) || !Read_Count(file, n, LIGHT_KEY_BYTES))
        return false;
    keys.assign(n, {});
    for (Light_Key& k : keys) {
        if (!file.Read_Int32(k.frame))
            return false;
        for (float& v : k.values)
            if (!file.Read_Float(v))
                return false;
        if (!file.Read_Byte(k.interpolate))
            return false;
    }
    return true;
}

bool Light_Key_Block::Save(FileClass& file) const {
    // The base block goes first because Load reads it before the key count.
    if (!CAnimationBlock::Save(file) || !file.Write_UInt32(uint32_t(keys.size())))
        return false;
    for (const Light_Key& k : keys) {
        if (!file.Write_Int32(k.frame))
            return false;
        for (float v : k.values)
            if (!file.Write_Float(v))
                return false;
        if (!file.Write_Byte(k.interpolate))
            return false;
    }
    return true;
}

// ---- Dynamic light --------------------------------------------------------------------------

void (*Dynamic_Light_Records_Release)(Dynamic_Light_Record& light) = nullptr;

Dynamic_Light_Record::Dynamic_Light_Record(float r, float g, float b, float range_)
    : range(range_), red(r), green(g), blue(b) {}

Dynamic_Light_Record::~Dynamic_Light_Record() {
    // The hook is null while no manager is installed, hence the second test.
    if (dynamic_records && Dynamic_Light_Records_Release)
        Dynamic_Light_Records_Release(*this);
}

// dynamic_records stays null in the copy: the destructor passes a light with records to the
// release hook, so a copied pointer would have the same records released through two lights.
Dynamic_Light_Record::Dynamic_Light_Record(const Dynamic_Light_Record& s, bool deep)
    : key_block(s.key_block), halo_texture(s.halo_texture), range(s.range),
      cone_angle(s.cone_angle), light_flags(s.light_flags), intensity(s.intensity),
      spot_parameter(s.spot_parameter), light_parameter(s.light_parameter), width(s.width),
      height(s.height), inner_cone(s.inner_cone), outer_cone(s.outer_cone), red(s.red),
      green(s.green), blue(s.blue), light_group(s.light_group),
      second_spot_parameter(s.second_spot_parameter) {
    if (deep && s.key_block)
        key_block = std::make_shared<Light_Key_Block>(*s.key_block);
    // The copy can be animated if the source could, but starts with a default state:
    // StartAnimation has to be called on it before Animate does anything.
    if (s.play_state)
        play_state = std::make_unique<CKeyAnimationState>();
    BuildSpotVolume();
}

bool Dynamic_Light_Record::Read(FileClass& file, uint32_t element_flags, uint32_t section_mask) {
    // Takes the first of the two stored ranges just to move the stream on; the second one ends up
    // in range.
    float first_range = 0;
    if (!halo_texture.Read(file) || !file.Read_Float(first_range) || !file.Read_Float(cone_angle) ||
        !file.Read_Float(range) || !file.Read_UInt32(light_flags) || !file.Read_Float(red) ||
        !file.Read_Float(green) || !file.Read_Float(blue))
        return false;
    // Has to come after the cone angle and range are read, since the volume is computed from these
    // two. The width, height and cone fields read next play no part in it.
    if (light_flags & LIGHT_FLAG_SPOT)
        BuildSpotVolume();
    if (element_flags & DYNAMIC_SPOT_FIELDS)
        if (!file.Read_Float(spot_parameter) || !file.Read_Float(width) ||
            !file.Read_Float(height) || !file.Read_Float(inner_cone) ||
            !file.Read_Float(outer_cone))
            return false;
    if ((element_flags & DYNAMIC_LIGHT_PARAMETER) && !file.Read_Float(light_parameter))
        return false;
    if ((element_flags & DYNAMIC_SECOND_SPOT_PARAMETER) && !file.Read_Float(second_spot_parameter))
        return false;
    // A new block is made instead of loading into the old one, because a shallow copy may share
    // the old one and would see its keys change. After this line key_block is set even for a light
    // without keys; the missing play_state is what tells that it has no animation.
    key_block = std::make_shared<Light_Key_Block>();
    play_state.reset();
    if (element_flags & DYNAMIC_LIGHT_KEYS) {
        if (!key_block->Load(file))
            return false;
        play_state = std::make_unique<CKeyAnimationState>();
    }
    if ((section_mask & SECTION_LIGHT_GROUP) && !file.Read_Byte(light_group))
        return false;
    return true;
}

bool Dynamic_Light_Record::Write(FileClass& file, uint32_t element_flags) const {
    // range is written into both range slots, so the layout matches what Read expects.
    if (!halo_texture.Write(file) || !file.Write_Float(range) || !file.Write_Float(cone_angle) ||
        !file.Write_Float(range) || !file.Write_UInt32(light_flags) || !file.Write_Float(red) ||
        !file.Write_Float(green) || !file.Write_Float(blue))
        return false;
    if (element_flags & DYNAMIC_SPOT_FIELDS)
        if (!file.Write_Float(spot_parameter) || !file.Write_Float(width) ||
            !file.Write_Float(height) || !file.Write_Float(inner_cone) ||
            !file.Write_Float(outer_cone))
            return false;
    if ((element_flags & DYNAMIC_LIGHT_PARAMETER) && !file.Write_Float(light_parameter))
        return false;
    if ((element_flags & DYNAMIC_SECOND_SPOT_PARAMETER) && !file.Write_Float(second_spot_parameter))
        return false;
    if (element_flags & DYNAMIC_LIGHT_KEYS) {
        // With the key flag set, Read expects a block, so a light without one writes an empty
        // block with a key count of 0.
        const Light_Key_Block empty;
        if (!(key_block ? *key_block : empty).Save(file))
            return false;
    }
    return file.Write_Byte(light_group);
}

// Derives the pyramid from cone_angle (the full angle, in radians) and range, and has to be run
// again when a current volume is needed after either changes. Example: an angle of 1.5708 and
// range 10 give a tangent of 1 and a half width e of 10, so the far corners lie at x and y of +-10
// and z = -10.
void Dynamic_Light_Record::BuildSpotVolume() {
    const float t = std::tan(cone_angle * 0.5f);
    const float r = range;
    spot.tangent = t;
    cone_width_factor = t;
    const float e = t * r;
    // The signs go round the square, so corners with neighbouring indices share an edge; the side
    // planes below rely on this.
    const float sx[4] = {-e, -e, e, e}, sy[4] = {-e, e, e, -e};
    for (int i = 0; i < 4; ++i) {
        spot.corners[i] = {sx[i], sy[i], 0};
        spot.corners[i + 4] = {sx[i], sy[i], -r};
    }
    // Four side planes, each through the apex and one edge of the far square. The modulo closes
    // the ring: for i = 3 the edge runs from corner 7 back to corner 4.
    const Vector3D apex{0, 0, 0};
    for (int i = 0; i < 4; ++i)
        spot.planes[i].Build(apex, spot.corners[4 + i], spot.corners[4 + (i + 1) % 4],
                             Plane3D::BUILD_THREE_POINTS);
    // Three corners are enough for the far plane, as all four lie at z = -range.
    spot.planes[4].Build(spot.corners[4], spot.corners[5], spot.corners[6],
                         Plane3D::BUILD_THREE_POINTS);
    spot.plane_count = 5;
}

// Lets the key loops address the members by index. The order must agree with Light_Value and with
// the before array in Animate; LIGHT_INTENSITY falls under default.
float* Dynamic_Light_Record::Value(int i) {
    switch (i) {
    case LIGHT_RED:
        return &red;
    case LIGHT_GREEN:
        return &green;
    case LIGHT_BLUE:
        return &blue;
    case LIGHT_RANGE:
        return &range;
    case LIGHT_CONE:
        return &cone_angle;
    default:
        return &intensity;
    }
}

// Sets up frame, cursor and play state but leaves the light's values alone; these first change in
// Animate.
bool Dynamic_Light_Record::StartAnimation(int32_t range_id) {
    if (!play_state || !key_block || key_block->keys.empty())
        return false;
    const int r = FindAnimationRange(key_block->ranges, range_id, false);
    if (r < 0)
        return false;
    const CAnimationRange& range_ = key_block->ranges[size_t(r)];
    CKeyAnimationState& s = *play_state;
    s.range_index = r;
    s.playing = 1;
    s.carry = 0;
    s.finished = 0;
    // A reversed range plays from its end down to its start.
    s.frame = range_.Reversed() ? range_.end : range_.start;
    // The last key whose frame is not above the start; before the first key when none is.
    s.key_cursor = -1;
    // Stops at the first later key, so the keys must be in ascending frame order. With keys at
    // frames 0, 10 and 20, a start at 10 gives cursor 1, a start at 5 gives cursor 0, and a start
    // at -1 leaves it at -1.
    for (size_t k = 0; k < key_block->keys.size() && key_block->keys[k].frame <= s.frame; ++k)
        s.key_cursor = int32_t(k);
    return true;
}

bool Dynamic_Light_Record::Animate(float dt) {
    if (!play_state || !play_state->playing || !key_block)
        return false;
    CKeyAnimationState& s = *play_state;
    const std::vector<Light_Key>& keys = key_block->keys;
    // May be null, in which case the animation runs forward and does not loop.
    const CAnimationRange* range_ = key_block->Range(s.range_index);
    const bool backward = range_ && range_->Reversed();
    bool finished = false;
    const int n = backward ? RewindFrames(*key_block, s, dt, finished)
                           : AdvanceFrames(*key_block, s, dt, finished);
    const int sign = backward ? -1 : 1;
    const int count = int(keys.size());
    // Kept to find out after stepping which values really changed; the indices follow Light_Value.
    const float before[LIGHT_VALUES] = {red, green, blue, range, cone_angle, intensity};
    // The kind of the key in effect; before the first key, the first key's.
    const Light_Key* in_effect = s.key_cursor >= 0 && s.key_cursor < count
                                     ? &keys[size_t(s.key_cursor)]
                                 : count ? &keys[0]
                                         : nullptr;
    if (in_effect && in_effect->interpolate == 0) {
        // One key per frame: the key whose index is the new frame is shown.
        s.key_cursor += sign * n;
        s.frame += sign * n;
        // A frame without a key of that index leaves the light as it was. With 6 keys, moving 3
        // frames on from frame 2 shows key 5, while moving 3 on from frame 4 shows nothing new.
        if (s.frame >= 0 && s.frame < count)
            for (int i = 0; i < LIGHT_VALUES; ++i)
                *Value(i) = keys[size_t(s.frame)].values[i];
    } else if (in_effect) {
        // Here key values are changes per frame, so frames are taken one at a time to let the key
        // switch in between. A key at frame 10 with red 0.1 adds 0.5 over the five steps from
        // frame 10 to 15.
        for (int step = 0; step < n; ++step) {
            if (!backward) {
                const int next = s.key_cursor + 1;
                // The switch comes before the addition, so a key already counts for the step that
                // leaves its own frame. Before the first key the cursor is -1 and nothing is
                // added.
                if (next < count && keys[size_t(next)].frame == s.frame)
                    s.key_cursor = next;
            } else if (s.key_cursor > 0 && keys[size_t(s.key_cursor)].frame == s.frame) {
                // Going back from a key's frame undoes the step that led up to it, and that step
                // belonged to the previous key. So 11 to 10 subtracts the key at 10, and 10 to 9
                // the one before it.
                --s.key_cursor;
            }
            if (s.key_cursor >= 0 && s.key_cursor < count)
                for (int i = 0; i < LIGHT_VALUES; ++i)
                    *Value(i) += float(sign) * keys[size_t(s.key_cursor)].values[i];
            s.frame += sign;
        }
    }
    // Flags are raised here and not lowered, so a change stays marked until other code clears it.
    if (red != before[0] || green != before[1] || blue != before[2])
        light_flags |= LIGHT_FLAG_COLOUR_CHANGED;
    if (range != before[3] || intensity != before[5])
        light_flags |= LIGHT_FLAG_SHAPE_CHANGED;
    // Restarting sets playing again, so a looping range returns true below. Values carry over into
    // the next pass, because StartAnimation resets just the frame, cursor and play state.
    if (finished && range_ && range_->Loops())
        StartAnimation(range_->id);
    return s.playing != 0;
}

} // namespace anim

// Animation blocks and light records; forms in animation_writer.h.
#include "writers/animation_writer.h"

#include <cstring>

namespace writers {

namespace {

// Each method appends its field low byte first and returns the same object, so a chain such as
// U16(..).U8(..) writes its fields strictly from left to right. The order of the calls is
// therefore the order in the file, with no padding between fields.
struct Out {
    std::vector<uint8_t> b;
    Out& U8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Out& U16(uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
        return *this;
    }
    Out& U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Out& I32(int32_t v) { return U32(uint32_t(v)); }
    // Copies the bit pattern instead of converting the value, so 1.0f goes out as the bytes 00 00
    // 80 3F.
    Out& F32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return U32(u);
    }
    Out& Raw(const std::vector<uint8_t>& d) {
        b.insert(b.end(), d.begin(), d.end());
        return *this;
    }
};

// Shared prefix of the block writers below: a range count, 16 bytes per range, then the frame rate
// and frame count. A block without ranges still takes 12 bytes.
void Put_Block(Out& o, const Block_Desc& block) {
    o.U32(uint32_t(block.ranges.size()));
    for (const Range_Desc& r : block.ranges)
        o.I32(r.id).I32(r.start).I32(r.end).U32(r.flags);
    o.F32(block.frames_per_second).I32(block.frame_count);
}

// A key is 29 bytes (frame 4, six floats 24, interpolate 1), so the keys after the first are not
// aligned to 4 bytes.
void Put_Light_Keys(Out& o, const Block_Desc& block, const std::vector<Light_Key_Desc>& keys) {
    Put_Block(o, block);
    o.U32(uint32_t(keys.size()));
    for (const Light_Key_Desc& k : keys) {
        o.I32(k.frame);
        for (float v : k.values)
            o.F32(v);
        o.U8(k.interpolate);
    }
}

} // namespace

// Leaves position_count and rotation_count at 0 and stores whole keys one after another. Two
// sparse keys give 14 words: three position words, three rotation words and the frame, twice.
Key_Track_Desc Key_Track_Of(const Block_Desc& block, const std::vector<Key_Desc>& keys,
                            bool sparse) {
    Key_Track_Desc t;
    t.block = block;
    t.key_count = uint16_t(keys.size());
    t.words_per_key = sparse ? 7 : 6;
    t.key_flags = sparse ? 1 : 0;
    for (const Key_Desc& k : keys) {
        t.words.insert(t.words.end(), k.position, k.position + 3);
        t.words.insert(t.words.end(), k.rotation, k.rotation + 3);
        // The cast keeps the 16 bits, and Key_Track_Bytes casts them back, so frame 40000 is
        // negative in the list but is written as 40000.
        if (sparse)
            t.words.push_back(int16_t(k.frame));
    }
    return t;
}

std::vector<uint8_t> Block_Bytes(const Block_Desc& block) {
    Out o;
    Put_Block(o, block);
    return o.b;
}

// The counts are written as given and are not compared with the number of words, so a caller can
// produce a track whose header and data disagree.
std::vector<uint8_t> Key_Track_Bytes(const Key_Track_Desc& t) {
    Out o;
    Put_Block(o, t.block);
    o.U16(t.key_count)
        .U16(t.position_count)
        .U16(t.rotation_count)
        .U8(t.words_per_key)
        .U8(t.key_flags);
    for (int16_t w : t.words)
        o.U16(uint16_t(w));
    return o.b;
}

// Positions and rotations are separate lists, each with its own u32 count and 16 bytes per key, so
// they may differ in length and in frames. An empty list is still written as a count of 0.
std::vector<uint8_t> Older_Key_Track_Bytes(const Block_Desc& block,
                                           const std::vector<Older_Key_Desc>& positions,
                                           const std::vector<Older_Key_Desc>& rotations) {
    Out o;
    Put_Block(o, block);
    for (const auto* list : {&positions, &rotations}) {
        o.U32(uint32_t(list->size()));
        for (const Older_Key_Desc& k : *list)
            o.I32(k.frame).F32(k.v[0]).F32(k.v[1]).F32(k.v[2]);
    }
    return o.b;
}

// The data has no length field of its own; frame_size and stored_frames are written unchecked
// against its size.
std::vector<uint8_t> Morph_Bytes(const Block_Desc& block, uint16_t frame_size,
                                 uint16_t stored_frames, const std::vector<uint8_t>& data) {
    Out o;
    Put_Block(o, block);
    o.U16(frame_size).U16(stored_frames).Raw(data);
    return o.b;
}

std::vector<uint8_t> Texture_Bytes(const Block_Desc& block, int32_t first_word, int32_t grid_width,
                                   int32_t grid_height, int32_t cell_width, int32_t cell_height,
                                   const std::vector<uint8_t>& records, int32_t word0,
                                   int32_t word1, bool oldest) {
    Out o;
    Put_Block(o, block);
    o.I32(first_word).I32(grid_width).I32(grid_height).I32(cell_width).I32(cell_height);
    // The count comes from the byte size: 48 bytes give 3 records. With oldest set, the block ends
    // after the five integers, so word0 and word1 are dropped along with the records.
    if (!oldest)
        o.U32(uint32_t(records.size() / 16)).Raw(records).I32(word0).I32(word1);
    return o.b;
}

std::vector<uint8_t> Blending_Bytes(const Block_Desc& block, int32_t blend_mode,
                                    int32_t second_word, const std::vector<float>& colours) {
    Out o;
    Put_Block(o, block);
    // Four floats make one record, so 8 floats are counted as 2.
    o.I32(blend_mode).I32(second_word).U32(uint32_t(colours.size() / 4));
    for (float c : colours)
        o.F32(c);
    return o.b;
}

std::vector<uint8_t> Light_Key_Block_Bytes(const Block_Desc& block,
                                           const std::vector<Light_Key_Desc>& keys) {
    Out o;
    Put_Light_Keys(o, block, keys);
    return o.b;
}

std::vector<uint8_t> Light_Source_Bytes(const Light_Source_Desc& l) {
    Out o;
    o.U32(uint32_t(l.extra_points.size()));
    for (const auto& p : l.extra_points)
        o.F32(p[0]).F32(p[1]).F32(p[2]);
    o.I32(l.red).I32(l.green).I32(l.blue).I32(l.light_type).U32(l.light_word);
    o.F32(l.cone_angle).F32(l.range).F32(l.position[0]).F32(l.position[1]).F32(l.position[2]);
    // Nothing in these bytes tells whether the seven extra floats follow; a reader has to know it
    // from the element flag. With the default values the record is 44 bytes without them and 72
    // with them.
    if (l.extended)
        for (float f : l.extended_parameters)
            o.F32(f);
    return o.b;
}

// The optional parts leave no mark of their own when absent, so the has_ switches and spot_fields
// must agree with the flags written elsewhere, and the order of the parts is fixed. With the
// default values the record is 33 bytes: halo length 4, ranges, angle and flags 16, colour 12,
// group 1.
std::vector<uint8_t> Dynamic_Light_Bytes(const Dynamic_Light_Desc& l) {
    Out o;
    o.I32(int32_t(l.halo.size()));
    o.b.insert(o.b.end(), l.halo.begin(), l.halo.end());
    o.F32(l.first_range).F32(l.cone_angle).F32(l.range).U32(l.light_flags);
    o.F32(l.red).F32(l.green).F32(l.blue);
    if (l.spot_fields)
        o.F32(l.spot_parameter).F32(l.width).F32(l.height).F32(l.inner_cone).F32(l.outer_cone);
    if (l.has_light_parameter)
        o.F32(l.light_parameter);
    if (l.has_second_spot)
        o.F32(l.second_spot_parameter);
    // Uses the same layout as Light_Key_Block_Bytes, including the block prefix.
    if (l.has_keys)
        Put_Light_Keys(o, l.key_block, l.keys);
    if (l.has_group)
        o.U8(l.light_group);
    return o.b;
}

} // namespace writers

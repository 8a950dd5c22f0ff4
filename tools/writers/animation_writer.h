// Writer of the animation blocks of compound elements and of the records that the light
// elements add after the geometry object record, byte for byte as the readers in
// source/model/node_animation.h and source/model/light_element.h expect them. Independent of
// the readers, so tests can build files (also broken ones) and compare round trips.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace writers {

struct Range_Desc {
    int32_t id = 0, start = 0, end = 0;
    uint32_t flags = 0;
};

// The part every block begins with.
struct Block_Desc {
    std::vector<Range_Desc> ranges;
    float frames_per_second = 30.0f;
    int32_t frame_count = 0;
};

// One key of a key track as words (position 1/1024 units, rotation 8192 per turn).
struct Key_Desc {
    int16_t position[3] = {0, 0, 0};
    int16_t rotation[3] = {0, 0, 0};
    uint16_t frame = 0; // written only for sparse tracks
};

// A key track word for word: the counts, the flags and the words as given.
struct Key_Track_Desc {
    Block_Desc block;
    uint16_t key_count = 0, position_count = 0, rotation_count = 0;
    uint8_t words_per_key = 6, key_flags = 0;
    std::vector<int16_t> words;
};

// An unpacked track of the keys (dense, or sparse with frames): fills the counts and words.
Key_Track_Desc Key_Track_Of(const Block_Desc& block, const std::vector<Key_Desc>& keys,
                            bool sparse);

struct Older_Key_Desc {
    int32_t frame = 0;
    float v[3] = {0, 0, 0};
};

struct Light_Key_Desc {
    int32_t frame = 0;
    float values[6] = {}; // red, green, blue, range, cone angle, intensity
    uint8_t interpolate = 0;
};

std::vector<uint8_t> Block_Bytes(const Block_Desc& block);
std::vector<uint8_t> Key_Track_Bytes(const Key_Track_Desc& track);
std::vector<uint8_t> Older_Key_Track_Bytes(const Block_Desc& block,
                                           const std::vector<Older_Key_Desc>& positions,
                                           const std::vector<Older_Key_Desc>& rotations);
std::vector<uint8_t> Morph_Bytes(const Block_Desc& block, uint16_t frame_size,
                                 uint16_t stored_frames, const std::vector<uint8_t>& data);
// records: whole 16-byte records; with oldest, the record part is left out.
std::vector<uint8_t> Texture_Bytes(const Block_Desc& block, int32_t first_word, int32_t grid_width,
                                   int32_t grid_height, int32_t cell_width, int32_t cell_height,
                                   const std::vector<uint8_t>& records, int32_t word0,
                                   int32_t word1, bool oldest = false);
// colours: red, green, blue, alpha per record.
std::vector<uint8_t> Blending_Bytes(const Block_Desc& block, int32_t blend_mode,
                                    int32_t second_word, const std::vector<float>& colours);
std::vector<uint8_t> Light_Key_Block_Bytes(const Block_Desc& block,
                                           const std::vector<Light_Key_Desc>& keys);

struct Light_Source_Desc {
    std::vector<std::array<float, 3>> extra_points;
    int32_t red = 0, green = 0, blue = 0, light_type = 1;
    uint32_t light_word = 1;
    float cone_angle = 3.14159012f, range = 0;
    float position[3] = {0, 0, 0};
    bool extended = false; // element flag 0x100000
    float extended_parameters[7] = {1.0f, 1.0f, 1.5707964f, 0.31415927f, 1.0f, 0.1f, 1.0f};
};
std::vector<uint8_t> Light_Source_Bytes(const Light_Source_Desc& light);

struct Dynamic_Light_Desc {
    std::string halo;
    float first_range = 0, cone_angle = 0, range = 0;
    uint32_t light_flags = 0;
    float red = 0, green = 0, blue = 0;
    bool spot_fields = false; // element flag 0x4
    float spot_parameter = 1, width = 0.3f, height = 0.05f, inner_cone = 0.174f, outer_cone = 1.22f;
    bool has_light_parameter = false; // 0x40
    float light_parameter = 1;
    bool has_second_spot = false; // 0x80
    float second_spot_parameter = 1;
    bool has_keys = false; // 0x800
    Block_Desc key_block;
    std::vector<Light_Key_Desc> keys;
    bool has_group = true; // section bit 0x400
    uint8_t light_group = 0;
};
std::vector<uint8_t> Dynamic_Light_Bytes(const Dynamic_Light_Desc& light);

} // namespace writers

// Node animation: the animation blocks that compound elements carry (key tracks, morph,
// texture and blending animations), the play states that run their ranges, and the per-node
// player CNodeAnimation that steps them every frame.
//
// File forms, little-endian, field by field in this order.
//
// Every block starts with:
//   u32 range count R; R ranges of 16 bytes {i32 id, i32 start frame, i32 end frame, u32 flags}
//   f32 frames per second (must be finite and above 0)
//   i32 frame count (the number of the last frame; not negative)
// Key track (current form, section bit 0x20):
//   u16 key count K, u16 position table count P, u16 rotation table count Q, u8 words per key W,
//   u8 key flags; then (P + Q) x 3 + W x K signed 16-bit words: the keys, the position table
//   (3 words per entry), the rotation table (3 words per entry). A key is
//   [position: 3 words, or 1 index] [rotation: 3 words, or 1 index] [frame, sparse only].
//   Position words are 1/1024 units, rotation words 8192 per full turn. Files without section
//   bit 0x100 hold rotations in 1/1024 radian; they are converted on load.
// Key track, older form (no section bit 0x20): the block header, u32 n and n position keys
//   {i32 frame, 3 x f32}, u32 m and m rotation keys {i32 frame, 3 x f32 radians}; merged into
//   one key per distinct frame.
// Morph (section bit 0x10): u16 frame size, u16 stored frame count, the frame records
//   (frame size x stored count bytes; record 0 is the unanimated mesh, frame f is record f + 1).
//   Older form: u32 point count N, N x Vector3D per-point scales, frame count x N x 3 i16.
// Texture: i32 first word, grid width, grid height, cell width, cell height (cells above 0, at
//   most the grid); then, except in the oldest format, u32 record count, 16-byte records and
//   two i32 words. The frame count of a texture block must be above 0.
// Blending: i32 blend mode, i32 second word, u32 record count, records {f32 red, green, blue,
//   alpha} (0 to 255).
// A play state's own form: u8 playing, f32 carry, i32 frame, i32 range index, f32 speed; a key
//   state adds i32 key cursor and i32 pending steps.
//
// Readers return false at the first short read or at a count, index or value that does not
// fit (counts are checked against the bytes left before anything is allocated); they never
// throw. Blocks are shared between compounds by std::shared_ptr and are not changed while a
// player uses them. Main thread only.
#pragma once

#include "core/math3d.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class FileClass;

namespace anim {

// Range flags.
constexpr uint32_t RANGE_REVERSE = 0x1;
constexpr uint32_t RANGE_LOOP = 0x2;
constexpr uint32_t RANGE_ABSOLUTE = 0x4; // key tracks: each key is a pose

// Key flags of a key track.
constexpr uint8_t KEYS_SPARSE = 0x1;
constexpr uint8_t KEYS_POSITIONS_INDEXED = 0x2;
constexpr uint8_t KEYS_ROTATIONS_INDEXED = 0x4;

// Section bits of the model file that change the block forms.
constexpr uint32_t SECTION_MORPH_RECORDS = 0x10;
constexpr uint32_t SECTION_KEY_WORDS = 0x20;
constexpr uint32_t SECTION_ROTATION_UNITS = 0x100;

// Element flag of a compound: range ids are dense (range i has id i + 1).
constexpr uint32_t ELEMENT_DENSE_RANGE_IDS = 0x80000;
// Element flag of a compound: morph records are applied to the mesh.
constexpr uint32_t ELEMENT_APPLY_MORPH = 0x4;

// Channels, as the action scripts number them.
enum Animation_Channel : int {
    CHANNEL_KEY = 1,
    CHANNEL_MORPH = 2,
    CHANNEL_TEXTURE = 3,
    CHANNEL_BLENDING = 4,
};

// Radians of one rotation unit (2 pi / 8192) and its inverse.
constexpr float ANGLE_UNIT = 0.0007669904f;
constexpr double UNITS_PER_RADIAN = 1303.7972952986122;

// Most ranges a normalised range list may hold (ids above it keep the list as it is).
constexpr int MAX_DENSE_RANGE_ID = 65536;

struct CAnimationRange {
    int32_t id = 0;
    int32_t start = 0;
    int32_t end = 0;
    uint32_t flags = 0;

    bool Reversed() const { return (flags & RANGE_REVERSE) != 0; }
    bool Loops() const { return (flags & RANGE_LOOP) != 0; }
    bool Absolute() const { return (flags & RANGE_ABSOLUTE) != 0; }
    // Key tracks: a range started while a range with this id plays continues its frame.
    int32_t Group() const { return int32_t(flags >> 16); }
};

// How the file a block comes from was written.
struct Block_Read_Options {
    uint32_t section_mask = 0xFFFF; // section bits of the model file's version
    bool oldest_format = false;     // the old-format version of the model file
};

class CAnimationBlock {
  public:
    virtual ~CAnimationBlock() = default;
    virtual bool Save(FileClass& file) const;
    virtual bool Load(FileClass& file, const Block_Read_Options& options = {});

    // The range at an index, or null outside the list.
    const CAnimationRange* Range(int index) const {
        return index >= 0 && size_t(index) < ranges.size() ? &ranges[size_t(index)] : nullptr;
    }

    std::vector<CAnimationRange> ranges;
    float frames_per_second = 30.0f;
    int32_t frame_count = 0;
};

// Index of the range of an id, or -1. dense_ids (element flag 0x80000): range i has id i + 1;
// else the first range with the id. Ids below 1 are never found in the dense form.
int FindAnimationRange(const std::vector<CAnimationRange>& ranges, int32_t id, bool dense_ids);

// Sorts a range list by id and fills every missing id from 1 upward with an empty range
// {id, 0, 0, 0}, so that range i has id i + 1. Ranges with ids below 1 and later duplicates of
// an id are dropped (the dense lookup cannot reach them). False, with the list unchanged, when
// an id is above MAX_DENSE_RANGE_ID; the caller then keeps the dense flag clear.
bool NormaliseRanges(std::vector<CAnimationRange>& ranges);

// Sine of a 13-bit angle (8192 units per turn) from the quarter-wave table of 2049 entries.
void Angle_Sine_Cosine(int angle, float& sine, float& cosine);
// Rotation of three angle words x, y, z (the z-y-x product; all 0 gives the identity).
Matrix3D Rotation_Of_Words(int x, int y, int z);

class CKeyTrack : public CAnimationBlock {
  public:
    bool Save(FileClass& file) const override;
    bool Load(FileClass& file, const Block_Read_Options& options = {}) override;
    // The older form (position and rotation key lists); becomes a dense or sparse track.
    bool Load_Older(FileClass& file);

    bool Sparse() const { return (key_flags & KEYS_SPARSE) != 0; }
    bool Packed() const {
        return (key_flags & (KEYS_POSITIONS_INDEXED | KEYS_ROTATIONS_INDEXED)) != 0;
    }
    // Words that a key of these flags needs.
    static int Key_Words(uint8_t flags);

    // Key i: position (model units), angles (radians), rotation, frame; each output optional.
    // False for a key outside the track.
    bool DecodeKey(int key, Vector3D* position, Vector3D* angles, Matrix3D* rotation,
                   int* frame) const;
    // The three rotation words of key i (false outside the track).
    bool Key_Rotation_Words(int key, int words_out[3]) const;
    // Frame of key i (i for a dense track), -1 outside the track.
    int Key_Frame(int key) const;
    // Writes an unpacked key (false for a packed track or a key outside it).
    bool EncodeKey(int key, const Vector3D& position, const Vector3D& angles, int frame);
    // Shares equal positions and rotations through tables where that saves words (dense
    // tracks with keys only); Unpack gives every key its own words again.
    void Pack();
    void Unpack();
    // True when the word block fits the counts and every table index is in range.
    bool Is_Consistent() const;

    uint16_t key_count = 0;
    uint16_t position_count = 0;
    uint16_t rotation_count = 0;
    uint8_t words_per_key = 6;
    uint8_t key_flags = 0;
    std::vector<int16_t> words;

  private:
    const int16_t* Key(int key) const { return words.data() + size_t(key) * words_per_key; }
    // Sizes only: the word block holds the keys and tables of the counts.
    bool Layout_Ok() const;
};

class CMorphAnimation : public CAnimationBlock {
  public:
    bool Save(FileClass& file) const override;
    bool Load(FileClass& file, const Block_Read_Options& options = {}) override;
    // Record r of the frame data (record 0 the unanimated mesh), or null beyond the records.
    const uint8_t* Record(int record) const {
        return record >= 0 && record < stored_frames && frame_size
                   ? data.data() + size_t(record) * frame_size
                   : nullptr;
    }

    // Older form: the 16-bit point (1/1024 units) of point j in animation frame f, the
    // stored triple f x point count + j times the point's scale and 1024 (held to 16 bits);
    // false outside the values. The mesh code builds the frame records from these.
    bool Older_Frame_Point(int frame, int point, int16_t out[3]) const;
    int Older_Frame_Count() const {
        return older_scales.empty() ? 0 : int(older_values.size() / (older_scales.size() * 3));
    }

    uint16_t frame_size = 0;
    uint16_t stored_frames = 0;
    std::vector<uint8_t> data;
    // Older form as read, until the mesh code builds the frame records from it (the block then
    // holds no records: frame size and stored count 0).
    bool older_form = false;
    std::vector<Vector3D> older_scales;
    std::vector<int16_t> older_values; // frame count x point count x 3
};

class CTextureAnimation : public CAnimationBlock {
  public:
    bool Save(FileClass& file) const override;
    bool Load(FileClass& file, const Block_Read_Options& options = {}) override;
    // Recomputes the derived values; false when the cells do not fit the grid.
    bool Derive();
    // Texture coordinate shift of a frame: (column x column step, -row x row step).
    void Cell_Offset(int frame, float& du, float& dv) const;

    int32_t first_word = 0;
    int32_t grid_width = 0, grid_height = 0, cell_width = 0, cell_height = 0;
    std::vector<uint8_t> records; // 16 bytes each
    int32_t words[2] = {0, 0};
    // Derived.
    int32_t columns = 1, rows = 1;
    float column_step = 1.0f, row_step = 1.0f;
    float records_per_frame = 0;
};

class CBlendingAnimation : public CAnimationBlock {
  public:
    bool Save(FileClass& file) const override;
    bool Load(FileClass& file, const Block_Read_Options& options = {}) override;
    size_t Record_Count() const { return colours.size() / 4; }
    // The packed colour (alpha << 24 | red << 16 | green << 8 | blue, each rounded and held
    // to 0..255) of the record of a frame (frame mod record count); 0 without records.
    uint32_t Colour_Of_Frame(int frame) const;

    int32_t blend_mode = 4, second_word = 4;
    std::vector<float> colours; // red, green, blue, alpha per record
};

// A play state. The range is found through range_index in the block being played (-1: the
// whole block plays).
struct CAnimationState {
    virtual ~CAnimationState() = default;
    virtual bool Save(FileClass& file) const;
    virtual bool Load(FileClass& file);

    int32_t frame = -1;
    float carry = 0;
    int32_t range_index = -1;
    uint8_t playing = 0;
    float speed = 1.0f;
    // Texture states only.
    int32_t record_index = 0;
    int32_t further_word = 0;
};

struct CKeyAnimationState : CAnimationState {
    bool Save(FileClass& file) const override;
    bool Load(FileClass& file) override;

    int32_t key_cursor = -1;
    int32_t pending_steps = 0;
    uint8_t finished = 0;
    // The frame at which the owner's last step began (not saved). A player that follows the
    // state (mode 1) walks the same pending_steps frames from here without changing the
    // state, whose frame and key cursor are the owner's.
    int32_t step_start = 0;
};

// A state read back by Load carries its range index only; this checks it against the block
// and stops the state when it does not fit. True when the state may be stepped.
bool Bind_State(CAnimationState& state, const CAnimationBlock& block);

// Frame stepping of a play state over a block by a frame time in seconds. Forward: frames to
// add; the state stops (finished true) when it reaches the end (block frame count without a
// range, else the range's end). Backward: frames to subtract, towards start (0 without a
// range, else the range's start). A rate (fps x speed) at or below 0 steps nothing.
int AdvanceFrames(const CAnimationBlock& block, CAnimationState& state, float dt, bool& finished);
int RewindFrames(const CAnimationBlock& block, CAnimationState& state, float dt, bool& finished);

// The node a player moves: the compound element and its model implement it.
class Node_Animation_Target {
  public:
    virtual ~Node_Animation_Target() = default;
    virtual Matrix3D Local_Rotation() const = 0;
    virtual Vector3D Local_Position() const = 0;
    // Sets the given parts of the node's local transform; with neither given the local
    // transform becomes identity and zero.
    virtual void Set_Local_Transform(const Matrix3D* rotation, const Vector3D* position) = 0;
    // Node flag 0x1000.
    virtual void Mark_Moved() = 0;
    virtual bool Is_Moved() const = 0;
    // True when the node hangs under another part's link.
    virtual bool Has_Grandparent() const = 0;
    // Shows a morph record (frame size bytes): the element makes itself unique, applies the
    // record and tells the model that the node's mesh changed.
    virtual void Apply_Morph_Record(const uint8_t* record, size_t size) = 0;
};

// The blocks a compound carries (any may be null) and the element flags that steer them.
struct Node_Animation_Blocks {
    std::shared_ptr<const CKeyTrack> key;
    std::shared_ptr<const CMorphAnimation> morph;
    std::shared_ptr<const CTextureAnimation> texture;
    std::shared_ptr<const CBlendingAnimation> blending;
    uint32_t element_flags = 0;
};

// Player mode bits.
constexpr uint32_t PLAYER_OWNER_STEPS = 0x1; // key states stepped by their pending steps
constexpr uint32_t PLAYER_OWNER_HOLDS = 0x2; // key states are the owner's; never freed here

class CNodeAnimation {
  public:
    CNodeAnimation(const Node_Animation_Blocks& blocks, Node_Animation_Target* target);
    ~CNodeAnimation();
    CNodeAnimation(const CNodeAnimation&) = delete;
    CNodeAnimation& operator=(const CNodeAnimation&) = delete;

    // Starts ranges by id per channel (-1 leaves a channel alone).
    void StartAnimation(int32_t key_id, int32_t morph_id, int32_t texture_id, int32_t blending_id);
    // As StartAnimation with the key states held by the caller: returns the new key state
    // (the caller owns it) or null without a dense key track or when no key range started.
    CKeyAnimationState* StartDetached(int32_t key_id, int32_t morph_id, int32_t texture_id,
                                      int32_t blending_id);
    // Replaces the active key states by one state stepped by its pending steps (mode 1).
    void AttachKeyState(CKeyAnimationState* state);
    bool IsPlaying(int32_t key_id, int32_t morph_id, int32_t texture_id, int32_t blending_id) const;
    // (current - start) / (end - start) of the first state playing the range, or -1.
    float GetProgress(int32_t range_id, int channel) const;
    void SetSpeed(int32_t range_id, float speed, int channel);
    // Stops the morph and texture states and frees every key state, in every mode.
    void Stop();
    // Empties the list of active key states. States held elsewhere (the owner's in modes 1 and
    // 2, a living part's) stay alive; in mode 0 the player's own states are freed.
    void DropKeyStates();
    // Current frame of the texture and blending states, 0 when none or outside the block.
    int GetAtlasFrame() const;
    int GetTextureFrame() const;

    // One frame of every state (the compound's Animate slot). displacement and rotation are
    // optional outputs of the key motion; apply shows poses and morph records. True while
    // the node is marked moved or any state plays.
    bool Animate(float dt, Vector3D* displacement, Matrix3D* rotation, bool apply);
    // Key stepping of the current key state (forward and backward).
    void StepKeys(float dt, Vector3D* displacement, Matrix3D* rotation, bool apply);
    void StepKeysBackward(float dt, Vector3D* displacement, Matrix3D* rotation, bool apply);
    void StepMorph(float dt, bool apply);
    void StepTexture(float dt);
    void StepBlending(float dt);
    // Moves the key states playing a range to a fraction of it (1 the start, 0 the end).
    void SeekKeys(int32_t range_id, float fraction);
    // Channel 2: shows the morph record of a fraction of the block; channel 3: sets the texture
    // frame to a fraction of the block. Channel 1 (poses) is the compound's: see Sum_Keys.
    void SetAnimationTime(int channel, float value);
    // Sum of the relative keys from key 0 up to a frame (each key times the frames it lasts).
    void Sum_Keys(int target_frame, Vector3D& position, Vector3D& angles) const;

    const Node_Animation_Blocks& Blocks() const { return blocks; }
    const std::vector<CKeyAnimationState*>& Key_States() const { return key_states; }

    uint32_t mode = 0;
    int32_t group_state = -1; // written and tested by the action commands only
    int32_t last_key_frame = 0;
    int32_t living_part = -1;
    // The key state of the node's living part (held by the model), or null.
    CKeyAnimationState* living_part_state = nullptr;
    CKeyAnimationState* current = nullptr;
    CAnimationState morph_state, texture_state, blending_state;

  private:
    bool Start_Key(int32_t key_id, CKeyAnimationState** started);
    // Finds the range `id` in `block` and sets `state` at its first frame (its last when
    // reversed), not yet playing; null when there is no block or no such range.
    const CAnimationRange* Start_Range(const CAnimationBlock* block, int32_t id,
                                       CAnimationState& state);
    void Start_Morph(int32_t id);
    void Start_Texture(int32_t id);
    void Start_Blending(int32_t id);
    // Frees a key state the player holds (mode 0; never the living part's state). Inside a
    // step the state is freed when the outermost call returns.
    void Release(CKeyAnimationState* state);
    void Flush();
    int Find(const CAnimationBlock* block, int32_t id) const;
    static int32_t Range_Id(const CAnimationBlock* block, const CAnimationState& state);
    int Step_Simple(const CAnimationBlock& block, CAnimationState& state, float dt, bool& finished);
    void Step_Key_State(float dt, Vector3D* displacement, Matrix3D* rotation, bool apply,
                        bool backward);
    void Show_Morph(int record);

    Node_Animation_Blocks blocks;
    Node_Animation_Target* target;
    std::vector<CKeyAnimationState*> key_states;
    std::vector<CKeyAnimationState*> graveyard;
    int depth = 0;
};

} // namespace anim

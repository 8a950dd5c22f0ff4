// Node animation: key decoding against hand-computed poses, packing, frame stepping with its
// carry, range lookup and normalising, the player stepping key tracks (relative, absolute,
// reversed, looping, continued by group), morph, texture and blending states at a fixed frame
// time, corrupt blocks rejected without reading past the data, and byte-exact round trips.
#include "model/node_animation.h"

#include "core/file.h"
#include "support/test_support.h"
#include "writers/animation_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace anim;
using writers::Block_Desc;
using writers::Key_Desc;

namespace {

// Hands the caller a raw owning pointer over a byte buffer instead of a file on disk. Each caller
// in these tests wraps it in a unique_ptr at once and keeps the byte vector alive until the file
// object is gone; keep both habits in a new caller.
FileClass* Memory_File(const std::vector<uint8_t>& bytes) {
    return new FileClass("block.bin", FILE_READ, bytes.data(), int(bytes.size()));
}

// Runs a block's own Load over a byte vector. It is a template so that a concrete block, or a
// CAnimationBlock reached through a base pointer, can be passed directly. The result is returned
// rather than asserted, because the corrupt-data tests expect false.
template <class Block>
bool Load(Block& block, const std::vector<uint8_t>& bytes, const Block_Read_Options& options = {},
          int* end = nullptr) {
    std::unique_ptr<FileClass> file(Memory_File(bytes));
    const bool ok = block.Load(*file, options);
    // The position is reported whether or not the load succeeded, and is taken while the file
    // still exists. Comparing it with the byte count shows that the loader stopped exactly at the
    // end of its data.
    if (end)
        *end = file->Tell();
    return ok;
}

// Bytes that Save writes.
std::vector<uint8_t> Saved(const test::Temp_Data_Root& root, const CAnimationBlock& block) {
    {
        // The inner braces close and destroy the writer before the same name is read back below,
        // so the comparison sees the finished file.
        FileClass file("saved.bin", FILE_CREATE | FILE_WRITE);
        EXPECT_TRUE(block.Save(file));
        EXPECT_TRUE(file.Close());
    }
    const std::string s = root.Read_File("saved.bin");
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Compares the 3 x 3 part by absolute difference. It uses EXPECT rather than ASSERT, so a wrong
// matrix reports all of its bad elements in one run, each with its row and column.
void Expect_Matrix_Near(const Matrix3D& a, const Matrix3D& b, float eps = 2e-4f) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], eps) << "element " << i << "," << j;
}

// Takes raw key words, not world units: 1024 position words are one unit and 8192 rotation words
// are one full turn, so 2048 is a quarter turn. The frame matters for sparse tracks; in a dense
// track a key's frame is its index.
Key_Desc Key(int16_t px, int16_t py, int16_t pz, int16_t rx, int16_t ry, int16_t rz,
             uint16_t frame = 0) {
    Key_Desc k;
    k.position[0] = px, k.position[1] = py, k.position[2] = pz;
    k.rotation[0] = rx, k.rotation[1] = ry, k.rotation[2] = rz;
    k.frame = frame;
    return k;
}

// Builds the track by writing bytes and loading them, not by filling fields, so every test that
// uses it also goes through the loader. The default rate of 10 frames per second makes an Animate
// call of 0.1 s exactly one frame, which the player tests below count on.
std::shared_ptr<CKeyTrack> Track(const std::vector<Key_Desc>& keys, bool sparse,
                                 std::vector<writers::Range_Desc> ranges, float fps = 10) {
    Block_Desc block;
    block.ranges = std::move(ranges);
    block.frames_per_second = fps;
    auto track = std::make_shared<CKeyTrack>();
    EXPECT_TRUE(Load(*track, writers::Key_Track_Bytes(writers::Key_Track_Of(block, keys, sparse))));
    return track;
}

// A node as the player sees it; records what the player did.
struct Fake_Node : Node_Animation_Target {
    // Starts as the identity at the origin, so after relative keys have played the node's
    // transform is the sum of the motion applied to it.
    Matrix3D rotation = Matrix3D::Identity();
    Vector3D position{0, 0, 0};
    bool moved = false;
    // Stays false throughout these tests; it is here because the target interface asks for it.
    bool grandparent = false;
    std::vector<int> morph_records; // first byte of every record shown

    Matrix3D Local_Rotation() const override { return rotation; }
    Vector3D Local_Position() const override { return position; }
    // Two null pointers mean a reset to the identity and the origin, while a single null leaves
    // that part as it was. The early return keeps these two meanings apart.
    void Set_Local_Transform(const Matrix3D* r, const Vector3D* p) override {
        if (!r && !p) {
            rotation = Matrix3D::Identity();
            position = {0, 0, 0};
            return;
        }
        if (r)
            rotation = *r;
        if (p)
            position = *p;
    }
    // Latches: nothing here clears the flag again, so it tells that the node was marked at some
    // time, not in which step.
    void Mark_Moved() override { moved = true; }
    bool Is_Moved() const override { return moved; }
    bool Has_Grandparent() const override { return grandparent; }
    // Keeps the first byte as the record's identity and ignores the size, so morph data in these
    // tests must give each record a distinct first byte.
    void Apply_Morph_Record(const uint8_t* record, size_t) override {
        morph_records.push_back(record[0]);
    }
};

} // namespace

// ---- Decoding, encoding, packing ------------------------------------------------------------

TEST(KeyTrack, DecodesPositionsAndRotationsToHandComputedValues) {
    // A quarter turn, pi / 2, which is 2048 rotation words of 8192 per turn.
    const float q = 1.5707963f;
    struct Case {
        Key_Desc key;
        Vector3D position;
        Vector3D angles; // radians
    } cases[] = {
        {Key(1024, -512, 0, 0, 0, 0), {1, -0.5f, 0}, {0, 0, 0}},
        {Key(0, 0, 3072, 2048, 0, 0), {0, 0, 3}, {q, 0, 0}},
        {Key(0, 0, 0, 0, 2048, 0), {0, 0, 0}, {0, q, 0}},
        {Key(0, 0, 0, 0, 0, 2048), {0, 0, 0}, {0, 0, q}},
        {Key(0, 0, 0, 4096, 0, 0), {0, 0, 0}, {2 * q, 0, 0}},
        {Key(0, 0, 0, -2048, 1024, 6144), {0, 0, 0}, {-q, q / 2, 3 * q}},
        {Key(10, 20, 30, 1000, -3000, 7000),
         {10 / 1024.f, 20 / 1024.f, 30 / 1024.f},
         {1000 * ANGLE_UNIT, -3000 * ANGLE_UNIT, 7000 * ANGLE_UNIT}},
    };
    std::vector<Key_Desc> keys;
    for (const Case& c : cases)
        keys.push_back(c.key);
    // A dense track without ranges: decoding works on key indices and needs none.
    auto track = Track(keys, false, {});
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Vector3D p, a;
        Matrix3D r;
        // Starts at a value no key can have, so a DecodeKey that left the output untouched would
        // fail the check below.
        int frame = -1;
        ASSERT_TRUE(track->DecodeKey(int(i), &p, &a, &r, &frame));
        EXPECT_NEAR(p.x, cases[i].position.x, 1e-6f);
        EXPECT_NEAR(p.y, cases[i].position.y, 1e-6f);
        EXPECT_NEAR(p.z, cases[i].position.z, 1e-6f);
        EXPECT_NEAR(a.x, cases[i].angles.x, 1e-5f);
        EXPECT_NEAR(a.y, cases[i].angles.y, 1e-5f);
        EXPECT_NEAR(a.z, cases[i].angles.z, 1e-5f);
        // The angles were checked against the table just above, so building the expected matrix
        // from them ties the matrix output to the same key and to the Euler order of From_Euler.
        Expect_Matrix_Near(r, Matrix3D::From_Euler(a.x, a.y, a.z));
        EXPECT_EQ(frame, int(i));
    }
    // A quarter turn about z by hand: rows (0, -1, 0), (1, 0, 0), (0, 0, 1).
    Matrix3D r;
    // Key 3 is the case with 2048 in its z rotation word. Outputs that are not wanted are passed
    // as null, which DecodeKey accepts for each of them.
    ASSERT_TRUE(track->DecodeKey(3, nullptr, nullptr, &r, nullptr));
    Expect_Matrix_Near(r, Matrix3D::From_Rows({0, -1, 0}, {1, 0, 0}, {0, 0, 1}), 1e-6f);
    // Compared exactly, without a tolerance: zero words must give a true identity, with no
    // rounding left in any element.
    EXPECT_EQ(Rotation_Of_Words(0, 0, 0), Matrix3D::Identity());
    // Keys outside the track decode to nothing.
    EXPECT_FALSE(track->DecodeKey(-1, nullptr, nullptr, &r, nullptr));
    // An index equal to the key count is the first one past the end, the likeliest slip in a
    // bounds check.
    EXPECT_FALSE(track->DecodeKey(int(std::size(cases)), nullptr, nullptr, &r, nullptr));
}

TEST(KeyTrack, SparseFramesAndEncodeRoundTrip) {
    // Sparse keys carry their own frame, here 0, 5 and 40000, with gaps between them.
    auto track =
        Track({Key(0, 0, 0, 0, 0, 0, 0), Key(0, 0, 0, 0, 0, 0, 5), Key(0, 0, 0, 0, 0, 0, 40000)},
              true, {});
    EXPECT_EQ(track->Key_Frame(1), 5);
    // Read as a signed 16-bit word, 40000 would come out as 40000 - 65536 = -25536 and break the
    // ascending order of the frames.
    EXPECT_EQ(track->Key_Frame(2), 40000); // frame words are unsigned
    EXPECT_EQ(track->frame_count, 40000);  // the last key's frame
    // Frame 7 still lies between the neighbours at 0 and 40000, so the keys stay in order. The
    // positions are whole multiples of 1/1024 (1536, -2048 and 256 words) and come back exactly;
    // the angles are not, so they are allowed one angle unit of error.
    ASSERT_TRUE(track->EncodeKey(1, {1.5f, -2.0f, 0.25f}, {0.5f, -1.0f, 3.0f}, 7));
    Vector3D p, a;
    int frame = 0;
    ASSERT_TRUE(track->DecodeKey(1, &p, &a, nullptr, &frame));
    EXPECT_FLOAT_EQ(p.x, 1.5f);
    EXPECT_FLOAT_EQ(p.y, -2.0f);
    EXPECT_FLOAT_EQ(p.z, 0.25f);
    EXPECT_NEAR(a.x, 0.5f, ANGLE_UNIT);
    EXPECT_NEAR(a.y, -1.0f, ANGLE_UNIT);
    EXPECT_NEAR(a.z, 3.0f, ANGLE_UNIT);
    EXPECT_EQ(frame, 7);
    // Positions beyond the 16-bit range are held, not wrapped.
    ASSERT_TRUE(track->EncodeKey(0, {100.0f, -100.0f, 0}, {0, 0, 0}, 0));
    ASSERT_TRUE(track->DecodeKey(0, &p, nullptr, nullptr, nullptr));
    // 100 x 1024 = 102400 does not fit a signed word and is held at 32767. The negative side is
    // held at -32768, so the two limits differ by one word.
    EXPECT_FLOAT_EQ(p.x, 32767 / 1024.0f);
    EXPECT_FLOAT_EQ(p.y, -32768 / 1024.0f);
}

TEST(KeyTrack, PacksSharedTriplesAndUnpacksToTheSameWords) {
    // Three keys with one shared position and three rotations: 3 + 3 x 1 < 9 indexes the
    // positions; 3 + 3 x 3 is not below 9, so rotations stay in the keys.
    auto track = Track({Key(5, 6, 7, 100, 0, 0), Key(5, 6, 7, 200, 0, 0), Key(5, 6, 7, 300, 0, 0)},
                       false, {});
    // Three keys of six words each, 18 in all, kept to prove that Unpack restores them word for
    // word.
    const std::vector<int16_t> unpacked = track->words;
    std::vector<Vector3D> before(3);
    for (int k = 0; k < 3; ++k)
        track->DecodeKey(k, &before[size_t(k)], nullptr, nullptr, nullptr);
    track->Pack();
    EXPECT_EQ(track->key_flags, KEYS_POSITIONS_INDEXED);
    // One position index plus three rotation words.
    EXPECT_EQ(track->words_per_key, 4);
    EXPECT_EQ(track->position_count, 1);
    EXPECT_EQ(track->rotation_count, 0);
    // Three keys of four words, followed by a table holding the single shared triple: 15 words in
    // place of 18.
    EXPECT_EQ(track->words.size(), 3u * 4 + 3);
    for (int k = 0; k < 3; ++k) {
        Vector3D p, a;
        ASSERT_TRUE(track->DecodeKey(k, &p, &a, nullptr, nullptr));
        // Exact equality is right here, because packing moves the same integer words to another
        // place and does not recompute them.
        EXPECT_EQ(p, before[size_t(k)]);
        EXPECT_NEAR(a.x, (k + 1) * 100 * ANGLE_UNIT, 1e-6f);
    }
    track->Unpack();
    EXPECT_EQ(track->key_flags, 0);
    EXPECT_EQ(track->words_per_key, 6);
    EXPECT_EQ(track->words, unpacked);

    // All keys equal: both parts are indexed.
    auto same =
        Track({Key(1, 2, 3, 4, 5, 6), Key(1, 2, 3, 4, 5, 6), Key(1, 2, 3, 4, 5, 6)}, false, {});
    // For each part 3 indices + 3 table words = 6 is below the 9 words stored directly, so each
    // key shrinks to one position index and one rotation index.
    same->Pack();
    EXPECT_EQ(same->key_flags, KEYS_POSITIONS_INDEXED | KEYS_ROTATIONS_INDEXED);
    EXPECT_EQ(same->words_per_key, 2);
    int rot[3];
    // Reads the raw words through the index. Key 2 shares the single table entry, so its z word is
    // the 6 given to every key.
    ASSERT_TRUE(same->Key_Rotation_Words(2, rot));
    EXPECT_EQ(rot[2], 6);
}

TEST(KeyTrack, OlderFormMergesListsIntoDenseOrSparseKeys) {
    Block_Desc block;
    // The older form keeps positions and rotations in separate lists, each entry with its own
    // frame. Here the positions cover frames 0, 1 and 2 and the rotations skip frame 1.
    std::vector<writers::Older_Key_Desc> positions = {
        {0, {1, 0, 0}}, {1, {2, 0, 0}}, {2, {3, 0, 0}}};
    std::vector<writers::Older_Key_Desc> rotations = {{0, {0.5f, 0, 0}}, {2, {0, 0, 1.0f}}};
    CKeyTrack dense;
    {
        auto bytes = writers::Older_Key_Track_Bytes(block, positions, rotations);
        std::unique_ptr<FileClass> file(Memory_File(bytes));
        ASSERT_TRUE(dense.Load_Older(*file));
    }
    EXPECT_EQ(dense.key_count, 3);
    EXPECT_EQ(dense.key_flags, 0);
    EXPECT_EQ(dense.words_per_key, 6);
    // The frame count is the frame of the last key, not the number of keys: three dense keys end
    // at frame 2.
    EXPECT_EQ(dense.frame_count, 2);
    Vector3D p, a;
    ASSERT_TRUE(dense.DecodeKey(1, &p, &a, nullptr, nullptr));
    EXPECT_FLOAT_EQ(p.x, 2);
    EXPECT_EQ(a, Vector3D(0, 0, 0)); // frame 1 has no rotation key
    ASSERT_TRUE(dense.DecodeKey(2, nullptr, &a, nullptr, nullptr));
    EXPECT_NEAR(a.z, 1.0f, ANGLE_UNIT);

    // A rotation at frame 9 leaves a gap after frame 2, so the merged frames 0, 1, 2 and 9 can no
    // longer be numbered by key index.
    rotations.push_back({9, {0, 0, 0}});
    CKeyTrack sparse;
    {
        auto bytes = writers::Older_Key_Track_Bytes(block, positions, rotations);
        std::unique_ptr<FileClass> file(Memory_File(bytes));
        ASSERT_TRUE(sparse.Load_Older(*file));
    }
    EXPECT_EQ(sparse.key_flags, KEYS_SPARSE);
    // The six position and rotation words plus one word for the frame.
    EXPECT_EQ(sparse.words_per_key, 7);
    // Keys are the union of the frames in both lists: three positions and three rotations share
    // frames 0 and 2, which gives four keys, not six.
    EXPECT_EQ(sparse.key_count, 4);
    EXPECT_EQ(sparse.Key_Frame(3), 9);
    EXPECT_EQ(sparse.frame_count, 9);

    // A frame that does not fit a 16-bit key word is refused.
    positions.push_back({70000, {0, 0, 0}});
    CKeyTrack bad;
    auto bytes = writers::Older_Key_Track_Bytes(block, positions, rotations);
    std::unique_ptr<FileClass> file(Memory_File(bytes));
    // The largest frame a key word holds is 65535, so 70000 must fail the load instead of wrapping
    // to 4464.
    EXPECT_FALSE(bad.Load_Older(*file));
}

TEST(KeyTrack, OlderRotationUnitsAreConverted) {
    Block_Desc block;
    auto bytes = writers::Key_Track_Bytes(
        writers::Key_Track_Of(block, {Key(0, 0, 0, 1024, -1024, 100)}, false));
    CKeyTrack track;
    Block_Read_Options old;
    // Clearing this one section bit tells the loader that the rotation words are in the older
    // units; the bytes themselves are the same in both loads of this test.
    old.section_mask = 0xFFFF & ~SECTION_ROTATION_UNITS;
    ASSERT_TRUE(Load(track, bytes, old));
    // 1 radian in 1/1024 units becomes trunc(1024 x 4 / pi) = 1303 units of 8192 per turn.
    EXPECT_EQ(track.words[3], 1303);
    // 1024 x 4 / pi is about 1303.8, cut toward zero. Rounding down would give -1304 for the
    // negative word, so this line pins the direction.
    EXPECT_EQ(track.words[4], -1303);
    EXPECT_EQ(track.words[5], 127);
    // With default options the same bytes are taken as they stand. Loading into the track that was
    // just used also shows that the converted words are replaced.
    ASSERT_TRUE(Load(track, bytes));
    EXPECT_EQ(track.words[3], 1024);
}

// ---- Stepping and ranges ----------------------------------------------------------------------

TEST(FrameStepping, AdvanceCarriesTheRemainderAndStopsAtTheEnd) {
    CAnimationBlock block;
    block.frames_per_second = 30;
    block.frame_count = 100;
    CAnimationState s;
    s.playing = 1;
    s.frame = 0;
    // Set to the wrong value on purpose: AdvanceFrames has to write false itself when the end is
    // not reached.
    bool finished = true;
    // 0.04 s at 30 frames per second is 1.2 frames, which rounds to one step. The unused 0.04 -
    // 1/30 = 0.00667 s stays in the carry, and the next call starts from 0.04667 s.
    EXPECT_EQ(AdvanceFrames(block, s, 0.04f, finished), 1);
    EXPECT_FALSE(finished);
    EXPECT_NEAR(s.carry, 0.00667f, 1e-5f);
    EXPECT_EQ(AdvanceFrames(block, s, 0.04f, finished), 1); // 1.4 frames
    EXPECT_NEAR(s.carry, 0.01333f, 1e-5f);

    struct Case {
        int frame;
        float speed, dt;
        // An index into the block's ranges, not a range id. With -1 the whole block plays and the
        // frame count is its end: from frame 98 of 100, a step of three is cut to two and
        // finishes.
        int32_t range_index; // into {5..8}
        int expected;
        bool finished;
    } cases[] = {
        {0, 1, 0.1f, -1, 3, false},  {0, 2, 0.1f, -1, 6, false}, {98, 1, 0.1f, -1, 2, true},
        {5, 1, 0.1f, 0, 3, true},    {5, 1, 0.05f, 0, 2, false}, {0, 0, 0.1f, -1, 0, false},
        {0, -1, 0.1f, -1, 0, false}, {7, 1, 1000.f, 0, 1, true},
    };
    // Installed after the first part of the test. Playing from frame 5, a step of three lands
    // exactly on the end 8 and already counts as finished, while 0.05 s is 1.5 frames, rounded to
    // two, and stops at 7.
    block.ranges = {{1, 5, 8, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame * 1000 + c.expected);
        CAnimationState st;
        st.playing = 1;
        st.frame = c.frame;
        st.speed = c.speed;
        st.range_index = c.range_index;
        bool f = false;
        // A speed of zero or below gives no steps rather than backward ones; playing backward is
        // the job of RewindFrames. The 1000 s case asks for 30000 frames and gets the single one
        // left before the end.
        EXPECT_EQ(AdvanceFrames(block, st, c.dt, f), c.expected);
        EXPECT_EQ(f, c.finished);
        // Reaching the end clears the playing flag inside AdvanceFrames itself, so flag and result
        // have to agree in each case.
        EXPECT_EQ(st.playing, c.finished ? 0 : 1);
        // Turning leftover frames back into seconds divides by rate x speed, which is zero in one
        // case; the carry must remain a usable number there too.
        EXPECT_TRUE(std::isfinite(st.carry));
    }
    CAnimationState stopped;
    // A default state is not playing, so even a full second yields no frames.
    EXPECT_EQ(AdvanceFrames(block, stopped, 1.0f, finished), 0);
}

TEST(FrameStepping, RewindTruncatesAndStopsAtTheStart) {
    CAnimationBlock block;
    block.frames_per_second = 10;
    block.ranges = {{1, 2, 9, RANGE_REVERSE}};
    CAnimationState s;
    s.playing = 1;
    s.frame = 9;
    s.range_index = 0;
    bool finished = false;
    // Going backward the frames are cut, not rounded: 0.19 s x 10 = 1.9 gives one frame and leaves
    // 0.09 s. AdvanceFrames would have rounded the same time to two.
    EXPECT_EQ(RewindFrames(block, s, 0.19f, finished), 1); // 1.9 frames truncate to 1
    EXPECT_NEAR(s.carry, 0.09f, 1e-5f);
    s.frame = 4;
    // The carry of 0.09 s joins the new 0.3 s: 3.9 frames cut to three. From frame 4 that would
    // reach frame 1, below the range's start at 2, so the step is shortened to two and the state
    // stops.
    EXPECT_EQ(RewindFrames(block, s, 0.3f, finished), 2); // would pass the start
    EXPECT_TRUE(finished);
    EXPECT_EQ(s.playing, 0);
    // A state whose range index is outside the block stops instead of reading past the list.
    CAnimationState wild;
    wild.playing = 1;
    // The block has a single range, so only index 0 is valid here. The call must clear the playing
    // flag as well as return zero, or the state would be tried again at every step.
    wild.range_index = 5;
    EXPECT_EQ(AdvanceFrames(block, wild, 0.1f, finished), 0);
    EXPECT_EQ(wild.playing, 0);
}

TEST(FrameStepping, StepsFollowTheElapsedTimeOverLongRuns) {
    // The carry keeps the frames stepped forward within half a frame of elapsed time x rate
    // (rounded steps) and those stepped backward within one frame behind it (truncated steps),
    // however long the state plays: no frame is lost or gained to the rounding. At the key rate
    // of the block every step is exactly one frame.
    struct Case {
        float fps, speed;
        float jitter; // frame times alternate 1/30 s + jitter and 1/30 s - jitter
    } cases[] = {
        {30, 1, 0},     {30, 0.5f, 0},      {30, 0.75f, 0},     {30, 1.25f, 0}, {30, 0.15f, 0},
        {30, 1.1f, 0},  {25, 1, 0},         {24, 0.9f, 0},      {60, 1.25f, 0}, {15, 0.3f, 0},
        {30, 1, 0.01f}, {30, 0.5f, 0.013f}, {24, 1.1f, 0.007f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps x " << c.speed << " jitter " << c.jitter);
        CAnimationBlock block;
        block.frames_per_second = c.fps;
        // Far beyond what 20000 steps can cover (at most 2.5 frames each, about 50000 in all), so
        // the end never cuts a step and only the carry is under test. The backward state starts at
        // 1 << 29 for the same reason.
        block.frame_count = 1 << 30;
        CAnimationState forward, backward;
        forward.playing = backward.playing = 1;
        forward.speed = backward.speed = c.speed;
        forward.frame = 0;
        backward.frame = 1 << 29;
        // Summed in double from the same float frame times that the states receive, so rounding in
        // the reference does not build up and hide a drift in the carry.
        double elapsed = 0;
        int64_t ahead = 0, behind = 0;
        bool one_per_step = true;
        for (int i = 0; i < 20000; ++i) {
            const float dt = 1.0f / 30.0f + (i % 2 ? -c.jitter : c.jitter);
            elapsed += double(dt);
            bool finished = false;
            const int n = AdvanceFrames(block, forward, dt, finished);
            // AdvanceFrames and RewindFrames report how far to go; moving the frame by that amount
            // is left to the caller.
            forward.frame += n;
            ahead += n;
            one_per_step = one_per_step && n == 1;
            const int m = RewindFrames(block, backward, dt, finished);
            backward.frame -= m;
            behind += m;
            const double ideal = elapsed * c.fps * c.speed;
            // Rounding to the nearest frame can put the state ahead of or behind the ideal by half
            // a frame. The extra 1e-3 absorbs float error, and the check runs at every step, so a
            // slow drift is caught where it first passes the limit.
            ASSERT_LE(std::abs(double(ahead) - ideal), 0.5 + 1e-3) << "step " << i;
            ASSERT_LE(double(behind), ideal + 1e-3) << "step " << i;
            // Truncated steps may lag by less than one whole frame but must not run ahead, which
            // is why this pair of bounds is one-sided while the forward check is symmetric.
            ASSERT_GT(double(behind), ideal - 1 - 1e-3) << "step " << i;
        }
        // Of the cases above, only 30 fps at speed 1 without jitter qualifies. There a carry that
        // wobbled around half a frame would show as steps of zero and two.
        if (c.fps * c.speed == 30 && c.jitter == 0) {
            EXPECT_TRUE(one_per_step);
        }
    }
}

TEST(Ranges, LookupByIdAndNormalising) {
    std::vector<CAnimationRange> ranges = {{4, 0, 3, 0}, {2, 1, 2, 0}, {2, 5, 6, 0}};
    struct Case {
        int32_t id;
        // With dense ids the index is id - 1 and the stored id is not looked at: id 1 finds index
        // 0, although the range there carries id 4. Without it the list is searched, and the first
        // match wins, so id 2 gives index 1 and not 2. INT32_MIN is in the table because id - 1
        // would overflow for it.
        bool dense;
        int index;
    } cases[] = {{2, false, 1},  {4, false, 0},        {3, false, -1}, {0, true, -1},
                 {-1, true, -1}, {-5, true, -1},       {1, true, 0},   {3, true, 2},
                 {4, true, -1},  {INT32_MIN, true, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(FindAnimationRange(ranges, c.id, c.dense), c.index) << c.id << " " << c.dense;

    // Id 0 has no place in a list numbered from 1, so normalising drops this range. What remains
    // is 1 (filled in), 2, 3 (filled in) and 4.
    ranges.push_back({0, 9, 9, 0});
    ASSERT_TRUE(NormaliseRanges(ranges));
    ASSERT_EQ(ranges.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ranges[size_t(i)].id, i + 1);
    EXPECT_EQ(ranges[1].start, 1); // the first range of id 2 is kept
    EXPECT_EQ(ranges[2].end, 0);   // gap filled with an empty range
    EXPECT_EQ(ranges[3].end, 3);
    // After normalising, each range sits at index id - 1, which is the layout the dense lookup
    // relies on.
    EXPECT_EQ(FindAnimationRange(ranges, 4, true), 3);

    // Filling the gap up to this id would take two billion ranges. The call refuses and leaves the
    // list with its two entries.
    std::vector<CAnimationRange> huge = {{1, 0, 1, 0}, {2000000000, 0, 1, 0}};
    EXPECT_FALSE(NormaliseRanges(huge));
    EXPECT_EQ(huge.size(), 2u);
}

// ---- Corrupt blocks and round trips -------------------------------------------------------------

namespace {

// One valid block in byte form together with a way to create an empty object of the matching
// class, so the round-trip and truncation tests can treat all block kinds alike.
struct Block_Sample {
    const char* name;
    std::vector<uint8_t> bytes;
    // A factory rather than an object: the truncation test needs a new block for every cut, so
    // nothing from an earlier load can carry over.
    std::function<std::unique_ptr<CAnimationBlock>()> make;
};

std::vector<Block_Sample> Samples() {
    Block_Desc block;
    // The second range starts at 3 and ends at 1, and still has to load and save unchanged. Its
    // flags hold a group number in the upper 16 bits, so the whole 32-bit word must survive.
    block.ranges = {{1, 0, 2, RANGE_LOOP}, {2, 3, 1, RANGE_REVERSE | (1u << 16)}};
    block.frames_per_second = 25;
    block.frame_count = 3;
    std::vector<Block_Sample> out;
    auto packed =
        writers::Key_Track_Of(block, {Key(1, 2, 3, 4, 5, 6), Key(1, 2, 3, 7, 8, 9)}, false);
    packed.block.frame_count = 1;
    out.push_back({"dense key track", writers::Key_Track_Bytes(packed),
                   [] { return std::make_unique<CKeyTrack>(); }});
    writers::Key_Track_Desc indexed;
    indexed.block = block;
    indexed.block.frame_count = 1;
    indexed.key_count = 2;
    indexed.position_count = 1;
    indexed.rotation_count = 2;
    indexed.words_per_key = 2;
    indexed.key_flags = KEYS_POSITIONS_INDEXED | KEYS_ROTATIONS_INDEXED;
    // Two keys of two index words, then 3 x (1 + 2) = 9 table words. In the first key the pair 0,
    // 1 is position 0 and rotation 1; the other order would point past the single position entry.
    indexed.words = {0, 1, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    out.push_back({"indexed key track", writers::Key_Track_Bytes(indexed),
                   [] { return std::make_unique<CKeyTrack>(); }});
    out.push_back({"morph",
                   writers::Morph_Bytes(block, 4, 3, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23}),
                   [] { return std::make_unique<CMorphAnimation>(); }});
    // Two texture records of 16 bytes. Steps of 7 up to 217 make every byte different, so a
    // shifted or swapped field changes the saved bytes.
    std::vector<uint8_t> records(32);
    for (size_t i = 0; i < records.size(); ++i)
        records[i] = uint8_t(i * 7);
    out.push_back({"texture", writers::Texture_Bytes(block, 9, 256, 128, 64, 64, records, 11, 12),
                   [] { return std::make_unique<CTextureAnimation>(); }});
    out.push_back({"blending",
                   writers::Blending_Bytes(block, 1, 4, {1, 2, 3, 4, 250, 251, 252, 253}),
                   [] { return std::make_unique<CBlendingAnimation>(); }});
    return out;
}

} // namespace

TEST(AnimationBlocks, WriteThenReadGivesTheSameBytes) {
    test::Temp_Data_Root root;
    for (const Block_Sample& s : Samples()) {
        SCOPED_TRACE(s.name);
        auto block = s.make();
        int end = 0;
        ASSERT_TRUE(Load(*block, s.bytes, {}, &end));
        // Checks consumption separately from content: a loader that left trailing bytes unread
        // could still save something plausible.
        EXPECT_EQ(end, int(s.bytes.size()));
        EXPECT_EQ(Saved(root, *block), s.bytes);
    }
    // A packed track saves, loads and saves again to the same bytes.
    auto track = Track({Key(5, 6, 7, 1, 0, 0), Key(5, 6, 7, 2, 0, 0), Key(5, 6, 7, 3, 0, 0)}, false,
                       {{1, 0, 2, 0}});
    // Pack changes the flags, the words per key and the table counts, so this checks that the
    // saved header matches the indexed layout and not the dense one that was loaded.
    track->Pack();
    const auto first = Saved(root, *track);
    CKeyTrack again;
    ASSERT_TRUE(Load(again, first));
    EXPECT_EQ(Saved(root, again), first);
}

TEST(AnimationBlocks, TruncatedAtEveryByteIsRejected) {
    for (const Block_Sample& s : Samples()) {
        SCOPED_TRACE(s.name);
        // Runs from an empty file to one byte short of the full size, so a cut lands inside every
        // field and at every boundary between fields. The complete block is left out because it
        // must load.
        for (size_t cut = 0; cut < s.bytes.size(); ++cut) {
            std::vector<uint8_t> part(s.bytes.begin(), s.bytes.begin() + long(cut));
            auto block = s.make();
            EXPECT_FALSE(Load(*block, part)) << "cut at " << cut;
        }
    }
}

TEST(AnimationBlocks, BadCountsIndicesAndRatesAreRejected) {
    Block_Desc block;
    block.frame_count = 2;
    // A valid dense track of two keys, 12 words. Each case below alters a copy of it.
    auto base = writers::Key_Track_Of(block, {Key(0, 0, 0, 0, 0, 0), Key(0, 0, 0, 0, 0, 0)}, false);
    struct Case {
        const char* name;
        // Edits the description before it is turned into bytes. Where a case changes the words per
        // key it also adjusts the word list to match, so the load fails on the value named and not
        // merely on a wrong length.
        std::function<void(writers::Key_Track_Desc&)> spoil;
    } cases[] = {
        {"huge key count", [](auto& t) { t.key_count = 0xFFFF; }},
        {"huge table count", [](auto& t) { t.position_count = 0xFFFF; }},
        {"words per key too small",
         [](auto& t) {
             t.words_per_key = 5;
             // Two keys of five words, so the amount of data agrees with the header and only the
             // key size is wrong.
             t.words.resize(10);
         }},
        {"zero words per key",
         [](auto& t) {
             t.words_per_key = 0;
             t.words.clear();
         }},
        {"position index past the table",
         [](auto& t) {
             t.key_flags = KEYS_POSITIONS_INDEXED;
             t.words_per_key = 4;
             t.position_count = 1;
             // 2 x 4 key words and one table entry. The position index comes first in a key, so
             // the second key asks for entry 1 of a table that has only entry 0.
             t.words = {0, 0, 0, 0, 1, 0, 0, 0, 7, 7, 7};
         }},
        {"indexed without a table",
         [](auto& t) {
             t.key_flags = KEYS_ROTATIONS_INDEXED;
             t.words_per_key = 4;
             t.words = {0, 0, 0, 0, 0, 0, 0, 0};
         }},
        {"rotation index negative",
         [](auto& t) {
             t.key_flags = KEYS_ROTATIONS_INDEXED;
             t.words_per_key = 4;
             t.rotation_count = 1;
             // With only rotations indexed, the index is the last of the four words. The second
             // key holds -1, which passes a check against the count alone and needs its own lower
             // bound.
             t.words = {0, 0, 0, 0, 0, 0, 0, -1, 1, 2, 3};
         }},
        {"zero rate", [](auto& t) { t.block.frames_per_second = 0; }},
        {"negative rate", [](auto& t) { t.block.frames_per_second = -30; }},
        {"rate not a number", [](auto& t) { t.block.frames_per_second = std::nanf(""); }},
        {"negative frame count", [](auto& t) { t.block.frame_count = -1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = base;
        c.spoil(t);
        CKeyTrack track;
        EXPECT_FALSE(Load(track, writers::Key_Track_Bytes(t)));
    }
    // A range count that the bytes cannot hold fails before anything is allocated.
    auto huge = writers::Block_Bytes(block);
    // The block begins with its 32-bit range count, which becomes 0xFFFFFFFF here.
    huge[0] = huge[1] = huge[2] = huge[3] = 0xFF;
    CAnimationBlock b;
    EXPECT_FALSE(Load(b, huge));

    struct Texture_Case {
        const char* name;
        // Grid width and height, then cell width and height. The loader divides the grid by the
        // cell and the record count by the frame count, so a zero in either divisor has to be
        // refused before the derived values are worked out.
        int32_t gw, gh, cw, ch, frames;
    } textures[] = {{"zero cell width", 64, 64, 0, 32, 4},
                    {"zero cell height", 64, 64, 32, 0, 4},
                    {"negative cell", 64, 64, -32, 32, 4},
                    {"cell wider than grid", 16, 64, 32, 32, 4},
                    {"zero frame count", 64, 64, 32, 32, 0}};
    for (const Texture_Case& c : textures) {
        SCOPED_TRACE(c.name);
        Block_Desc tb;
        tb.frame_count = c.frames;
        CTextureAnimation t;
        EXPECT_FALSE(Load(t, writers::Texture_Bytes(tb, 0, c.gw, c.gh, c.cw, c.ch, {}, 0, 0)));
    }
    Block_Desc blend;
    auto colours = writers::Blending_Bytes(blend, 1, 4, {});
    colours[colours.size() - 4] = 0xFF; // record count 255 with no records behind it
    CBlendingAnimation bl;
    EXPECT_FALSE(Load(bl, colours));
    // 65535 records of 65535 bytes is 4294836225, more than a signed 32-bit product can hold. A
    // size check done in that type could wrap and let the counts through.
    auto morph = writers::Morph_Bytes(blend, 0xFFFF, 0xFFFF, {});
    CMorphAnimation m;
    EXPECT_FALSE(Load(m, morph));
}

TEST(AnimationBlocks, TextureDerivedValuesAndOldestForm) {
    Block_Desc block;
    block.frame_count = 4;
    // Nine records of 16 bytes for four frames, chosen so that the division leaves a remainder.
    std::vector<uint8_t> records(16 * 9);
    CTextureAnimation t;
    ASSERT_TRUE(Load(t, writers::Texture_Bytes(block, 0, 256, 130, 64, 64, records, 0, 0)));
    EXPECT_EQ(t.columns, 4);
    // 130 / 64 leaves a remainder of 2, and the incomplete third row is not counted. The row step
    // then comes from the two whole rows, 1 / 2, and not from 64 / 130.
    EXPECT_EQ(t.rows, 2);
    EXPECT_FLOAT_EQ(t.column_step, 0.25f);
    EXPECT_FLOAT_EQ(t.row_step, 0.5f);
    EXPECT_FLOAT_EQ(t.records_per_frame, 2.0f); // 9 / 4 in integers
    float du, dv;
    // Cells run row by row: 5 in a grid of four columns is row 1, column 1. The column offset
    // counts up and the row offset counts down.
    t.Cell_Offset(5, du, dv);
    EXPECT_FLOAT_EQ(du, 0.25f);
    EXPECT_FLOAT_EQ(dv, -0.5f);

    Block_Read_Options oldest;
    // The writer is asked for the same form through its last argument; the two settings must
    // agree, or the fields would be read at the wrong places.
    oldest.oldest_format = true;
    const auto bytes = writers::Texture_Bytes(block, 0, 64, 64, 32, 32, {}, 0, 0, true);
    int end = 0;
    ASSERT_TRUE(Load(t, bytes, oldest, &end));
    EXPECT_EQ(end, int(bytes.size()));
    // This object held nine records from the load above, so an empty list shows that a load
    // replaces old data even when the form it reads carries no records.
    EXPECT_TRUE(t.records.empty());
}

TEST(AnimationBlocks, BlendingColourOfFrame) {
    CBlendingAnimation b;
    // Two records of four values each; eight floats therefore give a record count of two.
    b.colours = {10.4f, 20.6f, 255.0f, 128.0f, 300.0f, -5.0f, 0.5f, 1.0f};
    // Values are rounded, 10.4 to 0x0A and 20.6 to 0x15, then packed with the fourth value, 128,
    // in the top byte and the first three below it in order.
    EXPECT_EQ(b.Colour_Of_Frame(0), 0x800A15FFu);
    EXPECT_EQ(b.Colour_Of_Frame(2), 0x800A15FFu);  // frame mod record count
    // Holding comes with rounding: 300 becomes 0xFF, -5 becomes 0 and 0.5 rounds up to 1.
    EXPECT_EQ(b.Colour_Of_Frame(1), 0x01FF0001u);  // values held to 0..255
    // In C++ -1 % 2 is -1, so the remainder has to be brought back into range before it can serve
    // as an index; frame -1 then means the last record.
    EXPECT_EQ(b.Colour_Of_Frame(-1), 0x01FF0001u); // negative frames wrap too
    b.colours.clear();
    // With no records the wrap would divide by zero, so the empty list needs its own answer.
    EXPECT_EQ(b.Colour_Of_Frame(3), 0u);
}

TEST(PlayStates, SaveLoadRoundTripAndBinding) {
    test::Temp_Data_Root root;
    CKeyAnimationState s;
    s.playing = 1, s.carry = 0.25f, s.frame = 7, s.range_index = 1, s.speed = 2.5f;
    s.key_cursor = 6, s.pending_steps = 3;
    {
        FileClass file("state.bin", FILE_CREATE | FILE_WRITE);
        ASSERT_TRUE(s.Save(file));
        ASSERT_TRUE(file.Close());
    }
    const std::string bytes = root.Read_File("state.bin");
    // One byte for the playing flag, four 4-byte fields shared by all states, and 8 bytes for the
    // key cursor and the pending steps. The size is pinned because a change here would make
    // existing saved states unreadable.
    EXPECT_EQ(bytes.size(), 1u + 4 * 4 + 8);
    CKeyAnimationState r;
    FileClass in("state.bin", FILE_READ, bytes.data(), int(bytes.size()));
    ASSERT_TRUE(r.Load(in));
    EXPECT_EQ(r.frame, 7);
    EXPECT_EQ(r.key_cursor, 6);
    EXPECT_EQ(r.pending_steps, 3);
    EXPECT_FLOAT_EQ(r.speed, 2.5f);
    CKeyAnimationState shortened;
    // One byte short, so the missing part lies in the last field; reading the earlier fields
    // correctly is not enough for success.
    FileClass cut("state.bin", FILE_READ, bytes.data(), int(bytes.size()) - 1);
    EXPECT_FALSE(shortened.Load(cut));

    CAnimationBlock block;
    block.ranges = {{1, 0, 5, 0}};
    // The index 1 came from the saved state. Binding checks it against the block that is actually
    // present and, when it does not fit, also stops the state so that nothing steps it.
    EXPECT_FALSE(Bind_State(r, block)); // range 1 is not in a one-range block
    EXPECT_EQ(r.playing, 0);
    r.range_index = 0;
    r.playing = 1;
    EXPECT_TRUE(Bind_State(r, block));
}

// ---- The player ---------------------------------------------------------------------------------

namespace {

// Four relative keys, each moving x by key + 1 (1/1024 units x 1024) and turning about z.
std::shared_ptr<CKeyTrack> Walk_Track(std::vector<writers::Range_Desc> ranges) {
    std::vector<Key_Desc> keys;
    // Builds five keys, for frames 0 to 4. A relative range 0..4 applies the first four, and the
    // fifth marks where it ends; the absolute test uses the later keys as poses. The turn of 16
    // words per step is small and about one axis, so turns simply add.
    for (int k = 0; k < 5; ++k)
        keys.push_back(Key(int16_t(1024 * (k + 1)), 0, 0, 0, 0, int16_t(16 * (k + 1))));
    return Track(keys, false, std::move(ranges));
}

} // namespace

TEST(NodeAnimation, RelativeKeysForwardThenReversedReturnToTheStart) {
    Fake_Node node;
    Node_Animation_Blocks blocks;
    // Both ranges cover the same frames and differ only in direction, so the second must undo the
    // first exactly.
    blocks.key = Walk_Track({{1, 0, 4, 0}, {2, 0, 4, RANGE_REVERSE}});
    CNodeAnimation player(blocks, &node);
    // The four arguments are range ids, one per channel, and -1 leaves a channel alone. Only the
    // key channel has a block here.
    player.StartAnimation(1, -1, -1, -1);
    ASSERT_TRUE(player.IsPlaying(1, -1, -1, -1));
    const float expected_x[] = {1, 3, 6, 10}; // keys 0..3 added one per frame
    for (float x : expected_x) {
        player.Animate(0.1f, nullptr, nullptr, true);
        EXPECT_FLOAT_EQ(node.position.x, x);
    }
    // The fourth step reaches frame 4, the end of the range, and the player drops the finished
    // state from its list within the same Animate call.
    EXPECT_FALSE(player.IsPlaying(1, -1, -1, -1));
    EXPECT_TRUE(player.Key_States().empty());
    EXPECT_TRUE(node.moved);
    // The turns of keys 0 to 3 in angle words: 16 x 10 = 160.
    Expect_Matrix_Near(node.rotation, Rotation_Of_Words(0, 0, 16 * (1 + 2 + 3 + 4)), 1e-4f);

    player.StartAnimation(2, -1, -1, -1);
    // The reversed range starts at frame 4, and its first step takes off key 3 (10 - 4 = 6), since
    // key 4 was not applied on the way forward.
    const float back_x[] = {6, 3, 1, 0}; // keys 3..0 taken off again
    for (float x : back_x) {
        player.Animate(0.1f, nullptr, nullptr, true);
        EXPECT_FLOAT_EQ(node.position.x, x);
    }
    Expect_Matrix_Near(node.rotation, Matrix3D::Identity(), 1e-4f);
}

TEST(NodeAnimation, DisplacementOutputTakesTheMotion) {
    Fake_Node node;
    node.position = {5, 5, 5};
    Node_Animation_Blocks blocks;
    blocks.key = Walk_Track({{1, 0, 4, 0}});
    CNodeAnimation player(blocks, &node);
    player.StartAnimation(1, -1, -1, -1);
    Vector3D moved;
    Matrix3D turned;
    // Two frames are handled in one call, so the keys in between must be summed and not skipped: x
    // is 1 + 2 and the turn is 16 + 32 = 48 words.
    player.Animate(0.2f, &moved, &turned, true); // two frames: keys 0 and 1
    EXPECT_FLOAT_EQ(moved.x, 3);
    Expect_Matrix_Near(turned, Rotation_Of_Words(0, 0, 48), 1e-4f);
    // When the caller takes the motion, it must not be applied to the node as well. The earlier
    // position of 5, 5, 5 is cleared too.
    EXPECT_EQ(node.position, Vector3D(0, 0, 0)); // the node itself is reset
}

TEST(NodeAnimation, AbsoluteKeysSetThePoseAndLoopRestarts) {
    Fake_Node node;
    Node_Animation_Blocks blocks;
    blocks.key = Walk_Track({{1, 1, 3, RANGE_ABSOLUTE | RANGE_LOOP}});
    CNodeAnimation player(blocks, &node);
    player.StartAnimation(1, -1, -1, -1);
    // Frames 1 -> 2 -> 3 (end: restart at 1) -> 2 ...; the pose is the key of the new frame.
    const float x[] = {3, 4, 3, 4};
    // The second step reaches frame 3 and the frame goes straight back to 1, yet the pose shown is
    // that of key 3 (x = 4). The next step moves on to frame 2, so the pose of key 1 (x = 2) does
    // not appear.
    const int frame[] = {2, 1, 2, 1};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        player.Animate(0.1f, nullptr, nullptr, true);
        ASSERT_EQ(player.Key_States().size(), 1u);
        EXPECT_EQ(player.Key_States()[0]->frame, frame[i]);
        EXPECT_TRUE(player.Key_States()[0]->playing);
        EXPECT_FLOAT_EQ(node.position.x, x[i]);
    }
}

TEST(NodeAnimation, GroupedRangeContinuesTheFrameOfThePlayingOne) {
    Fake_Node node;
    Node_Animation_Blocks blocks;
    // The upper 16 bits of the flags are a group. Range 2 names group 1, the id of the first
    // range, and that match lets it take over the running frame.
    blocks.key = Walk_Track({{1, 0, 4, 0}, {2, 0, 4, 1u << 16}, {3, 0, 4, 0}});
    CNodeAnimation player(blocks, &node);
    player.StartAnimation(1, -1, -1, -1);
    player.Animate(0.2f, nullptr, nullptr, true);
    player.StartAnimation(2, -1, -1, -1);
    // The new range replaces the one playing instead of running beside it, so there is still one
    // state, and it keeps frame 2 where a fresh start would have given 0.
    ASSERT_EQ(player.Key_States().size(), 1u);
    EXPECT_EQ(player.Key_States()[0]->frame, 2);
    EXPECT_TRUE(player.IsPlaying(2, -1, -1, -1));
    // An ungrouped range starts at its own start and runs beside the others.
    player.StartAnimation(3, -1, -1, -1);
    EXPECT_EQ(player.Key_States().size(), 2u);
    EXPECT_EQ(player.Key_States()[1]->frame, 0);
    // Ids the track does not have, 0 and below with dense ids, start nothing.
    blocks.element_flags = ELEMENT_DENSE_RANGE_IDS;
    CNodeAnimation dense(blocks, &node);
    // 4 is one past the three ranges, and INT32_MIN guards the subtraction of 1.
    for (int32_t id : {0, -2, 4, INT32_MIN})
        dense.StartAnimation(id, -1, -1, -1);
    EXPECT_TRUE(dense.Key_States().empty());
    dense.StartAnimation(3, -1, -1, -1);
    EXPECT_EQ(dense.Key_States().size(), 1u);
}

TEST(NodeAnimation, ProgressSpeedAndStop) {
    Fake_Node node;
    Node_Animation_Blocks blocks;
    // The second range starts and ends on frame 2, so its length is zero.
    blocks.key = Walk_Track({{1, 0, 4, 0}, {2, 2, 2, 0}});
    CNodeAnimation player(blocks, &node);
    // -1 stands for a range that is not playing, which keeps it distinct from a range at its very
    // start.
    EXPECT_EQ(player.GetProgress(1, CHANNEL_KEY), -1);
    player.StartAnimation(1, -1, -1, -1);
    player.SetSpeed(1, 2.0f, CHANNEL_KEY);
    // At double speed 0.1 s is two frames, half of the range's four.
    player.Animate(0.1f, nullptr, nullptr, true);
    EXPECT_FLOAT_EQ(player.GetProgress(1, CHANNEL_KEY), 0.5f);
    EXPECT_EQ(player.GetProgress(1, CHANNEL_MORPH), -1);
    player.StartAnimation(2, -1, -1, -1);
    EXPECT_FLOAT_EQ(player.GetProgress(2, CHANNEL_KEY), 1.0f); // one-frame range, no division
    player.Stop();
    EXPECT_TRUE(player.Key_States().empty());
    EXPECT_FALSE(player.IsPlaying(1, -1, -1, -1));
}

TEST(NodeAnimation, DetachedStatesBelongToTheCaller) {
    Fake_Node node, other;
    Node_Animation_Blocks blocks;
    blocks.key = Walk_Track({{1, 0, 2, 0}});
    CNodeAnimation first(blocks, &node), second(blocks, &other);
    // The caller owns this state, and both players merely refer to it. That is why a range that
    // ends may be unlinked from a player but not deleted by it.
    std::unique_ptr<CKeyAnimationState> state(first.StartDetached(1, -1, -1, -1));
    ASSERT_TRUE(state);
    EXPECT_EQ(first.mode, PLAYER_OWNER_HOLDS);
    second.AttachKeyState(state.get());
    EXPECT_EQ(second.mode, PLAYER_OWNER_STEPS);
    // The first player steps the state and the second follows its pending steps.
    first.Animate(0.1f, nullptr, nullptr, true);
    second.Animate(0.1f, nullptr, nullptr, true);
    EXPECT_FLOAT_EQ(node.position.x, 1);
    EXPECT_FLOAT_EQ(other.position.x, 1);
    first.Animate(0.1f, nullptr, nullptr, true); // ends: unlinked, not freed
    EXPECT_TRUE(first.Key_States().empty());
    EXPECT_FALSE(state->playing);
    // A sparse track gives no detached state.
    Node_Animation_Blocks sparse;
    sparse.key = Track({Key(0, 0, 0, 0, 0, 0, 0), Key(0, 0, 0, 0, 0, 0, 3)}, true, {{1, 0, 3, 0}});
    CNodeAnimation third(sparse, &node);
    // The sparse track does have range 1, so the null result comes from the kind of track and not
    // from an unknown id.
    EXPECT_EQ(third.StartDetached(1, -1, -1, -1), nullptr);
}

TEST(NodeAnimation, TextureBlendingAndMorphStepAtAFixedFrameTime) {
    Fake_Node node;
    Block_Desc tb;
    // A looping range and a reversed one that ends, both at 10 frames per second, so every Animate
    // call of 0.1 s below is one frame for all three blocks.
    tb.ranges = {{1, 0, 3, RANGE_LOOP}, {2, 1, 3, RANGE_REVERSE}};
    tb.frames_per_second = 10;
    tb.frame_count = 4;
    auto texture = std::make_shared<CTextureAnimation>();
    // A grid of 128 x 64 with cells of 32 makes 4 x 2 = 8 cells, and eight records of 16 bytes go
    // with them.
    ASSERT_TRUE(Load(*texture, writers::Texture_Bytes(tb, 0, 128, 64, 32, 32,
                                                      std::vector<uint8_t>(16 * 8), 0, 0)));
    auto blending = std::make_shared<CBlendingAnimation>();
    ASSERT_TRUE(Load(*blending, writers::Blending_Bytes(tb, 1, 4, {})));
    auto morph = std::make_shared<CMorphAnimation>();
    // Records 0 (the mesh), 1 and 2; the range plays frames 0..3, which would show records 1..4.
    ASSERT_TRUE(Load(*morph, writers::Morph_Bytes(tb, 2, 3, {100, 0, 101, 0, 102, 0})));
    Node_Animation_Blocks blocks;
    blocks.texture = texture;
    blocks.blending = blending;
    blocks.morph = morph;
    // Asks the player to pass morph records on to the node, where Apply_Morph_Record logs them.
    blocks.element_flags = ELEMENT_APPLY_MORPH;
    CNodeAnimation player(blocks, &node);
    // No key range this time; range 1 loops on the texture and morph channels and range 2 runs
    // backward on the blending channel.
    player.StartAnimation(-1, 1, 1, 2);
    EXPECT_EQ(player.texture_state.record_index, 0);
    EXPECT_EQ(player.GetTextureFrame(), 3); // the reversed blending range starts at its end
    const int atlas[] = {1, 2, 0, 1, 2, 0}; // the loop restarts on the frame it ends
    // Steps down from 3 to the range's start at 1 and then holds there, since a finished range
    // keeps its last frame.
    const int blend[] = {2, 1, 1, 1, 1, 1};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        player.Animate(0.1f, nullptr, nullptr, true);
        EXPECT_EQ(player.GetAtlasFrame(), atlas[i]);
        EXPECT_EQ(player.GetTextureFrame(), blend[i]);
    }
    EXPECT_FALSE(player.IsPlaying(-1, -1, -1, 2));
    // Records 1 and 2 were shown, record 3 and beyond never read; the looping morph restarts.
    ASSERT_GE(node.morph_records.size(), 4u);
    EXPECT_EQ(node.morph_records[0], 101);
    EXPECT_EQ(node.morph_records[1], 102);
    EXPECT_EQ(node.morph_records[2], 101); // restarted
    for (int r : node.morph_records)
        EXPECT_TRUE(r == 101 || r == 102);

    float du, dv;
    texture->Cell_Offset(player.GetAtlasFrame(), du, dv);
    EXPECT_FLOAT_EQ(du, 0);
    // trunc(0.5 x 4 frames) = 2.
    player.SetAnimationTime(CHANNEL_TEXTURE, 0.5f);
    EXPECT_EQ(player.GetAtlasFrame(), 2);
    node.morph_records.clear();
    player.SetAnimationTime(CHANNEL_MORPH, 0.99f); // record trunc(0.99 x 4) + 1 = 4: not stored
    EXPECT_TRUE(node.morph_records.empty());
    // trunc(0.25 x 4) + 1 = 2, the last stored record. The log was cleared above, so exactly one
    // record may appear.
    player.SetAnimationTime(CHANNEL_MORPH, 0.25f);
    EXPECT_EQ(node.morph_records, std::vector<int>{102});
}

TEST(NodeAnimation, SumOfRelativeKeysUpToAFrame) {
    Node_Animation_Blocks blocks;
    blocks.key = Track({Key(1024, 0, 0, 0, 0, 0, 0), Key(0, 2048, 0, 0, 0, 0, 3)}, true, {});
    // Summing reads only the track, so the player can be built without a node.
    CNodeAnimation player(blocks, nullptr);
    Vector3D p, a;
    player.Sum_Keys(5, p, a); // key 0 lasts 3 frames, key 1 two more
    EXPECT_FLOAT_EQ(p.x, 3);
    EXPECT_FLOAT_EQ(p.y, 4);
    // Frame 2 lies before the second key at frame 3, so key 0 counts twice. The outputs still held
    // 3 and 4 from the call above, which shows that they are set and not added to.
    player.Sum_Keys(2, p, a);
    EXPECT_FLOAT_EQ(p.x, 2);
    EXPECT_FLOAT_EQ(p.y, 0);
}

TEST(NodeAnimation, PlayingARangeMovesByTheKeysBeforeItsLastFrame) {
    // Played to its end at any frame time and speed, a relative range moves and turns its node
    // by the keys in effect from its first frame up to its last (the key at the last frame is
    // where the range ends, not a step of it): the sum of Sum_Keys. Played reversed, it takes
    // the same motion off. Keys move x and y and turn about z only, so the turns add up.
    std::vector<Key_Desc> dense, sparse;
    const uint16_t sparse_frames[] = {0, 3, 4, 8, 11};
    // Thirteen keys reach past the range's last frame, 11. The y steps change sign and the turns
    // run from negative through zero to positive, so applying a wrong neighbour key changes the
    // sum.
    for (int k = 0; k < 13; ++k)
        dense.push_back(Key(int16_t(100 * (k + 1)), int16_t(k % 3 == 0 ? -300 : 50), 0, 0, 0,
                            int16_t(40 * (k - 4))));
    for (int k = 0; k < 5; ++k)
        sparse.push_back(Key(int16_t(256 * (k + 1)), int16_t(-64 * k), 0, 0, 0,
                             int16_t(30 * (k + 1)), sparse_frames[k]));
    struct Case {
        const char* what;
        bool sparse;
        float dt, speed, jitter;
        bool reversed;
    } cases[] = {
        {"dense at 1/30 s", false, 1 / 30.0f, 1, 0, false},
        {"dense at half speed", false, 1 / 30.0f, 0.5f, 0, false},
        {"dense at 1/60 s, uneven", false, 1 / 60.0f, 1, 0.004f, false},
        {"dense, several frames a step", false, 0.25f, 1, 0, false},
        {"dense, 1.7 x speed", false, 1 / 30.0f, 1.7f, 0, false},
        {"dense reversed", false, 1 / 30.0f, 1, 0, true},
        {"dense reversed at half speed", false, 1 / 30.0f, 0.5f, 0, true},
        {"sparse at 1/30 s", true, 1 / 30.0f, 1, 0, false},
        {"sparse, several frames a step", true, 0.3f, 1, 0, false},
        {"sparse reversed", true, 1 / 30.0f, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sparse range starts inside the hold of the key at frame 0 and ends inside that of
        // the key at frame 8, so a key must count only for the frames within the range.
        const int32_t first = c.sparse ? 1 : 2, last = c.sparse ? 10 : 11;
        Fake_Node node;
        Node_Animation_Blocks blocks;
        blocks.key = Track(c.sparse ? sparse : dense, c.sparse,
                           {{1, first, last, c.reversed ? RANGE_REVERSE : 0u}}, 30);
        CNodeAnimation player(blocks, &node);
        player.StartAnimation(1, -1, -1, -1);
        int steps = 0;
        // The limit turns a player that never finishes into a failed assertion below instead of a
        // test that hangs.
        while (player.IsPlaying(1, -1, -1, -1) && steps < 1000) {
            const float dt = c.dt + (steps % 2 ? -c.jitter : c.jitter);
            // Set before every step, since the speed belongs to the playing state and has to be in
            // force when Animate advances it.
            player.SetSpeed(1, c.speed, CHANNEL_KEY);
            player.Animate(dt, nullptr, nullptr, true);
            ++steps;
        }
        ASSERT_FALSE(player.IsPlaying(1, -1, -1, -1));
        Vector3D to_first, to_last, turn_first, turn_last;
        player.Sum_Keys(first, to_first, turn_first);
        player.Sum_Keys(last, to_last, turn_last);
        const float sign = c.reversed ? -1.0f : 1.0f;
        // Sum_Keys adds from frame 0 up to its argument without that frame's own key, so the
        // difference covers first to last - 1. For the dense x words that is keys 2 to 10: 100 x
        // (3 + ... + 11) = 6300, or about 6.15 units.
        const Vector3D motion = (to_last - to_first) * sign;
        EXPECT_NEAR(node.position.x, motion.x, 1e-4f);
        EXPECT_NEAR(node.position.y, motion.y, 1e-4f);
        EXPECT_NEAR(node.position.z, 0, 1e-6f);
        Expect_Matrix_Near(node.rotation,
                           Matrix3D::From_Euler(0, 0, (turn_last.z - turn_first.z) * sign));
    }
}

TEST(NodeAnimation, LivingPartStateIsReusedAndNeverFreed) {
    Fake_Node node;
    Node_Animation_Blocks blocks;
    blocks.key = Walk_Track({{1, 0, 4, 0}, {2, 0, 4, 1u << 16}, {3, 0, 4, 0}});
    // Declared outside the player's scope, so that it outlives the player and can be examined
    // after the player is destroyed.
    CKeyAnimationState held; // the model's state of the living part
    {
        CNodeAnimation player(blocks, &node);
        player.living_part = 0;
        player.living_part_state = &held;
        player.StartAnimation(1, -1, -1, -1);
        player.Animate(0.2f, nullptr, nullptr, true);
        // The player runs on the supplied state instead of creating one, so its progress is
        // visible here directly.
        EXPECT_EQ(held.frame, 2);
        // Group 1 equals the id that played: the frame carries over on the same state.
        player.StartAnimation(2, -1, -1, -1);
        ASSERT_EQ(player.Key_States().size(), 1u);
        EXPECT_EQ(player.Key_States()[0], &held);
        EXPECT_EQ(held.frame, 2);
        // Without a matching group the range starts at its start.
        player.StartAnimation(3, -1, -1, -1);
        EXPECT_EQ(held.frame, 0);
        player.Stop();
    }
    // Still readable after Stop and the player's destruction. The value is an index, so range id 3
    // is stored as 2.
    EXPECT_EQ(held.range_index, 2);
}

TEST(NodeAnimation, SeekMovesPlayingStatesToAFraction) {
    Fake_Node node;
    Node_Animation_Blocks blocks;
    blocks.key = Walk_Track({{1, 0, 4, 0}});
    CNodeAnimation player(blocks, &node);
    player.StartAnimation(1, -1, -1, -1);
    player.SeekKeys(1, 0.5f); // target 4 - 4 x 0.5 = 2: keys 0 and 1
    ASSERT_EQ(player.Key_States().size(), 1u);
    EXPECT_EQ(player.Key_States()[0]->frame, 2);
    // The node moves by the keys that the seek passes over, 1 + 2, just as if those frames had
    // been played.
    EXPECT_FLOAT_EQ(node.position.x, 3);
    player.SeekKeys(7, 0.0f); // a range that does not play: nothing moves
    EXPECT_EQ(player.Key_States()[0]->frame, 2);
}

TEST(AnimationBlocks, OlderMorphFormKeepsScaledPoints) {
    // Two points, frame count 2: values f x 2 + j, scaled per point and by 1024.
    std::vector<uint8_t> bytes = writers::Block_Bytes([] {
        Block_Desc b;
        b.frame_count = 2;
        return b;
    }());
    test::Bytes tail;
    // Two points, then three scale factors for each: (0.5, 1, 2) and (1, 1, 100).
    tail.U32(2).F32(0.5f).F32(1).F32(2).F32(1).F32(1).F32(100);
    // 2 frames x 2 points x 3 values; a point's triple is frame x 2 + point.
    const int16_t values[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (int16_t v : values)
        tail.U8(uint8_t(v)).U8(uint8_t(uint16_t(v) >> 8));
    bytes.insert(bytes.end(), tail.Data().begin(), tail.Data().end());
    Block_Read_Options old;
    // Clearing this bit selects the older layout, with points per frame in place of whole records.
    old.section_mask = 0xFFFF & ~SECTION_MORPH_RECORDS;
    CMorphAnimation m;
    int end = 0;
    ASSERT_TRUE(Load(m, bytes, old, &end));
    EXPECT_EQ(end, int(bytes.size()));
    EXPECT_TRUE(m.older_form);
    EXPECT_EQ(m.Older_Frame_Count(), 2);
    int16_t p[3];
    ASSERT_TRUE(m.Older_Frame_Point(1, 0, p)); // triple 2: (7, 8, 9) x (0.5, 1, 2)
    // 7 x 0.5 x 1024 = 3584; y and z follow in the same way from 8 x 1 and 9 x 2.
    EXPECT_EQ(p[0], 3584);
    EXPECT_EQ(p[1], 8192);
    EXPECT_EQ(p[2], 18432);
    ASSERT_TRUE(m.Older_Frame_Point(1, 1, p)); // (10, 11, 12) x (1, 1, 100): z held
    // 12 x 100 x 1024 = 1228800 is far beyond a signed word, so it is held at the maximum instead
    // of wrapping.
    EXPECT_EQ(p[2], 32767);
    // Frame 2 and, on the next line, point 2 are each the first index past the end. They are
    // checked separately, because point 2 of frame 0 would otherwise quietly land on the first
    // point of frame 1.
    EXPECT_FALSE(m.Older_Frame_Point(2, 0, p));
    EXPECT_FALSE(m.Older_Frame_Point(0, 2, p));
    EXPECT_EQ(m.Record(0), nullptr); // no frame records yet
    // Values that the bytes cannot hold.
    bytes.resize(bytes.size() - 2);
    EXPECT_FALSE(Load(m, bytes, old));
}

// The texture manager over the drawing device: size limits, uploads, the chunk cache, system
// copies and their budget, locks, restore and device changes.
#include "core/error.h"
#include "render/device_texture.h"
#include "texture_fixture.h"
#include "writers/container_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace texture_test;

namespace {

// The value lies between the two device sizes of the mode test, above 4 MB (4194304 bytes) and
// below 32 MB (33554432 bytes), so the same budget selects a different mode on each. On the 1 MB
// devices used by many tests it exceeds the device memory too.
constexpr uint32_t BUDGET = 8000000;

// The fixture owns the devices while each manager is a local of a test body. Managers are
// therefore destroyed first and can still hand their chunks back to a live device.
class Device_Texture : public Texture_Test {
  protected:
    // Makes a device whose texture memory is limited to the given number of bytes, which is how
    // the tests force small sizes, evictions and full memory. The returned pointer does not own
    // the device; it stays valid when more devices are added, since the vector moves only the
    // unique_ptrs.
    gpu::Device* Make_Device(size_t texture_memory) {
        gpu::Device_Config config;
        config.width = 64;
        config.height = 64;
        config.texture_memory = texture_memory;
        devices.push_back(gpu::Create_Software_Device(config));
        return devices.back().get();
    }
    // The texels of one level of a device texture.
    std::vector<uint16_t> Device_Level(gpu::Device* device, gpu::Texture* texture, int level) {
        gpu::Lock_Info lock;
        EXPECT_TRUE(device->Lock_Texture(texture, level, &lock));
        std::vector<uint16_t> texels(size_t(lock.width) * lock.height);
        // Rows are copied one by one because the pitch counts bytes and may be larger than 2 *
        // width. The result is packed, so texel (x, y) is at y * width + x.
        for (int y = 0; y < lock.height; ++y)
            std::memcpy(&texels[size_t(y) * lock.width],
                        static_cast<uint8_t*>(lock.pixels) + size_t(lock.pitch) * y,
                        size_t(2 * lock.width));
        device->Unlock_Texture(texture, level);
        return texels;
    }
    // Compares one surface level with the pattern of one file level. The two numbers differ when
    // the top levels were cut off: a 1024 file on a 256 surface has file level 2 at surface level
    // 0. The ASSERT inside leaves only this helper, so a mismatch ends the comparison but not the
    // calling test.
    void Expect_Pattern(gpu::Device* device, gpu::Texture* texture, int level, int file_level) {
        std::vector<uint16_t> texels = Device_Level(device, texture, level);
        int w = texture->Width(level);
        for (size_t i = 0; i < texels.size(); ++i)
            ASSERT_EQ(texels[i], Pattern_Texel(file_level, int(i % w), int(i / w)))
                << "level " << level << " texel " << i;
    }
    // Lets n frames pass without drawing anything, which makes every texture n frames older in the
    // eyes of the chunk cache.
    void Frames(TextureManager& m, int n) {
        for (int i = 0; i < n; ++i)
            m.Begin_Frame();
    }
    std::vector<std::unique_ptr<gpu::Device>> devices;
};

// Bytes of a square 16-bit texture with `levels` levels from side 2^log2.
size_t Square_Bytes(int log2, int levels) {
    size_t bytes = 0;
    // Level j has side 2^(log2 - j) at two bytes per texel, so each level is a quarter of the one
    // before. Square_Bytes(6, 2) is 8192 + 2048 = 10240. The count must not exceed log2 + 1, or
    // the shift would become negative.
    for (int j = 0; j < levels; ++j)
        bytes += size_t(2) << (2 * (log2 - j));
    return bytes;
}

} // namespace

TEST_F(Device_Texture, DeviceLimitsTheLargestSize) {
    writers::Mt_Texture big = Pattern(1024, 1024, 11);
    Write_Texture("big.mt", big);
    Write_Texture("three.mt", Pattern(1024, 1024, 3));
    // 300 KB holds a 256 x 256 level (128 KB) but no 512 x 512 one (512 KB).
    gpu::Device* device = Make_Device(300 * 1024);
    D3DTextureManager manager(TEXTURE_DIRECTORY, BUDGET, device);
    EXPECT_EQ(manager.Largest_Log2_Size(), 8);
    // An entry holds the bytes of a single level at two bytes per texel, without the smaller
    // levels: 256 x 256 gives 131072 and 256 x 64 gives 32768. Combinations that cannot exist, and
    // sizes above the device's limit, read as 0.
    EXPECT_EQ(manager.Size_Table(0, 0, 8), 2 * 256 * 256);
    EXPECT_EQ(manager.Size_Table(2, 4, 8), 2 * 256 * 64);
    EXPECT_EQ(manager.Size_Table(0, 1, 0), 0) << "shape 1 needs log2 1";
    EXPECT_EQ(manager.Size_Table(0, 0, 9), 0);
    // The probe tells what it found as information; the missing paletted format is no failure.
    EXPECT_EQ(Log_Count("Texture formats: RGB565, ARGB1555, ARGB4444 (no paletted format, none is "
                        "needed)\n"),
              1);
    EXPECT_EQ(Log_Count("Can't"), 0);

    Texture_class* t = manager.Get_Texture("big", 0);
    EXPECT_EQ(t->info.log2_size, 10);
    // The limit drops the 1024 and 512 levels, so 9 of the 11 stored levels remain. The file with
    // three levels loses the same two and keeps just its 256 level.
    EXPECT_EQ(t->info.used_log2_size, 8);
    EXPECT_EQ(t->info.used_levels, 9);
    Texture_class* few = manager.Get_Texture("three", 0);
    EXPECT_EQ(few->info.used_levels, 1) << "never fewer than one level";

    // The upload happens here, not in Get_Texture. The whole chain from 256 down to 1 takes 174762
    // bytes, which fits in the 307200 of the device.
    manager.Set_Stage_Texture(t, 0);
    gpu::Texture* surface = manager.Stage_Device_Texture(0);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->Width(), 256);
    EXPECT_EQ(surface->Levels(), 9);
    // Two levels were cut, so surface level n shows file level n + 2. The last one, surface level
    // 8, is the single texel of file level 10.
    Expect_Pattern(device, surface, 0, 2);
    Expect_Pattern(device, surface, 8, 10);
}

// A texture whose file stores fewer levels than a small device cuts off keeps one level below
// the stored ones; it is drawn sampled from the smallest stored level (every 2^k-th texel,
// mirrored as asked), in the direct mode and through a system copy alike.
TEST_F(Device_Texture, ALevelBelowTheStoredOnesIsSampledFromTheSmallest) {
    Write_Texture("few.mt", Pattern(64, 64, 2)); // levels of 64 and 32 texels
    // 300 bytes hold an 8 x 8 level (128 bytes) but no 16 x 16 one (512 bytes).
    gpu::Device* device = Make_Device(300);
    // Direct mode writes the file's texels to the device, while mode 0 passes them through a
    // system copy. Both paths have to sample in the same way. Each pass has its own manager, whose
    // destruction empties the small device for the next.
    for (uint32_t mode : {uint32_t(D3DTextureManager::MODE_DIRECT), uint32_t(0)}) {
        SCOPED_TRACE(mode);
        D3DTextureManager manager(TEXTURE_DIRECTORY, BUDGET, device);
        ASSERT_EQ(manager.Largest_Log2_Size(), 3);
        manager.Force_Mode(mode);
        // The shift is the log2 of the step between sampled texels. Without doubling, 32 texels
        // become 8, a step of 4 and a shift of 2. With doubling, the unmirrored part is only 4
        // texels wide, so the step is 8 and the shift 3.
        struct Case {
            uint32_t flags;
            int width, height; // of the surface
            int shift;         // from the 32-texel level
        };
        for (const Case& c : {Case{0, 8, 8, 2}, Case{TEXTURE_FLAG_DOUBLE_WIDTH, 8, 4, 3},
                              Case{TEXTURE_FLAG_DOUBLING, 8, 8, 3}}) {
            SCOPED_TRACE(c.flags);
            Texture_class* t = manager.Get_Texture("few", c.flags);
            EXPECT_EQ(t->info.used_log2_size, 3);
            EXPECT_EQ(t->info.used_levels, 1);
            ASSERT_NO_THROW(manager.Set_Stage_Texture(t, 0));
            gpu::Texture* surface = manager.Stage_Device_Texture(0);
            ASSERT_NE(surface, nullptr);
            ASSERT_EQ(surface->Width(), c.width);
            ASSERT_EQ(surface->Height(0), c.height);
            std::vector<uint16_t> texels = Device_Level(device, surface, 0);
            // The level shown is (c.width >> doubled) x (c.height >> doubled); mirrored halves.
            const int vw = c.flags & TEXTURE_FLAG_DOUBLE_WIDTH ? c.width / 2 : c.width;
            const int vh = c.flags & TEXTURE_FLAG_DOUBLE_HEIGHT ? c.height / 2 : c.height;
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    // The second half runs backwards and repeats the edge texel: with vw = 4, x =
                    // 4 reads column 3 and x = 7 reads column 0. With a shift of 3, x = 6 reads
                    // column 1, which is texel 8 of the 32-texel level.
                    const int sx = x < vw ? x : 2 * vw - 1 - x;
                    const int sy = y < vh ? y : 2 * vh - 1 - y;
                    ASSERT_EQ(texels[size_t(y) * c.width + x],
                              Pattern_Texel(1, sx << c.shift, sy << c.shift))
                        << x << ", " << y;
                }
            // A finished case has to give up its chunk. Chunks of their own for all three cases
            // would need 128 + 64 + 128 = 320 bytes, more than the 300 of the device.
            manager.Set_Stage_Texture(nullptr, 0);
            manager.Release_Texture(t);
        }
    }
}

// A budget that fits in the device memory leads to direct uploads alone. With 4 MB the budget is
// larger than what the device can hold, so textures may be evicted and system copies are kept as
// well.
TEST_F(Device_Texture, ModeFollowsTheBudgetAndTheDeviceMemory) {
    D3DTextureManager roomy(TEXTURE_DIRECTORY, BUDGET, Make_Device(32u << 20));
    EXPECT_EQ(roomy.Mode(), uint32_t(D3DTextureManager::MODE_DIRECT));
    EXPECT_EQ(roomy.Largest_Log2_Size(), 10);
    D3DTextureManager tight(TEXTURE_DIRECTORY, BUDGET, Make_Device(4u << 20));
    EXPECT_EQ(tight.Mode(),
              uint32_t(D3DTextureManager::MODE_DIRECT | D3DTextureManager::MODE_KEEP_COPIES));
}

TEST_F(Device_Texture, StageBindingUploadsAndSetsTheDeviceState) {
    Write_Texture("a.mt", Pattern(16, 16, 5));
    Write_Texture("m.mt", Pattern(8, 8, 4));
    gpu::Device* device = Make_Device(1u << 20);
    D3DTextureManager manager(TEXTURE_DIRECTORY, BUDGET, device);
    Texture_class* a = manager.Get_Texture("a", 0);
    // Get_Texture makes the texture known with its sizes but creates no chunk. The first
    // Set_Stage_Texture creates it and fills all levels.
    EXPECT_EQ(D3DTextureManager::Device_Texture(a), nullptr) << "nothing on the device yet";
    EXPECT_EQ(manager.Chunk_Count(), 0);

    manager.Set_Stage_Texture(a, 0);
    EXPECT_TRUE(a->info.state & TEXTURE_STATE_BOUND);
    EXPECT_EQ(manager.Stage_Texture(0), a);
    EXPECT_EQ(device->State().texture, D3DTextureManager::Device_Texture(a));
    EXPECT_EQ(a->info.last_use, manager.Frame_Counter());
    EXPECT_EQ(manager.Frame_Statistics().stage_changes, 1);
    EXPECT_EQ(manager.Frame_Statistics().bound, 1);
    EXPECT_EQ(manager.Frame_Statistics().chunks_created, 1);
    for (int level = 0; level < 5; ++level)
        Expect_Pattern(device, D3DTextureManager::Device_Texture(a), level, level);

    // Stage 1 is kept for the caller; the device state keeps stage 0.
    Texture_class* m = manager.Get_Texture("m", TEXTURE_FLAG_DOUBLE_WIDTH);
    manager.Set_Stage_Texture(m, 1);
    EXPECT_EQ(manager.Stage_Device_Texture(1), D3DTextureManager::Device_Texture(m));
    EXPECT_EQ(device->State().texture, D3DTextureManager::Device_Texture(a));
    gpu::Texture* ms = manager.Stage_Device_Texture(1);
    EXPECT_EQ(ms->Width(), 16);
    EXPECT_EQ(ms->Height(), 8);
    std::vector<uint16_t> top = Device_Level(device, ms, 0);
    // The 8 texels of the file row fill the left half and the right half mirrors them, so x = 8
    // shows texel 7 and x = 15 shows texel 0.
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(top[size_t(x)], Pattern_Texel(0, x < 8 ? x : 15 - x, 0)) << x;

    manager.Set_Stage_Texture(nullptr, 0);
    EXPECT_EQ(device->State().texture, nullptr);
    EXPECT_EQ(manager.Stage_Texture(0), nullptr);
    // A stage number out of range is ignored without an error and leaves the real stages as they
    // were.
    manager.Set_Stage_Texture(a, 7); // not a stage: nothing
    EXPECT_EQ(manager.Stage_Texture(0), nullptr);

    manager.Begin_Frame();
    // Begin_Frame moves the running counters to the previous frame's and starts again from zero.
    // Of the four stage calls in this frame, two count as changes.
    EXPECT_EQ(manager.Previous_Frame_Statistics().stage_changes, 2);
    EXPECT_EQ(manager.Frame_Statistics().stage_changes, 0);
}

TEST_F(Device_Texture, ChunksPassOnOnlyAfterAHundredIdleFrames) {
    Write_Texture("a.mt", Pattern(16, 16, 1));
    Write_Texture("b.mt", Pattern(16, 16, 1));
    gpu::Device* device = Make_Device(1u << 20);
    D3DTextureManager manager(TEXTURE_DIRECTORY, BUDGET, device);
    Texture_class* a = manager.Get_Texture("a", 0);
    Texture_class* b = manager.Get_Texture("b", 0);
    // Drawn alternately: each keeps its own chunk.
    for (int i = 0; i < 5; ++i) {
        // Each call takes the other texture off the stage, which alone must not make its chunk
        // available. Otherwise two textures drawn in turn would be uploaded again on every draw.
        manager.Set_Stage_Texture(a, 0);
        manager.Set_Stage_Texture(b, 0);
        manager.Begin_Frame();
    }
    EXPECT_EQ(manager.Chunk_Count(), 2);
    manager.Unload_Texture(b);
    EXPECT_EQ(manager.Chunk_Count(), 2) << "an unloaded texture's chunk stays, free";
    manager.Begin_Frame();
    // The free chunk is the one b left behind, and the owned one is still a's.
    EXPECT_EQ(manager.Chunk_Statistics().free_chunks, 1);
    EXPECT_EQ(manager.Chunk_Statistics().chunks_owned, 1);
    manager.Set_Stage_Texture(b, 0); // takes the free chunk back
    EXPECT_EQ(manager.Chunk_Count(), 2);

    // a idle for more than 100 frames: a new texture of its description takes its chunk.
    Write_Texture("c.mt", Pattern(16, 16, 1));
    Texture_class* c = manager.Get_Texture("c", 0);
    manager.Set_Stage_Texture(nullptr, 0);
    // Clearing the stage first matters, as a texture on a stage is protected. By now a has been
    // idle for 103 frames and b for 101, so both are past the limit, and the one idle longer is
    // expected to lose its chunk.
    Frames(manager, 101);
    manager.Set_Stage_Texture(c, 0);
    // The count stays at 2 although the device has plenty of room, which shows that a chunk was
    // passed on and not created.
    EXPECT_EQ(manager.Chunk_Count(), 2);
    EXPECT_FALSE(a->info.state & TEXTURE_STATE_BOUND);
    EXPECT_TRUE(c->info.state & TEXTURE_STATE_BOUND);
    Expect_Pattern(device, manager.Stage_Device_Texture(0), 0, 0);
}

TEST_F(Device_Texture, FullMemoryFirstOffersOneLevelLess) {
    Write_Texture("a.mt", Pattern(64, 64, 2));
    Write_Texture("b.mt", Pattern(64, 64, 2));
    // The memory is 8192 + 2048 = 10240 bytes, exactly one 64 x 64 texture with two levels, so a
    // alone fills the device.
    gpu::Device* device = Make_Device(Square_Bytes(6, 2));
    D3DTextureManager manager(TEXTURE_DIRECTORY, BUDGET, device);
    ASSERT_EQ(manager.Largest_Log2_Size(), 6);
    Texture_class* a = manager.Get_Texture("a", 0);
    Texture_class* b = manager.Get_Texture("b", 0);
    manager.Set_Stage_Texture(a, 0);
    manager.Set_Stage_Texture(nullptr, 0); // a drawn in this frame, but no longer on a stage
    manager.Set_Stage_Texture(b, 0);
    // Level 0 was left out, so b is drawn from its 32 x 32 level, which takes 2048 bytes. The room
    // for it still has to come from a, which loses its chunk.
    EXPECT_EQ(b->info.first_level, 1);
    EXPECT_FALSE(a->info.state & TEXTURE_STATE_BOUND);
    gpu::Texture* surface = manager.Stage_Device_Texture(0);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->Width(), 32);
    EXPECT_EQ(surface->Levels(), 1);
    Expect_Pattern(device, surface, 0, 1);
    // Drawn again later with room: full size.
    manager.Set_Stage_Texture(nullptr, 0);
    Frames(manager, 3);
    // At full size a needs the whole device memory again, so b must be off the stage and its chunk
    // no longer in use. The reduced first level belongs to one upload and does not stick to a
    // texture.
    manager.Unload_Texture(b);
    manager.Set_Stage_Texture(a, 0);
    EXPECT_EQ(a->info.first_level, 0);
}

TEST_F(Device_Texture, EveryChunkProtectedIsFatal) {
    Write_Texture("a.mt", Pattern(64, 64, 1));
    Write_Texture("b.mt", Pattern(32, 32, 1));
    Write_Texture("c.mt", Pattern(16, 16, 1));
    // The memory is 8192 + 2048 bytes, filled completely by a and b. Both sit on stages, so not
    // even the 512 bytes of c can be found.
    D3DTextureManager manager(TEXTURE_DIRECTORY, BUDGET,
                              Make_Device(Square_Bytes(6, 1) + Square_Bytes(5, 1)));
    manager.Set_Stage_Texture(manager.Get_Texture("a", 0), 0);
    manager.Set_Stage_Texture(manager.Get_Texture("b", 0), 1);
    Texture_class* c = manager.Get_Texture("c", 0);
    try {
        // Stage -1 names no stage, but the texture still needs a chunk, so the search for one runs
        // and fails here.
        manager.Set_Stage_Texture(c, -1);
        FAIL() << "no error";
    } catch (const Engine_Error& e) {
        EXPECT_EQ(e.String(), "Error in texture manager\nCan't find any chunk for texture");
    }
    EXPECT_EQ(Log_Count("Error: Error in texture manager\nCan't find any chunk for texture"), 1);
    // A drawing target is protected as well.
    Texture_class* target = manager.Create_Texture(TEXTURE_FLAG_TARGET, 0, 0, 4, 1);
    // Taking b off stage 1 leaves one chunk that may be given up, so the target can get its memory
    // where c could not.
    manager.Set_Stage_Texture(nullptr, 1);
    manager.Set_Stage_Texture(target, -1);
    EXPECT_TRUE(target->info.state & TEXTURE_STATE_BOUND);
    manager.Unload_Texture(target);
    EXPECT_TRUE(target->info.state & TEXTURE_STATE_BOUND) << "targets are never unloaded";
}

TEST_F(Device_Texture, SystemCopiesAreTrimmedOldestFirst) {
    for (const char* name : {"t1.mt", "t2.mt", "t3.mt", "t4.mt"})
        Write_Texture(name, Pattern(32, 32, 1));
    // Room for two 32 x 32 textures; a budget above that keeps copies.
    const uint32_t one = uint32_t(Square_Bytes(5, 1));
    // With one = 2048 the budget is 4996 bytes and the device has 4096. The extra 900 put the
    // budget above the device memory, which turns on the copies, yet are too few for a third copy.
    D3DTextureManager manager(TEXTURE_DIRECTORY, 2 * one + 900, Make_Device(2 * one));
    ASSERT_TRUE(manager.Mode() & D3DTextureManager::MODE_KEEP_COPIES);
    D3DTexture_class* t[4];
    for (int i = 0; i < 4; ++i)
        t[i] = static_cast<D3DTexture_class*>(
            manager.Get_Texture(("t" + std::to_string(i + 1)).c_str(), 0));
    // The stage is cleared right after the draw so that the texture is no longer protected and its
    // chunk can be taken by a later one.
    auto draw = [&](Texture_class* texture) {
        manager.Set_Stage_Texture(texture, 0);
        manager.Set_Stage_Texture(nullptr, 0);
    };
    draw(t[0]);
    Frames(manager, 2);
    draw(t[1]);
    EXPECT_EQ(manager.System_Bytes_Used(), 2 * one);
    EXPECT_EQ(manager.Chunk_Count(), 2);
    // Fifty frames are below the hundred after which a chunk is passed on while there is room.
    // What lets the next draw take a chunk is the full device memory.
    Frames(manager, 50);
    draw(t[2]); // over budget, nothing to trim; no room, so takes t1's chunk
    // The budget is not a hard limit. A copy is trimmed only when its texture has no chunk, and at
    // the time of the check the first two textures both had one, so the total rises to 6144 bytes
    // against 4996.
    EXPECT_EQ(manager.System_Bytes_Used(), 3 * one);
    EXPECT_FALSE(t[0]->info.state & TEXTURE_STATE_BOUND);
    EXPECT_TRUE(t[0]->info.state & TEXTURE_STATE_SYSTEM_COPY);
    draw(t[3]); // trims t1's copy, the oldest unbound one
    EXPECT_FALSE(t[0]->info.state & TEXTURE_STATE_SYSTEM_COPY);
    EXPECT_EQ(t[0]->System_Level(0), nullptr);
    // The total is unchanged because 2048 bytes were trimmed and 2048 added for the new copy.
    EXPECT_EQ(manager.System_Bytes_Used(), 3 * one);
    // The two copies are those of the last two draws. The first two textures were loaded at least
    // 50 frames earlier and are in neither of these counters.
    EXPECT_EQ(manager.Previous_Frame_Statistics().copies_loaded +
                  manager.Frame_Statistics().copies_loaded,
              2);
    // Unloading gives up the system copy together with the chunk, so its bytes leave the total at
    // once.
    manager.Unload_Texture(t[3]);
    EXPECT_EQ(manager.System_Bytes_Used(), 2 * one);
}

TEST_F(Device_Texture, LocksReachTheTexelsOfEveryLevel) {
    using M = D3DTextureManager;
    for (uint32_t mode : {uint32_t(M::MODE_DIRECT), uint32_t(M::MODE_DIRECT | M::MODE_KEEP_COPIES),
                          uint32_t(M::MODE_KEEP_COPIES), 0u}) {
        SCOPED_TRACE(mode);
        gpu::Device* device = Make_Device(1u << 20);
        D3DTextureManager manager(TEXTURE_DIRECTORY, BUDGET, device);
        manager.Force_Mode(mode);
        Texture_class* t = manager.Create_Texture(0, 1, 2, 4, 5);
        ASSERT_NE(t, nullptr);
        // The table is indexed by the log2 of the level's size, not by level number, and ends with
        // a null above the top. For this 16 x 8 texture table[4] is surface level 0 and table[1]
        // is surface level 3.
        void** table = manager.Lock_Texture(t, 0);
        ASSERT_NE(table, nullptr);
        EXPECT_TRUE(manager.Lock_In_Progress());
        EXPECT_TRUE(t->info.state & TEXTURE_STATE_LOCKED);
        // Only the purely direct mode locks the device surface without a copy. In the other three
        // modes the lock creates a system copy, even though no file is behind the texture.
        EXPECT_EQ(bool(t->info.state & TEXTURE_STATE_SYSTEM_COPY), mode != M::MODE_DIRECT);
        for (int l = 0; l <= 4; ++l)
            ASSERT_NE(table[l], nullptr) << l;
        EXPECT_EQ(table[5], nullptr);
        // Level log2 4 is 16 x 8, level log2 1 is 2 x 1.
        for (int i = 0; i < 16 * 8; ++i)
            static_cast<uint16_t*>(table[4])[i] = uint16_t(0x8000 | i);
        static_cast<uint16_t*>(table[1])[1] = 0x1234;
        // With both arguments true the written texels reach the device and the locked mark stays.
        // With both false, as further down, the mark is cleared. In either case the lock itself is
        // over.
        manager.Unlock_Texture(t, true, true);
        EXPECT_FALSE(manager.Lock_In_Progress());
        EXPECT_TRUE(t->info.state & TEXTURE_STATE_LOCKED) << "mark kept";
        gpu::Texture* surface = D3DTextureManager::Device_Texture(t);
        std::vector<uint16_t> top = Device_Level(device, surface, 0);
        for (int i = 0; i < 16 * 8; ++i)
            ASSERT_EQ(top[size_t(i)], 0x8000 | i);
        EXPECT_EQ(Device_Level(device, surface, 3)[1], 0x1234);
        manager.Lock_Texture(t, 0);
        manager.Unlock_Texture(t, false, false);
        EXPECT_FALSE(t->info.state & TEXTURE_STATE_LOCKED);
        // A null texture is accepted by both calls: locking returns null and unlocking does
        // nothing.
        EXPECT_EQ(manager.Lock_Texture(nullptr, 0), nullptr);
        manager.Unlock_Texture(nullptr, false, false);
    }
}

TEST_F(Device_Texture, CopyOnlyModeUploadsFilesThroughTheCopy) {
    Write_Texture("a.mt", Pattern(16, 16, 3));
    gpu::Device* device = Make_Device(1u << 20);
    D3DTextureManager manager(TEXTURE_DIRECTORY, BUDGET, device);
    manager.Force_Mode(0);
    Texture_class* a = manager.Get_Texture("a", 0);
    manager.Set_Stage_Texture(a, 0);
    EXPECT_TRUE(a->info.state & TEXTURE_STATE_SYSTEM_COPY);
    // The copy holds every stored level: 512 + 128 + 32 = 672 bytes.
    EXPECT_EQ(manager.System_Bytes_Used(), Square_Bytes(4, 3));
    for (int level = 0; level < 3; ++level)
        Expect_Pattern(device, manager.Stage_Device_Texture(0), level, level);
    manager.Restore_Textures();
    Expect_Pattern(device, manager.Stage_Device_Texture(0), 2, 2);
}

TEST_F(Device_Texture, RestoreRefillsBoundTexturesAndDeviceChangesRebind) {
    Write_Texture("a.mt", Pattern(16, 16, 2));
    Write_Texture("b.mt", Pattern(16, 16, 2));
    gpu::Device* device = Make_Device(1u << 20);
    D3DTextureManager manager(TEXTURE_DIRECTORY, BUDGET, device);
    Texture_class* a = manager.Get_Texture("a", 0);
    Texture_class* b = manager.Get_Texture("b", 0);
    manager.Set_Stage_Texture(a, 0);
    gpu::Texture* surface = D3DTextureManager::Device_Texture(a);
    gpu::Lock_Info lock;
    // Wiping level 1 behind the manager's back stands for a device that lost its texture contents.
    // The restore has to refill the same surface, since the pointer fetched before is used for the
    // check.
    ASSERT_TRUE(device->Lock_Texture(surface, 1, &lock));
    std::memset(lock.pixels, 0, size_t(lock.pitch) * lock.height);
    device->Unlock_Texture(surface, 1);
    manager.Restore_Textures();
    Expect_Pattern(device, surface, 1, 1);
    EXPECT_EQ(D3DTextureManager::Device_Texture(b), nullptr) << "unbound stays unbound";

    gpu::Device* second = Make_Device(1u << 20);
    // Changing the device drops all chunks and empties the stages, but the textures themselves
    // stay known. The old pointer a can be bound again and is then uploaded to the second device.
    manager.Change_Device(second);
    EXPECT_EQ(manager.Chunk_Count(), 0);
    EXPECT_FALSE(a->info.state & TEXTURE_STATE_BOUND);
    EXPECT_EQ(manager.Stage_Texture(0), nullptr);
    manager.Set_Stage_Texture(a, 0);
    Expect_Pattern(second, manager.Stage_Device_Texture(0), 0, 0);
    EXPECT_EQ(second->State().texture, manager.Stage_Device_Texture(0));
    EXPECT_EQ(device->Texture_Memory_Free(), size_t(1u << 20)) << "old device emptied";
}

TEST_F(Device_Texture, ReleasingABoundTextureFreesItsStageAndKeepsTheChunk) {
    Write_Texture("a.mt", Pattern(16, 16, 1));
    gpu::Device* device = Make_Device(1u << 20);
    {
        // The inner block ends the manager's life before the final check of the free memory.
        D3DTextureManager manager(TEXTURE_DIRECTORY, BUDGET, device);
        Texture_class* a = manager.Get_Texture("a", 0);
        manager.Set_Stage_Texture(a, 0);
        // After the release a must not be used any more, so the texture is requested again by name
        // below.
        manager.Release_Texture(a);
        EXPECT_EQ(manager.Stage_Texture(0), nullptr);
        EXPECT_EQ(manager.Chunk_Count(), 1);
        manager.Begin_Frame();
        EXPECT_EQ(manager.Chunk_Statistics().free_chunks, 1);
        EXPECT_EQ(manager.Chunk_Statistics().free_runs, 1);
        manager.Get_Texture("a", 0);
        // The texture is still held and on a stage when the manager goes out of scope, so its
        // destructor has to return chunks in use as well as free ones.
        manager.Set_Stage_Texture(manager.Get_Texture("a", 0), 1);
    }
    EXPECT_EQ(device->Texture_Memory_Free(), size_t(1u << 20));
}

TEST_F(Device_Texture, FileCutAfterItsHeaderWasReadFailsTheUploadCleanly) {
    std::vector<uint8_t> bytes = writers::Mt_File_Bytes(Pattern(16, 16, 1));
    // Both files have the same bytes, so a and b need chunks of the same description and b can
    // later reuse the one a failed to fill.
    Write_Texture("a.mt", bytes);
    Write_Texture("b.mt", bytes);
    gpu::Device* device = Make_Device(1u << 20);
    for (uint32_t mode : {uint32_t(D3DTextureManager::MODE_DIRECT), 0u}) {
        SCOPED_TRACE(mode);
        D3DTextureManager manager(TEXTURE_DIRECTORY, BUDGET, device);
        manager.Force_Mode(mode);
        Texture_class* a = manager.Get_Texture("a", 0);
        Texture_class* b = manager.Get_Texture("b", 0);
        // The sizes were already read by Get_Texture, so the loss shows only during the upload.
        // The 100 bytes left cannot hold the 512 bytes of texels of a 16 x 16 level.
        Write_Texture("a.mt", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100));
        try {
            manager.Set_Stage_Texture(a, 0);
            FAIL() << "no error";
        } catch (const Engine_Error& e) {
            // Searching backwards from position 0 can match only at the start, so this checks the
            // prefix and leaves the rest of the message open.
            EXPECT_EQ(e.String().rfind("Error in texture manager\n", 0), 0u) << e.String();
        }
        // A failed upload must leave no trace: neither state bit, no device texture and no bytes
        // counted for a copy, in both modes.
        EXPECT_FALSE(a->info.state & (TEXTURE_STATE_BOUND | TEXTURE_STATE_SYSTEM_COPY));
        EXPECT_EQ(D3DTextureManager::Device_Texture(a), nullptr);
        EXPECT_EQ(manager.System_Bytes_Used(), 0u);
        manager.Set_Stage_Texture(b, 0); // takes the chunk left free
        // A count of 1 shows that the chunk made for a was reused for b and not lost with the
        // error.
        EXPECT_EQ(manager.Chunk_Count(), 1);
        manager.Release_Texture(a);
        manager.Release_Texture(b);
        // The whole file is put back because the next mode starts with Get_Texture, which needs to
        // read the header again.
        Write_Texture("a.mt", bytes);
    }
}

TEST_F(Device_Texture, ContainerAndSearchPathTexturesUploadTheirTexels) {
    std::vector<uint8_t> packed = writers::Mt_File_Bytes(Pattern(8, 8, 4));
    // The 300 bytes of filler come first so that packed.mt does not begin at the start of the
    // container's data. Reading it from the wrong offset would give texels that do not match the
    // pattern.
    root.Write_File("Data/Textures/textures.trf",
                    writers::Container_Bytes(
                        "TEXR", {{"", "first.mt", std::string(300, 'z')},
                                 {"", "packed.mt", std::string(packed.begin(), packed.end())}}));
    root.Write_File("Data/Textures/textures.dat", std::string("TEXTURE_PATHS\nPath = walls\\\n"));
    // The file on disk is Walls/Brick.MT, while the path list says walls with a backslash and the
    // request says brick. The lookup therefore has to ignore case and accept the backslash as a
    // separator.
    Write_Texture("Walls/Brick.MT", Pattern(16, 8, 2));
    gpu::Device* device = Make_Device(1u << 20);
    D3DTextureManager manager(TEXTURE_DIRECTORY, BUDGET, device);
    Texture_class* packed_texture = manager.Get_Texture("packed", 0);
    Texture_class* brick = manager.Get_Texture("brick", 0);
    ASSERT_TRUE(packed_texture->info.state & TEXTURE_STATE_IN_CONTAINER);
    ASSERT_EQ(brick->file_location, 1);
    manager.Set_Stage_Texture(packed_texture, 0);
    manager.Set_Stage_Texture(brick, 1);
    for (int level = 0; level < 4; ++level)
        Expect_Pattern(device, manager.Stage_Device_Texture(0), level, level);
    for (int level = 0; level < 2; ++level)
        Expect_Pattern(device, manager.Stage_Device_Texture(1), level, level);
}

TEST_F(Device_Texture, TheLastResortTextureBindsWithoutAFile) {
    // No "no.mt" either: the request ends at "null", which no file stands behind.
    gpu::Device* device = Make_Device(1u << 20);
    D3DTextureManager manager(TEXTURE_DIRECTORY, BUDGET, device);
    Texture_class* missing = manager.Get_Texture("missing", 0);
    ASSERT_NE(missing, nullptr);
    EXPECT_STREQ(missing->name.Text(), "null");
    // There are no texels to read here, yet the bind must succeed and leave a real surface, filled
    // with zeros.
    manager.Set_Stage_Texture(missing, 0);
    EXPECT_TRUE(missing->info.state & TEXTURE_STATE_BOUND);
    gpu::Texture* surface = D3DTextureManager::Device_Texture(missing);
    ASSERT_NE(surface, nullptr);
    for (uint16_t texel : Device_Level(device, surface, 0))
        EXPECT_EQ(texel, 0);
}

// D3DTextureManager: the texture manager of the render device, over the drawing device
// (sys/gpu/gpu.h).
//
// A texture lives in up to two places: an optional system-memory copy of its mip chain (plain
// memory, bounded by the system budget and trimmed least recently used first), and a video
// chunk: a gpu::Texture of one pixel format, shape, size and level count taken from the
// chunk cache (Get_VideoTexture_Simply). A chunk belongs to at most one texture at a time; it
// passes to another texture of the same description, or is destroyed to make room, when its
// texture has not been drawn for a while. A texture costs nothing on the device until it is
// set on a stage.
//
// Mode bits, fixed when the device is attached: bit 0 (direct) the device's textures can be
// locked, so texels go straight from the file into the chunk; bit 1 (keep copies) every
// texture also keeps a system copy (set when the system budget is larger than the device's
// free texture memory).
//
// Use by the render device:
//   - construct once over the gpu device: D3DTextureManager(directory, budget, device);
//   - Set_Stage_Texture(texture, 0 or 1) makes a texture current on a stage. Stage 0 is also
//     written into the device's current render state (gpu::Render_State::texture). A device
//     that sets whole render states takes the stage's gpu texture from
//     Stage_Device_Texture(stage) each time it sets them and never keeps it across other
//     texture-manager calls (chunks of textures that are not on a stage may be destroyed);
//   - Begin_Frame() after presenting each frame; Restore_Textures() when surfaces are lost;
//   - on a render re-initialisation the manager survives: Change_Device(new device) before
//     the old device is deleted (every chunk is released on the old device, textures refill
//     on their next use);
//   - the manager destroys its chunks on its device: delete it (or Change_Device(nullptr))
//     while that device still exists.
// Failures of the device go through Texture_Fatal_Error. Main thread only.
#pragma once

#include "render/texture_manager.h"
#include "sys/gpu/gpu.h"

#include <cstdint>

class D3DTextureManager;
class D3DTexture_class;

// One video-memory texture surface of the chunk cache.
struct VideoTexture_Chunk : Engine_Allocated {
    VideoTexture_Chunk* previous = nullptr;
    VideoTexture_Chunk* next = nullptr;
    gpu::Texture* surface = nullptr; // null when it could not be made
    uint8_t pixel_format = 0;
    uint8_t shape = 0;
    uint8_t log2_size = 0; // of its largest level
    uint8_t levels = 0;
    int32_t size = 0;                  // bytes: the sum of its levels in the size table
    D3DTexture_class* owner = nullptr; // null = free
    D3DTextureManager* manager = nullptr;

    // Makes `texture` the owner and fills the surface (from the file in direct mode, else
    // from the texture's system copy).
    void Upload(D3DTexture_class* texture);
    // Copies the owner's existing system copy into the surface again.
    void Reload_From_Copy();
};

class D3DTexture_class : public Texture_class {
  public:
    explicit D3DTexture_class(D3DTextureManager* manager);
    ~D3DTexture_class() override;

    void Make_Resident(int first_level) override;
    void Unload() override;
    void Reupload() override;
    // Makes sure a system copy from `first_level` on exists.
    void Load_System_Copy(int first_level);
    // Frees the system copy (and its bytes from the used bytes).
    void Release_System_Copy();

    VideoTexture_Chunk* Chunk() const { return chunk; }
    // The system copy's pixels of one of its levels (0 = its first level); null without copy.
    uint8_t* System_Level(int level) const;
    int System_Levels() const { return system_levels; }

  private:
    friend class D3DTextureManager;
    friend struct VideoTexture_Chunk;
    D3DTextureManager* device_manager;
    VideoTexture_Chunk* chunk = nullptr;
    uint8_t* system_copy = nullptr; // levels one after another, 2 bytes a texel
    int system_levels = 0;
    uint32_t system_bytes = 0; // counted against the budget
    // What the last Lock_Texture locked (direct mode), so Unlock ends exactly that.
    gpu::Texture* locked_surface = nullptr;
    int locked_level = 0;
    int locked_count = 0;
};

// Chunk statistics of the last Begin_Frame.
struct Texture_Chunk_Statistics {
    int chunks_owned = 0;
    int64_t bytes_owned = 0;
    int free_chunks = 0;
    int64_t free_bytes = 0;
    int free_runs = 0;      // runs of consecutive free chunks
    int64_t idle_bytes = 0; // free chunks and chunks whose owner was not used in 2 frames
};

class D3DTextureManager : public TextureManager {
  public:
    enum : uint32_t { MODE_DIRECT = 1, MODE_KEEP_COPIES = 2 };

    // directory as for TextureManager; system_budget in bytes (the render device uses
    // 8,000,000); device may be null (attach one later with Change_Device).
    D3DTextureManager(const char* directory, uint32_t system_budget, gpu::Device* device);
    ~D3DTextureManager() override;

    void Set_Stage_Texture(Texture_class* texture, int stage) override;
    void Ensure_Loaded(Texture_class* texture) override;
    void Unload_Texture(Texture_class* texture) override;
    void** Lock_Texture(Texture_class* texture, int first_level) override;
    void Unlock_Texture(Texture_class* texture, bool keep_locked_mark, bool upload) override;
    void Begin_Frame() override;
    void Restore_Textures() override;

    // The chunk cache: a chunk for the texture's description (never null; may raise its
    // first level by one when video memory is full of textures drawn in this frame).
    VideoTexture_Chunk* Get_VideoTexture_Simply(D3DTexture_class* texture);
    void Trim_System_Copies();

    // Releases every chunk on the current device, then measures the new one (null: none).
    void Change_Device(gpu::Device* device);
    gpu::Device* Device() const { return device; }

    // The device texture of a stage's current texture (null when none), and of any texture.
    gpu::Texture* Stage_Device_Texture(int stage) const;
    static gpu::Texture* Device_Texture(const Texture_class* texture);

    // Bytes of video memory of `levels` levels from log2 size `top` down.
    int64_t Level_Bytes(int pixel_format, int shape, int top, int levels) const;
    int Size_Table(int pixel_format, int shape, int log2_size) const {
        return size_table[pixel_format][shape][log2_size];
    }
    uint32_t Mode() const { return mode; }
    // Replaces the measured mode (tests and tools that exercise the copy-only path of a
    // device whose textures can be locked). Call before any texture is made resident.
    void Force_Mode(uint32_t new_mode) { mode = new_mode; }
    uint32_t System_Budget() const { return system_budget; }
    uint32_t System_Bytes_Used() const { return system_used; }
    const VideoTexture_Chunk* First_Chunk() const { return first_chunk; }
    int Chunk_Count() const;
    const Texture_Chunk_Statistics& Chunk_Statistics() const { return chunk_statistics; }

  protected:
    Texture_class* New_Texture() override { return new D3DTexture_class(this); }

  private:
    friend class D3DTexture_class;
    friend struct VideoTexture_Chunk;

    void Measure_Device();
    VideoTexture_Chunk* Create_Chunk(int pixel_format, int shape, int log2_size, int levels);
    void Append_Chunk(VideoTexture_Chunk* chunk);
    void Unlink_Chunk(VideoTexture_Chunk* chunk);
    // Clears the owner's bound mark and the chunk's owner.
    static void Take_From_Owner(VideoTexture_Chunk* chunk);
    // Destroys the surface, counts a released chunk and frees the record.
    void Free_Chunk(VideoTexture_Chunk* chunk);
    void Free_All_Chunks();
    bool Is_Protected(const D3DTexture_class* owner) const;

    gpu::Device* device = nullptr;
    VideoTexture_Chunk* first_chunk = nullptr;
    VideoTexture_Chunk* last_chunk = nullptr;
    int size_table[4][TEXTURE_SHAPE_COUNT][TEXTURE_LOCK_TABLE_SIZE] = {};
    uint32_t system_budget;
    uint32_t system_used = 0;
    uint32_t mode = 0;
    Texture_Chunk_Statistics chunk_statistics;
};

/*
 * Gives textures their place in device memory and decides which must yield when it runs short. A
 * texture that is set, loaded or locked passes through Make_Resident, which picks a chunk holding
 * a device surface and has it filled, either directly through surface locks or from a copy in
 * system memory. Texture and chunk point at each other, and the bound mark goes with that link, so
 * Take_From_Owner undoes both sides together. The last use of each texture, compared with the
 * frame counter, steers reuse of chunks and trimming of system copies.
 */
#include "render/device_texture.h"

#include "core/intrusive_list.h"

#include "core/error.h"
#include "core/log.h"

#include <cstring>
#include <string>

namespace {

gpu::Pixel_Format Device_Format(int pixel_format) {
    switch (pixel_format) {
    case TEXTURE_FORMAT_ARGB1555:
        return gpu::Pixel_Format::ARGB1555;
    case TEXTURE_FORMAT_ARGB4444:
        return gpu::Pixel_Format::ARGB4444;
    default:
        return gpu::Pixel_Format::RGB565;
    }
}

// The smallest log2 size a shape can have (1 for shapes 1 and 2, 2 for shapes 3 and 4).
int Shape_Minimum(int shape) {
    return shape == 0 ? 0 : shape <= 2 ? 1 : 2;
}

// Rounds down and goes by the longer side: 64 x 32 gives 6, 1 x 1 gives 0. Lock_Texture uses the
// result as the slot in its table.
int Level_Log2(int width, int height) {
    int side = width > height ? width : height, n = 0;
    while ((1 << (n + 1)) <= side)
        ++n;
    return n;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Textures

D3DTexture_class::D3DTexture_class(D3DTextureManager* manager_)
    : Texture_class(manager_), device_manager(manager_) {}

D3DTexture_class::~D3DTexture_class() {
    // Unload works on the manager's counters and on the chunk, so the manager must still exist
    // when a texture is deleted.
    Unload();
}

uint8_t* D3DTexture_class::System_Level(int level) const {
    if (!system_copy || level < 0 || level >= system_levels)
        return nullptr;
    // Levels lie one after another, largest first, two bytes a texel and without padding. In a
    // copy starting at 64 x 64 with halving sides, level 2 begins at 2 * 64 * 64 + 2 * 32 * 32 =
    // 10240.
    int top = info.used_log2_size - info.system_first_level;
    size_t offset = 0;
    for (int j = 0; j < level; ++j)
        offset += 2 * size_t(Texture_Shape_Width(info.shape, top - j)) *
                  size_t(Texture_Shape_Height(info.shape, top - j));
    return system_copy + offset;
}

void D3DTexture_class::Release_System_Copy() {
    // Tests the pointer as well as the mark, because a copy whose reading failed has memory and
    // counted bytes but no mark yet.
    if (!(info.state & TEXTURE_STATE_SYSTEM_COPY) && !system_copy)
        return;
    Memory_Delete(system_copy);
    system_copy = nullptr;
    system_levels = 0;
    // Gives back exactly what Load_System_Copy added; the zero set next keeps it from being
    // subtracted twice.
    device_manager->system_used -= system_bytes;
    system_bytes = 0;
    info.state &= uint16_t(~TEXTURE_STATE_SYSTEM_COPY);
}

void D3DTexture_class::Unload() {
    Release_System_Copy();
    // The chunk is only set free. It stays in the manager's list with its surface, ready for
    // another texture of the same format and size.
    if (chunk)
        D3DTextureManager::Take_From_Owner(chunk);
}

void D3DTexture_class::Load_System_Copy(int first_level) {
    Texture_Timer_Scope timer(Texture_Timers.file_total);
    // A copy that starts at a smaller level than asked lacks the larger ones and is read anew. One
    // that starts at the asked level or a larger one is kept.
    if (system_copy && info.system_first_level > first_level)
        Release_System_Copy();
    if (system_copy)
        return;
    D3DTextureManager& m = *device_manager;
    ++m.running.copies_loaded;
    info.system_first_level = uint8_t(first_level);
    int top = info.used_log2_size - first_level;
    int levels = info.used_levels - first_level;
    if (levels < 1)
        levels = 1;
    // The budget is charged with the sizes measured on the device, which can differ from the bytes
    // allocated below.
    system_bytes = uint32_t(m.Level_Bytes(info.pixel_format, info.shape, top, levels));
    m.system_used += system_bytes;
    // Makes room before allocating. This texture cannot be chosen itself, since its copy mark is
    // set only at the end.
    m.Trim_System_Copies();

    size_t total = 0;
    for (int j = 0; j < levels; ++j)
        total += 2 * size_t(Texture_Shape_Width(info.shape, top - j)) *
                 size_t(Texture_Shape_Height(info.shape, top - j));
    system_copy = static_cast<uint8_t*>(Memory_New_Zeroed(total));
    system_levels = levels;
    // A custom texture keeps the zeroed memory; its texels come from its user through a lock.
    if (!(info.flags & TEXTURE_FLAG_CUSTOM)) {
        Level_Target targets[TEXTURE_LOCK_TABLE_SIZE];
        for (int j = 0; j < levels; ++j) {
            int w = Texture_Shape_Width(info.shape, top - j);
            targets[j] = {System_Level(j), 2 * w, w, Texture_Shape_Height(info.shape, top - j)};
        }
        try {
            Read_Texels(top, targets, levels);
        } catch (...) {
            // Takes back the memory and the counted bytes, so a failed read leaves the texture as
            // if no copy had been started.
            Release_System_Copy();
            throw;
        }
    }
    info.state |= TEXTURE_STATE_SYSTEM_COPY;
}

void D3DTexture_class::Make_Resident(int first_level) {
    if ((info.state & TEXTURE_STATE_BOUND) || !device_manager->device)
        return;
    Texture_Timer_Scope timer(Texture_Timers.video_total);
    D3DTextureManager& m = *device_manager;
    VideoTexture_Chunk* c = nullptr;
    try {
        // The full copy is read before a chunk is sought, so an unreadable file costs no other
        // texture its chunk in these modes.
        if ((m.mode & D3DTextureManager::MODE_KEEP_COPIES) ||
            !(m.mode & D3DTextureManager::MODE_DIRECT))
            Load_System_Copy(0);
        // The smallest level is the limit: with 5 used levels a request for 9 becomes 4. The next
        // test covers a texture without used levels, where the limit would be -1.
        if (first_level > info.used_levels - 1)
            first_level = info.used_levels - 1;
        if (first_level < 0)
            first_level = 0;
        // Must be stored before the chunk is sought: Get_VideoTexture_Simply reads it and may
        // raise it when memory is short, and Upload then follows the final value.
        info.first_level = uint8_t(first_level);
        c = m.Get_VideoTexture_Simply(this);
        c->Upload(this);
    } catch (const Engine_Error& e) {
        // A chunk taken stays in the cache, free; the texture stays unbound. A texel file
        // that cannot be read is fatal like every device failure.
        if (c)
            D3DTextureManager::Take_From_Owner(c);
        // Errors already worded by the texture manager pass unchanged; others, such as a failed
        // file read, are given its form first.
        if (e.String().rfind("Error in texture manager\n", 0) == 0)
            throw;
        Texture_Fatal_Error("%s", e.Text());
    }
    // Set only after the upload has succeeded, so a bound texture has a filled chunk or, for a
    // custom one, a chunk ready for its user.
    info.state |= TEXTURE_STATE_BOUND;
    ++m.running.bound;
}

void D3DTexture_class::Reupload() {
    if (chunk && (info.state & TEXTURE_STATE_BOUND))
        chunk->Upload(this);
}

// ---------------------------------------------------------------------------------------------
// Chunks

void VideoTexture_Chunk::Upload(D3DTexture_class* t) {
    Texture_Timer_Scope timer(Texture_Timers.video_upload);
    // The link is made before the filling, because Reload_From_Copy finds its texture through
    // owner and Make_Resident undoes a failure through it.
    owner = t;
    t->chunk = this;
    gpu::Device* device = manager->device;
    Texture_Info& info = t->info;
    // Levels left out at the top make the surface smaller: a used size of 8 with first level 1
    // starts at 7, that is 128 texels on the longer side.
    int top = info.used_log2_size - info.first_level;
    if (manager->mode & D3DTextureManager::MODE_DIRECT) {
        if (info.flags & TEXTURE_FLAG_CUSTOM)
            return; // its texels are whatever its user writes through a lock
        Texture_class::Level_Target targets[TEXTURE_LOCK_TABLE_SIZE];
        int locked = 0;
        // All levels are locked together, since Read_Texels fills them in a single call.
        for (; locked < levels; ++locked) {
            gpu::Lock_Info lock;
            if (!device->Lock_Texture(surface, locked, &lock))
                break;
            targets[locked] = {lock.pixels, lock.pitch, lock.width, lock.height};
        }
        if (locked < levels) {
            // Only the levels before the failing one are locked, so only these are unlocked before
            // the error is raised.
            for (int j = 0; j < locked; ++j)
                device->Unlock_Texture(surface, j);
            Texture_Fatal_Error("Can't lock texture surface of %s", t->name.Text());
        }
        try {
            t->Read_Texels(top, targets, levels);
        } catch (...) {
            // The surface must not stay locked when the read fails, because the chunk remains in
            // the cache for other textures.
            for (int j = 0; j < levels; ++j)
                device->Unlock_Texture(surface, j);
            throw;
        }
        for (int j = 0; j < levels; ++j)
            device->Unlock_Texture(surface, j);
        return;
    }
    // Does nothing when a copy with the needed levels is already there.
    t->Load_System_Copy(info.first_level);
    Reload_From_Copy();
}

void VideoTexture_Chunk::Reload_From_Copy() {
    D3DTexture_class* t = owner;
    if (!t || !t->system_copy || !surface)
        return;
    gpu::Device* device = manager->device;
    // Level 0 of the surface is level skip of the copy. A surface starting at level 2 and a copy
    // starting at 0 give 2.
    int skip = t->info.first_level - t->info.system_first_level;
    if (skip < 0)
        skip = 0;
    for (int j = 0; j < levels && skip + j < t->system_levels; ++j) {
        gpu::Lock_Info lock;
        if (!device->Lock_Texture(surface, j, &lock))
            Texture_Fatal_Error("Can't lock texture surface of %s", t->name.Text());
        const uint8_t* source = t->System_Level(skip + j);
        // Copied row by row, because the pitch of the surface may be larger than the 2 * width
        // bytes of a row in the copy.
        for (int y = 0; y < lock.height; ++y)
            std::memcpy(static_cast<uint8_t*>(lock.pixels) + size_t(lock.pitch) * y,
                        source + size_t(2 * lock.width) * y, size_t(2 * lock.width));
        device->Unlock_Texture(surface, j);
    }
}

// ---------------------------------------------------------------------------------------------
// Manager

D3DTextureManager::D3DTextureManager(const char* directory, uint32_t budget, gpu::Device* device_)
    : TextureManager(directory), system_budget(budget) {
    Change_Device(device_);
}

D3DTextureManager::~D3DTextureManager() {
    // Chunks go first, which clears the textures' pointers to them. The textures follow while the
    // manager's counters still exist, as their destructors use these.
    Free_All_Chunks();
    Delete_All_Textures();
}

void D3DTextureManager::Free_All_Chunks() {
    while (first_chunk) {
        VideoTexture_Chunk* c = first_chunk;
        Unlink_Chunk(c);
        // Without this the owner would keep a pointer to a deleted chunk and still count as bound.
        Take_From_Owner(c);
        Free_Chunk(c);
    }
}

void D3DTextureManager::Change_Device(gpu::Device* device_) {
    // Has to run while device is still the old one, for that device must destroy its own surfaces.
    // The textures themselves remain, unbound, and are loaded again on their next use.
    Free_All_Chunks();
    stage_texture[0] = stage_texture[1] = nullptr;
    device = device_;
    mode = 0;
    std::memset(size_table, 0, sizeof size_table);
    // A null device is allowed: the size table stays zero and Make_Resident does nothing.
    if (device)
        Measure_Device();
}

// Creates and destroys one texture of a single level for each format, shape and size, and notes
// how much free memory it took. A zero left in the table means the device refused that
// combination, which the later steps rely on.
void D3DTextureManager::Measure_Device() {
    size_t free_at_start = device->Texture_Memory_Free();
    for (int f = 0; f <= TEXTURE_FORMAT_ARGB4444; ++f) {
        for (int s = 0; s < TEXTURE_SHAPE_COUNT; ++s) {
            for (int l = Shape_Minimum(s); l <= TEXTURE_MAX_LOG2; ++l) {
                size_t before = device->Texture_Memory_Free();
                int w = Texture_Shape_Width(s, l), h = Texture_Shape_Height(s, l);
                gpu::Texture* t = device->Create_Texture(Device_Format(f), w, h, 1);
                if (!t)
                    continue;
                size_t after = device->Texture_Memory_Free();
                device->Destroy_Texture(t);
                // When the free memory does not move, the plain size of two bytes a texel stands
                // in, so a size that works never reads as refused.
                size_table[f][s][l] = before != after ? int(before - after) : 2 * w * h;
            }
        }
    }
    // What the probe found, as information: the device has no paletted format, which no texture
    // of the engine needs.
    static const char* const FORMAT_NAMES[] = {"RGB565", "ARGB1555", "ARGB4444"};
    const auto made_any = [this](int f) {
        for (const auto& shape : size_table[f])
            for (int entry : shape)
                if (entry != 0)
                    return true;
        return false;
    };
    std::string found;
    for (int f = 0; f <= TEXTURE_FORMAT_ARGB4444; ++f)
        if (made_any(f))
            found += std::string(found.empty() ? "" : ", ") + FORMAT_NAMES[f];
    Log_Printf("Texture formats: %s (no paletted format, none is needed)\n",
               found.empty() ? "none" : found.c_str());
    // Finds the largest size up to which every format and shape could be made, stopping at the
    // first gap. If all work at 11 and one fails at 12, the result is 11, even if 13 works again.
    int largest = -1;
    for (int n = 0; n <= TEXTURE_MAX_LOG2; ++n) {
        bool all = true;
        for (int f = 0; f <= TEXTURE_FORMAT_ARGB4444 && all; ++f)
            for (int s = 0; s < TEXTURE_SHAPE_COUNT && all; ++s)
                if (n >= Shape_Minimum(s) && size_table[f][s][n] == 0)
                    all = false;
        if (!all)
            break;
        largest = n;
    }
    if (largest < 0)
        Texture_Fatal_Error("Can't allocate any texture mip");
    largest_log2_size = largest;

    // A trial lock at the largest size decides whether texels can be written straight into
    // surfaces; if not, uploads go through system copies.
    int side = 1 << largest;
    if (gpu::Texture* test = device->Create_Texture(gpu::Pixel_Format::RGB565, side, side, 1)) {
        gpu::Lock_Info lock;
        if (device->Lock_Texture(test, 0, &lock)) {
            mode |= MODE_DIRECT;
            device->Unlock_Texture(test, 0);
        }
        device->Destroy_Texture(test);
    }
    // With more system memory allowed than the device had free before the probe, copies are kept
    // even when direct writing works.
    if (system_budget > free_at_start)
        mode |= MODE_KEEP_COPIES;
}

int64_t D3DTextureManager::Level_Bytes(int pixel_format, int shape, int top, int levels) const {
    if (pixel_format < 0 || pixel_format > 3 || shape < 0 || shape >= TEXTURE_SHAPE_COUNT)
        return 0;
    int64_t bytes = 0;
    // Levels outside the table add nothing: top 3 with 5 levels counts sizes 3, 2, 1 and 0 and
    // skips -1.
    for (int j = 0; j < levels; ++j)
        if (top - j >= 0 && top - j <= TEXTURE_MAX_LOG2)
            bytes += size_table[pixel_format][shape][top - j];
    return bytes;
}

int D3DTextureManager::Chunk_Count() const {
    int n = 0;
    for (const VideoTexture_Chunk* c = first_chunk; c; c = c->next)
        ++n;
    return n;
}

gpu::Texture* D3DTextureManager::Device_Texture(const Texture_class* texture) {
    const D3DTexture_class* t = static_cast<const D3DTexture_class*>(texture);
    return t && t->chunk ? t->chunk->surface : nullptr;
}

gpu::Texture* D3DTextureManager::Stage_Device_Texture(int stage) const {
    return Device_Texture(Stage_Texture(stage));
}

// Returns a chunk even when the device refuses the surface. The caller tests surface, then either
// appends the chunk to the list or hands it to Free_Chunk.
VideoTexture_Chunk* D3DTextureManager::Create_Chunk(int pixel_format, int shape, int log2_size,
                                                    int levels) {
    if (shape < 0 || shape >= TEXTURE_SHAPE_COUNT)
        Texture_Fatal_Error("Error in Make_Surface_Description");
    VideoTexture_Chunk* c = new VideoTexture_Chunk;
    c->manager = this;
    c->pixel_format = uint8_t(pixel_format);
    c->shape = uint8_t(shape);
    c->log2_size = uint8_t(log2_size);
    c->levels = uint8_t(levels);
    c->surface =
        device->Create_Texture(Device_Format(pixel_format), Texture_Shape_Width(shape, log2_size),
                               Texture_Shape_Height(shape, log2_size), levels);
    if (c->surface) {
        c->size = int32_t(Level_Bytes(pixel_format, shape, log2_size, levels));
        ++running.chunks_created;
    }
    return c;
}

void D3DTextureManager::Append_Chunk(VideoTexture_Chunk* c) {
    List_Append(first_chunk, last_chunk, c);
}

void D3DTextureManager::Unlink_Chunk(VideoTexture_Chunk* c) {
    List_Unlink(first_chunk, last_chunk, c);
}

void D3DTextureManager::Take_From_Owner(VideoTexture_Chunk* c) {
    // A free chunk is left as it is. The surface and the place in the list are kept in either
    // case.
    if (D3DTexture_class* owner = c->owner) {
        owner->info.state &= uint16_t(~TEXTURE_STATE_BOUND);
        owner->chunk = nullptr;
        c->owner = nullptr;
    }
}

// The chunk must already be out of the list and without an owner. Its surface may be null after a
// refused creation.
void D3DTextureManager::Free_Chunk(VideoTexture_Chunk* c) {
    if (c->surface && device)
        device->Destroy_Texture(c->surface);
    ++running.chunks_released;
    delete c;
}

// Textures on a stage and render targets must keep their chunks however old their last use is. The
// owner must not be null.
bool D3DTextureManager::Is_Protected(const D3DTexture_class* owner) const {
    return owner == stage_texture[0] || owner == stage_texture[1] ||
           (owner->info.flags & TEXTURE_FLAG_TARGET);
}

// Tries the cheapest way first: a free chunk of the same kind, then one long unused, then a new
// surface, then one idle for a shorter time. Only when all these fail does it destroy other
// chunks. The result has no owner; Upload sets it.
VideoTexture_Chunk* D3DTextureManager::Get_VideoTexture_Simply(D3DTexture_class* t) {
    Texture_Info& info = t->info;
    int top = info.used_log2_size - info.first_level;
    int levels = info.used_levels - info.first_level;
    auto matches = [&](const VideoTexture_Chunk* c) {
        return c->pixel_format == info.pixel_format && c->shape == info.shape &&
               c->log2_size == top && c->levels == levels;
    };
    auto take = [](VideoTexture_Chunk* c) {
        Take_From_Owner(c);
        return c;
    };

    VideoTexture_Chunk* remembered = nullptr;
    for (VideoTexture_Chunk* c = first_chunk; c; c = c->next) {
        if (!matches(c))
            continue;
        if (!c->owner)
            return c;
        // Remembers the matching chunk unused for longest, leaving out those used in this frame or
        // the one before. In frame 50 the last use must be 48 or earlier.
        if (!Is_Protected(c->owner) && c->owner->info.last_use < frame_counter - 1 &&
            (!remembered || c->owner->info.last_use < remembered->owner->info.last_use))
            remembered = c;
    }
    // Past 100 idle frames, reuse is preferred to taking more memory. In frame 500 a last use of
    // 399 qualifies and 400 does not.
    if (remembered && remembered->owner->info.last_use + 100 < frame_counter)
        return take(remembered);

    VideoTexture_Chunk* made = Create_Chunk(info.pixel_format, info.shape, top, levels);
    if (made->surface) {
        Append_Chunk(made);
        return made;
    }
    Free_Chunk(made);
    if (remembered)
        return take(remembered);

    int64_t needed = Level_Bytes(info.pixel_format, info.shape, top, levels);
    bool raised = false, destroyed = false;
    for (;;) {
        // One above the current frame, so even textures used in this frame can be chosen if
        // nothing older is left.
        uint32_t best = frame_counter + 1;
        VideoTexture_Chunk* victim = nullptr;
        for (VideoTexture_Chunk* c = first_chunk; c; c = c->next) {
            if (c->owner) {
                if (!Is_Protected(c->owner) && c->owner->info.last_use < best) {
                    victim = c;
                    best = c->owner->info.last_use;
                }
            } else if (!victim || victim->size < c->size) {
                victim = c;
                if (c->size >= needed)
                    break;
                // No last use is below 0, so from here on an owned chunk cannot displace the free
                // one.
                best = 0;
            }
        }
        if (!victim) {
            // Everything that could go is gone: the memory given back may hold the texture
            // even when the size table said the destroyed chunks were smaller.
            if (destroyed) {
                // Cleared so that this last attempt happens once; if it fails too, the error
                // follows.
                destroyed = false;
                made = Create_Chunk(info.pixel_format, info.shape,
                                    info.used_log2_size - info.first_level,
                                    info.used_levels - info.first_level);
                if (made->surface) {
                    Append_Chunk(made);
                    return made;
                }
                Free_Chunk(made);
            }
            Texture_Fatal_Error("Can't find any chunk for texture");
        }
        // The best choice was used in this or the previous frame and is probably needed again.
        // Before giving it up, the request is made smaller, once, by dropping its largest level,
        // and the search starts over.
        if (victim->owner && victim->owner->info.last_use >= frame_counter - 1 && !raised &&
            info.used_log2_size > info.first_level) {
            raised = true;
            // At least one level must remain. With 7 levels from 128 texels, the texture goes on
            // with 6 from 64.
            if (info.used_levels - (info.first_level + 1) >= 1)
                ++info.first_level;
            continue;
        }
        needed -= victim->size;
        Unlink_Chunk(victim);
        Take_From_Owner(victim);
        Free_Chunk(victim);
        destroyed = true;
        // Goes on destroying until the sizes given back cover the request: four chunks of 2048 for
        // 8192. If creation then still fails, needed stays at or below zero and each further chunk
        // is followed by a new attempt.
        if (needed > 0)
            continue;
        // Computed again because first_level may have been raised since the start.
        top = info.used_log2_size - info.first_level;
        levels = info.used_levels - info.first_level;
        made = Create_Chunk(info.pixel_format, info.shape, top, levels);
        if (made->surface) {
            Append_Chunk(made);
            return made;
        }
        Free_Chunk(made);
    }
}

// Releases the copies unused for longest until the budget is met. It is a soft limit: when only
// bound, locked or recently used copies are left, the total stays above it.
void D3DTextureManager::Trim_System_Copies() {
    while (system_used > system_budget) {
        D3DTexture_class* oldest = nullptr;
        for (Texture_class* texture : textures) {
            D3DTexture_class* t = static_cast<D3DTexture_class*>(texture);
            uint16_t state = t->info.state;
            if (!(state & TEXTURE_STATE_SYSTEM_COPY) ||
                (state & (TEXTURE_STATE_BOUND | TEXTURE_STATE_LOCKED)))
                continue;
            if (t->info.last_use < frame_counter - 1 &&
                (!oldest || t->info.last_use < oldest->info.last_use))
                oldest = t;
        }
        if (!oldest)
            return;
        oldest->Release_System_Copy();
    }
}

void D3DTextureManager::Set_Stage_Texture(Texture_class* texture, int stage) {
    D3DTexture_class* t = static_cast<D3DTexture_class*>(texture);
    // Stage -1 only loads the texture, without touching a stage or its last use.
    if (stage == -1) {
        if (t && !(t->info.state & TEXTURE_STATE_BOUND))
            t->Make_Resident(0);
        return;
    }
    if (stage != 0 && stage != 1)
        return;
    gpu::Texture* surface = nullptr;
    if (t) {
        // Runs before the stage entry changes, so the texture still on the stage cannot lose its
        // chunk to this one.
        if (!(t->info.state & TEXTURE_STATE_BOUND))
            t->Make_Resident(0);
        ++running.stage_changes;
        surface = Device_Texture(t);
        // This time stamp is what chunk reuse and trimming go by. A null texture skips it and just
        // empties the stage.
        t->info.last_use = frame_counter;
    }
    stage_texture[stage] = t;
    // The drawing device has one texture stage in its state; stage 1 is kept for the caller.
    if (stage == 0 && device) {
        // The state is read, changed in one field and written back, so the other settings survive.
        gpu::Render_State state = device->State();
        state.texture = surface;
        device->Set_State(state);
    }
}

void D3DTextureManager::Ensure_Loaded(Texture_class* texture) {
    if (texture && !(texture->info.state & TEXTURE_STATE_BOUND))
        texture->Make_Resident(0);
}

void D3DTextureManager::Unload_Texture(Texture_class* texture) {
    // Render targets keep their chunk and copy here.
    if (!texture || (texture->info.flags & TEXTURE_FLAG_TARGET))
        return;
    texture->Unload();
}

void** D3DTextureManager::Lock_Texture(Texture_class* texture, int first_level) {
    lock_in_progress = 1;
    D3DTexture_class* t = static_cast<D3DTexture_class*>(texture);
    if (!t || !device)
        return nullptr;
    // first_level matters only for a texture not yet bound; a bound one is locked with the levels
    // it has.
    if (!(t->info.state & TEXTURE_STATE_BOUND))
        t->Make_Resident(first_level);
    // Protects the system copy from trimming while its user holds pointers into it.
    t->info.state |= TEXTURE_STATE_LOCKED;
    for (void*& p : lock_table)
        p = nullptr;
    int levels = t->info.used_levels - t->info.first_level;
    if (mode & MODE_DIRECT) {
        gpu::Texture* surface = t->chunk->surface;
        for (int j = 0; j < levels; ++j) {
            gpu::Lock_Info lock;
            if (!device->Lock_Texture(surface, j, &lock)) {
                // Undoes the locks already made before the error is raised.
                for (int k = 0; k < j; ++k)
                    device->Unlock_Texture(surface, k);
                Texture_Fatal_Error("Can't lock texture %s", t->name.Text());
            }
            // Slots go by size, not by level number: a 64 x 32 level is found in slot 6 whatever
            // the first level is, and sizes the surface lacks stay null.
            lock_table[Level_Log2(lock.width, lock.height)] = lock.pixels;
        }
        // Remembered so that Unlock_Texture can tell whether the chunk still holds the surface
        // that was locked.
        t->locked_surface = surface;
        t->locked_count = levels;
    } else {
        // Without direct access the user writes into the system copy; the surface changes only
        // when Unlock_Texture is asked to upload.
        if (!t->system_copy)
            t->Load_System_Copy(t->info.first_level);
        int skip = t->info.first_level - t->info.system_first_level;
        int top = t->info.used_log2_size - t->info.first_level;
        for (int j = 0; j < levels && skip + j < t->system_levels; ++j)
            lock_table[Level_Log2(Texture_Shape_Width(t->info.shape, top - j),
                                  Texture_Shape_Height(t->info.shape, top - j))] =
                t->System_Level(skip + j);
        t->locked_surface = nullptr;
        t->locked_count = 0;
    }
    return lock_table;
}

void D3DTextureManager::Unlock_Texture(Texture_class* texture, bool keep_locked_mark, bool upload) {
    lock_in_progress = 0;
    D3DTexture_class* t = static_cast<D3DTexture_class*>(texture);
    if (!t)
        return;
    // If the texture has lost or changed its chunk since the lock, the remembered surface may be
    // gone and is not touched.
    if (t->locked_surface && t->chunk && t->chunk->surface == t->locked_surface && device)
        for (int j = 0; j < t->locked_count; ++j)
            device->Unlock_Texture(t->locked_surface, j);
    t->locked_surface = nullptr;
    t->locked_count = 0;
    // In direct mode the user wrote into the surface itself, so nothing has to be carried over.
    if (upload && !(mode & MODE_DIRECT) && t->chunk)
        t->chunk->Reload_From_Copy();
    // A mark that is kept goes on shielding the system copy from trimming.
    if (!keep_locked_mark)
        t->info.state &= uint16_t(~TEXTURE_STATE_LOCKED);
}

void D3DTextureManager::Begin_Frame() {
    TextureManager::Begin_Frame();
    Texture_Chunk_Statistics s;
    bool in_run = false;
    for (const VideoTexture_Chunk* c = first_chunk; c; c = c->next) {
        if (c->owner) {
            ++s.chunks_owned;
            s.bytes_owned += c->size;
            // Idle bytes are those of owned chunks unused since before the previous frame, plus
            // the free ones added below.
            if (c->owner->info.last_use < frame_counter - 1)
                s.idle_bytes += c->size;
            in_run = false;
        } else {
            ++s.free_chunks;
            s.free_bytes += c->size;
            s.idle_bytes += c->size;
            // Counts unbroken rows of free chunks in list order: owned, free, free, owned, free
            // makes three free chunks in two runs.
            if (!in_run)
                ++s.free_runs;
            in_run = true;
        }
    }
    chunk_statistics = s;
}

void D3DTextureManager::Restore_Textures() {
    // The drawing device never loses its surfaces; every bound texture is filled again.
    TextureManager::Restore_Textures();
}

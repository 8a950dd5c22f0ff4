// Reader of the ".mt" texture files: the header when a texture is first asked for, the texels
// of its mip levels when it is first drawn.
//
// All numbers little-endian.
//   offset  size  field
//   0       4     magic 328088 (0x00050198; bytes 98 01 05 00)
//   4       1     flags byte: bit 0 adds texture flag 0x20000000; bits 1-2 the header code
//                 (0..2, 3 refused); bits 3-4: 0 nothing, 1 adds 0x40000000, 2 adds 0x8000000,
//                 3 refused; bit 5 adds 0x4000000; bits 6-7 not read
//   5       1     pixel format: 0 RGB565, 1 ARGB1555, 2 ARGB4444 (others refused; 1 and 2 add
//                 0x800000)
//   6       1     mip levels stored (1 .. log2 of the larger side + 1)
//   7       1     mip levels to use (not more than stored)
//   8       2     width in texels
//   10      2     kind code (1: never larger than 64 texels)
//   12      2     height in texels
//   14      1     header byte, carried in the texture's info
//   15      1     not read
//   16      ...   mip levels, largest first, 16-bit texels, rows top first, no padding
// Sizes are powers of two from 1 to 1024, equal (shape 0), height twice the width (shape 1)
// or width twice the height (shape 2). Level i starts at 16 + 2 x (T + T/4 + ... over the i
// levels before it), T = width x height; a level is max(1, width >> i) x max(1, height >> i)
// texels. The data must hold every stored level: a shorter file is refused when its header is
// read (code 0), so the texel reader never reads past the data.
#include "core/error.h"
#include "core/file.h"
#include "core/load_sign.h"
#include "core/memory.h"
#include "render/texture_manager.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t TEXTURE_MAGIC = 328088;
constexpr int HEADER_SIZE = 16;

int Log2_Exact(int value) {
    for (int n = 0; n <= TEXTURE_MAX_LOG2; ++n)
        if ((1 << n) == value)
            return n;
    return -1;
}

int Max1(int v) {
    return v > 0 ? v : 1;
}

// Holds the load sign back while texels are read.
struct Load_Sign_Suppressor {
    Load_Sign_Suppressor() { Suppress_Load_Sign(true); }
    ~Load_Sign_Suppressor() { Suppress_Load_Sign(false); }
};

// Closes a loose texture file on every way out.
struct Texture_File_Guard {
    TextureManager* manager;
    Texture_class* texture;
    FileClass* file = nullptr;
    ~Texture_File_Guard() { manager->Close_Texture_File(texture, file); }
};

bool File_Part_Has_P_Prefix(const char* name) {
    const char* part = name;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/')
            part = p + 1;
    return (part[0] == 'p' || part[0] == 'P') && part[1] == '_';
}

// The file texel (along one axis) that fills target texel i: beyond the `visible` texels the
// image repeats, or mirrors once when `mirrored`; the result is scaled by the level's shift
// and kept inside the file's `full` texels.
int Source_Texel(int i, int visible, int full, int shift, bool mirrored) {
    int s = i;
    if (s >= visible)
        s = mirrored ? 2 * visible - 1 - i : i % visible;
    if (s < 0)
        s = 0;
    return std::min(s << shift, full - 1);
}

} // namespace

void Texture_class::Read_Header(const char* key, uint32_t flags) {
    name.Assign_Text(key);
    info.flags = flags;
    manager->Resolve_Texture_File(this);

    uint8_t h[HEADER_SIZE];
    {
        Texture_File_Guard guard{manager, this};
        try {
            int32_t start = 0;
            guard.file = manager->Open_Texture_File(this, &start);
            if (!guard.file)
                throw TEXTURE_ERROR_FILE;
            if (info.state & TEXTURE_STATE_IN_CONTAINER)
                ++Container_Textures_Loaded;
            else
                file_data_size = guard.file->Size();
            Texture_Bytes_Loaded += file_data_size;
            if (file_data_size < HEADER_SIZE || !guard.file->Seek(start) ||
                !guard.file->Read(h, HEADER_SIZE))
                throw TEXTURE_ERROR_FILE;
        } catch (const Engine_Error&) {
            throw TEXTURE_ERROR_FILE;
        }
    }
    uint32_t magic =
        uint32_t(h[0]) | uint32_t(h[1]) << 8 | uint32_t(h[2]) << 16 | uint32_t(h[3]) << 24;
    if (magic != TEXTURE_MAGIC)
        throw TEXTURE_ERROR_MAGIC;
    int flags_byte = h[4];
    int format = h[5];
    int stored = h[6];
    int to_use = h[7];
    int w = h[8] | h[9] << 8;
    int kind = h[10] | h[11] << 8;
    int ht = h[12] | h[13] << 8;

    int shape;
    if (w == ht)
        shape = 0;
    else if (ht == 2 * w)
        shape = 1;
    else if (w == 2 * ht)
        shape = 2;
    else
        throw TEXTURE_ERROR_VALUE;
    int log2 = Log2_Exact(w > ht ? w : ht);
    if (log2 < 0)
        throw TEXTURE_ERROR_VALUE;
    if (to_use > stored)
        throw TEXTURE_ERROR_VALUE;
    // A file must store at least one level and no more than its size has.
    if (stored < 1 || stored > log2 + 1)
        throw TEXTURE_ERROR_VALUE;
    if (format > TEXTURE_FORMAT_ARGB4444)
        throw TEXTURE_ERROR_VALUE;
    int bits34 = (flags_byte >> 3) & 3;
    int header_code = (flags_byte >> 1) & 3;
    if (bits34 == 3 || header_code == 3)
        throw TEXTURE_ERROR_VALUE;

    // Every stored level must lie inside the data.
    {
        int64_t offset = HEADER_SIZE, count = int64_t(w) * ht;
        for (int i = 0; i < stored; ++i) {
            int64_t texels = int64_t(Max1(w >> i)) * Max1(ht >> i);
            if (offset + 2 * texels > file_data_size)
                throw TEXTURE_ERROR_FILE;
            offset += 2 * count;
            count /= 4;
        }
    }

    if (flags_byte & 1)
        info.flags |= TEXTURE_FLAG_HEADER_BIT_0;
    if (bits34 == 1)
        info.flags |= TEXTURE_FLAG_HEADER_BITS_1;
    if (bits34 == 2)
        info.flags |= TEXTURE_FLAG_HEADER_BITS_2;
    if (flags_byte & 0x20)
        info.flags |= TEXTURE_FLAG_HEADER_BIT_5;
    if (format == TEXTURE_FORMAT_ARGB1555 || format == TEXTURE_FORMAT_ARGB4444)
        info.flags |= TEXTURE_FLAG_ALPHA;
    info.header_code = uint8_t(header_code);
    info.pixel_format = uint8_t(format);
    info.kind_code = uint16_t(kind);
    info.header_byte = h[14];
    info.file_levels = uint8_t(stored);
    info.first_level = 0;
    info.not_square = w != ht;
    file_width = uint16_t(w);
    file_height = uint16_t(ht);

    // Doubling: the shape after mirroring across one or both directions.
    int doubling = 0;
    uint32_t doubling_bits = flags & TEXTURE_FLAG_DOUBLING;
    int new_shape = shape;
    if (doubling_bits == TEXTURE_FLAG_DOUBLING) {
        doubling = 1;
    } else if (doubling_bits == TEXTURE_FLAG_DOUBLE_HEIGHT) {
        static const int shapes[3] = {1, 3, 0}, doublings[3] = {1, 1, 0};
        new_shape = shapes[shape];
        doubling = doublings[shape];
    } else if (doubling_bits == TEXTURE_FLAG_DOUBLE_WIDTH) {
        static const int shapes[3] = {2, 0, 4}, doublings[3] = {1, 0, 1};
        new_shape = shapes[shape];
        doubling = doublings[shape];
    }
    // A doubling that would pass 1024 texels is not done at all: the texture is the file as
    // it is (same shape, not mirrored).
    if (log2 + doubling > TEXTURE_MAX_LOG2) {
        doubling = 0;
        new_shape = shape;
        doubling_bits = 0;
    }
    mirror_flags = doubling_bits;
    info.shape = uint8_t(new_shape);
    info.doubling = uint16_t(doubling);
    info.log2_size = uint8_t(log2 + doubling);

    manager->Apply_Size_Limit(info, to_use);
    if (File_Part_Has_P_Prefix(key))
        info.flags |= TEXTURE_FLAG_P_NAME;
}

void Texture_class::Level_Offsets(int32_t offsets[TEXTURE_LOCK_TABLE_SIZE]) const {
    for (int i = 0; i < TEXTURE_LOCK_TABLE_SIZE; ++i)
        offsets[i] = -1;
    int file_log2 = info.log2_size - info.doubling;
    int64_t offset = HEADER_SIZE, count = int64_t(file_width) * file_height;
    for (int i = 0; i < info.file_levels && file_log2 - i >= 0; ++i) {
        offsets[file_log2 - i] = int32_t(offset);
        offset += 2 * count;
        count /= 4;
    }
}

bool Texture_class::Has_Texel_File() const {
    if (info.flags & TEXTURE_FLAG_CUSTOM)
        return false;
    return !((info.flags & TEXTURE_FLAG_HEADER_BITS_1) && name.Equals_Text("null"));
}

void Texture_class::Read_Texels(int top_log2, const Level_Target* levels, int count) {
    Texture_Timer_Scope timer(Texture_Timers.file_read);
    if (!Has_Texel_File()) {
        for (int j = 0; j < count; ++j)
            for (int y = 0; y < levels[j].height; ++y)
                std::memset(static_cast<uint8_t*>(levels[j].pixels) +
                                size_t(y) * size_t(levels[j].pitch),
                            0, 2 * size_t(levels[j].width));
        return;
    }
    Load_Sign_Suppressor suppress;
    int32_t offsets[TEXTURE_LOCK_TABLE_SIZE];
    Level_Offsets(offsets);
    Texture_File_Guard guard{manager, this};
    int32_t start = 0;
    guard.file = manager->Open_Texture_File(this, &start);
    uint8_t* scratch = nullptr;
    try {
        for (int j = 0; j < count; ++j) {
            const Level_Target& target = levels[j];
            int surface_log2 = top_log2 - j;
            int file_level = info.log2_size - surface_log2;
            // A device smaller than the texture can leave its one used level below the levels
            // the file stores (Apply_Size_Limit keeps at least one level): that level is
            // sampled from the smallest stored level, every 2^shift-th texel of it.
            int shift = 0;
            if (file_level >= info.file_levels && info.file_levels > 0) {
                shift = file_level - (info.file_levels - 1);
                file_level = info.file_levels - 1;
            }
            int file_log2 = info.log2_size - info.doubling - file_level;
            if (file_level < 0 || file_level >= info.file_levels || file_log2 < 0 ||
                file_log2 >= TEXTURE_LOCK_TABLE_SIZE || offsets[file_log2] < 0)
                Throw_Format("Texture %s: level %d is not stored", name.Text(), surface_log2);
            // The stored level read, and the level the surface shows (the same without shift).
            int fw = Max1(file_width >> file_level), fh = Max1(file_height >> file_level);
            int vw = Max1(file_width >> (file_level + shift));
            int vh = Max1(file_height >> (file_level + shift));
            int row_bytes = 2 * fw;
            if (!guard.file->Seek(start + offsets[file_log2]))
                Throw_Format("Texture %s: cannot seek", name.Text());
            if (!mirror_flags && !shift && target.width == fw && target.height == fh &&
                target.pitch == row_bytes) {
                guard.file->Read(target.pixels, row_bytes * fh);
                continue;
            }
            scratch = static_cast<uint8_t*>(Memory_New(size_t(row_bytes) * fh));
            guard.file->Read(scratch, row_bytes * fh);
            const uint16_t* source = reinterpret_cast<const uint16_t*>(scratch);
            for (int y = 0; y < target.height; ++y) {
                const int sy = Source_Texel(y, vh, fh, shift,
                                            (mirror_flags & TEXTURE_FLAG_DOUBLE_HEIGHT) != 0);
                uint8_t* row = static_cast<uint8_t*>(target.pixels) + size_t(target.pitch) * y;
                if (!shift && target.width == fw) {
                    std::memcpy(row, source + size_t(sy) * fw, size_t(row_bytes));
                    continue;
                }
                for (int x = 0; x < target.width; ++x) {
                    const int sx = Source_Texel(x, vw, fw, shift,
                                                (mirror_flags & TEXTURE_FLAG_DOUBLE_WIDTH) != 0);
                    uint16_t texel = source[size_t(sy) * fw + sx];
                    std::memcpy(row + 2 * x, &texel, 2);
                }
            }
            Memory_Delete(scratch);
            scratch = nullptr;
        }
    } catch (...) {
        Memory_Delete(scratch);
        throw;
    }
}

// TextureManager: owns every texture of the program.
//
// A texture is asked for by file name and comes back as a handle (the Texture_class pointer);
// the same name asked twice gives the same texture with one more reference, and the last
// Release_Texture deletes it. Names resolve through the container "textures.trf" (signature
// "TEXR") in the manager's directory first, then through the search paths of "textures.dat"
// (section "TEXTURE_PATHS", extension "mt"). The header of a texture file is read at once
// (texture_file.h); its texels only when the texture is first drawn, by the implementation
// over the drawing device (device_texture.h).
//
// A name that cannot be loaded falls back to "no.mt", and when that fails too to the built-in
// texture "null" (one per combination of the two doubling flags); loading failures never leave
// the manager. Fatal failures of the implementation go through Texture_Fatal_Error, which
// throws "Error in texture manager\n" + text as an Engine_Error.
//
// Keys: the name lower-cased (A-Z only) with the extension of its file part replaced by "mt"
// (".mt" appended when it has none); a directory part stays in the key. The name table has
// 256 buckets (Hash_Text of the key & 255), chains of Global_Node_Pool nodes, newest first.
//
// One process-wide pointer names the current manager (Current_Texture_Manager); the last
// manager built sets it and its destructor clears it. Main thread only.
#pragma once

#include "core/container_file.h"
#include "core/darray.h"
#include "core/memory.h"
#include "core/path_list.h"
#include "core/string_class.h"

#include <cstdint>

class FileClass;
class TextureManager;
struct Pool_Node;

// Failures of loading a texture, thrown by value inside the texture module and caught by the
// manager (they never leave it).
enum TextureWork_Error_Type : int {
    TEXTURE_ERROR_FILE = 0,  // the file could not be opened or read
    TEXTURE_ERROR_MAGIC = 3, // the file does not begin with the texture magic
    TEXTURE_ERROR_VALUE = 4, // a header value or size is not allowed
};

// Pixel formats of textures.
enum : uint8_t {
    TEXTURE_FORMAT_RGB565 = 0,
    TEXTURE_FORMAT_ARGB1555 = 1,
    TEXTURE_FORMAT_ARGB4444 = 2,
    TEXTURE_FORMAT_PALETTED = 3, // not supported by the drawing device; never made
};

// Shapes: width x height of the full texture for a log2 size L.
//   0: 2^L x 2^L   1: 2^(L-1) x 2^L   2: 2^L x 2^(L-1)   3: 2^(L-2) x 2^L   4: 2^L x 2^(L-2)
constexpr int TEXTURE_SHAPE_COUNT = 5;
constexpr int TEXTURE_MAX_LOG2 = 10;
constexpr int TEXTURE_LOCK_TABLE_SIZE = TEXTURE_MAX_LOG2 + 1;

// Texture flags. The caller's bits are kept as given; the manager adds its own.
enum : uint32_t {
    TEXTURE_FLAG_CUSTOM = 0x80000000u,        // made by Create_Texture: no file
    TEXTURE_FLAG_HEADER_BITS_1 = 0x40000000u, // file flags bits 3-4 = 1; also on "null"
    TEXTURE_FLAG_HEADER_BIT_0 = 0x20000000u,  // file flags bit 0
    TEXTURE_FLAG_TARGET = 0x10000000u,        // caller: drawing target, never unloaded
    TEXTURE_FLAG_HEADER_BITS_2 = 0x8000000u,  // file flags bits 3-4 = 2
    TEXTURE_FLAG_HEADER_BIT_5 = 0x4000000u,   // file flags bit 5
    TEXTURE_FLAG_P_NAME = 0x1000000u,         // file part of the name begins with "p_"/"P_"
    TEXTURE_FLAG_ALPHA = 0x800000u,           // ARGB1555 or ARGB4444
    TEXTURE_FLAG_DOUBLE_WIDTH = 0x400000u,    // caller: right half mirrors the left
    TEXTURE_FLAG_DOUBLE_HEIGHT = 0x200000u,   // caller: bottom half mirrors the top
    TEXTURE_FLAG_DOUBLING = TEXTURE_FLAG_DOUBLE_WIDTH | TEXTURE_FLAG_DOUBLE_HEIGHT,
};

// State bits of a texture.
enum : uint16_t {
    TEXTURE_STATE_BOUND = 0x1,          // owns a video chunk
    TEXTURE_STATE_LOCKED = 0x2,         // locked mark (keeps the system copy from trimming)
    TEXTURE_STATE_IN_CONTAINER = 0x20,  // found in "textures.trf"
    TEXTURE_STATE_SYSTEM_COPY = 0x1000, // has a system-memory copy
};

// The public part of a texture (Get_Texture_Info). Other parts read shape, format, flags,
// used log2 size and first level; the render device keeps its batch index here, and users may
// reset the header code.
struct Texture_Info {
    uint8_t shape = 0;
    uint8_t pixel_format = 0;
    uint8_t header_code = 0; // file flags bits 1-2
    uint8_t log2_size = 0;   // larger side of the full texture, doubling included
    uint32_t flags = 0;
    uint16_t batch_index = 0;
    uint16_t doubling = 0; // 1: log2 size is one above the file's
    uint16_t kind_code = 0;
    uint16_t header_byte = 0;  // byte 14 of the file
    int8_t used_log2_size = 0; // after the device's limit
    int8_t used_levels = 1;    // mip levels kept, at least 1
    uint8_t first_level = 0;   // largest levels left out in video memory
    uint8_t system_first_level = 0;
    uint8_t* palette = nullptr; // paletted textures only; never used on this device
    uint8_t file_levels = 0;    // levels stored in the file
    uint8_t not_square = 0;     // the file's width and height differ
    uint16_t state = 0;
    int32_t reference_count = 0;
    uint32_t last_use = 0; // frame counter when last set on a stage
    int32_t index = 0;     // list position when added (an upper bound later)
};

// Width and height of a texture of this shape and log2 size (sides below 1 texel count as 1).
int Texture_Shape_Width(int shape, int log2_size);
int Texture_Shape_Height(int shape, int log2_size);

class Texture_class : public Engine_Allocated {
  public:
    explicit Texture_class(TextureManager* manager);
    virtual ~Texture_class();
    Texture_class(const Texture_class&) = delete;
    Texture_class& operator=(const Texture_class&) = delete;

    // Makes the texture resident in video memory from the given first level (the device
    // implementation; empty here).
    virtual void Make_Resident(int first_level) {}
    // Gives up the system copy and the video chunk (empty here).
    virtual void Unload() {}
    // Uploads a bound texture again after its video surface was lost (empty here).
    virtual void Reupload() {}

    // Fills a new texture from its file's header (texture_file.cpp). Throws
    // TextureWork_Error_Type.
    void Read_Header(const char* key, uint32_t flags);
    // The start of each stored level in the file's data, indexed by the level's log2 size
    // (entries of levels not stored are -1).
    void Level_Offsets(int32_t offsets[TEXTURE_LOCK_TABLE_SIZE]) const;

    // One level of a destination surface.
    struct Level_Target {
        void* pixels;
        int pitch; // bytes from one row to the next
        int width;
        int height;
    };
    // Reads the texels of `count` surface levels from the file, the first of log2 size
    // `top_log2` (the texture's log2 size after the device limit and first level), mirrored
    // as the doubling flags ask; a surface level below the file's stored levels (a small
    // device) is sampled from the smallest stored level. Sets the load sign's suppress flag
    // while it reads. Throws the file's Engine_Error text when the file cannot be read. A
    // texture without a file (the last-resort "null" texture, or one made by Create_Texture)
    // gets zero texels.
    void Read_Texels(int top_log2, const Level_Target* levels, int count);
    // False for the textures that no file stands behind.
    bool Has_Texel_File() const;

    const String_class& Name() const { return name; }

    String_class name;
    int32_t file_location = 0; // container offset, or the search-path directory index
    Texture_Info info;

    // Reading state kept from the header (not part of the info record).
    uint16_t file_width = 0;
    uint16_t file_height = 0;
    uint32_t mirror_flags = 0; // doubling flags that took effect
    int32_t file_data_size = 0;

  protected:
    TextureManager* manager;
};

// Frame statistics of the manager (the running frame and the previous one).
struct Texture_Frame_Statistics {
    int bound = 0;          // textures bound to video memory
    int copies_loaded = 0;  // system copies loaded
    int chunks_created = 0; // video chunks created
    int chunks_released = 0;
    int stage_changes = 0;
};

// Processor ticks (sys::Read_Tick_Counter, low 32 bits) spent in the texture manager since
// they were last cleared (the developer's texture timer clears them): making textures resident
// in video memory and, within that, uploading texels to a chunk; making system copies and,
// within texture loads of every kind, reading texels from their files.
struct Texture_Load_Timers {
    uint32_t video_total = 0;
    uint32_t video_upload = 0;
    uint32_t file_total = 0;
    uint32_t file_read = 0;
};
extern Texture_Load_Timers Texture_Timers;
// Adds the ticks from its construction to its destruction to one of the timers.
class Texture_Timer_Scope {
  public:
    explicit Texture_Timer_Scope(uint32_t& sum);
    ~Texture_Timer_Scope();

  private:
    uint32_t& sum;
    uint32_t start;
};

// Bytes of texture files whose headers were read (the container entry's size or the loose
// file's size) and the number of textures found in the container. The world loader reads them
// before and after loading.
extern int64_t Texture_Bytes_Loaded;
extern int Container_Textures_Loaded;

// Formats the text, prefixes "Error in texture manager\n", logs "Error: %s" and throws the
// whole text as an Engine_Error.
[[noreturn]] void Texture_Fatal_Error(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

class TextureManager : public Engine_Allocated {
  public:
    // directory: the engine directory of "textures.dat" and "textures.trf", ending with a
    // separator ("Data\Textures\").
    explicit TextureManager(const char* directory);
    virtual ~TextureManager();
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    // A new texture named "custom" with no file, one reference; null when the log2 size is
    // above 10, the shape is not 0..4 or too narrow for the size, or the format is not 0..2.
    // levels is clamped to what the size can hold.
    virtual Texture_class* Create_Texture(uint32_t flags, int pixel_format, int shape,
                                          int log2_size, int levels);
    // Finds or loads the texture and adds a reference; never null (fallbacks above).
    virtual Texture_class* Get_Texture(const char* name, uint32_t flags);
    // Drops one reference; the last one deletes the texture. Null is ignored.
    virtual void Release_Texture(Texture_class* texture);
    // Device operations; the base does nothing (Lock_Texture returns null).
    virtual void Set_Stage_Texture(Texture_class* texture, int stage) {}
    virtual void Ensure_Loaded(Texture_class* texture) {}
    virtual void Unload_Texture(Texture_class* texture) {}
    // The lock table: texel pointers of each level, indexed by the level's log2 size.
    virtual void** Lock_Texture(Texture_class* texture, int first_level);
    virtual void Unlock_Texture(Texture_class* texture, bool keep_locked_mark, bool upload);
    virtual Texture_Info* Get_Texture_Info(Texture_class* texture);
    // Once per frame, after the picture was presented.
    virtual void Begin_Frame();
    // Refills textures after the device's surfaces were lost.
    virtual void Restore_Textures();

    // Internal operations of the texture module.
    Texture_class* Find_Texture(const char* key, uint32_t flags) const;
    // Resolves the texture's key (container, then search paths) into its file location and
    // state; a container entry also gives file_data_size (a loose file's size is taken by
    // Read_Header once the file is open, which also counts towards the load counters).
    void Resolve_Texture_File(Texture_class* texture);
    // The file for the texture's data, and that data's start offset. The container's file
    // is shared; a loose file is opened (thrown errors, 64 KB buffer) and must be closed with
    // Close_Texture_File. Throws an Engine_Error when the file cannot be opened or the
    // container entry's data lies outside the container.
    FileClass* Open_Texture_File(Texture_class* texture, int32_t* start_offset);
    void Close_Texture_File(Texture_class* texture, FileClass* file);

    // Sets used log2 size and used levels after the device limit and the kind-1 limit.
    void Apply_Size_Limit(Texture_Info& info, int levels_to_use) const;

    // The key of a texture name (see the top of this file).
    static String_class Texture_Key(const char* name);

    uint32_t Frame_Counter() const { return frame_counter; }
    int Largest_Log2_Size() const { return largest_log2_size; }
    int Texture_Count() const { return textures.Count(); }
    Texture_class* Texture_At(int i) const { return textures[i]; }
    Texture_class* Stage_Texture(int stage) const {
        return stage == 0 || stage == 1 ? stage_texture[stage] : nullptr;
    }
    bool Lock_In_Progress() const { return lock_in_progress != 0; }
    const Texture_Frame_Statistics& Frame_Statistics() const { return running; }
    const Texture_Frame_Statistics& Previous_Frame_Statistics() const { return previous; }
    const PathList& Search_Paths() const { return search_paths; }
    const ContainerFile& Container() const { return container; }

  protected:
    // Makes an empty texture of the implementation's class.
    virtual Texture_class* New_Texture() { return new Texture_class(this); }
    // Appends a new texture to the list and the head of its bucket.
    void Register_Texture(Texture_class* texture);
    // Removes a texture from its bucket and the list (does not delete it).
    void Unregister_Texture(Texture_class* texture);
    // A new texture read from the key's file; null (nothing registered) on a loading failure.
    Texture_class* Load_Texture(const String_class& key, uint32_t flags);
    // Deletes every listed texture and empties the table (implementations call it from their
    // destructor so that the textures' own destructors still see the implementation).
    void Delete_All_Textures();

    PathList search_paths;
    ContainerFile container;
    DArray<Texture_class*> textures{DARRAY_DEFAULT_FLAGS};
    Pool_Node* buckets[256] = {};
    void* lock_table[TEXTURE_LOCK_TABLE_SIZE] = {};
    uint8_t lock_in_progress = 0;
    uint32_t frame_counter = 4096;
    Texture_class* stage_texture[2] = {nullptr, nullptr};
    int largest_log2_size = TEXTURE_MAX_LOG2;
    Texture_Frame_Statistics running;
    Texture_Frame_Statistics previous;
    String_class directory;
};

// The current manager (the last one built; null when none).
extern TextureManager* Current_Texture_Manager;

/*
 * Hands out textures by name, with one shared, counted object for each name and doubling mode, and
 * makes custom ones that have no file. Get_Texture turns the name into a key, searches the hash
 * buckets and, on a miss, reads the file's header, with fallbacks when that fails. The texture
 * list and the buckets hold the same textures, so registering and unregistering change both. File
 * access has a fixed order: Resolve_Texture_File locates the data, Open_Texture_File opens it,
 * Close_Texture_File ends the use.
 */
#include "render/texture_manager.h"

#include "core/error.h"
#include "core/file.h"
#include "core/log.h"
#include "core/node_pool.h"
#include "sys/system.h"

#include <cstdarg>
#include <cstdio>
#include <string>

int64_t Texture_Bytes_Loaded = 0;
Texture_Load_Timers Texture_Timers;

Texture_Timer_Scope::Texture_Timer_Scope(uint32_t& sum_)
    : sum(sum_), start(uint32_t(sys::Read_Tick_Counter())) {}
Texture_Timer_Scope::~Texture_Timer_Scope() {
    // Unsigned subtraction keeps the elapsed ticks right when the low 32 bits of the counter wrap
    // inside the scope, as long as it lasts less than 2^32 ticks.
    sum += uint32_t(sys::Read_Tick_Counter()) - start;
}
int Container_Textures_Loaded = 0;
TextureManager* Current_Texture_Manager = nullptr;

namespace {

constexpr const char* CONTAINER_SIGNATURE = "TEXR";
constexpr int LOOSE_FILE_BUFFER = 65536;

bool Is_Separator(char c) {
    return c == '\\' || c == '/';
}

uint32_t Doubling_Bits(uint32_t flags) {
    return flags & TEXTURE_FLAG_DOUBLING;
}

} // namespace

// log2_size belongs to the longer side. Shape 1 halves the width and shape 3 quarters it: shape 3
// with log2_size 8 is 64 wide and 256 high.
int Texture_Shape_Width(int shape, int log2_size) {
    int shift = shape == 1 ? 1 : shape == 3 ? 2 : 0;
    int l = log2_size - shift;
    return l > 0 ? 1 << l : 1;
}

int Texture_Shape_Height(int shape, int log2_size) {
    int shift = shape == 2 ? 1 : shape == 4 ? 2 : 0;
    int l = log2_size - shift;
    return l > 0 ? 1 << l : 1;
}

void Texture_Fatal_Error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Throw_Logged_Error("Error in texture manager\n", format, args);
}

Texture_class::Texture_class(TextureManager* manager_) : manager(manager_) {}

Texture_class::~Texture_class() = default;

// ---------------------------------------------------------------------------------------------

TextureManager::TextureManager(const char* directory_)
    : search_paths(
          String_class::Concat(String_class(directory_), String_class("textures.dat")).Text(),
          "TEXTURE_PATHS", directory_, "mt"),
      container(String_class::Concat(String_class(directory_), String_class("textures.trf")).Text(),
                CONTAINER_SIGNATURE),
      directory(directory_) {
    Current_Texture_Manager = this;
    // A container that cannot be opened stays empty: every name falls through to the paths.
    container.Open();
}

TextureManager::~TextureManager() {
    Delete_All_Textures();
    // A manager constructed later has taken over the global pointer, which must then stay as it
    // is.
    if (Current_Texture_Manager == this)
        Current_Texture_Manager = nullptr;
}

void TextureManager::Delete_All_Textures() {
    for (Texture_class* texture : textures)
        texture->Unload();
    for (Pool_Node*& head : buckets) {
        while (head) {
            Pool_Node* next = head->next;
            Global_Node_Pool().Free(head);
            head = next;
        }
    }
    textures.Clear();
    stage_texture[0] = stage_texture[1] = nullptr;
}

// Names that differ only in ASCII case or extension share a key: "Walls/Brick.TGA" gives
// "walls/brick.mt". A null or empty name gives ".mt".
String_class TextureManager::Texture_Key(const char* name) {
    std::string key = name ? name : "";
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    size_t part = 0;
    for (size_t i = 0; i < key.size(); ++i)
        if (Is_Separator(key[i]))
            part = i + 1;
    // A dot before the last separator belongs to a directory: "a.b/c" becomes "a.b/c.mt", not
    // "a.mt".
    size_t dot = key.rfind('.');
    if (dot == std::string::npos || dot < part)
        key += ".mt";
    else
        key = key.substr(0, dot + 1) + "mt";
    return String_class(key.c_str());
}

Texture_class* TextureManager::Find_Texture(const char* key, uint32_t flags) const {
    for (const Pool_Node* node = buckets[uint32_t(Hash_Text(key)) & 255]; node; node = node->next) {
        Texture_class* texture = static_cast<Texture_class*>(node->record);
        // Doubling changes a texture's shape, so it is part of the identity. Other flags are not
        // compared: a later request gets the texture with the flags of the first.
        if (texture->name.Equals_Text(key) &&
            Doubling_Bits(texture->info.flags) == Doubling_Bits(flags))
            return texture;
    }
    return nullptr;
}

void TextureManager::Register_Texture(Texture_class* texture) {
    texture->info.index = textures.Count();
    textures.Append(texture);
    Pool_Node* node = Global_Node_Pool().Alloc();
    // The bucket comes from the name, so the name must be final before registration;
    // Unregister_Texture hashes it again to find the node.
    Pool_Node*& head = buckets[uint32_t(texture->name.Hash()) & 255];
    node->record = texture;
    node->next = head;
    head = node;
}

void TextureManager::Unregister_Texture(Texture_class* texture) {
    for (Pool_Node** link = &buckets[uint32_t(texture->name.Hash()) & 255]; *link;
         link = &(*link)->next) {
        if ((*link)->record == texture) {
            Pool_Node* node = *link;
            *link = node->next;
            Global_Node_Pool().Free(node);
            break;
        }
    }
    // The recorded index is not updated when other textures are removed, so it is only a starting
    // point. The downward search relies on removals moving entries toward the front alone.
    int i = texture->info.index < textures.Count() ? texture->info.index : textures.Count() - 1;
    for (; i >= 0; --i)
        if (textures[i] == texture)
            break;
    if (i >= 0)
        textures.Remove_At(i);
    // Release_Texture deletes the texture right after this, so no stage may keep pointing to it.
    for (Texture_class*& stage : stage_texture)
        if (stage == texture)
            stage = nullptr;
}

void TextureManager::Apply_Size_Limit(Texture_Info& info, int levels_to_use) const {
    int used = info.log2_size < largest_log2_size ? info.log2_size : largest_log2_size;
    // Each halving of the size drops one level from the top: a 1024 texture with 11 levels and a
    // limit of 256 gives used 8 and levels 9.
    int levels = used - info.log2_size + levels_to_use;
    if (levels < 1)
        levels = 1;
    if (info.kind_code == 1 && used > 6) {
        // Kind 1 is cut toward 64 texels (log2 6), but at least one level must remain: used 8 with
        // 9 levels becomes 6 with 7, while used 8 with 2 levels stops at 7 with 1.
        int k = used - 6;
        if (k > levels - 1)
            k = levels - 1;
        used -= k;
        levels -= k;
    }
    info.used_log2_size = int8_t(used);
    info.used_levels = int8_t(levels);
}

Texture_class* TextureManager::Load_Texture(const String_class& key, uint32_t flags) {
    Texture_class* texture = New_Texture();
    try {
        texture->Read_Header(key.Text(), flags);
    } catch (TextureWork_Error_Type) {
        // The texture is not registered yet, so there is nothing to unlink.
        delete texture;
        return nullptr;
    }
    return texture;
}

Texture_class* TextureManager::Get_Texture(const char* name, uint32_t flags) {
    String_class key = Texture_Key(name);
    Texture_class* texture = Find_Texture(key.Text(), flags);
    if (!texture) {
        texture = Load_Texture(key, flags);
        if (texture) {
            Register_Texture(texture);
        } else {
            // The key of an empty name starts with a dot and falls back without a log line. A
            // failed name is not remembered, so the next request tries its file again.
            if (key.Char_At(0) != '.')
                Log_Printf("Can't create texture %s\n", key.Text());
            texture = Find_Texture("no.mt", flags);
            if (!texture) {
                texture = Load_Texture(String_class("no.mt"), flags);
                if (texture)
                    Register_Texture(texture);
            }
            if (!texture) {
                texture = Find_Texture("null", flags);
                if (!texture) {
                    texture = New_Texture();
                    texture->name.Assign_Text("null");
                    // This flag together with the name "null" makes Has_Texel_File false, so
                    // Read_Texels fills the levels with zeros instead of opening a file.
                    texture->info.flags = flags | TEXTURE_FLAG_HEADER_BITS_1;
                    texture->info.used_levels = 1;
                    Register_Texture(texture);
                }
            }
        }
    }
    // Found, new and fallback textures are all counted here, so each call needs its own
    // Release_Texture.
    ++texture->info.reference_count;
    return texture;
}

Texture_class* TextureManager::Create_Texture(uint32_t flags, int pixel_format, int shape,
                                              int log2_size, int levels) {
    try {
        if (log2_size < 0 || log2_size > TEXTURE_MAX_LOG2)
            throw TEXTURE_ERROR_VALUE;
        // Paletted textures have no device format here; shapes 1..4 need room for their
        // shorter side.
        if (pixel_format < 0 || pixel_format > TEXTURE_FORMAT_ARGB4444)
            throw TEXTURE_ERROR_VALUE;
        // The shorter side must be at least one texel: shapes 1 and 2 halve it and need log2_size
        // 1, shapes 3 and 4 quarter it and need 2.
        if (shape < 0 || shape >= TEXTURE_SHAPE_COUNT ||
            (shape >= 1 && log2_size < (shape <= 2 ? 1 : 2)))
            throw TEXTURE_ERROR_VALUE;
    } catch (TextureWork_Error_Type) {
        return nullptr;
    }
    if (levels > log2_size + 1)
        levels = log2_size + 1;
    Texture_class* texture = New_Texture();
    texture->name.Assign_Text("custom");
    Texture_Info& info = texture->info;
    info.flags = flags | TEXTURE_FLAG_CUSTOM;
    if (pixel_format == TEXTURE_FORMAT_ARGB1555 || pixel_format == TEXTURE_FORMAT_ARGB4444)
        info.flags |= TEXTURE_FLAG_ALPHA;
    info.pixel_format = uint8_t(pixel_format);
    info.shape = uint8_t(shape);
    info.log2_size = uint8_t(log2_size);
    info.not_square = shape != 0;
    info.file_levels = uint8_t(levels < 1 ? 1 : levels);
    Apply_Size_Limit(info, levels);
    Register_Texture(texture);
    ++info.reference_count;
    return texture;
}

void TextureManager::Release_Texture(Texture_class* texture) {
    if (!texture)
        return;
    if (texture->info.reference_count-- > 1)
        return;
    // Unregistering reads the texture's name and index, so it must come before the delete.
    Unregister_Texture(texture);
    delete texture;
}

void** TextureManager::Lock_Texture(Texture_class* texture, int first_level) {
    return nullptr;
}

void TextureManager::Unlock_Texture(Texture_class* texture, bool keep_locked_mark, bool upload) {}

Texture_Info* TextureManager::Get_Texture_Info(Texture_class* texture) {
    return texture ? &texture->info : nullptr;
}

void TextureManager::Begin_Frame() {
    ++frame_counter;
    previous = running;
    running = Texture_Frame_Statistics{};
}

void TextureManager::Restore_Textures() {
    for (int i = 0; i < textures.Count(); ++i)
        textures[i]->Reupload();
}

void TextureManager::Resolve_Texture_File(Texture_class* texture) {
    const char* key = texture->name.Text();
    int32_t size = 0;
    int32_t offset = container.Find_Entry(key, nullptr, &size);
    // Offset 0 means the container has no such entry. file_location holds a byte offset for a
    // container entry and a directory index for a loose file; the state bit tells which.
    if (offset != 0) {
        texture->file_location = offset;
        texture->info.state |= TEXTURE_STATE_IN_CONTAINER;
        texture->file_data_size = size;
        return;
    }
    int directory_index = 0;
    search_paths.Find_File(key, nullptr, &directory_index);
    texture->file_location = directory_index;
    texture->info.state &= uint16_t(~TEXTURE_STATE_IN_CONTAINER);
    texture->file_data_size = -1; // known once the loose file is open
}

// A container entry shares the container's own file, with start_offset at the entry's data; a
// loose file is a new object starting at 0. Either result goes to Close_Texture_File, which
// deletes only the loose one.
FileClass* TextureManager::Open_Texture_File(Texture_class* texture, int32_t* start_offset) {
    if (texture->info.state & TEXTURE_STATE_IN_CONTAINER) {
        // Throws the entry's text when its data lies outside the container.
        FileClass& file = container.Entry_File(texture->name.Text());
        *start_offset = texture->file_location;
        return &file;
    }
    *start_offset = 0;
    String_class path = String_class::Concat(
        String_class(search_paths.Get_Directory(texture->file_location)), texture->name);
    return new FileClass(path.Text(), FILE_READ | FILE_THROW | FILE_BUFFERED, LOOSE_FILE_BUFFER);
}

void TextureManager::Close_Texture_File(Texture_class* texture, FileClass* file) {
    if (!file || file == container.File())
        return;
    delete file;
}

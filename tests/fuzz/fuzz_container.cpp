// Fuzz target of the container reader. Each input becomes the texture container
// "Data\Textures\textures.trf" under a private data root. It is opened as a container on its
// own, and every entry's data is read through the container the way its owner reads it (an
// entry whose data lies outside the file must be refused, every other one must read whole);
// then a fresh texture manager over the software drawing device opens it as the game does and
// each entry's key is asked for as a texture and drawn on a stage (a texture the container
// cannot give falls back to the loose "no.mt", written once into the same root).
#include "fuzz_support.h"
#include "fuzz_target.h"
#include "fuzz_texture_support.h"

#include "core/container_file.h"
#include "core/error.h"
#include "render/device_texture.h"
#include "writers/container_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace fuzz_textures;

constexpr const char* CONTAINER = "Data\\Textures\\textures.trf";
// Entries asked for as textures per input (the directory is checked whole).
constexpr int TEXTURES_ASKED = 16;

std::string Mt(int width, int height, int levels, uint8_t format) {
    const std::vector<uint8_t> b = Mt_Bytes(width, height, levels, format);
    return std::string(b.begin(), b.end());
}

void Check(bool ok, const char* what) {
    if (!ok)
        fuzz::Fail("fuzz_container", what);
}

void Read_Directory_Whole(size_t file_size) {
    ContainerFile container(CONTAINER, "TEXR");
    if (!container.Open()) {
        Check(!container.Is_Open() && container.Entry_Count() == 0,
              "a failed open left the container open or with entries");
        Check(container.Error_Text().Length() > 0, "a failed open gave no text");
        return;
    }
    std::vector<uint8_t> data;
    for (int i = 0; i < container.Entry_Count(); ++i) {
        const ContainerFile::Entry& entry = container.Entry_At(i);
        Check(std::strlen(entry.key.Text()) == size_t(entry.key.Length()),
              "a key holds a zero byte");
        int32_t size = -1;
        const int32_t offset = container.Find_Entry(entry.key.Text(), nullptr, &size);
        Check(offset == entry.offset && size == entry.size, "an entry is not found by its key");
        const bool inside = entry.offset >= 0 && entry.size >= 0 &&
                            uint64_t(entry.offset) + uint64_t(entry.size) <= file_size;
        try {
            FileClass& file = container.Entry_File(entry.key.Text());
            Check(inside, "an entry outside the file was given for reading");
            data.resize(size_t(entry.size));
            Check(file.Seek(entry.offset), "seek to an entry failed");
            Check(file.Read(data.data(), entry.size), "read of an entry failed");
        } catch (const Engine_Error&) {
            Check(!inside, "an entry inside the file was refused");
        }
    }
}

void Draw_Entries() {
    D3DTextureManager manager(DIRECTORY, SYSTEM_BUDGET, &Device());
    const ContainerFile& container = manager.Container();
    for (int i = 0; i < container.Entry_Count() && i < TEXTURES_ASKED; ++i) {
        Texture_class* t = manager.Get_Texture(container.Entry_At(i).key.Text(), 0);
        Check(t != nullptr, "Get_Texture gave null");
        Draw(manager, t, "fuzz_container");
    }
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    using writers::Container_Bytes;
    return {
        {"textures", Container_Bytes("TEXR", {{"Wall", "wall.mt", Mt(8, 8, 4, 0)},
                                              {"", "data\\sky.mt", Mt(16, 8, 2, 1)},
                                              {"Glass", "glass.mt", Mt(4, 8, 3, 2)}})},
        {"duplicates-and-raw", Container_Bytes("TEXR", {{"a", "same.mt", Mt(2, 2, 2, 0)},
                                                        {"b", "same.mt", "not a texture"},
                                                        {"c", "", ""}})},
        {"empty", Container_Bytes("TEXR", {})},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Write_No_Texture_Once();
    fuzz::Write_Data_File("Data/Textures/textures.trf", data, size);
    try {
        Read_Directory_Whole(size);
        Draw_Entries();
    } catch (const Engine_Error& e) {
        // Opening never throws, and a texture the manager accepts can be drawn.
        std::fprintf(stderr, "fuzz_container: unexpected error: %s\n", e.Text());
        std::abort();
    }
    return 0;
}

// Fuzz target of the model reader. Each input becomes "data\models\fuzz.tkm" under a private
// data root (made on first use, removed at exit) and is loaded by a fresh model library, the
// same way the game loads a model by name; a file the reader rejects gives the zero model (a
// box written once into the same root). What was loaded is then used the way the game uses a
// prototype: dumped as text, instanced, its bounds recomputed.
#include "fuzz_model.h"

#include "core/error.h"
#include "core/log.h"
#include "model/model.h"
#include "model/model_dump.h"
#include "model/model_library.h"
#include "sys/data_path.h"
#include "writers/model_writer.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

void Write_Host_File(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    if (!out) {
        std::fprintf(stderr, "fuzz_model: can't write %s\n", path.c_str());
        std::abort();
    }
}

// The private data root of the process: the zero model in it, the log silenced.
class Fuzz_Root {
  public:
    Fuzz_Root() {
        // In memory when the system has a tmpfs at /dev/shm: thousands of small files are
        // written, and a busy disk would slow every one of them.
        std::error_code ec;
        const bool shm =
            std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK | X_OK) == 0;
        const std::filesystem::path base =
            shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
        std::string pattern = (base / "fuzz-model-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        if (!mkdtemp(buffer.data())) {
            std::perror("fuzz_model: mkdtemp");
            std::abort();
        }
        root = buffer.data();
        std::filesystem::create_directories(root + "/data/models");
        sys::Set_Data_Root(root);
        const std::vector<uint8_t> zero = writers::Tkm_Bytes(writers::Box_Prop());
        Write_Host_File(root + "/data/models/zero_model.tkm", zero.data(), zero.size());
        input = root + "/data/models/fuzz.tkm";
        // The reader logs every rejected file; thousands of inputs would flood the output and
        // the working directory's log file.
        Log_Set_Stdout(false);
        Log_Set_File("/dev/null");
    }
    ~Fuzz_Root() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    Fuzz_Root(const Fuzz_Root&) = delete;
    Fuzz_Root& operator=(const Fuzz_Root&) = delete;

    const std::string& Input_Path() const { return input; }

  private:
    std::string root;
    std::string input;
};

Fuzz_Root& Root() {
    static Fuzz_Root root;
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Root& root = Root();
    Write_Host_File(root.Input_Path(), data, size);
    const int live_before = CModel::Live_Count();
    try {
        CModelLibrary library;
        CModel* model = library.GetModel("data\\models\\fuzz.tkm");
        const std::string text = Dump_Model(*model);
        if (text.empty())
            std::abort();
        {
            CModel instance(*model, INSTANCE_PRIVATE);
            instance.ComputeBounds(true, true, true);
            (void)Dump_Model(instance);
        }
        {
            CModel instance(*model, 0);
            instance.UpdateNodeVisibility();
        }
    } catch (const Engine_Error& e) {
        // Only the zero model failing to load throws here, and it is always readable.
        std::fprintf(stderr, "fuzz_model: unexpected load error: %s\n", e.Text());
        std::abort();
    }
    if (CModel::Live_Count() != live_before) {
        std::fprintf(stderr, "fuzz_model: %d models outlived their library\n",
                     CModel::Live_Count() - live_before);
        std::abort();
    }
    return 0;
}

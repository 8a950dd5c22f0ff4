// The libFuzzer binaries' one option of their own: --write-seeds=DIR writes the target's seeds
// (fuzz::Seeds, made by the fixture writers) into the directory DIR, one file "seed_<k>" each,
// and ends the process (status 0 when every file was written, 1 otherwise) before any fuzzing.
// libFuzzer leaves options that begin with "--" to the target. The directory must exist.
#include "fuzz_target.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr char WRITE_SEEDS[] = "--write-seeds=";

int Write_Seeds(const std::string& folder) {
    const std::vector<fuzz::Seed> seeds = fuzz::Seeds();
    for (size_t k = 0; k < seeds.size(); ++k) {
        const std::string path = folder + "/seed_" + std::to_string(k);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seeds[k].bytes.data()),
                  std::streamsize(seeds[k].bytes.size()));
        if (!out) {
            std::fprintf(stderr, "can't write the seed %s to %s\n", seeds[k].name.c_str(),
                         path.c_str());
            return 1;
        }
    }
    std::printf("%zu seeds written to %s\n", seeds.size(), folder.c_str());
    return seeds.empty() ? 1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], WRITE_SEEDS, sizeof WRITE_SEEDS - 1) == 0)
            std::exit(Write_Seeds((*argv)[i] + sizeof WRITE_SEEDS - 1));
    return 0;
}

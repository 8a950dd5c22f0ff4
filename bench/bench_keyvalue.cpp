// KeyValueFile parsing throughput: a generated text table of typical lines (numbers, quoted
// texts, value lists, comments) read line by line with a getter per line, plain and scrambled.
#include "core/keyvalue_file.h"
#include "sys/data_path.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A temporary data root holding the plain and the scrambled copy of one generated table.
struct Table_Files {
    std::string root;
    size_t bytes = 0;
    // Builds both files once. mkdtemp writes the folder's real name over the X's in place, so the
    // pattern has to be a writable array, and a failure aborts because no benchmark can run
    // without the table.
    Table_Files() {
        char pattern[] = "/tmp/bench-keyvalue-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        root = pattern;
        std::string text = "SETTINGS\r\n";
        // The size is tested before each row is added, so the text ends at 4194304 bytes or less
        // than one row beyond.
        for (int i = 0; text.size() < (4u << 20); ++i) {
            switch (i % 4) {
            // Row 0 is the only one with the key Speed0; row 4 reads "Speed4 = 1.000000".
            case 0:
                text += "Speed" + std::to_string(i) + " = " + std::to_string(i * 0.25) + "\r\n";
                break;
            case 1:
                text += "  Name = \"Model number " + std::to_string(i) + ", #" + std::to_string(i) +
                        "\"   # a comment\r\n";
                break;
            case 2:
                text += "Position = " + std::to_string(i) + ", 2.5, -3.75, 1e3\r\n";
                break;
            default:
                text += "\t[Section" + std::to_string(i) + "]\r\n";
                break;
            }
        }
        // Counts the plain text without the signature, so both benchmarks report throughput over
        // the same number of bytes.
        bytes = text.size();
        std::ofstream(root + "/plain.txt", std::ios::binary) << text;
        // The signature goes in unscrambled; the key starts at its first character on the first
        // byte of text after it.
        std::string scrambled = KEYVALUE_SCRAMBLE_SIGNATURE;
        size_t position = 0;
        for (char c : text) {
            scrambled += char((unsigned char)c ^ (unsigned char)KEYVALUE_SCRAMBLE_KEY[position]);
            // The key repeats: on reaching its terminating zero the position returns to 0, so with
            // a key of n characters text byte n is combined with character 0 again.
            if (KEYVALUE_SCRAMBLE_KEY[++position] == 0)
                position = 0;
        }
        std::ofstream(root + "/scrambled.txt", std::ios::binary) << scrambled;
        sys::Set_Data_Root(root);
    }
    ~Table_Files() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

Table_Files& Files() {
    // Built on the first call, shared by both benchmarks and removed at program exit.
    static Table_Files files;
    return files;
}

void Read_Table(benchmark::State& state, const char* name) {
    // Called ahead of the loop so that generating the table stays out of the timing.
    Table_Files& files = Files();
    KeyValueFile kv;
    for (auto _ : state) {
        // Opening and closing are inside the loop and count towards the time of each pass.
        if (!kv.Open(name, "SETTINGS")) {
            state.SkipWithError("open failed");
            return;
        }
        int64_t lines = 0;
        float sum = 0.0f;
        String_class text;
        while (kv.Next_Line()) {
            float v;
            // The getters run in order until one succeeds, and v is read only after a success. A
            // row with neither key costs two failed lookups before Name is tried.
            if (kv.Get_Float("Position", v) || kv.Get_Float("Speed0", v))
                sum += v;
            else
                kv.Get_String("Name", text);
            ++lines;
        }
        kv.Close();
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(files.bytes));
}

void BM_KeyValue_Plain(benchmark::State& state) {
    Read_Table(state, "plain.txt");
}
void BM_KeyValue_Scrambled(benchmark::State& state) {
    Read_Table(state, "scrambled.txt");
}

} // namespace

BENCHMARK(BM_KeyValue_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyValue_Scrambled)->Unit(benchmark::kMillisecond);

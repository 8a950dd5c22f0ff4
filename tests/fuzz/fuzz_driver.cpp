// Fixed-input driver of a fuzz target (the compiler may have no libFuzzer, and the test run
// must be repeatable); one driver binary is linked with each target. The inputs are made at
// run time from the target's seeds (fuzz::Seeds, written by the fixture writers):
//   - every seed as written;
//   - every fixture cut short at many lengths (each length up to 96 bytes, then a spread of
//     lengths up to the whole file);
//   - `mutations` seeded variants: a fixture with 1 to 4 edits drawn from the 15-bit generator
//     (sys/random.h) seeded with seed + variant number — byte flips, random bytes, inserted
//     and deleted runs, a 32- or 16-bit field set to a huge value, a small 32-bit value (most
//     likely a count) set to a huge one, the file cut after the edits.
// Input number k is the same in every run, so a failure names its recipe and can be replayed
// alone (--only k) or written to a file (--save k FILE).
//
// Usage: fuzz_<name>_driver [--seed S] [--mutations N] [--from K] [--only K] [--save K FILE]
//                          [--list]
#include "fuzz_target.h"

#include "sys/random.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace {

using Fixture = fuzz::Seed;

// The driver's own name, for its messages.
const char* program = "fuzz_driver";

std::vector<Fixture> Fixtures() {
    std::vector<Fixture> seeds = fuzz::Seeds();
    if (seeds.empty()) {
        std::fprintf(stderr, "%s: the target has no seeds\n", program);
        std::exit(2);
    }
    return seeds;
}

// The lengths a fixture of `size` bytes is cut to: every length up to 96, then about 150
// more spread over the rest (never the whole size).
std::vector<size_t> Cut_Lengths(size_t size) {
    std::vector<size_t> lengths;
    for (size_t n = 0; n < size && n <= 96; ++n)
        lengths.push_back(n);
    if (size > 97) {
        const size_t step = (size - 97) / 150 + 1;
        for (size_t n = 97; n < size; n += step)
            lengths.push_back(n);
    }
    return lengths;
}

// A draw of 30 bits from two 15-bit draws.
uint32_t Draw30(sys::Random15& r) {
    const uint32_t high = uint32_t(r.Next());
    return high << 15 | uint32_t(r.Next());
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4 && at + size_t(i) < b.size(); ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

constexpr uint32_t HUGE_VALUES[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0x40000000u,
                                    0x00FFFFFFu, 0x00010000u, 0x0000FFFFu, 0x0000FFFEu};

// Applies one edit drawn from r; `what` gets its description.
void Mutate_Once(std::vector<uint8_t>& b, sys::Random15& r, std::string& what) {
    char text[96] = "";
    const size_t size = b.size();
    const size_t at = size ? Draw30(r) % size : 0;
    switch (r.Next() % 8) {
    case 0: // flip one bit
        if (size) {
            const int bit = r.Next() % 8;
            b[at] ^= uint8_t(1 << bit);
            std::snprintf(text, sizeof text, "flip bit %d of byte %zu", bit, at);
        }
        break;
    case 1: // random byte
        if (size) {
            b[at] = uint8_t(r.Next());
            std::snprintf(text, sizeof text, "byte %zu = %u", at, unsigned(b[at]));
        }
        break;
    case 2: { // insert a run of random bytes
        const size_t n = size_t(1 + r.Next() % 64);
        std::vector<uint8_t> run(n);
        for (uint8_t& v : run)
            v = uint8_t(r.Next());
        b.insert(b.begin() + std::ptrdiff_t(at), run.begin(), run.end());
        std::snprintf(text, sizeof text, "insert %zu random bytes at %zu", n, at);
        break;
    }
    case 3: { // delete a run
        const size_t n = std::min(size - at, size_t(1 + r.Next() % 64));
        b.erase(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + n));
        std::snprintf(text, sizeof text, "delete %zu bytes at %zu", n, at);
        break;
    }
    case 4: { // 32-bit field at any offset set to a huge value
        const uint32_t v = HUGE_VALUES[size_t(r.Next()) % std::size(HUGE_VALUES)];
        Put32(b, at, v);
        std::snprintf(text, sizeof text, "u32 at %zu = 0x%08X", at, v);
        break;
    }
    case 5: { // 16-bit field (node links, mesh indices) set to a huge or edge value
        static const uint16_t values[] = {0xFFFF, 0xFFFE, 0x8000, 0x7FFF, 0x00FF};
        const uint16_t v = values[size_t(r.Next()) % std::size(values)];
        if (at + 1 < size) {
            b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
            std::snprintf(text, sizeof text, "u16 at %zu = 0x%04X", at, unsigned(v));
        }
        break;
    }
    case 6: { // a small 32-bit value (a count, most likely) at or after `at` set huge
        const uint32_t v = HUGE_VALUES[size_t(r.Next()) % std::size(HUGE_VALUES)];
        for (size_t p = at; p + 4 <= size; ++p) {
            const uint32_t old = Get32(b, p);
            if (old >= 1 && old <= 4096) {
                Put32(b, p, v);
                std::snprintf(text, sizeof text, "count-like u32 %u at %zu = 0x%08X", old, p, v);
                break;
            }
        }
        break;
    }
    default: { // copy a run from elsewhere in the file over `at`
        if (size) {
            const size_t from = Draw30(r) % size;
            const size_t n = std::min({size - at, size - from, size_t(1 + r.Next() % 32)});
            std::memmove(b.data() + at, b.data() + from, n);
            std::snprintf(text, sizeof text, "copy %zu bytes from %zu to %zu", n, from, at);
        }
        break;
    }
    }
    if (!what.empty())
        what += "; ";
    what += text[0] ? text : "no-op";
}

struct Input {
    std::vector<uint8_t> bytes;
    std::string recipe;
};

class Input_Set {
  public:
    Input_Set(uint32_t seed_, int mutations_) : fixtures(Fixtures()), seed(seed_) {
        for (size_t f = 0; f < fixtures.size(); ++f) {
            plain.push_back(f);
            for (size_t n : Cut_Lengths(fixtures[f].bytes.size()))
                cuts.push_back({f, n});
        }
        mutations = size_t(mutations_ < 0 ? 0 : mutations_);
    }

    size_t Count() const { return plain.size() + cuts.size() + mutations; }

    Input Make(size_t k) const {
        Input in;
        char text[160];
        if (k < plain.size()) {
            const Fixture& f = fixtures[plain[k]];
            in.bytes = f.bytes;
            std::snprintf(text, sizeof text, "fixture %s as written (%zu bytes)", f.name.c_str(),
                          f.bytes.size());
            in.recipe = text;
            return in;
        }
        k -= plain.size();
        if (k < cuts.size()) {
            const Fixture& f = fixtures[cuts[k].first];
            in.bytes.assign(f.bytes.begin(), f.bytes.begin() + std::ptrdiff_t(cuts[k].second));
            std::snprintf(text, sizeof text, "fixture %s cut to %zu of %zu bytes", f.name.c_str(),
                          cuts[k].second, f.bytes.size());
            in.recipe = text;
            return in;
        }
        k -= cuts.size();
        const uint32_t variant_seed = seed + uint32_t(k);
        sys::Random15 r(variant_seed);
        const Fixture& f = fixtures[size_t(r.Next()) % fixtures.size()];
        in.bytes = f.bytes;
        const int edits = 1 + r.Next() % 4;
        std::string what;
        for (int e = 0; e < edits; ++e)
            Mutate_Once(in.bytes, r, what);
        if (r.Next() % 4 == 0 && !in.bytes.empty()) {
            const size_t n = Draw30(r) % in.bytes.size();
            in.bytes.resize(n);
            what += "; cut to " + std::to_string(n);
        }
        std::snprintf(text, sizeof text, "fixture %s, generator seed %u: ", f.name.c_str(),
                      variant_seed);
        in.recipe = text + what;
        return in;
    }

  private:
    std::vector<Fixture> fixtures;
    std::vector<size_t> plain;
    std::vector<std::pair<size_t, size_t>> cuts;
    size_t mutations = 0;
    uint32_t seed;
};

// The input being run, told when the process dies in it.
char current[512];

void Tell_Current() {
    const char head[] = ": died on input ";
    (void)!write(2, "\n", 1);
    (void)!write(2, program, strlen(program));
    (void)!write(2, head, sizeof head - 1);
    (void)!write(2, current, strlen(current));
    (void)!write(2, "\n", 1);
}

extern "C" void On_Signal(int sig) {
    Tell_Current();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// An input still running after INPUT_LIMIT_SECONDS is taken for a hang (a normal one takes
// milliseconds, sanitizers included).
constexpr unsigned INPUT_LIMIT_SECONDS = 10;

extern "C" void On_Hang(int) {
    const char text[] = ": the reader hangs";
    (void)!write(2, "\n", 1);
    (void)!write(2, program, strlen(program));
    (void)!write(2, text, sizeof text - 1);
    Tell_Current();
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

void Install_Death_Reports() {
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(Tell_Current);
    std::set_terminate([] {
        Tell_Current();
        std::abort();
    });
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(sig, On_Signal);
    std::signal(SIGALRM, On_Hang);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: %s [--seed S] [--mutations N] [--only K] "
                 "[--from K] [--save K FILE] [--list]\n",
                 program);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 0 && argv[0][0]) {
        const char* slash = std::strrchr(argv[0], '/');
        program = slash ? slash + 1 : argv[0];
    }
    uint32_t seed = 20260101;
    int mutations = 4000; // as the test runs it
    long only = -1, from = 0, save = -1;
    const char* save_file = nullptr;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seed" && i + 1 < argc)
            seed = uint32_t(std::strtoul(argv[++i], nullptr, 0));
        else if (a == "--mutations" && i + 1 < argc)
            mutations = std::atoi(argv[++i]);
        else if (a == "--from" && i + 1 < argc)
            from = std::atol(argv[++i]);
        else if (a == "--only" && i + 1 < argc)
            only = std::atol(argv[++i]);
        else if (a == "--save" && i + 2 < argc) {
            save = std::atol(argv[++i]);
            save_file = argv[++i];
        } else if (a == "--list")
            list = true;
        else
            return Usage();
    }
    const Input_Set inputs(seed, mutations);
    if (save >= 0) {
        if (size_t(save) >= inputs.Count())
            return Usage();
        const Input in = inputs.Make(size_t(save));
        std::ofstream out(save_file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(in.bytes.data()), std::streamsize(in.bytes.size()));
        std::printf("%s: input %ld (%s)\n", save_file, save, in.recipe.c_str());
        return out ? 0 : 1;
    }
    Install_Death_Reports();
    size_t first = size_t(from < 0 ? 0 : from), end = inputs.Count();
    if (only >= 0) {
        if (size_t(only) >= end)
            return Usage();
        first = size_t(only), end = first + 1;
    }
    size_t run = 0;
    for (size_t k = first; k < end; ++k) {
        const Input in = inputs.Make(k);
        std::snprintf(current, sizeof current, "%zu (%s)", k, in.recipe.c_str());
        if (list) {
            std::printf("%s\n", current);
            std::fflush(stdout);
        }
        alarm(INPUT_LIMIT_SECONDS);
        LLVMFuzzerTestOneInput(in.bytes.data(), in.bytes.size());
        alarm(0);
        ++run;
    }
    current[0] = 0;
    std::printf("%s: %zu inputs (seed %u, %d mutations), no fault\n", program, run, seed,
                mutations);
    return 0;
}

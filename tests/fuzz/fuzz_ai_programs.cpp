// Fuzz target of the traffic-light programs file reader. Each input becomes
// "data\ai\programs.txt" under a private data root and is read as a world's programs file; the
// programs read must hold their codes and durations, and a group is run through each of them
// as the traffic manager runs it.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "../ai/ai_city_fixture.h"
#include "ai/ai_world.h"
#include "writers/ai_world_writer.h"
#include "writers/demo_ai_world.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "fuzz_ai_programs: %s\n", what);
    std::abort();
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    return {{"city", Bytes(writers::Ai_Programs_Text(ai_test::Fixture_Programs()))},
            {"blinking", Bytes(writers::Ai_Programs_Text({{2, {{0.5f, {"Y", "rl"}}}}}))},
            {"empty", Bytes(writers::Ai_Programs_Text({{3, {}}, {0, {{1, {}}}}}))},
            {"demo", Bytes(writers::Ai_Programs_Text(writers::Demo_Ai_Programs()))}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Write_Data_File("data/ai/programs.txt", data, size);
    AIWorldData world("fuzz");
    world.LoadTrafficLightPrograms("Data\\AI\\programs.txt");
    for (const TrafficLightProgram& p : world.programs) {
        if (p.states < 0 || p.lights < 0 || p.durations.size() != size_t(p.states) ||
            p.codes.size() != size_t(p.states) * size_t(p.lights))
            Broken("a program whose tables do not match its counts");
    }
    // A group of three lamps through every program, as the traffic manager runs it.
    const int32_t ids[] = {0}, nums[] = {0};
    world.CreateInstances("fuzz", ids, nums, 1);
    DTrafficManager& traffic = world.instances[0]->traffic;
    std::vector<std::unique_ptr<DTrafficLamp>> lamps;
    for (size_t program = 0; program < world.programs.size() && program < 8; ++program) {
        traffic.groups.push_back(std::make_unique<DMasterLight>(nullptr, &traffic, int(program)));
        for (int i = 0; i < 3; ++i) {
            lamps.push_back(std::make_unique<DTrafficLamp>(nullptr, 0.0f, OBJECT_ROAD_LAMP, false,
                                                           false, true, false,
                                                           traffic.groups.back().get(), i));
            traffic.groups.back()->AddLamp(lamps.back().get());
        }
    }
    traffic.Start();
    for (int i = 0; i < 50; ++i)
        traffic.Step(0.25f);
    for (size_t program = 0; program < world.programs.size() && program < 8; ++program)
        for (int state = -1; state <= world.programs[program].states; ++state)
            for (int light = -1; light <= 3; ++light)
                (void)traffic.GetLampCode(int32_t(program), state, light);
    traffic.Clear();
    return 0;
}

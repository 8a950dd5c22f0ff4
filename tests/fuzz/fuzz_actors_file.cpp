// Fuzz target of the actors file of a location. Each input becomes "data\ai\fuzz_actors.txt"
// under a private data root and is read against a cast of two actors (the seeds: the demo's
// streets' file, with Windows line ends and scrambled, a block cut by the end of the file, one
// with four coordinates and one with a stray end); a load either throws its text or gives only
// actors that the cast names, each with its three coordinates read.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/error.h"
#include "living/actors.h"
#include "mission/actor_list.h"
#include "writers/demo_ai_world.h"
#include "writers/keyvalue_writer.h"

#include <string>
#include <vector>

namespace {

void Visit() {
    Actor_List cast, out;
    for (const char* name : {"Shopkeeper Ilvane", "Orsolya Venn"}) {
        auto record = std::make_unique<CActorInfo>();
        record->name = name, record->name_given = true;
        cast.push_back(std::move(record));
    }
    try {
        Load_Actors("data\\ai\\fuzz_actors.txt", cast, out);
    } catch (const Engine_Error&) {
    }
    for (const auto& actor : out)
        if ((actor->missing_keys & 0x1C) != 0 ||
            (actor->name != cast[0]->name && actor->name != cast[1]->name))
            fuzz::Fail("fuzz_actors_file", "an actor the cast does not name, or incomplete");
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    const std::string demo = writers::Actors_File_Text(writers::Demo_Actor_Places());
    const std::string head = std::string(writers::ACTORS_FILE_HEADER) + "\n";
    const std::string block = "Actor = start\nName = \"Orsolya Venn\"\nAgressive = 1\n";
    return {
        {"demo", Text_Bytes(demo)},
        {"demo-crlf", Text_Bytes(Windows_Line_Ends(demo))},
        {"demo-scrambled", Text_Bytes(writers::Scramble_KeyValue_Text(demo))},
        {"cut", Text_Bytes(head + block + "Coord = 1, 2, 3\n")},
        {"four-coords", Text_Bytes(head + block + "Coord = 1, 2, 3, 4\nActor = end\n")},
        {"stray-end", Text_Bytes(head + "Actor = end\n" + block + "Angle = 45\n")},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Visit_Data_File("fuzz_actors_file", "data/ai/fuzz_actors.txt", data, size, Visit);
    return 0;
}

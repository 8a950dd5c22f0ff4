// Fuzz target of the human debug scripts file. Each input is read as a scripts file's text; every
// script kept has a command, names and action names within their bounds and finite values, and
// each runs a few steps on no body (nothing starts, nothing is read past its commands).
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "devtools/human_script.h"

#include <cmath>
#include <string>

namespace {

bool Finite(const Vector3D& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    const std::string scripts =
        "; the developer's scripts\n"
        "[script] \"Debug Script 1\"\n"
        "walk speed 1.5 range 4\nrotate angle 90\nrun speed 3 range 2 # fast\n"
        "stand_bored time 2\nstand_afraid time 1.5\nclimb speed 1 range 1\n"
        "act action kick\ndie direction 1 0 -0.2\n"
        "[script] \"Debug Script 2\"\nWALK SPEED -1 RANGE 0\nsometimes stand_bored time 3\n";
    return {
        {"scripts", Text_Bytes(scripts)},
        {"scripts-crlf", Text_Bytes(Windows_Line_Ends(scripts))},
        {"broken", Text_Bytes("[script] name\n[script] \"x\nwalk speed\n\"\"\"[script]\"\n"
                              "act action\ndie direction 1 2\nrotate angle nan\n")},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const auto& script : Parse_Human_Scripts(text)) {
        if (script->commands.empty())
            fuzz::Fail("fuzz_human_scripts", "a script without commands was kept");
        if (script->name.size() > size_t(SCRIPT_MAX_WORD))
            fuzz::Fail("fuzz_human_scripts", "a name past its bound");
        for (const ScriptCommand& c : script->commands) {
            if (c.kind < SCRIPT_DIE || c.kind > SCRIPT_ACT)
                fuzz::Fail("fuzz_human_scripts", "a command of no kind");
            if (c.action.size() > size_t(SCRIPT_MAX_ACTION))
                fuzz::Fail("fuzz_human_scripts", "an action name past its bound");
            if (!std::isfinite(c.value) || !std::isfinite(c.second_value) || !Finite(c.vector))
                fuzz::Fail("fuzz_human_scripts", "a value that is no finite number");
        }
        script->Restart();
        for (int i = 0; i < 4; ++i)
            script->Step(nullptr, 0.1f);
        if (script->index != 0 || !script->start)
            fuzz::Fail("fuzz_human_scripts", "a command ran without a body");
    }
    return 0;
}

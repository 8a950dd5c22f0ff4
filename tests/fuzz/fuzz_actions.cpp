// Fuzz target of the ACTIONS script reader. Each input becomes "data\models\fuzz.act" under a
// private data root and is parsed against the fixture human model (fuzz_human.h), as the model
// reader parses the script beside a model file. The script is then run the way a model entity
// runs it: an instance with its own runtime starts the autorun and every action by name, steps
// a few frames, asks the lengths of the actions and writes its saved record.
#include "fuzz_human.h"
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/file.h"
#include "model/action_script.h"
#include "model/actions.h"
#include "model/model.h"
#include "model/model_action_target.h"
#include "model/model_library.h"
#include "writers/keyvalue_writer.h"
#include "writers/model_writer.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes_Of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    return {
        {"script", Bytes_Of(fuzz::HUMAN_SCRIPT)},
        {"human", Bytes_Of(writers::Human_Actions())},
        {"scrambled", Bytes_Of(writers::Scramble_KeyValue_Text(fuzz::HUMAN_SCRIPT))},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CModel& human = fuzz::Human();
    fuzz::Write_Data_File("data/models/fuzz.act", data, size);
    auto script = std::make_shared<Action_Script>();
    script->Parse("data\\models\\fuzz.act", &human.Node_View());
    for (const auto& group : script->groups)
        for (uint16_t node : group->nodes)
            if (node >= human.Node_Count())
                fuzz::Fail("fuzz_actions", "a group names a node the model lacks");
    CModel instance(human, 0);
    Model_Action_Target target(instance);
    CActions actions(script, &target, nullptr);
    actions.StartAutorun();
    for (int i = 0; i < script->Definition_Count(); ++i) {
        const ActionDefinition* d = script->Definition(i);
        actions.StartAction(d->name.Text());
        (void)actions.GetActionLength(*d);
        (void)actions.ActionConditionsHold(*d);
    }
    for (int step = 0; step < 8; ++step)
        actions.Execute(0.05f);
    (void)actions.GetStateNames();
    (void)actions.GetRunningActionNames();
    FileClass out("data\\state.bin", FILE_CREATE | FILE_WRITE);
    if (!actions.SaveState(out) || !out.Close())
        fuzz::Fail("fuzz_actions", "the action state cannot be written");
    return 0;
}

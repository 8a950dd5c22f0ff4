// Fuzz target of the saved state of a model entity's model: the model's record (CModel::
// LoadState) followed by its action runtime's record (CActions::LoadState), read the way a
// model entity reads them from a saved game into a fresh instance of its prototype (the fixture
// human of fuzz_human.h). What was read is then used: the bounds and visibility recomputed, the
// actions stepped, and both records written again; the model record written must read back
// into another fresh instance and write the same bytes.
#include "fuzz_human.h"
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "core/file.h"
#include "model/actions.h"
#include "model/body_desc.h"
#include "model/model.h"
#include "model/model_action_target.h"
#include "model/model_library.h"
#include "writers/model_writer.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Model_Record(const CModel& model) {
    return fuzz::Written_Bytes("fuzz_model_state", "a model state that was read cannot be written",
                               [&](FileClass& out) { return model.SaveState(out); });
}

std::vector<uint8_t> Actions_Record(const CActions& actions) {
    return fuzz::Written_Bytes("fuzz_model_state",
                               "an action state that was read cannot be written",
                               [&](FileClass& out) { return actions.SaveState(out); });
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    CModel& human = fuzz::Human();
    std::vector<fuzz::Seed> seeds;
    for (int variant = 0; variant < 3; ++variant) {
        CModel instance(human, 0);
        Model_Action_Target target(instance);
        CActions actions(instance.actions, &target, nullptr);
        if (variant >= 1) {
            actions.StartAutorun();
            actions.StartAction("wave");
            actions.Execute(0.1f);
        }
        if (variant == 2) {
            instance.GetNodeHull(4)->hit_points = 5;
            instance.DeleteNode(6, false, false);
        }
        std::vector<uint8_t> bytes = Model_Record(instance);
        const std::vector<uint8_t> a = Actions_Record(actions);
        bytes.insert(bytes.end(), a.begin(), a.end());
        seeds.push_back({"human " + std::to_string(variant), bytes});
    }
    return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CModel& human = fuzz::Human();
    FileClass file("saved", FILE_READ, data, int(size));
    CModel instance(human, 0);
    Model_Action_Target target(instance);
    CActions actions(instance.actions, &target, nullptr);
    if (!instance.LoadState(file))
        return 0;
    instance.ComputeBounds(true, true, true);
    instance.UpdateNodeVisibility();
    const std::vector<uint8_t> first = Model_Record(instance);
    {
        CModel fresh(human, 0);
        FileClass again("again", FILE_READ, first.data(), int(first.size()));
        if (!fresh.LoadState(again))
            fuzz::Fail("fuzz_model_state", "a written model state does not read back");
        if (Model_Record(fresh) != first)
            fuzz::Fail("fuzz_model_state", "a model state read back writes other bytes");
    }
    if (actions.LoadState(file)) {
        for (int step = 0; step < 4; ++step)
            actions.Execute(0.05f);
        (void)actions.GetRunningActionNames();
        (void)Actions_Record(actions);
    }
    return 0;
}

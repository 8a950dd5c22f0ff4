// Fuzz target of the saved state of a model entity's model: the model's record (CModel::
// LoadState) followed by its action runtime's record (CActions::LoadState), read the way a
// model entity reads them from a saved game into a fresh instance of its prototype (the fixture
// human with key tracks and its ACTIONS script, loaded once). What was read is then used: the
// bounds and visibility recomputed, the actions stepped, and both records written again; the
// model record written must read back into another fresh instance and write the same bytes.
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

const char* const SCRIPT = "ACTIONS\n[States]\nName = walking\n[Groups]\nName = LivingPart1\n"
                           "AddTree = torso\nName = arms\nAddElement = arm_l\n"
                           "AddElement = arm_r\n[Actions]\nName = autorun\nAnimationStart\n"
                           "AnimationGroup = arms\nAnimationKeyState = 1\nWaitSeconds = 5\n"
                           "Name = walk\nSetState = walking\nAnimationWait\n"
                           "AnimationGroup = LivingPart1\n";

CModel& Human() {
    static CModelLibrary* library = [] {
        writers::Tkm_Model m = writers::Human_Model();
        for (writers::Tkm_Node& n : m.nodes)
            if (n.kind == 1)
                n.keys = 4;
        const std::vector<uint8_t> bytes = writers::Tkm_Bytes(m);
        fuzz::Write_Data_File("data/models/man.tkm", bytes.data(), bytes.size());
        fuzz::Write_Data_File("data/models/zero_model.tkm", bytes.data(), bytes.size());
        const std::string script = SCRIPT;
        fuzz::Write_Data_File("data/models/man.act",
                              reinterpret_cast<const uint8_t*>(script.data()), script.size());
        return new CModelLibrary; // lives for the process
    }();
    return *library->GetModel("data\\models\\man.tkm");
}

// Bytes that `write` puts into a file of the data root (files over memory blocks cannot be
// written); a failed write aborts with `what`.
template <class Write> std::vector<uint8_t> Written(const char* what, Write write) {
    fuzz::Write_Data_File("data/written.bin", nullptr, 0); // the root and its folder
    {
        FileClass out("data\\written.bin", FILE_CREATE | FILE_WRITE);
        if (!write(out) || !out.Close())
            fuzz::Fail("fuzz", what);
    }
    FileClass in("data\\written.bin", FILE_READ);
    std::vector<uint8_t> bytes(size_t(std::max(in.Size(), 0)));
    if (!bytes.empty() && !in.Read(bytes.data(), int(bytes.size())))
        fuzz::Fail("fuzz", what);
    return bytes;
}

std::vector<uint8_t> Model_Record(const CModel& model) {
    return Written("fuzz_model_state: a model state that was read cannot be written",
                   [&](FileClass& out) { return model.SaveState(out); });
}

std::vector<uint8_t> Actions_Record(const CActions& actions) {
    return Written("fuzz_model_state: an action state that was read cannot be written",
                   [&](FileClass& out) { return actions.SaveState(out); });
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    CModel& human = Human();
    std::vector<fuzz::Seed> seeds;
    for (int variant = 0; variant < 3; ++variant) {
        CModel instance(human, 0);
        Model_Action_Target target(instance);
        CActions actions(instance.actions, &target, nullptr);
        if (variant >= 1) {
            actions.StartAutorun();
            actions.StartAction("walk");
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
    CModel& human = Human();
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

// The prototype that the ACTIONS and saved-state fuzz targets run their inputs on: the fixture
// human with a key track on every compound and an ACTIONS script beside it, written into the
// fuzz data root and loaded once by a library that lives until the process ends.
#pragma once

#include "fuzz_support.h"

#include "model/model.h"
#include "model/model_library.h"
#include "writers/model_writer.h"

#include <string>
#include <vector>

namespace fuzz {

// The script beside the human ("data\models\man.act").
inline const char* const HUMAN_SCRIPT =
    "ACTIONS\n[States]\nName = open\nName = locked\nInitial = locked\n"
    "[Groups]\nName = LivingPart1\nAddTree = torso\nName = arms\nAddElement = arm_l\n"
    "AddElement = arm_r\nName = all\nAddGroup = arms\nAddGroup = LivingPart1\n"
    "[Actions]\nName = autorun\nAnimationStart\nAnimationGroup = arms\nAnimationKeyState = 1\n"
    "AnimationFPSModifier = 2\nAnimationWait\nAnimationGroup = arms\nSetState = open\n"
    "Repeat\nWaitSeconds = 0.1\nExternal = tick\nEndRepeat\n"
    "Name = wave\nFromState = open\nNotFromState = locked\nElementOff = head\n"
    "AnimationProgressWait = 0.5\nAnimationGroup = LivingPart1\nElementOn = head\n"
    "StartAction = autorun\nWaitAction = autorun\nClearGroup = all\nResetGroup = arms\n"
    "StopAction = autorun\nCheckState = open\nStopAllActions\n";

inline CModel& Human() {
    static const bool written = [] {
        writers::Tkm_Model m = writers::Human_Model();
        for (writers::Tkm_Node& n : m.nodes)
            if (n.kind == 1)
                n.keys = 4;
        const std::vector<uint8_t> bytes = writers::Tkm_Bytes(m);
        Write_Data_File("data/models/man.tkm", bytes.data(), bytes.size());
        Write_Data_File("data/models/zero_model.tkm", bytes.data(), bytes.size());
        const std::string script = HUMAN_SCRIPT;
        Write_Data_File("data/models/man.act", reinterpret_cast<const uint8_t*>(script.data()),
                        script.size());
        return true;
    }();
    (void)written;
    static CModelLibrary library;
    return *library.GetModel("data\\models\\man.tkm");
}

} // namespace fuzz

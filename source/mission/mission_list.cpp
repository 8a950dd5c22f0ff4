// The mission list and the employers' offers (form in mission_list.h).
#include "mission/mission_list.h"

#include "core/keyvalue_file.h"
#include "core/log.h"
#include "mission/mission_file.h"
#include "sys/random.h"

#include <algorithm>
#include <strings.h>

namespace {

// A mission name of the list, or empty when it may not be joined to the missions folder.
std::string Bare_Name(const char* key, const char* value) {
    if (Is_Bare_Mission_Name(value))
        return value;
    Log_Printf("Mission list: %s \"%s\" is no bare file name; ignored\n", key, value);
    return "";
}

} // namespace

bool Mission_List::Load(const char* file_name) {
    // Emptied before the file is opened, so a failed load leaves no employers from an earlier
    // list.
    employers.clear();
    KeyValueFile f;
    if (!f.Open(file_name, MISSION_LIST_HEADER))
        return false;
    CEmployer* e = nullptr;
    while (f.Next_Line()) {
        if (f.Is_Key("Employer")) {
            employers.emplace_back();
            // Taken anew after each addition, since growing the vector may move the employers and
            // leave an older pointer dangling.
            e = &employers.back();
            e->name = f.Value_Text();
            continue;
        }
        // Keys ahead of the first "Employer" line belong to nobody and are skipped.
        if (!e)
            continue;
        if (f.Get_Bool("Enabled", e->enabled) ||
            f.Get_Float("RequiredExperience", e->required_experience) ||
            f.Get_Int("AllowedPicklockLevel", e->allowed_picklock_level))
            continue;
        if (f.Is_Key("GiveMission")) {
            std::string name = Bare_Name("GiveMission", f.Value_Text());
            if (!name.empty())
                e->give_missions.push_back(std::move(name));
        } else if (f.Is_Key("TransitionalMission")) {
            // A rejected name is stored as empty, which Choose_Mission_Offer treats as having no
            // transitional mission.
            e->transitional_mission = Bare_Name("TransitionalMission", f.Value_Text());
        } else if (f.Is_Key("EnableEmployer")) {
            e->enable_employer = f.Value_Text();
        } else if (f.Is_Key("AllowedWeapon")) {
            e->allowed_weapons.emplace_back(f.Value_Text());
        }
    }
    // Errors are looked at once, after the last line; any error drops the whole list, so a partly
    // read one is never used.
    if (!f.Error_Text().Is_Empty()) {
        Log_Printf("Mission list: %s\n", f.Error_Text().Text());
        employers.clear();
        return false;
    }
    return true;
}

CEmployer* Mission_List::Find_Employer_By_Name(const std::string& name) {
    // An empty name means no employer, even if one in the list has an empty name.
    if (name.empty())
        return nullptr;
    for (CEmployer& e : employers)
        if (e.name == name)
            return &e;
    return nullptr;
}

CEmployer* Mission_List::Find_Employer(const std::string& mission_name) {
    for (CEmployer& e : employers)
        if (e.transitional_mission == mission_name ||
            std::find(e.give_missions.begin(), e.give_missions.end(), mission_name) !=
                e.give_missions.end())
            return &e;
    // An unknown mission falls to the first employer, so a non-null result does not prove that
    // this employer gives the mission.
    return employers.empty() ? nullptr : &employers.front();
}

void Mission_List::Disable_Employers() {
    for (CEmployer& e : employers)
        e.enabled = false;
}

bool Mission_List::Is_Weapon_Allowed(const std::string& weapon) const {
    for (const CEmployer& e : employers)
        if (e.enabled)
            for (const std::string& w : e.allowed_weapons)
                if (strcasecmp(w.c_str(), weapon.c_str()) == 0)
                    return true;
    return false;
}

int32_t Mission_List::Max_Picklock_Level() const {
    // Starts at 0, which is also the answer when no employer is enabled or the allowed levels are
    // negative.
    int32_t level = 0;
    for (const CEmployer& e : employers)
        if (e.enabled)
            level = std::max(level, e.allowed_picklock_level);
    return level;
}

float Mission_List::Last_Required_Experience() const {
    // Takes the last employer in file order, not the highest requirement. An empty list gives the
    // largest float, a requirement that is practically out of reach.
    return employers.empty() ? 3.4028235e38f : employers.back().required_experience;
}

bool Choose_Mission_Offer(CEmployer& employer, float player_experience,
                          const std::string& instant_action, Mission_Offer& out) {
    if (!instant_action.empty()) {
        // A bad instant action name ends the offer; it does not fall back to the employer's own
        // missions.
        if (!Is_Bare_Mission_Name(instant_action))
            return false;
        out = {MISSIONS_FOLDER + instant_action, false, false};
        return true;
    }
    // An employer without a transitional mission skips this step: its empty name would be
    // the folder itself, a mission without events that never ends.
    if (player_experience >= employer.required_experience && !employer.transitional_given &&
        !employer.transitional_mission.empty()) {
        // Marked when offered, not when completed, so the next call goes on to the drawn missions.
        employer.transitional_given = true;
        out = {MISSIONS_FOLDER + employer.transitional_mission, true, false};
        return true;
    }
    const auto& names = employer.give_missions;
    if (names.empty())
        return false;
    const int64_t count = int64_t(names.size());
    int32_t draw = 0;
    // Scales the random value to an index: with 5 names, 20000 gives 3 and 32767 gives 4. The last
    // two draws are repeated only when there are at most 2 names; with 2 names both could be
    // barred and the loop would never end.
    do {
        draw = int32_t(int64_t(Random_Int()) * count / 32768);
    } while (count > 2 && (draw == employer.last_mission || draw == employer.second_last_mission));
    // The older index must be saved before last_mission is overwritten.
    employer.second_last_mission = employer.last_mission;
    employer.last_mission = draw;
    out = {MISSIONS_FOLDER + names[size_t(draw)], false, true};
    return true;
}

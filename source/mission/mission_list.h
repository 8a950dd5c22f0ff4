// The mission list "Data\Missions\Missions.dat": the employers of the city, each with the
// missions it gives, the transitional mission that moves the story on and what it opens; and
// the choice of the mission an employer offers.
//
// Form: a text table (core/keyvalue_file.h) with the header line "MISSIONS"; keys before the
// first Employer line are ignored:
//   Employer             text   starts a new employer record with this name
//   Enabled              bool   the employer offers missions
//   GiveMission          text   appends a mission file name (relative to "Data\Missions\")
//   TransitionalMission  text   the mission that moves the story on
//   RequiredExperience   float  experience the player needs for the transitional mission
//   EnableEmployer       text   employer enabled when the transitional mission succeeds;
//                               "final" enables none
//   AllowedWeapon        text   appends a weapon name sellers may sell while enabled
//   AllowedPicklockLevel int    highest picklock level sellers may sell while enabled
// Mission names are joined to the missions folder, so only bare names are kept
// (Is_Bare_Mission_Name): another GiveMission name is dropped, another TransitionalMission
// name leaves the employer without one; each is logged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr char MISSION_LIST_HEADER[] = "MISSIONS";
inline constexpr char MISSION_LIST_FILE[] = "Data\\Missions\\Missions.dat";
inline constexpr char MISSIONS_FOLDER[] = "Data\\Missions\\";
// The story's first transitional mission, started when a new single-player game begins.
inline constexpr char MISSION_STORY_FILE[] = "Data\\Missions\\trans0.mis";
// The EnableEmployer word that enables no employer.
inline constexpr char MISSION_FINAL_EMPLOYER[] = "final";

// One Employer block, with the run-time state the offers keep in it.
struct CEmployer {
    std::string name;
    bool enabled = false;
    std::vector<std::string> give_missions;
    std::vector<std::string> allowed_weapons;
    std::string transitional_mission;
    float required_experience = 0.0f;
    std::string enable_employer;
    bool transitional_given = false;
    float pending_experience = 0.0f;
    float pending_money = 0.0f;
    int32_t allowed_picklock_level = 0;
    int32_t second_last_mission = -1; // GiveMission indices of the two last given missions
    int32_t last_mission = -1;
};

// The mission an employer offers: its file name, whether it is the transitional one, and
// whether it is paid (transitional and instant-action missions are not).
struct Mission_Offer {
    std::string file_name; // "Data\Missions\<name>"
    bool transitional = false;
    bool paid = false;
};

class Mission_List {
  public:
    // Replaces the employers with those of an engine file name; false when it is not a mission
    // list or a line is too long (then no employers; the reason logged).
    bool Load(const char* file_name);

    // The first employer of that name (an empty name matches none), or null.
    CEmployer* Find_Employer_By_Name(const std::string& name);
    // The first employer whose GiveMission list holds the name or whose TransitionalMission
    // equals it; the first employer when none does; null without employers.
    CEmployer* Find_Employer(const std::string& mission_name);
    void Disable_Employers();
    // An enabled employer allows the weapon (names without regard to case).
    bool Is_Weapon_Allowed(const std::string& weapon) const;
    // The highest AllowedPicklockLevel of the enabled employers, 0 when none.
    int32_t Max_Picklock_Level() const;
    // The RequiredExperience of the last employer, 3.4028235e38 when there is none.
    float Last_Required_Experience() const;

    std::vector<CEmployer>& Employers() { return employers; }
    const std::vector<CEmployer>& Employers() const { return employers; }

  private:
    std::vector<CEmployer> employers;
};

// The mission the employer offers to a player of that experience, in this order: the
// instant-action mission when one is chosen (not paid); the transitional mission when the
// player has the required experience, it was not given yet and the employer has one (it is
// then marked given); else one of the GiveMission names drawn from the process-wide generator
// (r x count / 32768), drawn again while the list has more than two names and the draw is one
// of the two last given (paid). False when there is nothing to offer (out untouched).
bool Choose_Mission_Offer(CEmployer& employer, float player_experience,
                          const std::string& instant_action, Mission_Offer& out);

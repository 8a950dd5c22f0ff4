// MissionInfo: the game's one list of employers and the keeper of the running mission, the
// kernel object "MissionInfo" (priority 100), reached through The_Mission_Info() while it
// exists. Its saved state is Game_Missions() (mission_records.h): the counters, the employers
// with their missions and the story mission; the CMission objects share those records.
//
// Offers (OfferMission, when the player uses an employer): nothing while the story mission runs
// or a window is open; the running transitional mission's message again; nothing when offers
// are stopped; the give-to-employer check of a running mission; a pending reward (>= 1 in
// money or experience) through the reward window; a disabled employer offers nothing; a
// running mission is interrupted only through the interrupt window; else a new mission
// (instant action > transitional at the required experience > a drawn GiveMission name).
//
// Ends (OnMissionFinished): success of an ordinary mission books its payment as the employer's
// pending reward and counts it; failure counts it; a failed transitional mission ends the game
// ("Game Over", offers stopped); a story mission is deleted after its own frame step (the
// deletion is deferred to the list's next step).
#pragma once

#include "kernel/execute_object.h"
#include "mission/mission_list.h"
#include "mission/mission_object.h"

#include <string>
#include <vector>

class CHand;
class Model_Entity_class;

inline constexpr char MISSION_INFO_NAME[] = "MissionInfo";
constexpr float MISSION_MENU_COUNTDOWN = 5.0f;
constexpr float MISSION_GAME_OVER_TIME = 10.0f;
inline constexpr char MISSION_NO_RETURN_TEXT[] = "Click Accept to get experience.";

class MissionInfo : public ExecuteObject {
  public:
    MissionInfo();
    ~MissionInfo() override;

    // Reads the mission list (an engine name) into Game_Missions(); false when it is none.
    bool LoadMissions(const char* path);
    // Rebuilds the mission objects of Game_Missions() after a saved game was loaded.
    void Restore_Objects();

    bool IsEmployer(const Model_Entity_class& entity);
    void OfferMission(Model_Entity_class& employer, CHand& player);
    void Execute(float frame_time) override;
    void OnObjectDestroyed(ExecuteObject* dying) override;
    static void OnMissionFinished(CMission* mission, int result, void* list);
    void EndCurrentMission(int result);
    bool StartStoryMission(const char* path);
    void RepeatMissionMessage(bool in_person);
    void OnHumanKilled(Model_Entity_class& human);
    void OnKeyCharacterKilled(Model_Entity_class& employer);
    static void OnKeyCharacterAnswer(int answer);
    CMissionEvent* FindEventByItem(const Model_Entity_class& entity);
    void GetMapMarks(std::vector<Model_Entity_class*>& items,
                     std::vector<Mission_Place_Mark>& places, Model_Entity_class*& employer,
                     std::vector<Model_Entity_class*>& enabled);
    bool IsWeaponAllowed(const std::string& weapon) const;
    int32_t MaxPicklockLevel() const;
    float LastRequiredExperience() const;
    CEmployer* FindEmployer(const std::string& mission_name);
    void DisableEmployers();
    // The balance report of every employer mission (ten estimates each).
    void WriteBalanceReport(std::string& out);

    // The running mission (story or the current employer's), or null.
    CMission* Current_Mission();
    bool Running() const;
    bool Offers_Stopped() const;
    void* Reward_Window() const { return reward_window_; }
    void* Interrupt_Window() const { return interrupt_window_; }

  private:
    CMission*& Mission_Of(size_t employer);
    int32_t Employer_Index(const std::string& name) const;
    Model_Entity_class* Entity_By_Name(const std::string& name) const;
    Model_Entity_class* By_Id(uint32_t id) const;
    void Set_Hud_Target(Model_Entity_class* entity);
    void Finished(CMission* mission, int result);
    std::string Instant_Action() const;

    std::vector<CMission*> employer_objects_;
    CMission* story_object_ = nullptr;
    CMission* story_to_delete_ = nullptr;
    void* interrupt_window_ = nullptr;
    void* reward_window_ = nullptr;
    uint32_t offer_player_ = 0, offer_employer_ = 0;
    float menu_countdown_ = 0;
};

// The list while it exists (set by its constructor, cleared by its destructor), or null.
MissionInfo* The_Mission_Info();

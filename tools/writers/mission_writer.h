// Writers of the mission files "Data\Missions\*.mis" and the mission list
// "Data\Missions\Missions.dat" (their forms in source/mission/mission_file.h and
// mission_list.h), and the demo's missions over the demo district.
#pragma once

#include "writers/game_tables_writer.h"

#include <string>
#include <vector>

namespace writers {

// One event: its name and its key = value rows (a marker such as "People" is a row with an
// empty value).
struct Mission_Event_Rows {
    std::string name;
    std::vector<Table_Row> rows;
};
struct Mission_Rows {
    std::vector<Table_Row> head;        // before the sections (InstantAction, Original)
    std::vector<Table_Row> description; // the [Description] section, Name first
    std::vector<Mission_Event_Rows> events;
};
// "MISSION", the head rows, "[Description]" with its rows, "[Events]" and each event.
std::string Mission_Text(const Mission_Rows& mission);

// One Employer block of the mission list.
struct Employer_Rows {
    std::string name;
    std::vector<Table_Row> rows;
};
// "MISSIONS" and each employer.
std::string Mission_List_Text(const std::vector<Employer_Rows>& employers);

// The demo's employer (the name her actor and the mission list share) and missions.
inline constexpr char DEMO_EMPLOYER[] = "Orsolya Venn";
struct Demo_Mission_File {
    std::string file_name; // bare name under "Data\Missions\"
    Mission_Rows rows;
};
// Three offered missions ("errand.mis": reach a corner in time; "parcel.mis": take a thing
// from a person and bring it back; "guarded.mis": eliminate a guarded target) and the
// transitional "passage.mis", placed at the demo district's streets.
std::vector<Demo_Mission_File> Demo_Missions();
std::vector<Employer_Rows> Demo_Mission_List();

// Writes the demo's missions and "data/missions/missions.dat" under the data root. False with
// a reason in error when a file cannot be written.
bool Write_Demo_Missions(const std::string& data_root, std::string& error);

} // namespace writers

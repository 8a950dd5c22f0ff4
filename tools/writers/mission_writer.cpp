/*
 * Turns lists of key and value rows into the text of mission files and of the mission list, and
 * holds the demo's own set of both. Demo_Missions and Demo_Mission_List build plain data, with
 * places computed from the demo district's streets; Mission_Text and Mission_List_Text turn such
 * data into text; Write_Demo_Missions runs the whole path and stores the results under the data
 * root. The list refers to missions by file name and events refer to one another by event name, so
 * a name changed in one place has to change in the other.
 */
#include "writers/mission_writer.h"

#include "writers/demo_district.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace writers {

namespace {

std::string Rows_Text(const std::vector<Table_Row>& rows) {
    std::string text = Table_Text("", rows);
    // Drops just the line feed that ends the empty header; substr(1) would throw on an empty
    // string, so this relies on that line being there.
    return text.substr(1); // Table_Text starts with the header line, empty here
}

// %g keeps up to six significant digits and no trailing zeros, so 12.50 gives "12.5" and 4 gives
// "4"; 32 bytes leave ample room.
std::string Number(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", double(v));
    return buffer;
}

// A point on the walkway at the corner of two streets of the demo district (the corner on the
// +x, +y side of their crossing).
void Corner(const char* east_west, const char* north_south, float& x, float& y) {
    // Both names must be streets of the district, since the pointers are dereferenced at once.
    const District_Street* a = Find_District_Street(east_west);
    const District_Street* b = Find_District_Street(north_south);
    // The north-south street fixes x and the east-west street fixes y. Half the width leads to the
    // street's edge and half the walkway to the walkway's middle: centre 100, width 8 and walkway
    // 2 give 105.
    x = b->centre + b->Width() / 2 + b->walkway / 2;
    y = a->centre + a->Width() / 2 + a->walkway / 2;
}

std::vector<Table_Row> Place_At(const char* east_west, const char* north_south) {
    float x = 0, y = 0;
    Corner(east_west, north_south, x, y);
    return {
        {"PlaceLocation", "World"}, {"PlaceX", Number(x)}, {"PlaceY", Number(y)}, {"PlaceZ", "0"}};
}

// Takes a by value so it can grow and be returned; the rows of a stay in front, which keeps the
// "Event" or "Employer" row at the head of its block.
std::vector<Table_Row> Join(std::vector<Table_Row> a, const std::vector<Table_Row>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

std::string Mission_Text(const Mission_Rows& mission) {
    std::string text = "MISSION\n" + Rows_Text(mission.head) + "[Description]\n" +
                       Rows_Text(mission.description) + "[Events]\n";
    for (const Mission_Event_Rows& e : mission.events)
        text += Rows_Text(Join({{"Event", e.name}}, e.rows));
    return text;
}

std::string Mission_List_Text(const std::vector<Employer_Rows>& employers) {
    std::string text = "MISSIONS\n";
    for (const Employer_Rows& e : employers)
        text += Rows_Text(Join({{"Employer", e.name}}, e.rows));
    return text;
}

std::vector<Demo_Mission_File> Demo_Missions() {
    // Shared by the four missions that are offered or transitional; trans0.mis goes without these
    // rows.
    const std::vector<Table_Row> accept = {{"MessageType", "accept"},
                                           {"MessageSucceed", "Well done."}};
    // Each entry is a file name followed by head rows (empty throughout), description rows and
    // events. In parcel.mis the "Return" event finds its item through ItemGiveFromEvent, which
    // must equal the name of the "Courier" event.
    return {
        {"errand.mis",
         {{},
          Join({{"Name", "Errand at the chapel"},
                {"Message", "Be at the corner of Rope Street and Chapel Street within two "
                            "minutes."}},
               accept),
          {{"Corner", Join({{"Type", "reach"}, {"Timer", "120"}, {"DisplayEventPlace", "Corner"}},
                           Place_At("Rope Street", "Chapel Street"))}}}},
        {"parcel.mis",
         {{},
          Join({{"Name", "The quay parcel"},
                {"Message", "A courier at the quay holds my pistol. Take it and bring it "
                            "back to me."}},
               accept),
          {{"Courier", Join({{"Type", "take"},
                             {"ItemType", "thing"},
                             {"ItemName", "Pistol"},
                             {"ItemToTakeName", "Pistol"},
                             {"DisplayEventPlace", "Courier"},
                             {"People", ""},
                             {"PeopleName", "Civilian"},
                             {"PeopleType", "civilian"}},
                            Place_At("Quay Street", "Mill Street"))},
           {"Return",
            {{"Type", "give"},
             {"ItemGiveFromEvent", "Courier"},
             {"ItemEmployer", "1"},
             {"PlaceEmployer", "1"}}}}}},
        {"guarded.mis",
         {{},
          Join({{"Name", "The ferry boss"},
                {"Message", "The boss at Ferry Street keeps two guards. Eliminate him."}},
               accept),
          {{"Boss", Join({{"Type", "kill"},
                          {"ItemType", "human"},
                          {"ItemHumanType", "bandit"},
                          {"ItemName", "Bandit"},
                          {"DisplayEventItem", "Boss"},
                          {"People", ""},
                          {"PeopleNumber", "2"},
                          {"PeopleName", "Bandit"},
                          {"PeopleType", "bandit"},
                          {"PeopleReactEvent", "1"}},
                         Place_At("Bell Street", "Ferry Street"))}}}},
        {"passage.mis",
         {{},
          Join({{"Name", "The passage"},
                {"Message", "Meet my partner on Lantern Avenue at Gull Street."}},
               accept),
          {{"Meeting", Join({{"Type", "reach"}}, Place_At("Lantern Avenue", "Gull Street"))}}}},
        // The story's opening, started with every new game: a call and the player's own place,
        // done at the first check, so that the employers' offers are open almost at once.
        {"trans0.mis",
         {{},
          {{"Name", "A call at the harbour"},
           {"Message", "Welcome to the harbour. Orsolya Venn has work; she waits before the "
                       "offices."}},
          {{"Arrival", {{"Type", "reach"}, {"PlaceEmployer", "1"}}}}}},
    };
}

std::vector<Employer_Rows> Demo_Mission_List() {
    // GiveMission occurs three times, which works because rows are a list and not a map; their
    // order is kept in the file.
    return {{DEMO_EMPLOYER,
             {{"Enabled", "1"},
              {"GiveMission", "errand.mis"},
              {"GiveMission", "parcel.mis"},
              {"GiveMission", "guarded.mis"},
              {"TransitionalMission", "passage.mis"},
              {"RequiredExperience", "10"},
              {"EnableEmployer", "final"},
              {"AllowedWeapon", "Pistol"},
              {"AllowedPicklockLevel", "1"}}}};
}

bool Write_Demo_Missions(const std::string& data_root, std::string& error) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const Demo_Mission_File& m : Demo_Missions())
        files.emplace_back("data/missions/" + m.file_name, Mission_Text(m.rows));
    // Comes last, so a failure on a mission file returns before the list that names it is written.
    files.emplace_back("data/missions/missions.dat", Mission_List_Text(Demo_Mission_List()));
    for (const auto& [name, text] : files) {
        const std::filesystem::path path = std::filesystem::path(data_root) / name;
        // The error is dropped because a missing directory makes the open below fail, and that is
        // reported with the path.
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        // Binary mode keeps "\n" as a single byte on Windows too.
        std::ofstream out(path, std::ios::binary);
        out << text;
        if (!out) {
            error = "can't write " + path.string();
            return false;
        }
    }
    return true;
}

} // namespace writers

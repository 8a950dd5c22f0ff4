/*
 * Builds the people table and the person files beside it, all in memory as pairs of path and
 * bytes. Demo_People_Rows gives the rows, People_Table_Text turns them into text, and People_Files
 * puts that text first and then a model and a script for each look. The File values in the rows
 * and the names in People_Files must agree, as nothing here checks one against the other.
 */
#include "people_table_writer.h"

#include "demo_models.h"

namespace writers {

std::string People_Table_Text(const std::vector<People_Row>& rows) {
    std::string s = "HUMANSINFO\n";
    for (const auto& [key, value] : rows)
        s += key + " = " + value + "\n";
    return s;
}

// Keys repeat from one template to the next, so the order carries the meaning: a row can be tied
// to its template only by standing after that template's Name row.
std::vector<People_Row> Demo_People_Rows() {
    return {
        {"District", "Defaults"},
        {"DistrictNumber", "0"},
        {"Name", "Civilian"},
        {"Type", "civilian"},
        {"File", "civilian.tkm"},
        {"WalkSpeed", "5"},
        {"Accuracy", "30"},
        {"HitPoints", "100"},
        {"HitPointsDelta", "0.2"},
        {"Name", "Neutral"},
        {"Type", "neutral"},
        {"File", "docent.tkm"},
        {"WalkSpeed", "5"},
        {"Accuracy", "50"},
        {"HitPoints", "150"},
        {"HitPointsDelta", "0.2"},
        {"Name", "Bandit"},
        {"Type", "bandit"},
        {"File", "docent.tkm"},
        {"WalkSpeed", "6"},
        {"Accuracy", "60"},
        {"HitPoints", "200"},
        {"HitPointsDelta", "0.2"},
        {"InventoryItem", "Pistol"},
        {"InventoryItem", "Pistol clip"},
        {"Name", "Cop"},
        {"Type", "cop"},
        {"File", "cop.tkm"},
        {"WalkSpeed", "6"},
        {"Accuracy", "70"},
        {"HitPoints", "250"},
        {"HitPointsDelta", "0.2"},
        {"InventoryItem", "Pistol"},
    };
}

std::vector<Human_File> People_Files() {
    std::vector<Human_File> files;
    const std::string table = People_Table_Text(Demo_People_Rows());
    files.push_back({"data/humans.inf", std::vector<uint8_t>(table.begin(), table.end())});
    const std::string script = Jointed_Human_Actions();
    const struct {
        const char* name;
        Person_Look look;
    } people[] = {{"civilian", LOOK_CIVILIAN_MAN},
                  {"docent", LOOK_BANDIT},
                  {"cop", LOOK_POLICEMAN},
                  {"woman", LOOK_CIVILIAN_WOMAN}};
    // The one script is stored again beside each model. "docent" serves both the Neutral and the
    // Bandit rows, while "woman" has no row in the table.
    for (const auto& [name, look] : people) {
        files.push_back({std::string("data/models/") + name + ".tkm",
                         Tkm_Bytes(Dressed_Human(Jointed_Human_Model(), look))});
        files.push_back({std::string("data/models/") + name + ".act",
                         std::vector<uint8_t>(script.begin(), script.end())});
    }
    return files;
}

} // namespace writers

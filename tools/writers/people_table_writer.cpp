#include "people_table_writer.h"

#include "demo_models.h"

namespace writers {

std::string People_Table_Text(const std::vector<People_Row>& rows) {
    return Table_Text(PEOPLE_TABLE_HEADER, rows);
}

std::vector<Human_File> People_Files() {
    std::vector<Human_File> files;
    const std::string script = Jointed_Human_Actions();
    const struct {
        const char* name;
        Person_Look look;
    } people[] = {{"civilian", LOOK_CIVILIAN_MAN},
                  {"docent", LOOK_BANDIT},
                  {"cop", LOOK_POLICEMAN},
                  {"woman", LOOK_CIVILIAN_WOMAN}};
    for (const auto& [name, look] : people) {
        files.push_back({std::string("data/models/") + name + ".tkm",
                         Tkm_Bytes(Dressed_Human(Jointed_Human_Model(), look))});
        files.push_back({std::string("data/models/") + name + ".act",
                         std::vector<uint8_t>(script.begin(), script.end())});
    }
    return files;
}

} // namespace writers

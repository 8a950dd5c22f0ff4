#include "people_table_writer.h"

namespace writers {

std::string People_Table_Text(const std::vector<People_Row>& rows) {
    return Table_Text(PEOPLE_TABLE_HEADER, rows);
}

std::vector<Human_File> People_Files() {
    std::vector<Human_File> files;
    const std::vector<uint8_t> model = Tkm_Bytes(Jointed_Human_Model());
    const std::string script = Jointed_Human_Actions();
    for (const char* name : {"civilian", "docent", "cop"}) {
        files.push_back({std::string("data/models/") + name + ".tkm", model});
        files.push_back({std::string("data/models/") + name + ".act",
                         std::vector<uint8_t>(script.begin(), script.end())});
    }
    return files;
}

} // namespace writers

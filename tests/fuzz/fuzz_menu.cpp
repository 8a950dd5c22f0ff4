// Fuzz target of the menu descriptions and of the values the menu keeps for a user (the user
// list "data\users.lst" and the profiles "N.cfg", ui/ui_grid.h): the bytes are read as a
// menu description into a grid of its own; then they are read as the saved values of the
// demo's user screen (its editable list of users) and of its sound screen (sliders, scroll
// boxes, check boxes), as the menu loads users.lst and a profile. What was read is visited:
// every element's kind, tag and rectangle, the grid's layout applied.
#include "fuzz_target.h"

#include "kernel/base_server.h"
#include "ui/signature_file.h"
#include "ui/ui_grid.h"
#include "writers/language_writer.h"

#include <string>
#include <vector>

namespace {

// A grid made from a description's text (positioned as after its header).
CUIGrid* Grid_Of(const std::string& description) {
    CUIGrid* grid = new CUIGrid();
    SignatureFile file("fuzz.mnu");
    file.OpenBytes(description);
    grid->ReadDescription(file);
    return grid;
}

int Visit(CUIGrid& grid) {
    int seen = 0;
    grid.Open();
    for (int i = 0; i < grid.Element_Count(); ++i)
        if (const CUIItem* e = grid.Element(i))
            seen +=
                e->kind + e->tag + int(e->rect.right - e->rect.left) + (grid.HasValue(i) ? 1 : 0);
    grid.Close();
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Base_server kernel("fuzz kernel");
    Base_server* previous = Current_Kernel();
    Set_Current_Kernel(&kernel);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    int seen = 0;
    {
        CUIGrid* grid = Grid_Of(bytes);
        seen += Visit(*grid);
        delete grid;
    }
    for (int screen : {0, 26}) { // the users, the sound settings
        CUIGrid* grid = Grid_Of(writers::Demo_Screen_Description(screen));
        SignatureFile values("fuzz.cfg");
        values.OpenBytes(bytes);
        grid->LoadValues(values);
        seen += Visit(*grid);
        delete grid;
    }
    kernel.Execute(0);
    Set_Current_Kernel(previous);
    volatile int sink = seen;
    (void)sink;
    return 0;
}

std::vector<fuzz::Seed> fuzz::Seeds() {
    std::vector<fuzz::Seed> seeds;
    for (int screen : {0, 1, 3, 7})
        if (const std::string d = writers::Demo_Screen_Description(screen); !d.empty())
            seeds.push_back(
                {"screen" + std::to_string(screen), std::vector<uint8_t>(d.begin(), d.end())});
    const std::string users = writers::Signature_Int(1) + "ann\nbob\n[list_end]\n";
    seeds.push_back({"users", std::vector<uint8_t>(users.begin(), users.end())});
    return seeds;
}

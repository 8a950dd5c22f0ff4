// The key table of the README's "Playing" section against the input manager's default
// bindings: every key a row names is a key name of the binding files and is bound by default to
// one of the actions the row names; a row that names no action names the main window's own close
// key, F10, alone. A key the README gives that the bindings do not fails.
#include "platform/input_action_table.h"
#include "platform/key_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Key_Row {
    std::string text;
    std::vector<std::string> keys, actions;
};

// The texts between backticks, in order.
std::vector<std::string> Quoted(const std::string& cell) {
    std::vector<std::string> out;
    for (size_t at = cell.find('`'); at != std::string::npos;) {
        const size_t end = cell.find('`', at + 1);
        if (end == std::string::npos)
            break;
        out.push_back(cell.substr(at + 1, end - at - 1));
        at = cell.find('`', end + 1);
    }
    return out;
}

// The rows of the first table of the section "## Playing" (header and rule left out).
std::vector<Key_Row> Readme_Key_Rows(const std::string& readme) {
    std::vector<Key_Row> rows;
    std::istringstream in(readme);
    std::string line;
    bool in_section = false, in_table = false;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) {
            if (in_section)
                break;
            in_section = line == "## Playing";
            continue;
        }
        if (!in_section)
            continue;
        if (line.rfind("|", 0) != 0) {
            if (in_table)
                break;
            continue;
        }
        in_table = true;
        std::vector<std::string> cells;
        for (size_t at = 1, end; (end = line.find('|', at)) != std::string::npos; at = end + 1)
            cells.push_back(line.substr(at, end - at));
        if (cells.size() != 3 || cells[0] == " to " || cells[0].find("---") != std::string::npos)
            continue;
        rows.push_back({line, Quoted(cells[1]), Quoted(cells[2])});
    }
    return rows;
}

TEST(ReadmeKeys, EveryKeyOfThePlayingTableIsADefaultBindingOfItsRow) {
    const std::filesystem::path readme =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "README.md";
    std::ifstream file(readme);
    ASSERT_TRUE(file) << readme;
    std::stringstream text;
    text << file.rdbuf();
    const std::vector<Key_Row> rows = Readme_Key_Rows(text.str());
    ASSERT_GE(rows.size(), 15u) << "the key table of \"## Playing\" in " << readme;

    DArray<InputAction*> actions, defaults;
    Build_Input_Actions(actions, defaults);
    const auto action_named = [&](const std::string& name) -> const InputAction* {
        for (const InputAction* a : defaults)
            if (name == a->name.Text())
                return a;
        return nullptr;
    };
    for (const Key_Row& row : rows) {
        SCOPED_TRACE(row.text);
        ASSERT_FALSE(row.keys.empty());
        if (row.actions.empty()) {
            EXPECT_EQ(row.keys, std::vector<std::string>{"F10"})
                << "only the main window's close key has no action";
            continue;
        }
        for (const std::string& name : row.actions)
            EXPECT_NE(action_named(name), nullptr) << "no action " << name;
        for (const std::string& key : row.keys) {
            const int32_t code = Key_Code_Of_Name(key.c_str());
            EXPECT_NE(code, 0) << "no key named " << key;
            bool bound = false;
            for (const std::string& name : row.actions)
                if (const InputAction* a = action_named(name))
                    bound = bound || a->codes[0] == code || a->codes[1] == code;
            EXPECT_TRUE(bound) << key << " is bound by default to none of the row's actions";
        }
    }
}

} // namespace

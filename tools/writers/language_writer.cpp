// Writers of the language file and of menu descriptions (see language_writer.h).
#include "writers/language_writer.h"

#include <cstdio>

namespace writers {

// Builds the text of a language file: a fonts section, then a main-menu section of 35 screen
// descriptions, key labels and menu texts. A Menu_Description gathers one screen in a string: the
// rectangle, the columns and lines, the elements, and last the end mark. The screen functions
// share a frame builder and the position helpers, and a switch picks one by number. The order of
// calls matters, because elements are numbered and key labels handed out purely in sequence.
std::string Signature_Header(const std::string& section) {
    return "[signature] " + section + "\n";
}

std::string Signature_Int(int value) {
    return std::to_string(value) + "\n";
}

// Writes the high 16 bits with their sign, then the low 16 bits as an unsigned number: 65538 gives
// "1 2", 5 gives "0 5" and -1 gives "-1 65535".
std::string Signature_Pair(int value) {
    return std::to_string(value >> 16) + " " + std::to_string(value & 0xFFFF) + "\n";
}

// Prints six decimals, so 0.5 becomes "0.500000". The largest float has 39 digits before the
// point; with sign, point, decimals, line end and terminator that is 49 characters, which fits the
// buffer.
std::string Signature_Real(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f\n", double(value));
    return text;
}

std::string Signature_Bool(bool value) {
    return value ? "true\n" : "false\n";
}

// An empty list gives the end mark alone. An entry must hold no line break, or it would turn into
// two entries.
std::string Signature_List(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& e : entries)
        text += e + "\n";
    return text + "[list_end]\n";
}

// The result has no space at either end, so whatever a caller appends must begin with one, as "
// use_font 1" does.
std::string At(int column, int line) {
    return "pos_left " + std::to_string(column) + " pos_top " + std::to_string(line);
}

std::string Span(int column, int line, int last_column, int last_line) {
    return At(column, line) + " pos_right " + std::to_string(last_column) + " pos_bottom " +
           std::to_string(last_line);
}

// Writing the rectangle here makes it the first line of every description, since the other methods
// only append. The %g form drops needless decimals: 364, 70, 534 and 405 give "364 70 534 405".
Menu_Description::Menu_Description(float left, float top, float right, float bottom) {
    char line[128];
    std::snprintf(line, sizeof line, "%g %g %g %g\n", double(left), double(top), double(right),
                  double(bottom));
    text = line;
}

namespace {
// The four column and line methods differ only in the keyword they pass. Keyword "[menu_line]",
// size 10 and "use_font 0" give "[menu_line] 10 use_font 0"; with empty attributes the line ends
// right after the number.
std::string Size_Line(const char* keyword, float size, const std::string& attributes) {
    char number[32];
    std::snprintf(number, sizeof number, " %g", double(size));
    return std::string(keyword) + number + (attributes.empty() ? "" : " " + attributes) + "\n";
}
} // namespace

// Columns and lines add text but leave the element counter alone, so adding one does not renumber
// the elements.
void Menu_Description::Column(float size, const std::string& a) {
    text += Size_Line("[menu_column]", size, a);
}
void Menu_Description::Inverted_Column(float size, const std::string& a) {
    text += Size_Line("[menu_inv_column]", size, a);
}
void Menu_Description::Line(float size, const std::string& a) {
    text += Size_Line("[menu_line]", size, a);
}
void Menu_Description::Inverted_Line(float size, const std::string& a) {
    text += Size_Line("[menu_inv_line]", size, a);
}

// The element methods all end here: one line of keyword and attributes, then one line for each
// value. A value must come without its own line end.
int Menu_Description::Element(const std::string& keyword, const std::string& attributes,
                              const std::vector<std::string>& values) {
    text += keyword + (attributes.empty() ? "" : " " + attributes) + "\n";
    for (const std::string& v : values)
        text += v + "\n";
    // Returns the count before raising it, so the first element is 0. An element written through
    // Raw is not counted, and the numbers returned after it would be one too low.
    return elements++;
}

int Menu_Description::Label(const std::string& t, const std::string& a) {
    return Element("[menu_element_text]", a, {t});
}
int Menu_Description::Editable_Text(const std::string& t, const std::string& a) {
    return Element("[menu_element_editable_text]", a, {t});
}
// The tag goes before the caller's attributes: text "Back", tag 1300 and "pos_left 0" give
// "[menu_element_button] tag 1300 pos_left 0", with "Back" on the next line.
int Menu_Description::Button(const std::string& t, int tag, const std::string& a) {
    return Element("[menu_element_button]",
                   "tag " + std::to_string(tag) + (a.empty() ? "" : " ") + a, {t});
}
int Menu_Description::Check_Box(bool checked, const std::string& a) {
    return Element("[menu_element_checkbox]", a, {checked ? "true" : "false"});
}
int Menu_Description::Progress_Bar(float value, const std::string& a) {
    std::string v = Signature_Real(value);
    // Signature_Real already ends in a line end and Element adds another; without this a blank
    // line would follow the number.
    v.pop_back();
    return Element("[menu_element_progressbar]", a, {v});
}
int Menu_Description::Slider(float value, const std::string& a) {
    std::string v = Signature_Real(value);
    v.pop_back();
    return Element("[menu_element_slider]", a, {v});
}
int Menu_Description::Scroll_Box(const std::vector<std::string>& strings, const std::string& a) {
    std::vector<std::string> lines = strings;
    // The mark is added to a copy, so the caller's strings stay as they were. With no strings it
    // is the element's single value line.
    lines.push_back("[list_end]");
    return Element("[menu_element_scrollbox]", a, lines);
}
// The values are written in another order than the parameters: step, maximum, minimum, value.
// Value 1 in the range 0 to 2 with step 1 gives the lines "0 1", "0 2", "0 0" and "0 1".
int Menu_Description::Float_Scroll_Box(int value, int minimum, int maximum, int step,
                                       const std::string& a) {
    auto pair = [](int v) {
        std::string p = Signature_Pair(v);
        p.pop_back();
        return p;
    };
    return Element("[menu_element_floatscrollbox]", a,
                   {pair(step), pair(maximum), pair(minimum), pair(value)});
}
int Menu_Description::List(int rows, const std::string& a) {
    return Element("[menu_element_list]", a, {std::to_string(rows)});
}
int Menu_Description::Editable_List(int rows, const std::string& a) {
    return Element("[menu_element_editable_list]", a, {std::to_string(rows)});
}
int Menu_Description::Player_Model(const std::vector<std::string>& choices, const std::string& a) {
    std::vector<std::string> lines = choices;
    lines.push_back("[list_end]");
    return Element("[menu_element_model]", a, lines);
}
int Menu_Description::Left_Arrow(const std::string& a) {
    return Element("[menu_element_left_arrow]", a, {});
}
int Menu_Description::Right_Arrow(const std::string& a) {
    return Element("[menu_element_right_arrow]", a, {});
}
// Number and label share one value line: action 3 with "Jump" gives "3 Jump".
int Menu_Description::Key(int action, const std::string& label, const std::string& a) {
    return Element("[menu_element_key]", a, {std::to_string(action) + " " + label});
}
void Menu_Description::Raw(const std::string& line) {
    text += line + "\n";
}
// Each call adds the end mark to the stored text, so call it once, after the last element.
std::string Menu_Description::End() {
    text += "[menu_end]\n";
    return text;
}

// ---- fonts ----

const std::vector<Menu_Font_Entry>& Demo_Menu_Fonts() {
    // Built on the first call and shared by later ones, so the returned reference stays valid
    // while the program runs.
    static const std::vector<Menu_Font_Entry> fonts = [] {
        Menu_Font_Spec text;
        text.face = "Liberation Sans";
        text.pixel_height = 13;
        text.box_width = 12;
        text.box_height = 16;
        text.step_x = 16;
        text.step_y = 16;
        text.cells_per_row = 16;
        text.baseline = 12;
        text.characters = Menu_Font_Characters();
        // Starting from a copy carries over step_x, cells_per_row and the characters; a change to
        // those in the text font changes the heading font too.
        Menu_Font_Spec heading = text;
        heading.face = "Liberation Sans Bold";
        heading.pixel_height = 17;
        heading.box_width = 15;
        heading.box_height = 20;
        heading.step_y = 24;
        heading.baseline = 15;
        return std::vector<Menu_Font_Entry>{{"menufont0.mt", text, -1},
                                            {"menufont1.mt", heading, 0}};
    }();
    return fonts;
}

std::string Fonts_Section(const std::vector<Menu_Font_Entry>& fonts) {
    std::string s = Signature_Header("FONTS");
    s += "; the keys without and with Shift: 0-9, A-Z, an unused place, - = \\ [ ] ; ' , . /\n";
    // The two rows pair up by position and have 47 characters each, so edit them together:
    // counting from 0, place 1 holds 1 and !, place 38 holds = and +. The space at place 36 keeps
    // the signs behind it in step.
    s += "0123456789abcdefghijklmnopqrstuvwxyz -=\\[];',./\n";
    s += ")!@#$%^&*(ABCDEFGHIJKLMNOPQRSTUVWXYZ _+|{}:\"<>?\n";
    for (const Menu_Font_Entry& f : fonts) {
        s += std::string(f.texture) + "\n" + f.spec.characters + "\n";
        // Face, pixel height and baseline are not written. The first demo font gives "12 16 16 16
        // 16 -1", the second "15 20 16 24 16 0".
        s += std::to_string(f.spec.box_width) + " " + std::to_string(f.spec.box_height) + " " +
             std::to_string(f.spec.step_x) + " " + std::to_string(f.spec.step_y) + " " +
             std::to_string(f.spec.cells_per_row) + " " + std::to_string(f.fallback) + "\n";
    }
    return s + "FONTS_END\n";
}

// ---- the main menu ----

const std::vector<std::string>& Demo_Key_Labels() {
    // Main_Menu_Section cuts this list into pages by the counts in KEY_PAGE_SIZES alone. A label
    // added or removed here needs the same change there, or the later pages get their neighbours'
    // labels.
    static const std::vector<std::string> labels = {
        // Walking (33).
        "Forward", "Back", "Turn right", "Turn left", "Step right", "Step left", "Run", "Crouch",
        "Jump", "Pull up", "Strafe", "Fire", "Second fire", "Reload", "Next weapon",
        "Previous weapon", "Drop weapon", "Drop", "Trade", "Next item", "Previous item", "Use item",
        "Look up", "Look down", "Binoculars", "Medikit", "Armour", "Use", "Send message",
        "Night vision", "Jump left", "Jump right", "Jump forward",
        // Driving (14).
        "Kick down", "Accelerate", "Brake", "Steer right", "Steer left", "Fast turn", "Handbrake",
        "Horn", "Left front door", "Right front door", "Left back door", "Right back door", "Hood",
        "Trunk",
        // Game (14).
        "Main menu", "Map", "Statistics", "Help", "Save", "Load", "Quick save", "Quick load",
        "Console", "Map zoom in", "Map zoom out", "Camera left", "Camera right", "Camera centre",
        // Weapons (12).
        "Weapon 1", "Weapon 2", "Weapon 3", "Weapon 4", "Weapon 5", "Weapon 6", "Weapon 7",
        "Weapon 8", "Weapon 0", "Weapon 9", "Grenade", "No weapon"};
    return labels;
}

const std::vector<std::string>& Demo_Menu_Texts() {
    static const std::vector<std::string> texts = {
        "Host a game", "Stop hosting", "No connection", "Looking for games...", "UDP/IP", "IPX"};
    return texts;
}

namespace {

// The sum, 73, must not exceed the number of labels, because they are read without a bounds check.
// The pages start at labels 0, 33, 47 and 61.
const int KEY_PAGE_SIZES[4] = {33, 14, 14, 12};

// A screen of `count` lines of equal height (at the 480 scale: size + the height of font 0).
Menu_Description Screen_Frame(int level, int count, float size, std::vector<float> columns) {
    // Left, top, right and bottom for levels 1 to 3; another level would read outside the table.
    // The columns that callers pass add up to the width: level 2 is 456 - 251 = 205 wide, split as
    // 100 + 105 or 90 + 115, and level 3 is 368 wide, split as 250 + 118 or 150 + 218.
    static const float RECTS[3][4] = {{364, 70, 534, 405}, {251, 34, 456, 460}, {92, 85, 460, 460}};
    const float* r = RECTS[level - 1];
    Menu_Description d(r[0], r[1], r[2], r[3]);
    // A comment can stand here because the constructor has already written the rectangle's
    // numbers.
    d.Raw("; the columns and lines of the screen");
    for (float c : columns)
        d.Column(c);
    for (int i = 0; i < count; ++i)
        d.Line(size, "use_font 0");
    return d;
}

std::string Title(Menu_Description& d, const std::string& text, int last_column = 10) {
    d.Label(text, Span(0, 0, last_column, 0) + " use_font 1");
    return text;
}

// A screen of buttons under a title.
std::string Button_Screen(int level, const std::string& title,
                          const std::vector<std::pair<std::string, int>>& buttons) {
    Menu_Description d = Screen_Frame(level, int(buttons.size()) + 1, 10, {});
    Title(d, title);
    int line = 1;
    for (const auto& [text, tag] : buttons)
        d.Button(text, tag, At(0, line++) + " use_font 1");
    return d.End();
}

// A screen of a title, a list and a back button.
std::string List_Screen(const std::string& title, bool editable, int rows, int back_tag) {
    Menu_Description d = Screen_Frame(2, rows + 2, 6, {});
    Title(d, title);
    const std::string span = Span(0, 1, 10, rows);
    if (editable)
        d.Editable_List(rows, span);
    else
        d.List(rows, span);
    d.Button("Back", back_tag, At(0, rows + 1) + " use_font 1");
    return d.End();
}

// Labels in column 0 and values in column 1, line by line.
struct Row_Screen {
    Menu_Description d;
    Row_Screen(int level, int lines, std::vector<float> columns)
        : d(Screen_Frame(level, lines, 7, std::move(columns))) {}
    void Label(const std::string& text, int line) {
        d.Label(text, Span(0, line, 0, line) + " align_left");
    }
};

std::string Difficulty_Details(int back_tag) {
    // The 17 lines are used up exactly: the title, three groups of four lines (1 to 12), the
    // missions heading with two rows (13 to 15) and the button on 16. A new group or value needs a
    // higher count here.
    Row_Screen s(3, 17, {150, 218});
    Title(s.d, "Difficulty details");
    const char* groups[3] = {"Civilians", "Bandits", "Police"};
    const char* values[3] = {"Crowd", "Cars", "Spread"};
    int line = 1;
    for (const char* group : groups) {
        s.d.Label(group, Span(0, line++, 10, 0));
        for (const char* value : values) {
            s.Label(value, line);
            // The line moves on only after the slider, so that the label before it gets the same
            // line.
            s.d.Slider(0.5f, At(1, line++));
        }
    }
    s.d.Label("Missions", Span(0, line++, 10, 0));
    s.Label("Payment", line);
    s.d.Slider(0.5f, At(1, line++));
    s.Label("Experience", line);
    s.d.Slider(0.5f, At(1, line++));
    s.d.Button("Back", back_tag, At(0, line) + " use_font 1");
    return s.d.End();
}

std::string Difficulty(int preset_tag, int details_tag, int back_tag) {
    Menu_Description d = Screen_Frame(2, 6, 8, {});
    Title(d, "Difficulty");
    // Starts on 1, the middle of the three values 0, 1 and 2. The tag is passed as an attribute,
    // since only Button takes one as a parameter.
    d.Float_Scroll_Box(1, 0, 2, 1, At(0, 1) + " tag " + std::to_string(preset_tag));
    d.Button("Details", details_tag, At(0, 2) + " use_font 1");
    d.Button("Back", back_tag, At(0, 3) + " use_font 1");
    return d.End();
}

std::string Appearance(int level, int back_tag) {
    Menu_Description d = Screen_Frame(level, 12, 6, {});
    Title(d, "Appearance");
    d.Player_Model({"Civilian", "Doctor"}, Span(0, 1, 10, 10));
    d.Button("Back", back_tag, At(0, 11) + " use_font 1");
    return d.End();
}

std::string Note_Screen(int level, const std::string& title, const std::string& note,
                        int back_tag) {
    Menu_Description d = Screen_Frame(level, 4, 8, {});
    Title(d, title);
    d.Label(note, At(0, 1));
    // A negative tag leaves the button out; 0 counts as a real tag.
    if (back_tag >= 0)
        d.Button("Back", back_tag, At(0, 2) + " use_font 1");
    return d.End();
}

std::string Key_Page(int page) {
    static const char* TITLES[4] = {"Walking", "Driving", "Game", "Weapons"};
    Menu_Description d = Screen_Frame(3, 16, 7, {250, 118});
    Title(d, TITLES[page]);
    d.List(11, Span(0, 1, 10, 11));
    // Each page has its own hundred: page 0 gets tags 4600 and 4601, page 3 gets 4900 and 4901.
    const int defaults = 4600 + 100 * page;
    if (page == 2) {
        // Elements 2 and 4 are the always-run and crouch-toggle boxes.
        d.Check_Box(false, At(1, 12) + " align_right");
        // Both labels come after a box on purpose: a label written before the first box would move
        // the boxes to other element numbers. The line numbers, not the order, join each label to
        // its box.
        d.Label("Crouch toggle", Span(0, 13, 0, 13) + " align_left");
        d.Check_Box(true, At(1, 13) + " align_right");
        d.Label("Always run", Span(0, 12, 0, 12) + " align_left");
    }
    d.Button("Defaults", defaults, At(0, 14) + " use_font 1");
    d.Button("Back", defaults + 1, At(0, 15) + " use_font 1");
    return d.End();
}

std::string Video_Screen() {
    Row_Screen s(2, 17, {100, 105});
    Title(s.d, "Video");
    s.Label("Screen", 1);
    s.d.Scroll_Box({"640x480"}, At(1, 1));
    s.Label("Gamma", 2);
    s.d.Slider(0.5f, At(1, 2) + " tag 4010");
    s.Label("View range", 3);
    s.d.Slider(0.5f, At(1, 3));
    s.Label("Far view", 4);
    s.d.Scroll_Box({"Fade, fog", "Fade", "Fog", "Plain"}, At(1, 4));
    s.Label("Detail range", 5);
    s.d.Slider(0.5f, At(1, 5));
    s.Label("People detail", 6);
    s.d.Slider(0.5f, At(1, 6));
    s.Label("Car detail", 7);
    s.d.Slider(0.5f, At(1, 7));
    s.Label("Model detail", 8);
    s.d.Slider(0.5f, At(1, 8));
    s.Label("Shadows", 9);
    s.d.Slider(0.2f, At(1, 9));
    s.Label("Lightmaps", 10);
    s.d.Scroll_Box({"On", "Off"}, At(1, 10));
    s.Label("Light maps moving", 11);
    s.d.Scroll_Box({"On", "Off"}, At(1, 11));
    s.d.Label("Map", Span(0, 12, 10, 0));
    // The buttons are written before the last two rows though they stand below them. That makes
    // them elements 24 and 25 and the two boxes 27 and 29; moving these calls would renumber all
    // four.
    s.d.Button("Defaults", 4000, At(0, 15) + " use_font 1");
    s.d.Button("Back", 4001, At(0, 16) + " use_font 1");
    s.Label("Bandits", 13);
    s.d.Check_Box(true, At(1, 13) + " align_right");
    s.Label("Police", 14);
    s.d.Check_Box(true, At(1, 14) + " align_right");
    return s.d.End();
}

std::string Sound_Screen() {
    Row_Screen s(2, 7, {100, 105});
    Title(s.d, "Sound");
    const char* names[4] = {"Music", "Effects", "Sounds", "Voices"};
    for (int i = 0; i < 4; ++i) {
        s.Label(names[i], 1 + i);
        s.d.Slider(1.0f, At(1, 1 + i) + " tag " + std::to_string(4110 + i));
    }
    s.d.Button("Defaults", 4100, At(0, 5) + " use_font 1");
    s.d.Button("Back", 4101, At(0, 6) + " use_font 1");
    return s.d.End();
}

std::string Mouse_Screen() {
    Row_Screen s(2, 5, {100, 105});
    Title(s.d, "Mouse");
    s.Label("Invert", 1);
    s.d.Check_Box(true, At(1, 1) + " align_right");
    s.Label("Speed", 2);
    s.d.Slider(0.5f, At(1, 2));
    s.d.Button("Defaults", 4300, At(0, 3) + " use_font 1");
    s.d.Button("Back", 4301, At(0, 4) + " use_font 1");
    return s.d.End();
}

std::string Missions_Screen() {
    Row_Screen s(2, 12, {100, 105});
    Title(s.d, "Missions");
    s.d.Label("Choose a job", At(0, 1));
    s.d.List(6, Span(0, 2, 10, 7));
    s.Label("Start time", 8);
    s.d.Slider(0.5f, At(1, 8));
    s.d.Button("Start", 2001, At(0, 9) + " use_font 1");
    s.d.Button("Back", 2500, At(0, 10) + " use_font 1");
    return s.d.End();
}

std::string Shop_Screen() {
    Row_Screen s(2, 9, {100, 105});
    Title(s.d, "Equipment");
    s.d.Button("Weapons", 2100, At(0, 1) + " use_font 1");
    s.d.Button("Armour", 2101, At(0, 2) + " use_font 1");
    s.d.Button("Cars", 2102, At(0, 3) + " use_font 1");
    s.Label("Start with", 4);
    // Runs from 0 to 10 in steps of 1 and starts at 0.
    s.d.Float_Scroll_Box(0, 0, 10, 1, At(1, 4));
    s.d.Button("Appearance", 2103, At(0, 5) + " use_font 1");
    s.d.Button("Back", 2500, At(0, 6) + " use_font 1");
    return s.d.End();
}

std::string Player_Screen() {
    Row_Screen s(2, 9, {100, 105});
    Title(s.d, "Player");
    s.d.Label("Name", At(0, 1));
    s.d.Editable_List(4, Span(0, 2, 10, 5));
    s.d.Button("Colour", 3000, At(0, 6) + " use_font 1");
    s.d.Button("Back", 3300, At(0, 7) + " use_font 1");
    return s.d.End();
}

std::string Host_Screen() {
    Row_Screen s(2, 14, {90, 115});
    Title(s.d, "Host a game");
    s.Label("Network", 1);
    // An empty list of strings, so only the end mark is written below the element's line.
    s.d.Scroll_Box({}, At(1, 1));
    s.Label("Game", 2);
    s.d.Scroll_Box({"Free play", "Teams", "Race", "Last one"}, At(1, 2));
    s.d.Button("Game settings", 3100, At(0, 3) + " use_font 1");
    s.d.Label("Place", At(0, 4));
    s.d.List(4, Span(0, 5, 10, 8));
    s.d.Button("Host", 3102, At(0, 9) + " use_font 1");
    s.d.Button("Back", 3300, At(0, 10) + " use_font 1");
    return s.d.End();
}

std::string Join_Screen() {
    Row_Screen s(2, 12, {90, 115});
    Title(s.d, "Join a game");
    s.Label("Network", 1);
    s.d.Scroll_Box({}, At(1, 1));
    s.d.Button("Look for games", 3200, At(0, 2) + " use_font 1");
    s.d.List(5, Span(0, 3, 10, 7));
    s.d.Button("Join", 3201, At(0, 8) + " use_font 1");
    s.d.Button("Back", 3400, At(0, 9) + " use_font 1");
    return s.d.End();
}

std::string Users_Screen() {
    Menu_Description d = Screen_Frame(1, 9, 10, {});
    Title(d, "Who plays?");
    d.Editable_List(6, Span(0, 1, 10, 6));
    d.Button("OK", 0, At(0, 7) + " use_font 1");
    return d.End();
}

} // namespace

// Expects 0 to 34. Numbers without a case of their own go to Key_Page, which is right only for 31
// to 34; a smaller or larger number would index outside its titles.
std::string Demo_Screen_Description(int n) {
    switch (n) {
    case 0:
        return Users_Screen();
    case 1:
        return Button_Screen(1, "Story",
                             {{"New game", 100},
                              {"Load game", 102},
                              {"Save game", 103},
                              {"Difficulty", 104},
                              {"Back to the city", 101},
                              {"Appearance", 105}});
    case 2:
        return Button_Screen(1, "Quick job",
                             {{"Jobs", 200},
                              {"Equipment", 201},
                              {"Load game", 202},
                              {"Save game", 203},
                              {"Back to the job", 205},
                              {"Difficulty", 204}});
    case 3:
        return Button_Screen(1, "Network",
                             {{"Host a game", 301},
                              {"Join a game", 302},
                              {"Back to the game", 303},
                              {"Player", 300}});
    case 4:
        return Button_Screen(1, "Options",
                             {{"Video", 400},
                              {"Sound", 401},
                              {"Keys", 402},
                              {"Mouse", 403},
                              {"Game", 404},
                              {"Network", 405}});
    case 5:
        return List_Screen("Load game", false, 8, 1300);
    case 6:
        return List_Screen("Save game", true, 8, 1300);
    case 7:
        // The arguments run preset, details, back, so the scroll box gets 1201 and the details
        // button 1200.
        return Difficulty(1201, 1200, 1300);
    case 8:
        return Appearance(2, 1300);
    case 9:
        return Difficulty_Details(2500);
    case 10:
        return Missions_Screen();
    case 11:
        return Shop_Screen();
    case 12:
        return List_Screen("Load job", false, 8, 2500);
    case 13:
        return List_Screen("Save job", true, 8, 2500);
    case 14:
        return Difficulty(2401, 2400, 2500);
    case 15:
        return Appearance(3, 2500);
    case 16:
        return Difficulty_Details(2500);
    case 17:
        return Player_Screen();
    case 18:
        return Host_Screen();
    case 19:
        return Join_Screen();
    case 20:
        return Note_Screen(3, "Colour", "Your colour is chosen by the host.", 3300);
    case 21:
    // These numbers share one text, but each must still give a full description, or the screens
    // after it would move up by one.
    case 22:
    case 23:
    case 24:
        return Note_Screen(3, "Game settings", "Nothing to set for this game.", 3300);
    case 25:
        return Video_Screen();
    case 26:
        return Sound_Screen();
    case 27:
        return Button_Screen(2, "Keys",
                             {{"Walking", 4200},
                              {"Driving", 4201},
                              {"Game", 4202},
                              {"Weapons", 4203},
                              {"Back", 4500}});
    case 28:
        return Mouse_Screen();
    case 29:
        return Note_Screen(2, "Game", "Nothing to set yet.", 4001);
    case 30:
        return Note_Screen(2, "Network", "Nothing to set yet.", 4001);
    default:
        return Key_Page(n - 31);
    }
}

std::string Main_Menu_Section() {
    std::string s = Signature_Header("MAIN_MENU");
    const std::vector<std::string>& labels = Demo_Key_Labels();
    // Runs on across the pages and is not reset: page 0 takes labels 0 to 32, page 1 takes 33 to
    // 46.
    size_t next_label = 0;
    for (int n = 0; n < 35; ++n) {
        // No comment stands before a description: its words would be passed over by the reading
        // of the rectangle's numbers, and a number among them taken for one.
        s += Demo_Screen_Description(n);
        // Only the last four screens are key pages; their labels follow the end mark of their own
        // description.
        if (n >= 31)
            for (int i = 0; i < KEY_PAGE_SIZES[n - 31]; ++i)
                s += labels[next_label++] + "\n";
    }
    return s + Signature_List(Demo_Menu_Texts());
}

std::string Demo_Language_Text() {
    return Fonts_Section(Demo_Menu_Fonts()) + Main_Menu_Section();
}

} // namespace writers

// Writers of the menu layer's sectioned text files (ui/signature_file.h): the language file
// "data\default.lng" with its FONTS section and the main menu's MAIN_MENU section (the 35 screen
// descriptions made from a table, the key pages' label lines and the menu's texts), and the
// builder of single menu descriptions for tests.
#pragma once

#include "writers/font_writer.h"

#include <string>
#include <vector>

namespace writers {

// The signature file's value forms, as text.
std::string Signature_Header(const std::string& section);
std::string Signature_Int(int value);
std::string Signature_Pair(int value);
std::string Signature_Real(float value);
std::string Signature_Bool(bool value);
std::string Signature_List(const std::vector<std::string>& entries);

// A menu description, built line by line (ui/ui_grid.h tells the format). Every element method
// returns the index the element will have in its grid, so a table can check where each lands.
class Menu_Description {
  public:
    // The four numbers of the rectangle (640 x 480 screen).
    Menu_Description(float left, float top, float right, float bottom);
    void Column(float size, const std::string& attributes = "");
    void Inverted_Column(float size, const std::string& attributes = "");
    void Line(float size, const std::string& attributes = "");
    void Inverted_Line(float size, const std::string& attributes = "");
    int Label(const std::string& text, const std::string& attributes = "");
    int Editable_Text(const std::string& text, const std::string& attributes = "");
    int Button(const std::string& text, int tag, const std::string& attributes = "");
    int Check_Box(bool checked, const std::string& attributes = "");
    int Progress_Bar(float value, const std::string& attributes = "");
    int Slider(float value, const std::string& attributes = "");
    int Scroll_Box(const std::vector<std::string>& strings, const std::string& attributes = "");
    int Float_Scroll_Box(int value, int minimum, int maximum, int step,
                         const std::string& attributes = "");
    int List(int rows, const std::string& attributes = "");
    int Editable_List(int rows, const std::string& attributes = "");
    int Player_Model(const std::vector<std::string>& choices, const std::string& attributes = "");
    int Left_Arrow(const std::string& attributes);
    int Right_Arrow(const std::string& attributes = "");
    int Key(int action, const std::string& label, const std::string& attributes = "");
    // A raw line (comments, malformed lines for tests).
    void Raw(const std::string& line);
    // "[menu_end]"; the text ends with it.
    std::string End();
    std::string Text() const { return text; }
    int Element_Count() const { return elements; }

  private:
    int Element(const std::string& keyword, const std::string& attributes,
                const std::vector<std::string>& values);
    std::string text;
    int elements = 0;
};

// Cell attributes: "pos_left C pos_top L" and so on.
std::string At(int column, int line);
std::string Span(int column, int line, int last_column, int last_line);

// The two menu fonts of the demo (font 0 the text, font 1 the headings and buttons), their
// texture file names, and the FONTS section that lists them (with the US key maps).
struct Menu_Font_Entry {
    const char* texture;
    Menu_Font_Spec spec;
    int fallback;
};
const std::vector<Menu_Font_Entry>& Demo_Menu_Fonts();
std::string Fonts_Section(const std::vector<Menu_Font_Entry>& fonts);

// The 73 label lines of the four key pages, in their rows' order.
const std::vector<std::string>& Demo_Key_Labels();
// The menu's six texts (host, stop hosting, no connection, searching, TCP/IP, IPX).
const std::vector<std::string>& Demo_Menu_Texts();
// The description of main-menu screen n (0 to 34).
std::string Demo_Screen_Description(int n);
// The MAIN_MENU section: the 35 screens, the key labels after each key page, the texts.
std::string Main_Menu_Section();
// The whole language file of the demo: FONTS and MAIN_MENU.
std::string Demo_Language_Text();

} // namespace writers

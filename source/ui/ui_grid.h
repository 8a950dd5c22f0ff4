// CUIGrid: one menu screen: a rectangle divided into columns and lines holding menu elements
// (the items of ui_item.h .. ui_player_model.h) in its cells, with a quit button ("grid_quit.mt",
// 16 x 16 at its top right corner). A grid is built from a menu description (a section of a
// SignatureFile); it makes its elements come into view one after another, moves the focus with
// the mouse or Tab / Shift+Tab, hands every press and release of an element to its owner's one
// callback (elements are told apart by their tags), closes itself on Escape or its quit button
// (the callback then gets no element and 1), and loads and saves its elements' values in element
// order.
//
// The menu description, line by line (each at most 255 characters, leading white space removed;
// lines beginning with "[signature]" or ";" skipped):
//   1. four reals: left, top, right, bottom in the virtual 640 x 480 screen (scaled by
//      ScreenWidth / 640 and ScreenHeight / 480); the columns and lines start anew;
//   2. keyword lines: the line is lower-cased and the first keyword of the table in
//      ui_grid.cpp found in it (a substring) decides it; a line without one is passed over; the
//      attributes are searched in the rest of the line:
//        "align_left" "align_center_h" "align_right"   horizontal alignment 0, 1, 2 (1)
//        "align_top" "align_center_v" "align_bottom"   vertical alignment 0, 1, 2 (1)
//        "pos_left %i" "pos_top %i" "pos_right %i" "pos_bottom %i"  the cell span: first
//            column (0), first line (the running line), last column (10: the right edge), last
//            line (the first line)
//        "tag %i"       the element's tag (-1)
//        "use_font %i"  the font of the line's texts; a line keyword adds its height
//      a value attribute not followed by an integer ends the read with false;
//   3. values of an element follow on the next lines (texts, flags, numbers, lists); the sizes
//      of lines and columns follow their keyword on the same line.
// The running line starts at 0; every element line without pos_top takes it and moves it past
// its last line. A left arrow does not move it.
//
// Decisions of this engine: column indexes are clamped into 0..10 and line indexes into 0..50
// (a negative line index means the running line); a left arrow without pos_top stands on the
// running line; "[menu_element_key]" takes the next line as "<action id> <label>" and adds a key
// item for it (a line that does not begin with a number adds nothing).
//
// Values (LoadValues / SaveValues, in element order, for the elements HasValue names: check
// boxes, sliders, scroll boxes, float scroll boxes, player models, and editable texts and
// lists): see Load_Element_Value / Save_Element_Value.
#pragma once

#include "kernel/execute_object.h"
#include "ui/map_mouse.h"
#include "ui/ui_item.h"

#include <memory>
#include <string>
#include <vector>

class CUIPicture;
class CUIText;
class SignatureFile;

constexpr int UI_GRID_COLUMNS = 10;
constexpr int UI_GRID_LINES = 50;
constexpr int32_t UI_GRID_PRIORITY = -99;
inline constexpr char UI_GRID_NAME[] = "UI Grid";
inline constexpr char UI_GRID_QUIT_TEXTURE[] = "grid_quit.mt";
constexpr float UI_GRID_QUIT_SIZE = 16.0f;
constexpr uint16_t UI_GRID_OPEN = 0x1;
constexpr uint16_t UI_GRID_ACTIVE = 0x2;
const float UI_LABEL_COLOUR[3] = {255, 170, 0};

// The grid's own cursor: a cursor object that only the grid moves (the items test it); it takes
// no input and draws nothing.
class CUIGridCursor : public CMapMouse {
  public:
    CUIGridCursor() : CMapMouse(No_Input{}) {}
    void Execute(float) override {}
    void Draw() override {}
    bool Message(uint32_t, uint32_t, uint32_t, const uint8_t*) override { return false; }
};

// One element's value read and written by its kind.
void Load_Element_Value(CUIItem* element, SignatureFile& file);
void Save_Element_Value(CUIItem* element, SignatureFile& file);

class CUIGrid : public ExecuteObject {
  public:
    // The default grid: (0, 0, 640, 480), no owner, no callback, depth 0.
    CUIGrid();
    CUIGrid(const UI_Rect& rect, void* owner, UI_Click_Callback callback, float depth);
    ~CUIGrid() override;

    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;

    void AddColumn(float width, bool inverted);
    void AddLine(float height, bool inverted);
    float ColumnX(int index) const;
    float LineY(int index) const;
    void Open();
    void Close();
    void Activate();
    void Deactivate();
    bool HasValue(int index) const;
    void LoadValues(SignatureFile& file);
    void SaveValues(SignatureFile& file);
    // Reads a description from the file (positioned just after its section header) and adds
    // its elements: true at "[menu_end]" or the end of the file, false on a malformed attribute
    // or a list not closed before the end of the file (the elements added so far stay).
    bool ReadDescription(SignatureFile& file);

    struct Placement {
        int column = 0, line = 0, horizontal = 1, vertical = 1, last_column = -1, last_line = -1;
    };
    CUIPicture* AddPicture(const char* texture, int quarter_turns, int tag, const Placement& p);
    class CUIModelItem* AddModel(class Model_Entity_class* entity, int tag, const Placement& p);
    CUIText* AddLabel(const char* text, int tag, const Placement& p);
    CUIText* AddEditableText(const char* text, int tag, const Placement& p);
    CUIText* AddButton(const char* text, int tag, const Placement& p);
    class CUICheckBox* AddCheckBox(bool checked, int tag, const Placement& p);
    class CUIProgressBar* AddProgressBar(float value, int tag, const Placement& p);
    class CUISlider* AddSlider(float value, int tag, const Placement& p);
    class CUIScrollBox* AddScrollBox(const std::vector<std::string>& strings, int tag,
                                     const Placement& p);
    class CUIFloatScrollBox* AddFloatScrollBox(int value, int minimum, int maximum, int step,
                                               int tag, const Placement& p);
    class CUIList* AddList(int visible_rows, int tag, const Placement& p);
    class CUIList* AddEditableList(int visible_rows, int tag, const Placement& p);
    class CUIKeyItem* AddKeyItem(int32_t action, const char* label, int tag, const Placement& p);
    class CUIPlayerModel* AddPlayerModel(const std::vector<std::string>& choices, int tag,
                                         const Placement& p);
    CUIText* AddText(const char* text, int tag, const Placement& p);
    // Places element `index` in its cells (nothing when there is no such element).
    void PlaceElement(int index, const Placement& p);

    int Element_Count() const { return int(elements.size()); }
    CUIItem* Element(int i) const {
        return i >= 0 && i < Element_Count() ? elements[size_t(i)] : nullptr;
    }
    template <class T> T* Element_As(int i) const {
        CUIItem* e = Element(i);
        return e ? dynamic_cast<T*>(e) : nullptr;
    }
    bool Is_Open() const { return grid_flags & UI_GRID_OPEN; }
    bool Is_Active() const { return grid_flags & UI_GRID_ACTIVE; }
    CUIPicture* Quit_Button() const { return quit.get(); }
    CUIGridCursor* Own_Cursor() const { return own_cursor.get(); }
    // The placement each element was last given (by index).
    const Placement& Element_Placement(int i) const { return placements[size_t(i)]; }

    UI_Rect rect;
    float depth = 0;
    int focus = -1;
    void* owner = nullptr;
    uint16_t grid_flags = 0;
    UI_Click_Callback callback = nullptr;
    int column_count = 0, line_count = 0;
    float columns[UI_GRID_COLUMNS + 1] = {};
    float lines[UI_GRID_LINES + 1] = {};

  private:
    void Init(const UI_Rect& rect, void* owner, UI_Click_Callback callback, float depth);
    template <class T> T* Append(T* element, int tag, const Placement& p);
    CUIItem* Chain() const;
    void Quit();
    void Move_Focus(int index);
    CMapMouse* Saved_Cursor() const;
    void Reset_Layout();

    uint32_t saved_cursor = 0; // kernel id of the cursor in force before the grid was active
    UI_Sound_Ref click;
    std::vector<CUIItem*> elements; // owned
    std::vector<Placement> placements;
    std::unique_ptr<CUIGridCursor> own_cursor;
    std::unique_ptr<CUIPicture> quit;
};

// The UI grid and the menu description reader (see ui_grid.h).
#include "ui/ui_grid.h"

#include "kernel/base_server.h"
#include "platform/input_action_table.h"
#include "ui/signature_file.h"
#include "ui/ui_font.h"
#include "ui/ui_key_item.h"
#include "ui/ui_kinds.h"
#include "ui/ui_list.h"
#include "ui/ui_player_model.h"
#include "ui/ui_scroll_box.h"
#include "ui/ui_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Each value is the index of its text in KEYWORDS, so the two lists must keep the same order. The
// order also carries meaning: ReadDescription takes a keyword up to KEY_INV_COLUMN as a layout
// entry and, among those, one up to KEY_INV_LINE as a line. A new element keyword therefore
// belongs after KEY_INV_COLUMN and before KEY_COUNT, with its text at the same place in the table.
enum Keyword : int {
    KEY_LINE,
    KEY_INV_LINE,
    KEY_COLUMN,
    KEY_INV_COLUMN,
    KEY_LEFT_ARROW,
    KEY_RIGHT_ARROW,
    KEY_MODEL,
    KEY_TEXT,
    KEY_EDITABLE_TEXT,
    KEY_BUTTON,
    KEY_CHECKBOX,
    KEY_PROGRESSBAR,
    KEY_SLIDER,
    KEY_SCROLLBOX,
    KEY_FLOATSCROLLBOX,
    KEY_LIST,
    KEY_EDITABLE_LIST,
    KEY_KEY,
    KEY_END,
    KEY_COUNT
};

// In the order they are tried.
const char* const KEYWORDS[KEY_COUNT] = {
    "[menu_line]",
    "[menu_inv_line]",
    "[menu_column]",
    "[menu_inv_column]",
    "[menu_element_left_arrow]",
    "[menu_element_right_arrow]",
    "[menu_element_model]",
    "[menu_element_text]",
    "[menu_element_editable_text]",
    "[menu_element_button]",
    "[menu_element_checkbox]",
    "[menu_element_progressbar]",
    "[menu_element_slider]",
    "[menu_element_scrollbox]",
    "[menu_element_floatscrollbox]",
    "[menu_element_list]",
    "[menu_element_editable_list]",
    "[menu_element_key]",
    "[menu_end]",
};

// The integer (%i) after an attribute's name: white space allowed between.
bool Attribute_Value(const std::string& rest, size_t after, int& value) {
    const char* p = rest.c_str() + after;
    while (*p == ' ' || *p == '\t')
        ++p;
    char* end = nullptr;
    const long v = std::strtol(p, &end, 0);
    // Nothing was converted, so the caller's value stays untouched. Base 0 above takes decimal, 0x
    // hexadecimal and leading-zero octal: "010" gives 8.
    if (end == p)
        return false;
    // The clamp comes before the narrowing to int, so a huge number in the data becomes 1000000
    // and not an arbitrary wrapped value.
    value = int(std::clamp<long>(v, -1000000, 1000000));
    return true;
}

// The real directly after a keyword, 0 when there is none.
float Leading_Real(const std::string& rest) {
    const char* p = rest.c_str();
    char* end = nullptr;
    const float v = std::strtof(p, &end);
    // strtof also accepts "inf" and "nan"; both become 0 here, since one such size would spoil the
    // position sums of the whole table.
    return end == p || !std::isfinite(v) ? 0.0f : v;
}

// The two flags tell a given pos_top or pos_bottom from a missing one, which the placement's
// numbers alone would not show once defaults are filled in.
struct Line_Attributes {
    CUIGrid::Placement placement;
    bool has_top = false, has_bottom = false;
    int tag = -1;
    int use_font = -1;
};

// Reads the attributes of a keyword line's rest; false on a value attribute without a value.
bool Read_Attributes(const std::string& rest, Line_Attributes& a) {
    // Finds a name anywhere in the rest of the line, so attributes may stand in any order. The
    // first occurrence counts, and the offset just past it is handed back for Attribute_Value.
    auto has = [&](const char* name, size_t& after) {
        const size_t at = rest.find(name);
        if (at == std::string::npos)
            return false;
        after = at + std::strlen(name);
        return true;
    };
    size_t after = 0;
    // Without attributes an element starts at column 0, reaches to the right edge of the grid
    // (last column UI_GRID_COLUMNS), is centred both ways and leaves its line to the reader.
    a.placement = CUIGrid::Placement{};
    a.placement.column = 0;
    a.placement.line = -1;
    a.placement.last_column = UI_GRID_COLUMNS;
    a.placement.last_line = -1;
    a.placement.horizontal = a.placement.vertical = 1;
    // The tests run in a fixed order and a later one overwrites an earlier one: a line with both
    // align_right and align_left ends up right-aligned, whichever is written first.
    if (has("align_left", after))
        a.placement.horizontal = 0;
    if (has("align_center_h", after))
        a.placement.horizontal = 1;
    if (has("align_right", after))
        a.placement.horizontal = 2;
    if (has("align_top", after))
        a.placement.vertical = 0;
    if (has("align_center_v", after))
        a.placement.vertical = 1;
    if (has("align_bottom", after))
        a.placement.vertical = 2;
    int value = 0;
    struct Value_Attribute {
        const char* name;
        int* target;
        bool* present;
    } values[] = {{"pos_left", &a.placement.column, nullptr},
                  {"pos_top", &a.placement.line, &a.has_top},
                  {"pos_right", &a.placement.last_column, nullptr},
                  {"pos_bottom", &a.placement.last_line, &a.has_bottom},
                  {"tag", &a.tag, nullptr},
                  {"use_font", &a.use_font, nullptr}};
    for (const Value_Attribute& v : values) {
        if (!has(v.name, after))
            continue;
        // An attribute name with no number after it fails the whole line, and ReadDescription then
        // stops with false. A missing attribute is no error and keeps its default.
        if (!Attribute_Value(rest, after, value))
            return false;
        *v.target = value;
        if (v.present)
            *v.present = true;
    }
    // Indexes from data stay inside the tables: columns 0..10, lines 0..50 (negative: the
    // running line for the first line, the first line for the last).
    a.placement.column = std::clamp(a.placement.column, 0, UI_GRID_COLUMNS);
    a.placement.last_column = std::clamp(a.placement.last_column, 0, UI_GRID_COLUMNS);
    // A negative pos_top counts as not given, so the element goes to the running line. The test
    // has to come before the clamp to -1..UI_GRID_LINES; pos_bottom is treated the same way below.
    if (a.placement.line < 0)
        a.has_top = false;
    a.placement.line = std::clamp(a.placement.line, -1, UI_GRID_LINES);
    if (a.placement.last_line < 0)
        a.has_bottom = false;
    a.placement.last_line = std::clamp(a.placement.last_line, -1, UI_GRID_LINES);
    return true;
}

std::string Lower(const char* text) {
    std::string s = text ? text : "";
    // tolower is defined for unsigned char values and EOF, so a character above 127 must pass
    // through uint8_t first where char is signed.
    for (char& c : s)
        c = char(std::tolower(uint8_t(c)));
    return s;
}

} // namespace

// ---- element values ----

void Load_Element_Value(CUIItem* e, SignatureFile& file) {
    // Reads the value straight into the element by its kind. The cases must mirror
    // Save_Element_Value type for type, because the value is read from wherever the file now
    // stands: a mismatch would shift the values after it. Kinds without a case read nothing.
    if (!e)
        return;
    switch (e->kind) {
    case UI_KIND_TEXT: {
        const char* line = file.ReadLine();
        // At the end of the input the text becomes empty and does not keep its former content.
        static_cast<CUIText*>(e)->SetTextAlways(line ? line : "");
        break;
    }
    case UI_KIND_CHECK_BOX:
        static_cast<CUICheckBox*>(e)->checked = file.ReadBool();
        break;
    case UI_KIND_SLIDER: {
        auto* slider = static_cast<CUISlider*>(e);
        slider->value = file.ReadFloat();
        break;
    }
    case UI_KIND_SCROLL_BOX:
        static_cast<CUIScrollBox*>(e)->LoadValue(file);
        break;
    case UI_KIND_FLOAT_SCROLL_BOX:
        static_cast<CUIFloatScrollBox*>(e)->LoadValue(file);
        break;
    case UI_KIND_LIST:
        static_cast<CUIList*>(e)->LoadValue(file);
        break;
    case UI_KIND_PLAYER_MODEL:
        static_cast<CUIPlayerModel*>(e)->LoadValue(file);
        break;
    default:
        break;
    }
}

void Save_Element_Value(CUIItem* e, SignatureFile& file) {
    if (!e)
        return;
    // Whatever a case writes here must be what the same case of Load_Element_Value reads back. A
    // new kind needs a case in both functions and in CUIGrid::HasValue, or LoadValues and
    // SaveValues pass it over.
    switch (e->kind) {
    case UI_KIND_TEXT:
        file.WriteString(static_cast<CUIText*>(e)->Text().c_str());
        break;
    case UI_KIND_CHECK_BOX:
        file.WriteBool(static_cast<CUICheckBox*>(e)->checked);
        break;
    case UI_KIND_SLIDER:
        file.WriteFloat(static_cast<CUISlider*>(e)->value);
        break;
    case UI_KIND_SCROLL_BOX:
        static_cast<CUIScrollBox*>(e)->SaveValue(file);
        break;
    case UI_KIND_FLOAT_SCROLL_BOX:
        static_cast<CUIFloatScrollBox*>(e)->SaveValue(file);
        break;
    case UI_KIND_LIST:
        static_cast<CUIList*>(e)->SaveValue(file);
        break;
    case UI_KIND_PLAYER_MODEL:
        static_cast<CUIPlayerModel*>(e)->SaveValue(file);
        break;
    default:
        break;
    }
}

// ---- the grid ----

CUIGrid::CUIGrid() : ExecuteObject(UI_GRID_PRIORITY, UI_GRID_NAME) {
    // The cursor must exist before Init, which moves it at once.
    own_cursor.reset(new CUIGridCursor);
    Init(UI_Rect{0, 0, 640, 480}, nullptr, nullptr, 0);
}

CUIGrid::CUIGrid(const UI_Rect& r, void* owner_, UI_Click_Callback callback_, float depth_)
    : ExecuteObject(UI_GRID_PRIORITY, UI_GRID_NAME) {
    own_cursor.reset(new CUIGridCursor);
    Init(r, owner_, callback_, depth_);
}

// Shared by both constructors. It leaves the grid closed, inactive, without elements or focus, and
// with a layout of one cell that fills the rectangle.
void CUIGrid::Init(const UI_Rect& r, void* owner_, UI_Click_Callback callback_, float depth_) {
    Set_Flags(UI_OBJECT_FLAGS);
    Set_Draw_Order(UI_New_Item_Draw_Order);
    UI_Subscribe(this);
    rect = r;
    depth = depth_;
    owner = owner_;
    elements.clear();
    callback = callback_;
    focus = -1;
    column_count = line_count = 0;
    grid_flags = 0;
    CMapMouse* cursor = UI_Current_Cursor();
    // The cursor is remembered by its ID and not by pointer, so Saved_Cursor can look it up afresh
    // and get null if it has gone meanwhile; 0 stands for no cursor.
    saved_cursor = cursor ? cursor->Id() : 0;
    if (cursor)
        own_cursor->Move_To(cursor->x, cursor->y);
    else
        own_cursor->Move_To(-1, -1);
    // The quit picture is a square that stands on top of the grid's upper right corner, outside
    // the rectangle. For a rectangle with right 600 and top 100 it spans 600 - UI_GRID_QUIT_SIZE
    // to 600 across and 100 - UI_GRID_QUIT_SIZE to 100 down.
    quit.reset(new CUIPicture(
        UI_GRID_QUIT_TEXTURE, 0,
        UI_Rect{rect.right - UI_GRID_QUIT_SIZE, rect.top - UI_GRID_QUIT_SIZE, rect.right, rect.top},
        0.0f, UI_ELEMENT_END_TIME, 0));
    click.Get(UI_CLICK_SOUND);
    Reset_Layout();
    // Comes last because Close also closes the quit picture, which must have been made by then.
    Close();
}

CUIGrid::~CUIGrid() {
    // The current cursor must be handed back before own_cursor is freed below, or the UI would go
    // on pointing at a deleted object.
    if (UI_Current_Cursor() == own_cursor.get())
        Set_UI_Current_Cursor(Saved_Cursor());
    quit.reset();
    // The grid owns its elements through plain pointers, so they are deleted by hand.
    for (CUIItem* e : elements)
        delete e;
    elements.clear();
    click.Release();
    UI_Unsubscribe(this);
    own_cursor.reset();
}

void CUIGrid::Reset_Layout() {
    // With no columns or lines declared, cell (0, 0) covers the whole rectangle. The first
    // AddColumn or AddLine on a new grid overwrites that entry, and entries without a size stay 0.
    std::fill(std::begin(columns), std::end(columns), 0.0f);
    std::fill(std::begin(lines), std::end(lines), 0.0f);
    columns[0] = rect.Width();
    lines[0] = rect.Height();
}

CMapMouse* CUIGrid::Saved_Cursor() const {
    if (!saved_cursor)
        return nullptr;
    // Uses the grid's own kernel and falls back to the current one. The dynamic_cast gives null
    // when the ID belongs to an object that is not a cursor.
    Base_server* kernel = Kernel() ? Kernel() : Current_Kernel();
    return kernel ? dynamic_cast<CMapMouse*>(kernel->Find_Execute_By_ID(saved_cursor)) : nullptr;
}

void CUIGrid::AddColumn(float width, bool inverted) {
    // Sizes beyond the limit are dropped, so entry UI_GRID_COLUMNS keeps size 0. PlaceElement
    // relies on that when an element reaches to the right edge.
    if (column_count >= UI_GRID_COLUMNS)
        return;
    // The sign stores the side: a positive width is counted from the left edge, a negative one
    // from the right.
    columns[column_count++] = inverted ? -width : width;
}

void CUIGrid::AddLine(float height, bool inverted) {
    if (line_count >= UI_GRID_LINES)
        return;
    lines[line_count++] = inverted ? -height : height;
}

namespace {
// The position of entry i of a table of sizes: from the near edge past the positive sizes before
// it, or from the far edge back over the negative sizes from it to the last.
float Table_Position(const float* sizes, int count, int i, float near_edge, float far_edge) {
    // An index past the table means the far edge itself. Placements use this to say "up to the
    // edge" without knowing how many entries were declared.
    if (i < 0 || i >= count)
        return far_edge;
    // Example with edges 0 and 640 and sizes 100, 200, -50, -30: entry 1 lies at 0 + 100 = 100,
    // entry 2 at 640 - 50 - 30 = 560 and entry 3 at 640 - 30 = 610. The two groups do not affect
    // each other. An entry of size 0 takes the far-edge path and adds nothing itself.
    if (sizes[i] > 0) {
        float at = near_edge;
        for (int k = 0; k < i; ++k)
            if (sizes[k] > 0)
                at += sizes[k];
        return at;
    }
    float at = far_edge;
    for (int k = i; k < count; ++k)
        if (sizes[k] < 0)
            at += sizes[k];
    return at;
}
} // namespace

float CUIGrid::ColumnX(int i) const {
    return Table_Position(columns, UI_GRID_COLUMNS, i, rect.left, rect.right);
}

float CUIGrid::LineY(int i) const {
    return Table_Position(lines, UI_GRID_LINES, i, rect.top, rect.bottom);
}

// Works out an element's rectangle from the sizes declared so far. Nothing here is redone when a
// column or line is added later, so the layout has to be declared before the elements that use it.
void CUIGrid::PlaceElement(int index, const Placement& p) {
    CUIItem* e = Element(index);
    if (!e)
        return;
    Placement q = p;
    q.column = std::clamp(q.column, 0, UI_GRID_COLUMNS);
    q.line = std::clamp(q.line, 0, UI_GRID_LINES);
    // A negative last column or line means the element takes a single cell in that direction. This
    // is tested before the upper cut, and the first column and line are already in range by then.
    if (q.last_column < 0)
        q.last_column = q.column;
    if (q.last_line < 0)
        q.last_line = q.line;
    q.last_column = std::min(q.last_column, UI_GRID_COLUMNS);
    q.last_line = std::min(q.last_line, UI_GRID_LINES);
    // The cleaned placement replaces the one Append stored, so placements holds indexes within the
    // tables.
    if (size_t(index) < placements.size())
        placements[size_t(index)] = q;
    float x0 = ColumnX(q.column), y0 = LineY(q.line);
    // The span ends at the far side of its last cell. With columns of 100 and 200 from x = 0,
    // columns 0 to 1 give 100 + 200 = 300. For last column UI_GRID_COLUMNS, ColumnX gives
    // rect.right and the size is 0, so the span ends exactly at the edge. fabs drops the sign that
    // marks inverted entries.
    float x1 = ColumnX(q.last_column) + std::fabs(columns[q.last_column]);
    float y1 = LineY(q.last_line) + std::fabs(lines[q.last_line]);
    float w = 0, h = 0;
    e->GetSize(w, h);
    // Shrinks a span to the element's size at its near side (0), middle (1) or far side (2). A
    // span of 100 to 300 with size 80 becomes 100 to 180, 160 to 240 or 220 to 300. An element
    // larger than its span keeps the full span and does not spill over it.
    auto align = [](int mode, float& a, float& b, float size) {
        if (mode == 0) {
            if (b >= a + size)
                b = a + size;
        } else if (mode == 1) {
            const float m = (b - a - size) * 0.5f;
            if (m > 0)
                a += m, b -= m;
        } else if (mode == 2) {
            if (b - size >= a)
                a = b - size;
        }
    };
    align(q.horizontal, x0, x1, w);
    align(q.vertical, y0, y1, h);
    // The new rectangle, depth and draw order are stored before the text is set again and Apply is
    // called, so both find the final placement.
    e->rect = UI_Rect{x0, y0, x1, y1};
    e->depth = depth;
    e->Set_Draw_Order(Draw_Order());
    if (e->kind == UI_KIND_TEXT)
        static_cast<CUIText*>(e)->SetTextAlways(static_cast<CUIText*>(e)->Text().c_str());
    e->Apply();
    e->callback = callback;
    // An element added to a closed grid must be closed too; Open later opens it with the others.
    if (!Is_Open())
        e->Close();
}

CUIItem* CUIGrid::Chain() const {
    // Gives the item a new element is linked to: the last one added, or the quit picture for the
    // first. The Add methods call it while building the element, before Append stores it, so an
    // element is never handed itself.
    return elements.empty() ? static_cast<CUIItem*>(quit.get()) : elements.back();
}

// Takes ownership of the element. elements and placements grow together so that one index serves
// both, and both entries must be in place before PlaceElement looks them up by that index.
template <class T> T* CUIGrid::Append(T* element, int tag, const Placement& p) {
    element->tag = tag;
    elements.push_back(element);
    placements.push_back(p);
    PlaceElement(Element_Count() - 1, p);
    return element;
}

CUIPicture* CUIGrid::AddPicture(const char* texture, int turns, int tag, const Placement& p) {
    // The grid's whole rectangle is just a starting value for the constructor here and in the
    // other Add methods; PlaceElement, called from Append, replaces it with the element's cell.
    return Append(new CUIPicture(texture, turns, rect, Chain(), UI_ELEMENT_END_TIME, 0), tag, p);
}

CUIModelItem* CUIGrid::AddModel(Model_Entity_class* entity, int tag, const Placement& p) {
    return Append(new CUIModelItem(entity, rect, Chain(), UI_ELEMENT_END_TIME, 0, 1.0f, 1.0f), tag,
                  p);
}

CUIText* CUIGrid::AddLabel(const char* text, int tag, const Placement& p) {
    auto* t = new CUIText(text, rect, Chain(), UI_ELEMENT_END_TIME, UI_HIGHLIGHTABLE | UI_CLICKABLE,
                          UI_TEXT_REVEAL_TAIL, UI_ALIGN_CENTRE);
    // UI_LABEL_COLOUR is set here because the constructor call takes no colour.
    for (int i = 0; i < 3; ++i)
        t->color[i] = UI_LABEL_COLOUR[i];
    return Append(t, tag, p);
}

CUIText* CUIGrid::AddEditableText(const char* text, int tag, const Placement& p) {
    // HasValue tests UI_EDITABLE on a text, so this flag also decides whether the content takes
    // part in LoadValues and SaveValues.
    auto* t = new CUIText(text, rect, Chain(), UI_ELEMENT_END_TIME, UI_EDITABLE | UI_EDITING,
                          UI_TEXT_REVEAL_TAIL, UI_ALIGN_CENTRE);
    t->cursor = 0;
    return Append(t, tag, p);
}

CUIText* CUIGrid::AddButton(const char* text, int tag, const Placement& p) {
    return Append(new CUIText(text, rect, Chain(), UI_ELEMENT_END_TIME, 0, UI_TEXT_REVEAL_TAIL,
                              UI_ALIGN_CENTRE),
                  tag, p);
}

CUICheckBox* CUIGrid::AddCheckBox(bool checked, int tag, const Placement& p) {
    return Append(new CUICheckBox(checked, rect, Chain(), UI_ELEMENT_END_TIME, 0), tag, p);
}

CUIProgressBar* CUIGrid::AddProgressBar(float value, int tag, const Placement& p) {
    return Append(new CUIProgressBar(rect, Chain(), UI_ELEMENT_END_TIME, value, 0.0f, 1.0f, 0), tag,
                  p);
}

CUISlider* CUIGrid::AddSlider(float value, int tag, const Placement& p) {
    // The value runs on a scale from 0 to 1, as for the progress bar.
    return Append(new CUISlider(rect, Chain(), UI_ELEMENT_END_TIME, value, 0.0f, 1.0f, 0), tag, p);
}

CUIScrollBox* CUIGrid::AddScrollBox(const std::vector<std::string>& strings, int tag,
                                    const Placement& p) {
    return Append(new CUIScrollBox(strings, rect, Chain(), UI_ELEMENT_END_TIME, 0, 1.0f, 1.0f), tag,
                  p);
}

CUIFloatScrollBox* CUIGrid::AddFloatScrollBox(int value, int minimum, int maximum, int step,
                                              int tag, const Placement& p) {
    return Append(new CUIFloatScrollBox(value, rect, Chain(), UI_ELEMENT_END_TIME, minimum, maximum,
                                        step, UI_EDITABLE, 1.0f, 1.0f),
                  tag, p);
}

CUIList* CUIGrid::AddList(int rows, int tag, const Placement& p) {
    return Append(new CUIList(rows, rect, Chain(), UI_ELEMENT_END_TIME, 0, 0.1f, 1.0f, 1.0f), tag,
                  p);
}

CUIList* CUIGrid::AddEditableList(int rows, int tag, const Placement& p) {
    // Differs from AddList by UI_EDITABLE alone, the flag HasValue asks for before a list's value
    // is loaded or saved.
    return Append(
        new CUIList(rows, rect, Chain(), UI_ELEMENT_END_TIME, UI_EDITABLE, 0.1f, 1.0f, 1.0f), tag,
        p);
}

CUIKeyItem* CUIGrid::AddKeyItem(int32_t action, const char* label, int tag, const Placement& p) {
    return Append(new CUIKeyItem(action, label, rect, Chain(), UI_ELEMENT_END_TIME, 0), tag, p);
}

CUIPlayerModel* CUIGrid::AddPlayerModel(const std::vector<std::string>& choices, int tag,
                                        const Placement& p) {
    return Append(new CUIPlayerModel(choices, rect, Chain(), UI_ELEMENT_END_TIME, 0), tag, p);
}

CUIText* CUIGrid::AddText(const char* text, int tag, const Placement& p) {
    return Append(new CUIText(text, rect, Chain(), UI_ELEMENT_END_TIME, 0, UI_TEXT_REVEAL_TAIL,
                              UI_ALIGN_LEFT),
                  tag, p);
}

// Opens the items but takes neither cursor nor focus; Activate does that and calls this method
// itself.
void CUIGrid::Open() {
    grid_flags |= UI_GRID_OPEN;
    for (CUIItem* e : elements)
        e->Open();
    if (quit)
        quit->Open();
}

void CUIGrid::Close() {
    // Deactivating first gives the cursor back and disables the elements. On an inactive grid it
    // does nothing, which is why Init can call Close on a fresh one.
    Deactivate();
    grid_flags &= uint16_t(~UI_GRID_OPEN);
    for (CUIItem* e : elements)
        e->Close();
    if (quit)
        quit->Close();
}

void CUIGrid::Activate() {
    // The cursor swap is done just on the change from inactive to active. The rest runs on a
    // repeated call too, so elements added since then are opened and enabled.
    if (!Is_Active()) {
        grid_flags |= UI_GRID_OPEN | UI_GRID_ACTIVE;
        CMapMouse* cursor = UI_Current_Cursor();
        // If the grid's own cursor is already the current one, the ID saved earlier is kept;
        // saving its own ID would make Saved_Cursor return the grid's cursor instead of the real
        // one.
        if (cursor != own_cursor.get())
            saved_cursor = cursor ? cursor->Id() : 0;
        if (cursor && cursor != own_cursor.get())
            own_cursor->Move_To(cursor->x, cursor->y);
        Set_UI_Current_Cursor(own_cursor.get());
    }
    Open();
    for (CUIItem* e : elements)
        e->item_flags &= uint16_t(~UI_DISABLED);
    if (quit)
        quit->item_flags &= uint16_t(~UI_DISABLED);
    // A focus that still names an element survives Deactivate and Activate. Otherwise the first
    // usable element gets it, or it becomes -1 when there is none.
    if (!Element(focus)) {
        focus = -1;
        for (int i = 0; i < Element_Count(); ++i)
            if (elements[size_t(i)]->All(UI_USABLE)) {
                focus = i;
                break;
            }
    }
    if (CUIItem* e = Element(focus)) {
        // Puts the cursor on the focused element's corner before the highlight is updated. This
        // overrides the position copied from the previous cursor above; without a focus that
        // position stands.
        own_cursor->Move_To(e->rect.left, e->rect.top);
        e->UpdateHighlight();
    }
}

// Leaves the grid open but out of use: the elements stay as they are apart from the disabled flag
// and their highlight, and the focus is kept for the next Activate.
void CUIGrid::Deactivate() {
    if (!Is_Active())
        return;
    grid_flags &= uint16_t(~UI_GRID_ACTIVE);
    for (CUIItem* e : elements) {
        e->item_flags |= UI_DISABLED;
        e->UpdateHighlight();
    }
    if (quit)
        quit->item_flags |= UI_DISABLED;
    // The cursor is handed back only while it is still the grid's own. If something else has set
    // another cursor meanwhile, that one stays.
    if (UI_Current_Cursor() == own_cursor.get())
        Set_UI_Current_Cursor(Saved_Cursor());
}

void CUIGrid::Quit() {
    click.Play_Once();
    Close();
    // The callback runs last, when the grid is already closed, and gets a null item because no
    // element caused it. Neither Quit nor Message uses the grid after it returns.
    if (callback)
        callback(nullptr, 1);
}

// An index without an element changes nothing. Cursor and focus are both moved before the two
// highlights are updated, so the old and the new element are judged by the new state.
void CUIGrid::Move_Focus(int index) {
    CUIItem* old = Element(focus);
    CUIItem* now = Element(index);
    if (!now)
        return;
    own_cursor->Move_To(now->rect.left, now->rect.top);
    focus = index;
    if (old)
        old->UpdateHighlight();
    now->UpdateHighlight();
}

// Two cursors are at work: the saved one follows the real pointer, while the grid's own is placed
// on elements by pointer or Tab. Every path returns false, also when the message was acted on. A
// deleted, closed or inactive grid ignores messages, and so does any grid while an item has the
// capture.
bool CUIGrid::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    if (Has_Flags(EXEC_DELETED) || UI_Captured_Item() || !Is_Open() || !Is_Active())
        return false;
    int32_t action = 0;
    bool release = false;
    float amount = 0;
    if (!UI_Read_Action(code, sender, payload, action, release, amount))
        return false;
    CMapMouse* real = Saved_Cursor();
    if (sender == INPUT_KIND_ANALOG_ACTION &&
        (action == input_action::INTERFACE_X || action == input_action::INTERFACE_Y)) {
        if (!real)
            return false;
        // Over the quit picture no element keeps the focus. The loop below still runs, and a
        // usable element at the same point would take it.
        if (quit && real->IsInside(quit->rect)) {
            focus = -1;
            own_cursor->Move_To(real->x, real->y);
        }
        for (int i = 0; i < Element_Count(); ++i) {
            CUIItem* e = elements[size_t(i)];
            // The first usable element in order of adding wins where rectangles overlap. With the
            // pointer over none, focus and own cursor stay where they were, so the last element
            // keeps the focus.
            if (e->All(UI_USABLE) && real->IsInside(e->rect)) {
                focus = i;
                own_cursor->Move_To(real->x, real->y);
                break;
            }
        }
        return false;
    }
    if (sender != INPUT_KIND_DIGITAL_ACTION || release)
        return false;
    switch (action) {
    case input_action::INTERFACE_1:
        if (!real)
            break;
        if (quit && real->IsInside(quit->rect)) {
            // The own cursor may still stand on the focused element after the real pointer has
            // left it. A press outside that element therefore marks it with UI_SWALLOW instead of
            // counting as a click on it.
            Quit();
        } else if (CUIItem* e = Element(focus); e && !real->IsInside(e->rect)) {
            e->item_flags |= UI_SWALLOW;
        }
        break;
    case input_action::INTERFACE_ESC:
        if (!UI_Escape_Just_Taken())
            Quit();
        break;
    case input_action::INTERFACE_TAB:
        // Tab steps to the nearest usable element after the focus, with Shift to the nearest
        // before it, and does not wrap round. With elements 0, 2 and 5 usable and the focus on 2,
        // Tab goes to 5 and Shift+Tab to 0; from 5, Tab does nothing. Without a focus the key has
        // no effect.
        if (Element(focus)) {
            const bool back = UI_Shift_Held();
            int next = -1;
            if (back) {
                for (int i = focus - 1; i >= 0 && next < 0; --i)
                    if (elements[size_t(i)]->All(UI_USABLE))
                        next = i;
            } else {
                for (int i = focus + 1; i < Element_Count() && next < 0; ++i)
                    if (elements[size_t(i)]->All(UI_USABLE))
                        next = i;
            }
            if (next >= 0)
                Move_Focus(next);
        }
        break;
    default:
        break;
    }
    return false;
}

// The one test that LoadValues and SaveValues share, so both pick the same elements. Texts and
// lists count just when editable; progress bars and pictures hold nothing to keep.
bool CUIGrid::HasValue(int index) const {
    const CUIItem* e = Element(index);
    if (!e)
        return false;
    switch (e->kind) {
    case UI_KIND_CHECK_BOX:
    case UI_KIND_SLIDER:
    case UI_KIND_SCROLL_BOX:
    case UI_KIND_FLOAT_SCROLL_BOX:
    case UI_KIND_PLAYER_MODEL:
        return true;
    case UI_KIND_TEXT:
    case UI_KIND_LIST:
        return e->Has(UI_EDITABLE);
    default:
        return false;
    }
}

void CUIGrid::LoadValues(SignatureFile& file) {
    // Values are matched by order alone, as no index or tag is read with them. The grid must hold
    // the same valued elements in the same order as when SaveValues ran, or values reach the wrong
    // elements.
    for (int i = 0; i < Element_Count(); ++i)
        if (HasValue(i))
            Load_Element_Value(elements[size_t(i)], file);
}

void CUIGrid::SaveValues(SignatureFile& file) {
    for (int i = 0; i < Element_Count(); ++i)
        if (HasValue(i))
            Save_Element_Value(elements[size_t(i)], file);
}

bool CUIGrid::ReadDescription(SignatureFile& file) {
    float edges[4];
    for (float& e : edges)
        e = file.ReadFloat();
    // The description is written for a 640 x 480 screen. On one 800 x 600 both factors are 1.25,
    // so an edge at 100 lands at 125.
    const float sx = UI_Screen_Width() / 640.0f, sy = UI_Screen_Height() / 480.0f;
    rect = UI_Rect{edges[0] * sx, edges[1] * sy, edges[2] * sx, edges[3] * sy};
    Reset_Layout();
    if (quit) {
        // The quit picture was placed for the former rectangle and has to follow the new corner.
        quit->rect = UI_Rect{rect.right - UI_GRID_QUIT_SIZE, rect.top - UI_GRID_QUIT_SIZE,
                             rect.right, rect.top};
        quit->Apply();
    }
    CUIFontList* fonts = UI_Fonts();
    // Sets the current font back to 0 on every way out of the function, the early returns with
    // false included, so a use_font from the last line does not leak into later drawing.
    struct Font_Reset {
        CUIFontList* fonts;
        ~Font_Reset() {
            if (fonts)
                fonts->current = 0;
        }
    } reset{fonts};
    // The line for the next element without pos_top. It advances past the elements placed, so a
    // plain list of elements fills the lines from top to bottom.
    int running = 0;
    for (;;) {
        const char* text = file.ReadLine();
        // The end of the input ends the description as well as [menu_end] does; neither is an
        // error.
        if (!text)
            return true;
        const std::string line = Lower(text);
        int keyword = -1;
        size_t at = 0;
        // The loop stops at the first keyword found, so at still holds its position afterwards.
        // The keyword may stand anywhere in the line, and the text before it is ignored. Lines
        // without a keyword are skipped.
        for (int k = 0; k < KEY_COUNT && keyword < 0; ++k)
            if ((at = line.find(KEYWORDS[k])) != std::string::npos)
                keyword = k;
        if (keyword < 0)
            continue;
        const std::string rest = line.substr(at + std::strlen(KEYWORDS[keyword]));
        // A use_font counts for its own line only: font 0 is restored here and the line's choice
        // set below, before the element is made.
        if (fonts)
            fonts->current = 0;
        Line_Attributes a;
        if (!Read_Attributes(rest, a))
            return false;
        if (a.use_font >= 0 && fonts)
            fonts->current = a.use_font;
        if (keyword == KEY_END)
            return true;
        if (keyword <= KEY_INV_COLUMN) {
            const float s = Leading_Real(rest);
            // Adds the box height of a font named by use_font to a line's height, unscaled.
            // "[menu_line] 4 use_font 1" with a 16 high box and sy = 2 gives 4 x 2 + 16 = 24.
            // Without use_font nothing is added, and columns ignore the font.
            const CUIFont* font = a.use_font >= 0 && fonts ? fonts->Font(a.use_font) : nullptr;
            if (keyword <= KEY_INV_LINE)
                AddLine(s * sy + (font ? font->box_height : 0.0f), keyword == KEY_INV_LINE);
            else
                AddColumn(s * sx, keyword == KEY_INV_COLUMN);
            continue;
        }
        Placement p = a.placement;
        if (!a.has_top)
            p.line = running;
        if (keyword != KEY_LEFT_ARROW)
            running = (a.has_bottom ? p.last_line : p.line) + 1;
        const int tag = a.tag;
        switch (keyword) {
        case KEY_LEFT_ARROW:
            AddPicture(UI_ARROW_TEXTURE, 0, tag, p);
            break;
        case KEY_RIGHT_ARROW:
            // The same arrow texture as for the left arrow, with a turns value of 2.
            AddPicture(UI_ARROW_TEXTURE, 2, tag, p);
            break;
        case KEY_MODEL: {
            std::vector<std::string> choices;
            // A list that cannot be read ends the description with false. The elements added
            // before it stay in the grid.
            if (!file.ReadList(choices))
                return false;
            AddPlayerModel(choices, tag, p);
            break;
        }
        case KEY_TEXT:
        case KEY_EDITABLE_TEXT:
        case KEY_BUTTON: {
            const char* value = file.ReadLine();
            // A missing value line gives an empty text, and the element is still made.
            const std::string t = value ? value : "";
            if (keyword == KEY_TEXT)
                AddLabel(t.c_str(), tag, p);
            else if (keyword == KEY_EDITABLE_TEXT)
                AddEditableText(t.c_str(), tag, p);
            else
                AddButton(t.c_str(), tag, p);
            break;
        }
        case KEY_CHECKBOX:
            AddCheckBox(file.ReadBool(), tag, p);
            break;
        case KEY_PROGRESSBAR:
            AddProgressBar(file.ReadFloat(), tag, p);
            break;
        case KEY_SLIDER:
            AddSlider(file.ReadFloat(), tag, p);
            break;
        case KEY_SCROLLBOX: {
            std::vector<std::string> strings;
            if (!file.ReadList(strings))
                return false;
            AddScrollBox(strings, tag, p);
            break;
        }
        case KEY_FLOATSCROLLBOX: {
            // The file gives step, maximum, minimum and value in this order, which is not the
            // order of the parameters. Reading into variables fixes it; calls written as arguments
            // could be evaluated in any order.
            const int step = file.ReadIntPair();
            const int maximum = file.ReadIntPair();
            const int minimum = file.ReadIntPair();
            const int value = file.ReadIntPair();
            AddFloatScrollBox(value, minimum, maximum, step, tag, p);
            break;
        }
        case KEY_LIST:
            // The row count comes from data, so it is kept within 1 to UI_GRID_LINES.
            AddList(std::clamp(file.ReadInt(), 1, UI_GRID_LINES), tag, p);
            break;
        case KEY_EDITABLE_LIST:
            AddEditableList(std::clamp(file.ReadInt(), 1, UI_GRID_LINES), tag, p);
            break;
        case KEY_KEY: {
            const char* value = file.ReadLine();
            if (!value)
                break;
            char* end = nullptr;
            // The value line holds the action number and then the label: "0x10  Jump" gives action
            // 16 and the label "Jump". Without a number no key item is made, though its grid line
            // is already used up.
            const long id = std::strtol(value, &end, 0);
            if (end == value)
                break;
            while (*end == ' ' || *end == '\t')
                ++end;
            AddKeyItem(int32_t(id), end, tag, p);
            break;
        }
        default:
            break;
        }
    }
}

// The statistics window (see statistics_window.h).
#include "ui/statistics_window.h"

#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/game_application.h"
#include "model/actions.h"
#include "model/model.h"
#include "people/player.h"
#include "render/render_device.h"
#include "ui/kills_info.h"
#include "ui/lit_widget.h"
#include "ui/ui_font.h"
#include "ui/ui_grid.h"
#include "ui/ui_kinds.h"
#include "ui/ui_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Runs the statistics display as a small state machine: 3 is closed, 0 opening, 1 open and 2
// closing. Message starts a change on a press, and Execute calls Open or Close again in states 0
// and 2 until the model's action has ended. The constructor makes the table for multiplayer alone,
// so the other methods take a null table to mean single play, with texts and a bar over a 3D
// model. The table skips states 0 and 2, and is refilled by Execute while it is open.
void (*Frame_Tile_Hook)(float x, float y, char letter, char digit, float width,
                        float height) = nullptr;

namespace {

constexpr int32_t STATISTICS_PRIORITY = 1000;
const Vector3D MODEL_SHIFT(-1.0f, -4.5f, 1.0f);
// Used as the divisor when no top level is known: experience / 1e30 is practically 0, so the rank
// stays at the first name and the bar stays empty.
constexpr float NO_HIGHEST_LEVEL = 1e30f;
const float GREEN[3] = {0, 255, 0};
constexpr float TABLE_LEFT = 0, TABLE_TOP = 116, TABLE_RIGHT = 512, TABLE_BOTTOM = 340;

// %g keeps six significant digits and drops trailing zeros: 1500 gives "1500" and 12.5 gives
// "12.5", while 1234567 turns into "1.23457e+06".
std::string Money_Text(float money) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", double(money));
    return text;
}

} // namespace

// Returns a reference to one shared object, so a subsystem fills in its entries through it.
// Build_Texts reads them when the model has opened, so a later change shows at the next opening.
Statistics_Hooks& Statistics_Services() {
    static Statistics_Hooks hooks;
    return hooks;
}

void DrawFrameTile(float x, float y, char letter, char digit, float width, float height) {
    // The hook takes over completely and also receives the blank tiles, which the drawing below
    // skips.
    if (Frame_Tile_Hook) {
        Frame_Tile_Hook(x, y, letter, digit, width, height);
        return;
    }
    const char* name = letter == 'c'   ? "line ugol.mt"
                       : letter == 'l' ? "line.mt"
                       : letter == 'j' ? "line perpendikular.mt"
                                       : nullptr;
    RenderDevice* device = UI_Device();
    if (!name || !device)
        return;
    // The three textures are fetched on first use and kept in static storage, shared by the later
    // calls. Other letters have returned above, so the last index can only mean 'j'.
    static UI_Texture_Ref textures[3];
    UI_Texture_Ref& t = textures[letter == 'c' ? 0 : letter == 'l' ? 1 : 2];
    if (!t.Get())
        t.Get(name);
    Render_State_Record s = UI_Render_State;
    s.texture_blend = 1;
    s.texture0 = t.Get();
    device->Set_Render_State(s);
    // Callers give positions on a 640 x 480 screen. At 1280 x 960 both factors are 2, so a 32-unit
    // tile covers 64 pixels.
    const float sx = UI_Screen_Width() / 640.0f, sy = UI_Screen_Height() / 480.0f;
    UI_Quad q;
    UI_Cut_Quad(x * sx, y * sy, (x + width) * sx, (y + height) * sy,
                UI_Rect{0, 0, UI_Screen_Width(), UI_Screen_Height()}, 0, 0, 256, 256,
                digit >= '0' && digit <= '9' ? digit - '0' : 0, q);
    Screen_Vertex_2D v[4];
    for (int i = 0; i < 4; ++i) {
        v[i].x = q.x[i], v[i].y = q.y[i], v[i].u = q.u[i], v[i].v = q.v[i];
        v[i].red = v[i].green = v[i].blue = v[i].alpha = 255;
    }
    device->Draw_Polygon_2D(v, 4);
}

CStatisticsWindow::CStatisticsWindow(int32_t action_)
    : ExecuteObject(STATISTICS_PRIORITY, STATISTICS_NAME), action(action_) {
    Set_Flags(EXEC_SLEEP_ALL_EXEMPT);
    UI_Subscribe(this);
    scale_x = UI_Screen_Width() / 640.0f;
    scale_y = UI_Screen_Height() / 480.0f;
    state = 3;
    // Starts in step with the menu, so the first Execute sees no change and neither opens nor
    // closes items.
    shown = !Main_Menu_Open;
    if (!Settings().Multiplayer)
        return;
    // Each pair of characters is one 32-unit tile, a letter and its turn. A row of 32 characters
    // makes 16 tiles, or 512 units, and the 7 rows make 224 units, which matches TABLE_TOP to
    // TABLE_BOTTOM.
    frame_layout = {"c1l1l1l1l1l1l1l1l1l1l1l1l1l1l1c2", "j0l3l3l3l3l3l3l3l3l3l3l3l3l3l3j4"};
    for (int i = 0; i < 4; ++i)
        frame_layout.push_back("l0" + std::string(28, ' ') + "l2");
    frame_layout.push_back("c0l3l3l3l3l3l3l3l3l3l3l3l3l3l3c3");
    // This global is read by other code that makes items too, so it is put back to the default at
    // the end of the constructor. Leaving early in between would leak the window's order to
    // unrelated items.
    UI_New_Item_Draw_Order = Draw_Order() - 1;
    table.reset(new CUIGrid(UI_Rect{TABLE_LEFT * scale_x, TABLE_TOP * scale_y,
                                    TABLE_RIGHT * scale_x, TABLE_BOTTOM * scale_y},
                            nullptr, nullptr, 0));
    table->AddLine(64 * scale_y, false);
    for (int i = 0; i < STATISTICS_ROWS; ++i)
        table->AddLine(19 * scale_y, false);
    // The widths add up to the table's at any scale: 4 * c + 4 * 56 = 512 * scale_x. At scale 1, c
    // is 72 and the columns are 72, 72, four of 56, and 144.
    const float c = TABLE_RIGHT * scale_x / 4 - 56;
    for (float w : {c, c, 56.0f, 56.0f, 56.0f, 56.0f, 2 * c})
        table->AddColumn(w, false);
    if (CUIFontList* fonts = UI_Fonts())
        fonts->current = 0;
    // The labels must be added line by line, headings first, because SetCellText works out an
    // element's index from this order.
    for (int col = 0; col < STATISTICS_COLUMNS; ++col) {
        CUIGrid::Placement p;
        p.column = col, p.line = 0;
        table->AddLabel(STATISTICS_HEADINGS[col], -1, p);
    }
    for (int row = 1; row <= STATISTICS_ROWS; ++row)
        for (int col = 0; col < STATISTICS_COLUMNS; ++col) {
            CUIGrid::Placement p;
            p.column = col, p.line = row;
            CUIText* cell = table->AddLabel("", -1, p);
            for (int i = 0; i < 3; ++i)
                cell->color[i] = GREEN[i];
        }
    // Removes the chaining and the delay from the table's elements, unlike the model's texts,
    // which are chained one to the next with a delay of 0.1.
    for (int i = 0; i < table->Element_Count(); ++i) {
        CUIItem* e = table->Element(i);
        e->Set_Chained_Item(nullptr);
        e->open_mode = 0;
        e->appear_delay = 0;
    }
    UI_New_Item_Draw_Order = UI_DEFAULT_DRAW_ORDER;
}

// Frees the texts, the bar, the model and the table before unsubscribing, whatever state the
// window is in; the pointers may be null.
CStatisticsWindow::~CStatisticsWindow() {
    Delete_Texts();
    delete model;
    model = nullptr;
    table.reset();
    UI_Unsubscribe(this);
}

// Clears the pointers as it deletes, so it can run again, as it does when the destructor follows
// Close.
void CStatisticsWindow::Delete_Texts() {
    for (CUIText*& t : texts) {
        delete t;
        t = nullptr;
    }
    delete bar;
    bar = nullptr;
}

// Opens or closes the existing items without deleting them, so the window's state survives the
// main menu. Null entries are skipped, since Build_Texts may have returned without making them.
void CStatisticsWindow::Show_Texts(bool open) {
    for (CUIText* t : texts)
        if (t)
            open ? t->Open() : t->Close();
    if (bar)
        open ? bar->Open() : bar->Close();
}

bool CStatisticsWindow::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    int32_t id = 0;
    bool release = false;
    float amount = 0;
    // The release of the key is ignored, so one press toggles once. The message is reported as not
    // handled even when it was used.
    if (sender != INPUT_KIND_DIGITAL_ACTION ||
        !UI_Read_Action(code, sender, payload, id, release, amount) || id != action || release)
        return false;
    // A press in state 0 or 2 does nothing: a running open or close action is left to finish.
    if (state == 3)
        Open();
    else if (state == 1)
        Close();
    return false;
}

void CStatisticsWindow::Build_Texts() {
    CHand* player = CHand::Local();
    if (!model || !model->Model())
        return;
    const CModelNode* node = model->Model()->FindNode(STATISTICS_PART, false);
    // The whole screen is the fallback area when the model has no part of that name.
    UI_Rect box{0, 0, UI_Screen_Width(), UI_Screen_Height()};
    if (node) {
        // The part's rectangle is measured between BeginView and RestoreView, so the model's view
        // is in force for the projection and undone afterwards.
        model->BeginView();
        model->PartScreenRect(node->index, box);
        model->RestoreView();
    }
    // Maps a 128 x 256 layout onto the part's rectangle. If the part is 256 pixels wide and starts
    // at x = 100, layout x 66 lands at 100 + 256 * 66 / 128 = 232.
    auto at = [&](float x0, float y0, float x1, float y1) {
        return UI_Rect{box.left + box.Width() * x0 / 128.0f, box.top + box.Height() * y0 / 256.0f,
                       box.left + box.Width() * x1 / 128.0f, box.top + box.Height() * y1 / 256.0f};
    };
    if (CUIFontList* fonts = UI_Fonts())
        fonts->current = 0;
    UI_New_Item_Draw_Order = Draw_Order() - 1;
    const Statistics_Hooks& hooks = Statistics_Services();
    auto killed = [&](int kind) {
        return hooks.people_killed && player ? hooks.people_killed(*player, kind) : 0;
    };
    const int completed = hooks.missions_completed ? hooks.missions_completed() : 0;
    const int failed = hooks.missions_failed ? hooks.missions_failed() : 0;
    const bool running = hooks.mission_running && hooks.mission_running();
    // The order must match the rows below. The last number counts missions taken: 3 completed, 1
    // failed and one running give 5.
    const long numbers[6] = {killed(0) + killed(1),
                             killed(3),
                             killed(2),
                             completed,
                             failed,
                             completed + failed + (running ? 1 : 0)};
    const float rows[6] = {47, 61, 75, 121, 135, 149};
    CUIItem* previous = nullptr;
    for (int i = 0; i < 6; ++i) {
        // Each text gets the one before it as its predecessor; the chain runs on through the rank
        // and the bar to the money.
        texts[i] = new CUIText(numbers[i], at(66, rows[i], 108, rows[i] + 11), previous, 0.1f, 0,
                               UI_TEXT_REVEAL_TAIL, UI_ALIGN_RIGHT);
        previous = texts[i];
    }
    float highest = hooks.highest_experience ? hooks.highest_experience() : NO_HIGHEST_LEVEL;
    // The negated test also catches NaN. Zero, negative and infinite values are replaced too, so
    // the division below has a usable divisor.
    if (!(highest > 0) || !std::isfinite(highest))
        highest = NO_HIGHEST_LEVEL;
    const float experience = player ? player->experience : 0.0f;
    // Splits the way to the highest level into six equal parts: 50 of 100 gives 3, the fourth
    // name. Reaching 100 gives 6, which is clamped to the last index, 5.
    const int rank = std::clamp(int(experience / highest * 6.0f), 0, 5);
    texts[6] = new CUIText(STATISTICS_RANKS[rank], at(16, 192, 108, 203), previous, 0.1f, 0,
                           UI_TEXT_REVEAL_TAIL, UI_ALIGN_LEFT);
    bar = new CUIProgressBar(at(18, 208, 106, 216), texts[6], 0.1f, std::min(experience, highest),
                             0.0f, highest, 0);
    texts[7] =
        new CUIText(Money_Text(player ? player->GetMoney() : 0.0f).c_str(), at(16, 233, 108, 244),
                    bar, 0.1f, 0, UI_TEXT_REVEAL_TAIL, UI_ALIGN_RIGHT);
    UI_New_Item_Draw_Order = UI_DEFAULT_DRAW_ORDER;
}

// Called from Message in state 3 to start, then from Execute in state 0 until the model is open.
// Other states are left alone.
void CStatisticsWindow::Open() {
    if (state == 3) {
        if (CHand* player = CHand::Local())
            player->zoom_in = player->zoom_out = 0;
        if (table) {
            table->Activate();
            // Follows Activate here and in Execute, so the grid's quit button does not stay open
            // with the table.
            if (table->Quit_Button())
                table->Quit_Button()->Close();
            state = 1;
        } else {
            state = 0;
        }
        return;
    }
    if (state != 0)
        return;
    // While the zoom view is on, no model is made and the state stays 0, so Execute tries again on
    // the next frame.
    if (!model && !UI_Zoom_View()) {
        model = new CLitWidgetModel(STATISTICS_MODEL, "Statistics Model");
        model->fields.position += MODEL_SHIFT;
        const Matrix3D& o = model->fields.orientation;
        // A quarter turn about the model's own third axis: the new first axis is the old second,
        // and the new second is the old first reversed. The minus sign keeps it a rotation instead
        // of a mirror image.
        model->fields.orientation = Matrix3D::From_Columns(o.Column(1), -o.Column(0), o.Column(2));
        model->Set_Draw_Order(Draw_Order());
        if (CActions* a = model->Actions())
            a->StartAction("open");
    }
    const CActions* a = model ? model->Actions() : nullptr;
    // A model without actions counts as open at once; otherwise the texts wait until the action
    // reports "open".
    if (model && (!a || a->GetState("open"))) {
        Build_Texts();
        state = 1;
    }
}

// Called from Message in state 1 to start, then from Execute in state 2 until the model can go.
void CStatisticsWindow::Close() {
    if (state == 1) {
        if (table) {
            state = 3;
            table->Close();
            return;
        }
        // The texts go before the model starts to move, since their places were measured once,
        // with the model open.
        Delete_Texts();
        if (CActions* a = model ? model->Actions() : nullptr)
            a->StartAction("close");
        state = 2;
        return;
    }
    if (state != 2)
        return;
    const CActions* a = model ? model->Actions() : nullptr;
    // Without actions there is no "closed" to wait for, so the model is deleted straight away.
    if (!a || a->GetState("closed")) {
        delete model;
        model = nullptr;
        state = 3;
    }
}

void CStatisticsWindow::SetCellText(int column, int row, const char* text) {
    // Row 0 is refused, which keeps the headings from being overwritten.
    if (!table || column < 0 || column >= STATISTICS_COLUMNS || row < 1 || row > STATISTICS_ROWS)
        return;
    // Elements lie line by line with the headings at 0 to 6, so column 5 of row 2 is 7 * 2 + 5 =
    // 19.
    const int index = STATISTICS_COLUMNS * row + column;
    CUIText* cell = table->Element_As<CUIText>(index);
    // Fill_Table runs every frame while the table is open, so unchanged text is left without a new
    // layout.
    if (!cell || cell->TextEquals(text))
        return;
    cell->SetTextAlways(text);
    CUIGrid::Placement p;
    p.column = column, p.line = row;
    table->PlaceElement(index, p);
}

void CStatisticsWindow::SetCellNumber(int column, int row, long number) {
    SetCellText(column, row, UI_Number_Text(number).c_str());
}

void CStatisticsWindow::Fill_Table() {
    Base_server* kernel = Kernel();
    if (!kernel || !table)
        return;
    std::vector<CHand*> players;
    // Takes the first eight players in the kernel's awake list; their order there is their order
    // in the table.
    for (ExecuteObject* o = kernel->First_Awake(); o && players.size() < STATISTICS_ROWS;
         o = Base_server::Next_In_List(o))
        if (o->Type_Bits() & CLASS_PLAYER)
            if (CHand* p = CHand::From_Execute(o))
                players.push_back(p);
    float lowest = 0, highest = 0;
    for (size_t i = 0; i < players.size(); ++i) {
        const float level = players[i]->kill_stats ? players[i]->kill_stats->level : 0.0f;
        // The first player sets both ends. Starting from 0 would give levels 40 and 70 a range of
        // 0 to 70 instead of 40 to 70.
        lowest = i == 0 ? level : std::min(lowest, level);
        highest = i == 0 ? level : std::max(highest, level);
    }
    const CKillsInfo* kills = Kills_Info();
    for (int row = 1; row <= STATISTICS_ROWS; ++row) {
        const CHand* p = size_t(row - 1) < players.size() ? players[size_t(row - 1)] : nullptr;
        if (!p) {
            // Blanks the row, so a player who has left does not stay in the table.
            for (int col = 0; col < STATISTICS_COLUMNS; ++col)
                SetCellText(col, row, "");
            continue;
        }
        SetCellText(0, row, UI_Entity_Name(p).c_str());
        SetCellNumber(5, row, long(p->GetMoney()));
        if (const KillStats* k = p->kill_stats.get()) {
            SetCellNumber(2, row, k->kills);
            SetCellNumber(3, row, k->deaths);
            const int names = kills ? int(kills->ranks.size()) : 0;
            const int index =
                UI_Rank_Index(k->level, lowest, highest, kills ? kills->max_level : 100.0f, names);
            // A negative index means no rank name, and the cell is left blank.
            SetCellText(1, row, index >= 0 ? kills->ranks[size_t(index)].c_str() : "");
        }
    }
}

void CStatisticsWindow::Execute(float) {
    // Acts only when the menu opens or closes, not on each frame. The state is kept, so an open
    // window comes back open.
    if (shown && Main_Menu_Open) {
        shown = false;
        if (state == 1) {
            if (table)
                table->Close();
            else
                Show_Texts(false);
        }
    } else if (!shown && !Main_Menu_Open) {
        shown = true;
        if (state == 1) {
            if (table) {
                table->Activate();
                if (table->Quit_Button())
                    table->Quit_Button()->Close();
            } else {
                Show_Texts(true);
            }
        }
    }
    // While hidden, nothing below runs: opening and closing wait, the table is not refilled and
    // nothing is queued for drawing.
    if (Has_Flags(EXEC_DELETED) || !shown)
        return;
    if (state == 0)
        Open();
    else if (state == 2)
        Close();
    else if (state == 1 && table)
        Fill_Table();
    // The model is queued itself; the window is queued only for the table, whose background and
    // frame come from Draw.
    if (model && !UI_Zoom_View())
        UI_Add_To_Draw_List(model);
    else if (table && state == 1)
        UI_Add_To_Draw_List(this);
}

void CStatisticsWindow::Draw() {
    RenderDevice* device = UI_Device();
    if (!device || !table)
        return;
    // An untextured, translucent dark rectangle goes first, so the frame tiles land on top of it.
    Render_State_Record s = UI_Render_State;
    s.texture_blend = 2;
    s.texture0 = nullptr;
    s.address0 |= ADDRESS_2D_COLOR_ALPHA;
    device->Set_Render_State(s);
    Screen_Vertex_2D v[4];
    const float xs[4] = {TABLE_LEFT, TABLE_RIGHT, TABLE_RIGHT, TABLE_LEFT};
    const float ys[4] = {TABLE_TOP, TABLE_TOP, TABLE_BOTTOM, TABLE_BOTTOM};
    for (int i = 0; i < 4; ++i) {
        v[i].x = xs[i] * scale_x, v[i].y = ys[i] * scale_y;
        v[i].red = v[i].green = v[i].blue = 30;
        v[i].alpha = 160;
    }
    device->Draw_Polygon_2D(v, 4);
    for (size_t r = 0; r < frame_layout.size(); ++r)
        for (size_t i = 0; i + 1 < frame_layout[r].size(); i += 2)
            DrawFrameTile(float(16 * i), TABLE_TOP + 32.0f * float(r), frame_layout[r][i],
                          frame_layout[r][i + 1], 32, 32);
}

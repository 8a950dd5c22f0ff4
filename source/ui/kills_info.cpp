// The kill feed with the multiplayer ranks, and the message window of a network game (see
// kills_info.h).
#include "ui/kills_info.h"

#include "core/keyvalue_file.h"
#include "core/settings.h"
#include "entity/model_entity.h"
#include "items/item_tables.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "people/player.h"
#include "platform/input_action_table.h"
#include "platform/net_transport.h"
#include "render/picture.h"
#include "sys/window.h"
#include "ui/ui_font.h"
#include "ui/ui_kinds.h"
#include "ui/ui_text.h"

#include <algorithm>
#include <cmath>

namespace {

// Filled by the first CKillsInfo built and cleared by that same object's destructor, so a second
// instance neither replaces it nor clears it.
CKillsInfo* The_Kills_Info = nullptr;
constexpr int32_t KILLS_PRIORITY = 100;
constexpr float ROW_HEIGHT = 32.0f; // 640 x 480 units
constexpr float ICON_WIDTH = 32.0f;
constexpr float GAP = 8.0f;
constexpr float FEED_RIGHT = 640.0f;
constexpr uint16_t EDIT_LINE_FLAGS = 776;
// Fallback icon rectangles inside KILLS_ICON_TEXTURE, as left, top, right, bottom in the same 256
// units that AddKill computes for item pictures.
const float CAR_ICON[4] = {52, 108, 103, 160};
const float WEAPON_ICON[4] = {68, 103, 93, 130};

// Factor from the 640-unit layout width to screen pixels: on a screen 1280 wide it is 2, so the
// 8-unit GAP becomes 16 pixels.
float Sx() {
    return UI_Screen_Width() / 640.0f;
}
float Sy() {
    return UI_Screen_Height() / 480.0f;
}

// Without a font list or the wanted font the height falls back to 16, so that rows and the text
// scaling in Add_Line still get a usable height.
float Font_Height(int font) {
    const CUIFontList* fonts = UI_Fonts();
    const CUIFont* f = fonts ? fonts->Font(font) : nullptr;
    return f ? f->box_height : 16.0f;
}

// A chat text fit to show: control bytes dropped, at most UI_CHAT_MAX_TEXT characters.
std::string Clean_Chat_Text(const char* text) {
    std::string out;
    for (const char* p = text; p && *p && int(out.size()) < UI_CHAT_MAX_TEXT; ++p) {
        // The byte is compared unsigned, because letters above 127 would be negative as signed
        // chars and be dropped with the control bytes. The length limit counts kept bytes, so
        // dropped ones use up no room.
        const uint8_t c = uint8_t(*p);
        if (c >= 32 && c != 127)
            out.push_back(char(c));
    }
    return out;
}

// The colour arrives in a message, so it can hold anything. NaN would pass through std::clamp
// unchanged, which is why non-finite values are replaced by 255 first.
float Colour_Channel(float v) {
    return std::isfinite(v) ? std::clamp(v, 0.0f, 255.0f) : 255.0f;
}

} // namespace

int UI_Rank_Index(float score, float lowest, float highest, float max_level, int names) {
    if (names <= 0)
        return -1;
    // This test comes before the one for the highest score, so when all scores are equal (lowest
    // == highest) everyone gets the first rank.
    if (score <= lowest)
        return 0;
    if (score >= highest)
        return names - 1;
    if (names < 3)
        return names - 1;
    // A zero, negative or non-finite maximum is replaced by 100, which keeps the division by 2m
    // below well defined.
    const float m = max_level > 0 && std::isfinite(max_level) ? max_level : 100.0f;
    const float s = std::isfinite(score) ? std::clamp(score, -m, m) : 0.0f;
    // Maps -m .. m to 0 .. 1. With ten names, m = 100 and a score of 50, t is 150 / 200 = 0.75,
    // and 0.75 x 7 + 1.5 = 6.75 gives index 6; a score of 0 gives 5.
    const float t = (s + m) / (2.0f * m);
    const int index = int(std::floor(t * float(names - 3) + 1.5f));
    // Keeps the first and last names for the lowest and highest scores, which have returned above;
    // rounding cannot push a middle score onto them.
    return std::clamp(index, 1, names - 2);
}

CKillsInfo* Kills_Info() {
    return The_Kills_Info;
}

std::string UI_Entity_Name(const Model_Entity_class* entity) {
    if (!entity)
        return "";
    // A player whose name is still empty falls through to the entity name, so the feed does not
    // show a blank for it.
    if (const auto* player = dynamic_cast<const CHand*>(entity))
        if (!player->player_name.empty())
            return player->player_name;
    return entity->Name().Text();
}

CKillsInfo::CKillsInfo(const char* file_name) : ExecuteObject(KILLS_PRIORITY, KILLS_INFO_NAME) {
    Set_Flags(EXEC_SLEEP_ALL_EXEMPT);
    CUIFontList* fonts = UI_Fonts();
    const UI_Rect nowhere{0, 0, 0, 0};
    // Kept for the object's lifetime: AddKill uses it when a weapon has no picture, and Add_Line
    // compares against it to tell the shared icons from an item's own texture.
    icon_texture.Get(KILLS_ICON_TEXTURE);
    for (Line& line : lines) {
        // Font 1 is current while the row items are built; after the loop it is set back to 0 so
        // that later users of the font list do not inherit it.
        if (fonts)
            fonts->current = 1;
        line.killer = new CUIText("", nowhere, 0.0f, 0.1f, 0, UI_TEXT_REVEAL_TAIL, UI_ALIGN_LEFT);
        line.icon = new CUIPicture(KILLS_ICON_TEXTURE, 0, nowhere, 0.0f, 0.1f, 0);
        line.victim = new CUIText("", nowhere, 0.0f, 0.1f, 0, UI_TEXT_REVEAL_TAIL, UI_ALIGN_LEFT);
        for (float& c : line.icon->color)
            c = 255;
        for (CUIItem* item : {static_cast<CUIItem*>(line.killer), static_cast<CUIItem*>(line.icon),
                              static_cast<CUIItem*>(line.victim)}) {
            // The items are built once and reused for every kill. They start closed at full
            // brightness, and Add_Line opens them when the row is filled.
            item->normal_brightness = item->brightness = 1.0f;
            item->Close();
        }
        // A negative timer marks a free row; zero or more means the row is shown. Add_Line,
        // Execute and Shown_Lines all rely on this.
        line.timer = -1.0f;
    }
    if (fonts)
        fonts->current = 0;
    top = next = 0;
    // Gives the rows their vertical positions and heights, which Add_Line needs for scaling its
    // texts.
    LayoutRows();
    Load(file_name);
    if (!The_Kills_Info)
        The_Kills_Info = this;
}

CKillsInfo::~CKillsInfo() {
    for (Line& line : lines) {
        delete line.killer;
        delete line.icon;
        delete line.victim;
        line = Line{};
    }
    if (The_Kills_Info == this)
        The_Kills_Info = nullptr;
}

// Numbers overwrite the current values, while ranks are appended to those already held, so loading
// twice adds the second file's names after the first's.
void CKillsInfo::Load(const char* file_name) {
    KeyValueFile file;
    if (!file_name || !file.Open(file_name, MULTIPLAYER_LEVELS_HEADER))
        return;
    while (file.Next_Line()) {
        String_class rank;
        if (file.Get_String("Rank", rank)) {
            // Ranks beyond the limit are skipped, but reading goes on so that number keys further
            // down still take effect.
            if (int(ranks.size()) < UI_MAX_RANKS) {
                std::string name = rank.Text();
                if (name.size() > size_t(UI_CHAT_MAX_TEXT))
                    name.resize(size_t(UI_CHAT_MAX_TEXT));
                ranks.push_back(name);
            }
            continue;
        }
        // The chain stops at the first key that matches, so a line sets at most one value; a line
        // matching none of them is ignored.
        if (!file.Get_Float("MaxLevel", max_level) &&
            !file.Get_Float("KillProgress", kill_progress) &&
            !file.Get_Float("KilledProgress", killed_progress))
            file.Get_Float("SuicideProgress", suicide_progress);
    }
}

// The lines form a ring that starts at top, and only positions change here, not the slots. Must be
// called after each change of top.
void CKillsInfo::LayoutRows() {
    const float sy = Sy();
    for (int i = 0; i < UI_KILL_LINES; ++i) {
        Line& line = lines[i];
        // Distance from top around the ring; adding UI_KILL_LINES keeps the remainder from going
        // negative. With top = 3, slot 1 gets (1 - 3 + 10) % 10 = 8, which is 256 units down.
        const int row = (i - top + UI_KILL_LINES) % UI_KILL_LINES;
        const float t = ROW_HEIGHT * float(row) * sy;
        for (CUIText* text : {line.killer, line.victim}) {
            text->rect.top = t;
            text->rect.bottom = t + Font_Height(text->font);
            // The text is set again, although unchanged, so that it is laid out for the moved
            // rectangle.
            text->SetTextAlways(text->Text().c_str());
        }
        line.icon->rect.top = t;
        line.icon->rect.bottom = t + ICON_WIDTH * sy;
    }
}

void CKillsInfo::Add_Line(const std::string& killer_name, const std::string& victim_name,
                          bool suicide, Texture_class* icon, const float uv[4]) {
    // Slots are filled in ring order and each starts with the same time, so if the slot at next is
    // still shown, it is the oldest and no slot is free. With next = 4, top becomes 5 and slot 4
    // lands in the bottom row.
    if (lines[next].timer >= 0) {
        // The feed is full: the oldest line gives its place and the others move up.
        top = (next + 1) % UI_KILL_LINES;
        LayoutRows();
    } else if (std::none_of(std::begin(lines), std::end(lines),
                            [](const Line& l) { return l.timer >= 0; })) {
        // An empty feed starts again at the top with this line.
        top = next;
    }
    Line& line = lines[next];
    line.timer = UI_KILL_LINE_SECONDS;
    const float sx = Sx();
    CUIText* victim = line.victim;
    // Set before measuring so that GetSize sees the new name, and once more below when the
    // rectangle has its final width.
    victim->SetTextAlways(victim_name.c_str());
    float w = 0, h = 0;
    victim->GetSize(w, h);
    const float height = victim->rect.Height();
    // The measured size is scaled to the row's height: a text measured 100 x 20 in a row 30 high
    // gets scale 1.5 and a width of 150. A zero height leaves the scale at 1.
    const float scale = h > 0 ? height / h : 1.0f;
    // The row is built from right to left, since each part starts where the previous one ends. At
    // 640 wide, a victim text of 100 spans 540 to 640, the icon 500 to 532, and the killer ends at
    // 492.
    victim->rect.right = FEED_RIGHT * sx;
    victim->rect.left = victim->rect.right - w * scale;
    victim->SetTextAlways(victim_name.c_str());
    victim->Open();
    CUIPicture* picture = line.icon;
    // Cleared for the shared icons, because a reused row may still hold the item texture of an
    // earlier kill.
    picture->external_texture = icon != icon_texture.Get() ? icon : nullptr;
    picture->u0 = uv[0], picture->v0 = uv[1], picture->u1 = uv[2], picture->v1 = uv[3];
    picture->rect.right = victim->rect.left - GAP * sx;
    picture->rect.left = picture->rect.right - ICON_WIDTH * sx;
    picture->Open();
    CUIText* killer = line.killer;
    if (suicide) {
        // Closed explicitly, as the reused slot may still show the killer of the line it replaces.
        // Shown_Lines also reads this state.
        killer->Close();
    } else {
        killer->SetTextAlways(killer_name.c_str());
        float kw = 0, kh = 0;
        killer->GetSize(kw, kh);
        const float ks = kh > 0 ? killer->rect.Height() / kh : 1.0f;
        killer->rect.right = picture->rect.left - GAP * sx;
        killer->rect.left = killer->rect.right - kw * ks;
        killer->SetTextAlways(killer_name.c_str());
        killer->Open();
    }
    next = (next + 1) % UI_KILL_LINES;
    // Also applies the new top of the empty-feed case above, which has moved top without laying
    // out the rows.
    LayoutRows();
}

void CKillsInfo::AddKill(Model_Entity_class* killer, Model_Entity_class* weapon,
                         Model_Entity_class* victim) {
    if (!killer || !weapon || !victim)
        return;
    float uv[4];
    Texture_class* texture = icon_texture.Get();
    // The weapon entity's name is the key into the item table. A picture without a positive size
    // is passed over, since its size is a divisor below.
    const CItemInfo* record = Items_Table().Find(weapon->Name().Text());
    if (record && record->picture && record->picture->width > 0 && record->picture->height > 0) {
        // The item's own icon, its source rectangle in the 2D drawing's 256 units.
        const Picture& p = *record->picture;
        // Scales picture pixels to 256 units: a left edge of 16 in a picture 64 wide becomes 64.
        uv[0] = float(p.source.left) * 256.0f / float(p.width);
        uv[1] = float(p.source.top) * 256.0f / float(p.height);
        uv[2] = float(p.source.right) * 256.0f / float(p.width);
        uv[3] = float(p.source.bottom) * 256.0f / float(p.height);
        texture = p.texture;
    } else {
        const float* fixed = (weapon->Type_Bits() & CLASS_CAR) ? CAR_ICON : WEAPON_ICON;
        std::copy(fixed, fixed + 4, uv);
    }
    // Suicide means that killer and victim are the same entity; equal names alone do not count.
    Add_Line(UI_Entity_Name(killer), UI_Entity_Name(victim), killer == victim, texture, uv);
}

void CKillsInfo::Execute(float dt) {
    bool running = false;
    for (Line& line : lines) {
        // Free rows are skipped, so an expired line is closed once and its timer stays negative.
        if (line.timer < 0)
            continue;
        line.timer -= dt;
        if (line.timer < 0) {
            line.killer->Close();
            line.icon->Close();
            line.victim->Close();
        } else {
            running = true;
        }
    }
    // The oldest shown line heads the feed.
    bool moved = false;
    // Steps over expired slots to the first one shown. With nothing running, top is left alone and
    // Add_Line sets it with the next kill.
    for (int n = 0; running && n < UI_KILL_LINES && lines[top].timer < 0; ++n) {
        top = (top + 1) % UI_KILL_LINES;
        moved = true;
    }
    if (moved)
        LayoutRows();
}

std::vector<std::string> CKillsInfo::Shown_Lines() const {
    std::vector<std::pair<float, std::string>> shown;
    // Slot order is not screen order once the ring has wrapped, so lines are collected with their
    // vertical position and sorted by it. A suicide has its killer text closed and gives an empty
    // name before the bar.
    for (const Line& line : lines)
        if (line.timer >= 0)
            shown.emplace_back(line.victim->rect.top,
                               (line.killer->Has(UI_SHOWN) ? line.killer->Text() : std::string()) +
                                   " | " + line.victim->Text());
    std::sort(shown.begin(), shown.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (const auto& s : shown)
        out.push_back(s.second);
    return out;
}

// ---- the message window ----

CTextEntryList::CTextEntryList()
    : CUIStrings(float(int(UI_Screen_Width() * 0.5f)), 10, 0.0f, 0.0f) {
    Rename_Execute(this, TEXT_ENTRY_LIST_NAME);
    Set_Flags(EXEC_MODAL_INPUT | EXEC_SLEEP_ALL_EXEMPT);
    UI_Subscribe(this);
    if (Base_server* kernel = Kernel())
        kernel->Add_Input_Focus(this);
    // One line high, across the whole screen, directly below the message list. The base
    // constructor has to set rect and line_height first.
    edit_rect = UI_Rect{0, rect.bottom, UI_Screen_Width(), rect.bottom + line_height};
}

CTextEntryList::~CTextEntryList() {
    // Destroying the window while a line is open must also end the modal state begun by
    // Open_Edit_Line.
    if (edit_line) {
        delete edit_line;
        edit_line = nullptr;
        UI_End_Modal();
    }
    if (Base_server* kernel = Kernel())
        kernel->Remove_Input_Focus(this);
    UI_Unsubscribe(this);
}

void CTextEntryList::Open_Edit_Line() {
    edit_line =
        new CUIText("", edit_rect, 0.0f, 0.0f, EDIT_LINE_FLAGS, UI_TEXT_REVEAL_TAIL, UI_ALIGN_LEFT);
    // Editing begins with the next frame: the key that opened the line types no letter into it.
    edit_pending = true;
    // Paired with UI_End_Modal in Close_Edit_Line and the destructor; each place that drops the
    // edit line has to end the modal state too.
    UI_Begin_Modal(this);
}

void CTextEntryList::Close_Edit_Line() {
    if (!edit_line)
        return;
    delete edit_line;
    edit_line = nullptr;
    UI_End_Modal();
}

void CTextEntryList::Send_Typed() {
    Base_server* kernel = Kernel() ? Kernel() : Current_Kernel();
    // The text is copied out before Close_Edit_Line deletes the item that holds it. Closing also
    // clears edit_line, so Execute does not send the same text again after Enter was handled in
    // Message.
    const std::string typed = edit_line ? edit_line->Text() : std::string();
    Close_Edit_Line();
    if (typed.empty() || !kernel)
        return;
    const GameSettings& s = Settings();
    const String_class text((": " + typed).c_str());
    // This machine's window shows it at once; the other players get the same message.
    Send_Message(kernel, MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_GAME, Id(), MESSAGE_TO_ALL, "bfffs",
                 int(UI_CHAT_MESSAGE), s.PlayerR, s.PlayerG, s.PlayerB, text);
    if (s.Multiplayer)
        Send_Message(kernel, MESSAGE_NETWORK | MESSAGE_GUARANTEED | MESSAGE_CHANNEL_GAME, Id(),
                     MESSAGE_TO_ALL, "bfffs", int(UI_CHAT_MESSAGE), s.PlayerR, s.PlayerG, s.PlayerB,
                     text);
}

void CTextEntryList::Execute(float dt) {
    CUIStrings::Execute(dt);
    // An edit that has ended closes the line: ended by Enter, the typed text is sent; ended by
    // Escape, the text is the empty one it began with again, and nothing is sent.
    if (edit_line && edit_pending) {
        edit_pending = false;
        edit_line->BeginEdit(nullptr, nullptr);
    } else if (edit_line && !edit_line->Editing()) {
        Send_Typed();
    }
}

bool CTextEntryList::Receive(uint32_t sender, const uint8_t* payload) {
    // Reads the fields in the order in which Send_Typed packs them: a byte for the kind, three
    // reals for the colour, then the text. Both sides must change together.
    Message_Reader reader(payload);
    if (reader.Read_Byte() != UI_CHAT_MESSAGE)
        return false;
    const float red = reader.Read_Real(), green = reader.Read_Real(), blue = reader.Read_Real();
    const String_class text = reader.Read_String();
    // Checked once after all reads, so a payload that is too short is refused before anything is
    // shown.
    if (!reader.Ok())
        return false;
    std::string name;
    const uint32_t from = UI_Delivering_Player();
    CDirectPlay* net = Network_Transport();
    if (from != 0) {
        // Another player's line: only from a player the transport knows, under its name.
        const char* known = net ? net->GetPlayerName(from) : nullptr;
        if (!known)
            return false;
        name = known;
    } else {
        // A line of this machine: only this machine's message windows write them.
        Base_server* kernel = Kernel() ? Kernel() : Current_Kernel();
        // The sender ID must belong to a live CTextEntryList; local messages from other objects
        // are refused.
        ExecuteObject* writer = kernel ? kernel->Find_Execute_By_ID(sender) : nullptr;
        if (!dynamic_cast<CTextEntryList*>(writer))
            return false;
        const char* own = net && net->Connected() ? net->GetPlayerName(net->Own_Player()) : nullptr;
        name = own ? own : Settings().PlayerName.Text();
    }
    std::string said = text.Text();
    // Removes the prefix added by Send_Typed so that it appears once: the name "Ann" and the text
    // ": hi" give "Ann: hi".
    if (said.rfind(": ", 0) == 0)
        said.erase(0, 2);
    // The name is cleaned by itself, then the joined line is cleaned again, so the 255-character
    // limit covers name and text together.
    const std::string line = Clean_Chat_Text((Clean_Chat_Text(name.c_str()) + ": " + said).c_str());
    const float rgba[4] = {Colour_Channel(red), Colour_Channel(green), Colour_Channel(blue), 255};
    AddText(line.c_str(), rgba);
    return true;
}

bool CTextEntryList::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    // In a state without the input bits the window ignores everything, incoming chat lines
    // included.
    if (Has_Flags(EXEC_DELETED) || !(state & UI_STRINGS_INPUT_STATE))
        return false;
    const uint32_t channel = code & MESSAGE_CHANNEL_MASK;
    if (channel == MESSAGE_CHANNEL_INPUT && sender == INPUT_KIND_DIGITAL_ACTION) {
        int32_t action = 0;
        bool release = false;
        float amount = 0;
        if (!UI_Read_Action(code, sender, payload, action, release, amount) ||
            action != input_action::COMMON_SEND_MESSAGE || release)
            return false;
        if (edit_line && (edit_line->Editing() || edit_pending))
            return true; // the key types its letter into the line
        // Reached when the line exists but its editing has ended before Execute noticed; the
        // action then drops it without sending.
        if (edit_line)
            Close_Edit_Line();
        else
            Open_Edit_Line();
        return true;
    }
    uint32_t key = 0;
    bool press = false;
    if (Read_Window_Key(code, sender, payload, key, press)) {
        if (key == sys::VKEY_RETURN && press && edit_line) {
            Send_Typed();
            return true;
        }
        return false;
    }
    // The result of Receive is not passed on: chat messages are reported as unhandled whether or
    // not the line was shown.
    if (channel == MESSAGE_CHANNEL_GAME)
        Receive(sender, payload);
    return false;
}

// The player model element and the parts file (see ui_player_model.h).
#include "ui/ui_player_model.h"

#include "core/string_class.h"
#include "entity/model_entity.h"
#include "model/model.h"
#include "people/player.h"
#include "platform/input_action_table.h"
#include "sys/data_path.h"
#include "ui/map_mouse.h"
#include "ui/signature_file.h"
#include "ui/ui_font.h"
#include "ui/ui_kinds.h"
#include "ui/ui_scroll_box.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <strings.h>

namespace {

// Lets a player pick one of two models and step its head, body and trousers textures with arrows.
// Setup loads both models' parts files, which Parts_Words splits into words and CUIPartsFile sorts
// into rows, then builds the choice box and the model view, and Apply lays them out. A press on an
// arrow goes from Message to SelectPart, which steps a variant, refills the shared
// Player_Texture_Lists and retextures the model. Execute compares the choice box's index with the
// shown model on each frame and swaps the model when they differ.
constexpr float CHILD_MARGIN = 1.0f;
constexpr int32_t MODEL_PRIORITY = 1000;
constexpr const char* SECTION_NAMES[3] = {"[HEAD]", "[BODY]", "[PANTS]"};

bool Is_Space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The words of a parts file, quoted words joined (see the header).
class Parts_Words {
  public:
    explicit Parts_Words(const std::string& text) : bytes(text) {}
    bool Next(std::string& word) {
        while (at < bytes.size() && Is_Space(bytes[at]))
            ++at;
        if (at >= bytes.size())
            return false;
        word.clear();
        // Take stops storing at the length limit while the position still advances, so the tail of
        // a long word cannot come back as a word of its own.
        while (at < bytes.size() && !Is_Space(bytes[at]))
            Take(word, bytes[at++]);
        // A lone quote is its own first and last character, so its size is tested to count it as
        // unclosed. For "red hat" in quotes the first loop yields a quote and red; the loop below,
        // which does not stop at white space, adds the space, hat and the closing quote.
        if (word.size() >= 1 && word[0] == '"' && (word.size() == 1 || word.back() != '"')) {
            // Everything up to the next double quote belongs to the word.
            while (at < bytes.size() && bytes[at] != '"')
                Take(word, bytes[at++]);
            if (at < bytes.size())
                Take(word, bytes[at++]);
        }
        // The two ends are stripped separately, so a quote at only one end goes too. A pair of
        // quotes with nothing between gives an empty word, yet Next still returns true, and inside
        // a section Parse stores it as a name.
        if (!word.empty() && word.front() == '"')
            word.erase(word.begin());
        if (!word.empty() && word.back() == '"')
            word.pop_back();
        return true;
    }

  private:
    static void Take(std::string& word, char c) {
        if (int(word.size()) < UI_PARTS_MAX_WORD)
            word.push_back(c);
    }
    // Held by reference, so the text must outlive the reader.
    const std::string& bytes;
    size_t at = 0;
};

} // namespace

// One reader runs forward through all three sections and never goes back, so a section placed
// ahead of its turn is passed over during the search for an earlier one.
void CUIPartsFile::Parse(const std::string& bytes) {
    for (auto& s : sections)
        s.clear();
    Parts_Words words(bytes);
    std::string word;
    for (int section = 0; section < 3; ++section) {
        bool found = false;
        while (!found && words.Next(word))
            found = strcasecmp(word.c_str(), SECTION_NAMES[section]) == 0;
        if (!found)
            return;
        Row row;
        // When the text ends without "[end]", the rows already closed by "_" stay and the search
        // for the next section then fails.
        while (words.Next(word)) {
            if (strcasecmp(word.c_str(), "[end]") == 0)
                break;
            if (word == "_") {
                // Rows beyond the limit are dropped but reading goes on, so that "[end]" is still
                // reached and the next section can be found.
                if (!row.empty() && int(sections[section].size()) < UI_PARTS_MAX_ROWS)
                    sections[section].push_back(row);
                row.clear();
            } else if (int(row.size()) < UI_PARTS_MAX_NAMES) {
                row.push_back(word);
            }
        }
    }
    Clamp_Variants();
}

void CUIPartsFile::Load(const char* model_name) {
    // Emptied before anything can fail, so an early return never leaves the rows of a previously
    // loaded model.
    for (auto& s : sections)
        s.clear();
    const std::string name =
        std::string("Data\\Models\\") + (model_name ? model_name : "") + ".uit";
    SignatureFile file(name.c_str());
    std::string host;
    if (!sys::Resolve_Data_Path(name.c_str(), host))
        return;
    // Binary mode hands over the bytes unchanged; carriage returns do no harm because Is_Space
    // counts them as separators.
    std::ifstream in(host, std::ios::binary);
    if (!in)
        return;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Parse(text);
}

// With 4 variants the range is 0 to 3, so 7 becomes 3 and -2 becomes 0. An empty section is
// handled apart because std::clamp with an upper bound of -1 below the lower bound 0 is undefined.
void CUIPartsFile::Clamp_Variants() {
    for (int s = 0; s < 3; ++s)
        variants[s] = Variant_Count(s) > 0 ? std::clamp(variants[s], 0, Variant_Count(s) - 1) : 0;
}

// With 3 variants, back from 0 gives 2 and forward from 2 gives 0. A direction of 0 counts as
// forward, and the section must be 0 to 2 as it is used unchecked as an index.
void CUIPartsFile::Step(int section, int direction) {
    const int count = Variant_Count(section);
    if (count <= 0)
        return;
    int& v = variants[section];
    if (direction < 0)
        v = v <= 0 ? count - 1 : v - 1;
    else
        v = v >= count - 1 ? 0 : v + 1;
}

// Appends without clearing, always one entry to each vector, so equal indexes form a pair. At
// variant 2 the row {a, b, c} adds a to c, while {d, e} adds nothing. The cast turns a negative
// variant into a huge number, which fails the size test as well.
void CUIPartsFile::Replacements(std::vector<std::string>& from,
                                std::vector<std::string>& to) const {
    for (int s = 0; s < 3; ++s)
        for (const Row& row : sections[s])
            if (size_t(variants[s]) < row.size()) {
                from.push_back(row[0]);
                to.push_back(row[size_t(variants[s])]);
            }
}

CUIPlayerModel::CUIPlayerModel(const std::vector<std::string>& choices, const UI_Rect& r,
                               float delay, float end, uint16_t flags)
    : CUIItem(r, delay, end, flags) {
    Setup(choices);
}

CUIPlayerModel::CUIPlayerModel(const std::vector<std::string>& choices, const UI_Rect& r,
                               CUIItem* chained, float end, uint16_t flags)
    : CUIItem(r, chained, end, flags) {
    Setup(choices);
}

void CUIPlayerModel::Setup(const std::vector<std::string>& choices) {
    kind = UI_KIND_PLAYER_MODEL;
    for (int i = 0; i < 2; ++i) {
        const std::string file = std::string("Data\\Models\\") + UI_PLAYER_MODELS[i] + ".tkm";
        models[i] =
            new Model_Entity_class(file.c_str(), UI_PLAYER_MODEL_NAME, nullptr, EXEC_NOT_OWNED,
                                   nullptr, nullptr, nullptr, MODEL_PRIORITY, 0);
        // Never saved, never drawn in the world: it is shown in the model view only.
        models[i]->fields.flags |= ENTITY_NOT_SAVED | ENTITY_PASSIVE;
        parts[i].Load(UI_PLAYER_MODELS[i]);
    }
    arrow.Get(UI_ARROW_TEXTURE);
    click.Get(UI_CLICK_SOUND);
    // Both children get the same start as this element: its chained item when open_mode is 1,
    // otherwise its delay. The view begins with model 0, which agrees with the index 0 a new
    // scroll box has.
    CUIItem* chained = Chained_Item();
    if (open_mode == 1) {
        choice.reset(
            new CUIScrollBox(choices, rect, chained, end_time, 0, CHILD_MARGIN, CHILD_MARGIN));
        view.reset(
            new CUIModelItem(models[0], rect, chained, end_time, 0, CHILD_MARGIN, CHILD_MARGIN));
    } else {
        choice.reset(
            new CUIScrollBox(choices, rect, appear_delay, end_time, 0, CHILD_MARGIN, CHILD_MARGIN));
        view.reset(new CUIModelItem(models[0], rect, appear_delay, end_time, 0, CHILD_MARGIN,
                                    CHILD_MARGIN));
    }
    // Runs once both children exist, replacing the full rectangle they were built with by their
    // own share of it.
    Apply();
}

CUIPlayerModel::~CUIPlayerModel() {
    // The view was given a pointer to one of the entities, so it must go before they are deleted.
    // Left to the automatic destruction of members, it would go after this body, when the entities
    // are already gone.
    choice.reset();
    view.reset();
    for (Model_Entity_class*& m : models) {
        delete m;
        m = nullptr;
    }
}

// An index above 1 counts as model 1, so the result can always index models and parts.
int CUIPlayerModel::Selected_Model() const {
    return choice ? std::clamp(choice->Index(), 0, 1) : 0;
}

void CUIPlayerModel::Apply() {
    const CUIFont* f = UI_Current_Font();
    float s = f ? f->box_height : 32.0f;
    const float w = rect.Width(), h = rect.Height();
    // The arrow side s shrinks until two arrows fit across and four sides fit down: three arrow
    // rows and the choice box. In a 100 x 80 rectangle a side of 32 passes the width test (64) but
    // not the height test (128), and becomes 20.
    if (2 * s > w)
        s = w / 2;
    if (4 * s > h)
        s = h / 4;
    if (view) {
        // The view lies between the arrow columns and ends 4 pixels above the choice box.
        view->rect = UI_Rect{rect.left + 2 * margin_x + s, rect.top, rect.right - 2 * margin_x - s,
                             rect.bottom - s - 4};
        view->clip = clip;
        view->depth = depth;
        view->Set_Draw_Order(Draw_Order());
        view->Apply();
    }
    for (int i = 0; i < 3; ++i) {
        // Centres the arrows at 1/6, 3/6 and 5/6 of the height above the choice box. With top 0, h
        // 240 and s 32 that height is 204, the centres are 34, 102 and 170, and y0 is 18, 86 and
        // 154.
        const float y0 = (h - s - 4) * float(2 * i + 1) / 6.0f + rect.top - s / 2;
        left_arrows[i] = UI_Rect{rect.left, y0, rect.left + s, y0 + s};
        right_arrows[i] = UI_Rect{rect.right - s, y0, rect.right, y0 + s};
    }
    if (choice) {
        choice->rect = UI_Rect{rect.left, rect.bottom - s, rect.right, rect.bottom};
        choice->clip = clip;
        choice->depth = depth;
        choice->Set_Draw_Order(Draw_Order());
        choice->Apply();
    }
}

void CUIPlayerModel::Draw() {
    if (!Has(UI_APPEARED) || UI_Zoom_View())
        return;
    UI_Render_State.texture0 = arrow.Get();
    UI_Render_State.u0 = UI_Render_State.v0 = 0;
    UI_Render_State.u1 = UI_Render_State.v1 = 256;
    for (int i = 0; i < 3; ++i) {
        const UI_Rect& l = left_arrows[i];
        const UI_Rect& r = right_arrows[i];
        DrawQuad(l.left, l.top, l.right, l.bottom, 0);
        DrawQuad(r.left, r.top, r.right, r.bottom, 2);
    }
}

bool CUIPlayerModel::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    int32_t action = 0;
    bool release = false;
    const Click_Read read = Read_Click(code, sender, payload, action, release);
    if (read == CLICK_REFUSED)
        return false;
    if (read == CLICK_ACTION) {
        // Acts on the press only, so one click steps once. The right arrows are numbered from 3:
        // the middle one gives 4, which SelectPart turns into BODY forward.
        if (!release && action == input_action::INTERFACE_1) {
            const CMapMouse* cursor = UI_Current_Cursor();
            for (int i = 0; i < 3; ++i) {
                if (cursor->IsInside(left_arrows[i]))
                    SelectPart(i);
                if (cursor->IsInside(right_arrows[i]))
                    SelectPart(3 + i);
            }
        }
    }
    return Base_Message(code, sender, payload);
}

void CUIPlayerModel::Execute(float dt) {
    Run_Open_Animation(dt);
    if (!choice || !view || Has_Flags(EXEC_DELETED))
        return;
    const int index = choice->Index();
    // The comparison above keeps SetModel from being called on each frame; an index other than 0
    // or 1 leaves the shown model as it is.
    if ((index == 0 || index == 1) && view->Entity() != models[index])
        view->SetModel(models[index]);
}

// An index outside 0 to 5 steps nothing, but the click still sounds and the textures are still
// applied.
void CUIPlayerModel::SelectPart(int arrow_index) {
    click.Play_Once();
    const int model = Selected_Model();
    CUIPartsFile& p = parts[model];
    if (arrow_index >= 0 && arrow_index < 3)
        p.Step(arrow_index, -1);
    else if (arrow_index >= 3 && arrow_index < 6)
        p.Step(arrow_index - 3, +1);
    Player_Appearance_Lists& lists = Player_Texture_Lists();
    // Replacements only appends, so both lists are emptied first; otherwise the pairs of earlier
    // steps would pile up.
    lists.parts.clear();
    lists.skins.clear();
    p.Replacements(lists.parts, lists.skins);
    if (CModel* m = models[model] ? models[model]->Model() : nullptr) {
        // The model shows the variant from its own textures (row string 0) every time.
        std::vector<String_class> from, to;
        // First maps every variant name back to its row's string 0, because the second set looks
        // textures up by that name. For {a, b, c} going from variant 1 to 2, this set holds b to a
        // and c to a, and the next one a to c.
        for (int s = 0; s < 3; ++s)
            for (const CUIPartsFile::Row& row : p.sections[s])
                for (size_t v = 1; v < row.size(); ++v) {
                    from.emplace_back(row[v].c_str());
                    to.emplace_back(row[0].c_str());
                }
        m->ApplyTextureSet(from, to);
        from.clear();
        to.clear();
        for (size_t i = 0; i < lists.parts.size(); ++i) {
            from.emplace_back(lists.parts[i].c_str());
            to.emplace_back(lists.skins[i].c_str());
        }
        m->ApplyTextureSet(from, to);
    }
}

void CUIPlayerModel::Close() {
    CUIItem::Close();
    if (choice)
        choice->Close();
    if (view)
        view->Close();
}

void CUIPlayerModel::Open() {
    CUIItem::Open();
    if (choice)
        choice->Open();
    if (view)
        view->Open();
}

void CUIPlayerModel::UpdateHighlight() {
    CUIItem::UpdateHighlight();
    // The brightness is copied to the box and to its inner text separately, because a plain
    // assignment does not run the box's own UpdateHighlight.
    if (choice) {
        choice->brightness = brightness;
        if (CUIText* inner = choice->Inner())
            inner->brightness = brightness;
    }
}

void CUIPlayerModel::GetSize(float& width, float& height) {
    CUIItem::GetSize(width, height);
}

void CUIPlayerModel::LoadValue(SignatureFile& file) {
    // The order must mirror SaveValue, since the numbers are told apart only by their place.
    for (CUIPartsFile& p : parts)
        for (int& v : p.variants)
            v = file.ReadInt();
    for (CUIPartsFile& p : parts)
        p.Clamp_Variants();
    if (choice)
        choice->LoadValue(file);
    // Comes last, as it picks the model by the choice box's index and uses the variants just
    // clamped.
    SelectPart(-1);
}

void CUIPlayerModel::SaveValue(SignatureFile& file) {
    for (const CUIPartsFile& p : parts)
        for (int v : p.variants)
            file.WriteInt(v);
    if (choice)
        choice->SaveValue(file);
}

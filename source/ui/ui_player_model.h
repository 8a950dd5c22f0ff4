// CUIPlayerModel (kind 11): where the player chooses how the player character looks: one of the
// two base models ("civilian" and "docent") and for it a head, a body and trousers, each stepped
// with a pair of arrows. The chosen model turns in a model view (ui/ui_kinds.h); every step
// writes the chosen texture replacements into Player_Texture_Lists (people/player.h), which the
// player character takes when the menu closes.
//
// The parts file ("Data\Models\" + model name + ".uit", CUIPartsFile) is read word by word
// (words separated by white space, at most UI_PARTS_MAX_WORD characters; a longer word is cut
// and the rest of it passed over):
//   - the reader looks for the word "[HEAD]" (any case), reads that section, then "[BODY]", then
//     "[PANTS]"; words before a section's name are passed over; the end of the file ends the
//     search with the sections not found left empty;
//   - in a section, words are collected into rows: "_" ends the row and starts a new one,
//     "[end]" (any case) ends the section and drops the row being collected; rows without words
//     are not kept; at most UI_PARTS_MAX_ROWS rows of UI_PARTS_MAX_NAMES names each are kept;
//   - a word that begins with a double quote and does not end with one takes everything up to
//     the next double quote; the quotes around a word are removed, so a name may hold spaces.
// Row k of a section is {a texture of the model, its first replacement, its second, ...};
// variant v replaces, for every row, the texture named by its string 0 with its string v
// (variant 0 keeps the model's own textures; a row shorter than the variant is left out). A
// section has as many variants as its first row has strings.
//
// Values on file: for each of the two models its head, body and pants variants ("%i" each,
// clamped into the section's variants), then the model choice box's value; reading applies the
// choice (SelectPart (-1)).
#pragma once

#include "ui/ui_item.h"

#include <memory>
#include <string>
#include <vector>

class CUIModelItem;
class CUIScrollBox;
class Model_Entity_class;
class SignatureFile;

constexpr int UI_PARTS_MAX_WORD = 127;
constexpr int UI_PARTS_MAX_ROWS = 256;
constexpr int UI_PARTS_MAX_NAMES = 256;
inline constexpr char UI_PLAYER_MODEL_NAME[] = "CUIPlayerModel";
inline constexpr const char* UI_PLAYER_MODELS[2] = {"civilian", "docent"};

class CUIPartsFile {
  public:
    enum Section { HEAD = 0, BODY = 1, PANTS = 2 };
    using Row = std::vector<std::string>;

    // Reads "Data\Models\" + model + ".uit"; a file that cannot be opened leaves every section
    // empty.
    void Load(const char* model_name);
    // The same over the file's bytes.
    void Parse(const std::string& bytes);

    int Variant_Count(int section) const {
        return sections[section].empty() ? 0 : int(sections[section][0].size());
    }
    // Steps a section back (-1) or forward (+1), wrapping.
    void Step(int section, int direction);
    // Clamps the variants into the sections.
    void Clamp_Variants();
    // The replacement pairs of the present variants, HEAD, then BODY, then PANTS.
    void Replacements(std::vector<std::string>& from, std::vector<std::string>& to) const;

    std::vector<Row> sections[3];
    int variants[3] = {0, 0, 0};
};

class CUIPlayerModel : public CUIItem {
  public:
    CUIPlayerModel(const std::vector<std::string>& choices, const UI_Rect& rect, float appear_delay,
                   float end_time, uint16_t flags);
    CUIPlayerModel(const std::vector<std::string>& choices, const UI_Rect& rect, CUIItem* chained,
                   float end_time, uint16_t flags);
    ~CUIPlayerModel() override;

    void Execute(float frame_time) override;
    void Draw() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    void Close() override;
    void Open() override;
    void SetFullBrightness() override {}
    void UpdateHighlight() override;
    void GetSize(float& width, float& height) override;
    void Apply() override;

    // 0, 1, 2 step the head, body, pants back; 3, 4, 5 forward; -1 only applies the choice.
    void SelectPart(int arrow);
    int Selected_Model() const;
    void LoadValue(SignatureFile& file);
    void SaveValue(SignatureFile& file);

    CUIScrollBox* Choice() const { return choice.get(); }
    CUIModelItem* View() const { return view.get(); }
    CUIPartsFile& Parts(int model) { return parts[model & 1]; }
    Model_Entity_class* Model(int model) const { return models[model & 1]; }

    UI_Texture_Ref arrow;
    UI_Sound_Ref click;
    UI_Rect left_arrows[3], right_arrows[3];

  private:
    void Setup(const std::vector<std::string>& choices);
    std::unique_ptr<CUIModelItem> view;
    std::unique_ptr<CUIScrollBox> choice;
    Model_Entity_class* models[2] = {nullptr, nullptr}; // owned
    CUIPartsFile parts[2];
};

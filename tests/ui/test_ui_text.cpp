// The menu layer's text: a text item's editing replayed key by key (the 255-character limit,
// Escape bringing the old text back, Enter keeping the new one), the word wrap over a font of
// known widths, the glyph table of a font texture made by the font tool, and the message box's
// answers.
#include "core/error.h"
#include "kernel/base_server.h"
#include "kernel/message.h"
#include "platform/input_action_table.h"
#include "sys/window.h"
#include "ui/map_mouse.h"
#include "ui/ui_font.h"
#include "ui/ui_message_box.h"
#include "ui/ui_text.h"
#include "writers/font_writer.h"
#include "writers/language_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int GLYPH_WIDTH = 5; // every glyph of the test font; each character adds width + 1

bool Send(ExecuteObject& o, uint32_t sender, uint32_t word, float amount = 1.0f) {
    uint8_t payload[32];
    const Message_Arg key_args[] = {Message_Arg(word), Message_Arg(uint32_t(0))};
    const Message_Arg action_args[] = {Message_Arg(word), Message_Arg(amount)};
    const uint32_t length = sender == INPUT_KIND_WINDOW_KEY
                                ? Pack_Message_Into(payload, sizeof payload, "dd", key_args, 2)
                                : Pack_Message_Into(payload, sizeof payload, "df", action_args, 2);
    EXPECT_NE(length, 0u);
    return o.Message(MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_INPUT, sender, 0, payload);
}
void Key(ExecuteObject& o, uint32_t key) {
    Send(o, INPUT_KIND_WINDOW_KEY, key);
    Send(o, INPUT_KIND_WINDOW_KEY, key | INPUT_RELEASE_BIT);
}
bool Action(ExecuteObject& o, int action) {
    return Send(o, INPUT_KIND_DIGITAL_ACTION, uint32_t(action));
}

class UiText : public ::testing::Test {
  protected:
    void SetUp() override {
        previous = Current_Kernel();
        Set_Current_Kernel(&kernel);
        std::unique_ptr<CUIFontList> list = Font_List_From_Bytes(writers::Demo_Language_Text());
        for (auto& font : list->fonts) {
            font->box_width = GLYPH_WIDTH;
            for (int c = 33; c < 127; ++c)
                font->glyphs[c] = UI_Glyph{float(c), 0, float(GLYPH_WIDTH)};
        }
        Set_Font_List(std::move(list));
    }
    void TearDown() override {
        Free_Font_List();
        kernel.Execute(0);
        Set_Current_Kernel(previous);
    }
    Base_server kernel{"kernel"};
    Base_server* previous = nullptr;
};

int Edited_Calls = 0;
void On_Edited(void*) {
    ++Edited_Calls;
}

TEST_F(UiText, EditingReplayedKeyByKey) {
    CUIText text("old", UI_Rect{0, 0, 200, 20}, 0.0f, 0.1f, 0, 5, UI_ALIGN_LEFT);
    text.item_flags =
        uint16_t((text.item_flags | UI_SHOWN | UI_EDITABLE | UI_APPEARED) & ~UI_OPENING);
    struct Step {
        std::vector<uint32_t> keys; // virtual keys, each pressed and released
        int end_action;             // 0: none; else an action pressed after the keys
        const char* text;           // the text afterwards
        bool editing;
    };
    const Step steps[] = {
        // The cursor starts at 0: typed letters go before the old text.
        {{'A', 'B'}, 0, "abold", true},
        // Delete takes the character at the cursor, Backspace the one before it.
        {{sys::VKEY_DELETE, sys::VKEY_END, sys::VKEY_BACK}, 0, "abl", true},
        {{sys::VKEY_HOME, sys::VKEY_RIGHT, 'Z'}, 0, "azbl", true},
        // Escape brings the text from before the edit back.
        {{sys::VKEY_ESCAPE}, 0, "old", false},
    };
    Edited_Calls = 0;
    text.BeginEdit(On_Edited, nullptr);
    for (const Step& s : steps) {
        for (uint32_t k : s.keys)
            Key(text, k);
        EXPECT_EQ(text.Text(), s.text);
        EXPECT_EQ(text.Has(UI_EDITING), s.editing);
    }
    EXPECT_EQ(Edited_Calls, 1);
    EXPECT_EQ(UI_Captured_Item(), nullptr);
    // Enter keeps what was typed; the text stops at 255 characters, the old ones included.
    text.BeginEdit(On_Edited, nullptr);
    EXPECT_EQ(UI_Captured_Item(), &text);
    for (int i = 0; i < 300; ++i)
        Key(text, 'Q');
    EXPECT_EQ(text.Text().size(), size_t(UI_TEXT_MAX_LENGTH));
    EXPECT_TRUE(Action(text, input_action::INTERFACE_ENTER));
    EXPECT_FALSE(text.Has(UI_EDITING));
    EXPECT_EQ(text.Text(), std::string(UI_TEXT_MAX_LENGTH - 3, 'q') + "old");
    EXPECT_EQ(Edited_Calls, 2);
    EXPECT_EQ(UI_Captured_Item(), nullptr);
}

TEST_F(UiText, AnItemDyingMidEditLetsGoOfTheInput) {
    auto text =
        std::make_unique<CUIText>("name", UI_Rect{0, 0, 200, 20}, 0.0f, 0.1f, 0, 5, UI_ALIGN_LEFT);
    text->item_flags = uint16_t((text->item_flags | UI_SHOWN | UI_EDITABLE) & ~UI_OPENING);
    text->BeginEdit(nullptr, nullptr);
    ASSERT_EQ(UI_Captured_Item(), text.get());
    text.reset();
    EXPECT_EQ(UI_Captured_Item(), nullptr);
}

TEST_F(UiText, WordWrap) {
    // Each character takes 6 (a space the box width 5 + 1).
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"aaa bbb ccc", 50, {"aaa bbb", "ccc"}},
        // The space that does not fit is no break of its own: the line breaks at its last one.
        {"aaa bbb ccc", 45, {"aaa", "bbb ccc"}},
        {"aaaaaaaaaa", 20, {"aaa", "aaa", "aaa", "a"}},
        // Narrower than one character: one character a line, and the wrap ends.
        {"abc", 1, {"a", "b", "c"}},
        {"ab\\cd", 100, {"ab", "cd"}},
        {"", 100, {""}},
        {"ab\\", 100, {"ab", ""}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        UI_Wrap_Text(c.text, c.width, '\\', lines);
        EXPECT_EQ(lines, c.lines) << c.text << " in " << c.width;
    }
    // Lines are cut to 255 characters.
    std::vector<std::string> lines;
    UI_Wrap_Text(std::string(400, 'w'), 1e6f, '\\', lines);
    for (const std::string& line : lines)
        EXPECT_LE(line.size(), size_t(UI_WRAP_MAX_LINE));
}

int Answer = -1;
void On_Answer(int answer) {
    Answer = answer;
}

TEST_F(UiText, AMessageBoxAnswersItsButtonsFromOneAndEscapeWithZero) {
    for (int expected : {1, 2, 0}) {
        Answer = -1;
        auto* box = new CUIMessageBox("Leave the game?", 320, 240, On_Answer, {"Yes", "No"});
        ASSERT_EQ(box->Button_Count(), 2);
        ASSERT_TRUE(box->Cursor());
        if (expected > 0) {
            const UI_Rect& r = box->Button(expected - 1)->rect;
            box->Cursor()->Move_To((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            EXPECT_TRUE(Action(*box, input_action::INTERFACE_1));
        } else {
            EXPECT_TRUE(Action(*box, input_action::INTERFACE_ESC));
        }
        EXPECT_EQ(Answer, expected);
        kernel.Execute(0); // the box is deleted
        EXPECT_EQ(kernel.Find_Execute_By_Name(UI_MESSAGE_BOX_NAME), nullptr);
    }
}

TEST(UiFont, TheGlyphTableOfAGeneratedFontIsTheGeneratorsInk) {
    writers::Menu_Font_Spec spec;
    spec.characters = writers::Menu_Font_Characters();
    std::vector<uint8_t> bytes;
    std::vector<writers::Menu_Glyph_Ink> ink;
    std::vector<uint16_t> texels;
    std::string error;
    ASSERT_TRUE(writers::Menu_Font_Bytes(spec, bytes, ink, error, &texels)) << error;
    UI_Glyph glyphs[256];
    Measure_Font_Glyphs(texels.data(), writers::MENU_FONT_SIZE, writers::MENU_FONT_SIZE,
                        spec.characters.c_str(), spec.box_width, spec.box_height, spec.step_x,
                        spec.step_y, spec.cells_per_row, glyphs);
    int inked = 0;
    for (uint8_t c : spec.characters) {
        EXPECT_EQ(glyphs[c].x, float(ink[c].x)) << c;
        EXPECT_EQ(glyphs[c].y, float(ink[c].y)) << c;
        EXPECT_EQ(glyphs[c].width, float(ink[c].width)) << c;
        inked += ink[c].width > 0;
    }
    EXPECT_EQ(inked, int(spec.characters.size()));
    // A character not in the line stays missing; cells past the texture's edge are cut to it.
    EXPECT_LT(glyphs[uint8_t(' ')].x, 0.0f);
    UI_Glyph small[256];
    Measure_Font_Glyphs(texels.data(), 64, 64, spec.characters.c_str(), spec.box_width,
                        spec.box_height, spec.step_x, spec.step_y, spec.cells_per_row, small);
    for (uint8_t c : spec.characters)
        EXPECT_LE(small[c].x + small[c].width, 64.0f) << c;
}

TEST(UiFont, AFallbackChainThatComesRoundEnds) {
    // Two fonts falling back on each other, neither with the character.
    std::string text = writers::Demo_Language_Text();
    std::unique_ptr<CUIFontList> list = Font_List_From_Bytes(text);
    ASSERT_GE(list->Count(), 2);
    list->fonts[0]->fallback = 1;
    list->fonts[1]->fallback = 0;
    for (auto& font : list->fonts)
        font->glyphs[200] = UI_Glyph{};
    EXPECT_EQ(list->FindFontForChar(200, 0), -1);
    EXPECT_EQ(list->FindFontForChar(200, 99), -1);
}

TEST(UiFont, ALanguageFileWithoutItsFontsStopsTheStartWithItsFault) {
    const char* cases[] = {"", "[signature] MAIN_MENU\n", "[signature] FONTS\nabc\n"};
    for (const char* bytes : cases) {
        try {
            Font_List_From_Bytes(bytes);
            ADD_FAILURE() << "read: " << bytes;
        } catch (const Engine_Error& e) {
            EXPECT_NE(e.String().find("default.lng"), std::string::npos) << e.Text();
        }
    }
}

} // namespace

// The model labels: finding and making labels, the shown mark of one draw, the bound of the
// list (labels of gone entities go, a full list makes no more), and the L key, which cycles
// the labels only with DebugKeys on (otherwise it is the car's headlight key alone).
#include "living/model_labels.h"

#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/message.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Drives a ModelLabels object through its public calls and its message handler, with real
// ExecuteObject entities under a private kernel. A replacement painter records the first line of
// each label that Draw paints, so the tests can tell what was shown without a renderer. The
// settings are global, so the fixture saves them before each test and puts them back afterwards.
class Model_Labels_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        Set_Current_Kernel(&kernel);
        // The order here is the index order that TearDown reads back: draw flag, style, debug
        // keys.
        saved = {Settings().DrawModelLabels, Settings().LabelStyle, Settings().DebugKeys};
        labels = new ModelLabels;
        // The lambda captures nothing and can reach the record only because painted is static; an
        // empty label is recorded as an empty string.
        Label_Painter = [](ModelLabel& label) {
            painted.push_back(label.lines.empty() ? "" : label.lines[0].text.Text());
        };
        // Being static, the record outlives each fixture object, so entries of an earlier test
        // must go.
        painted.clear();
    }
    void TearDown() override {
        Label_Painter = nullptr;
        Settings().DrawModelLabels = uint8_t(saved[0]);
        Settings().LabelStyle = saved[1];
        Settings().DebugKeys = uint8_t(saved[2]);
        Set_Current_Kernel(nullptr);
    }
    // Sends one window key message with the key word and a zero as its two packed arguments; the
    // result tells whether the labels took the key.
    bool Key(uint32_t word) {
        uint8_t buffer[64];
        const Message_Arg args[] = {Message_Arg(word), Message_Arg(0u)};
        Pack_Message_Into(buffer, sizeof buffer, "dd", args, 2);
        return labels->Message(MESSAGE_IMMEDIATE | MESSAGE_CHANNEL_INPUT, INPUT_KIND_WINDOW_KEY, 0,
                               buffer);
    }
    std::pair<int, int> State() const {
        return {Settings().DrawModelLabels, Settings().LabelStyle};
    }

    Base_server kernel{"labels kernel"};
    std::vector<int32_t> saved;
    ModelLabels* labels = nullptr;
    static inline std::vector<std::string> painted;
};

TEST_F(Model_Labels_Test, LabelsAreMadeByWritersNotByShowingAndShowOnlyInTheFrameMarked) {
    ExecuteObject a(0, "a"), b(0, "b");
    labels->ShowLabel(a);
    EXPECT_EQ(labels->Count(), 0u);
    labels->ClearLabel(a);
    ASSERT_NE(labels->Find(a), nullptr);
    EXPECT_EQ(labels->Find(a)->b, 192.0f);
    EXPECT_TRUE(labels->Find(a)->lines.empty());
    labels->AddLine(a, "walking", 10, 1, 2, 3);
    labels->SetLabelColor(b, 10, 200, 10);
    ASSERT_EQ(labels->Find(a)->lines.size(), 1u);
    EXPECT_FLOAT_EQ(labels->Find(a)->lines[0].char_width, 0.2f);
    EXPECT_FLOAT_EQ(labels->Find(a)->lines[0].char_height, 0.3f);
    EXPECT_EQ(labels->Find(b)->g, 200.0f);

    // The first Draw uses up the mark that ShowLabel set, so the second paints nothing and the
    // record keeps one entry.
    Settings().DrawModelLabels = 1;
    labels->ShowLabel(a);
    labels->Draw();
    labels->Draw();
    EXPECT_EQ(painted, std::vector<std::string>{"walking"}) << "shown for one draw only";
    Settings().DrawModelLabels = 0;
    labels->ShowLabel(a);
    labels->Draw();
    EXPECT_EQ(painted.size(), 1u) << "nothing is painted with the labels off";
}

TEST_F(Model_Labels_Test, TheListIsBoundedAndForgetsGoneEntities) {
    {
        ExecuteObject gone(0, "gone");
        labels->AddLine(gone, "x", 1, 0, 0, 0);
    }
    ExecuteObject kept(0, "kept");
    labels->AddLine(kept, "y", 1, 0, 0, 0);
    // The label of the destroyed entity still counts here; the next Draw is what removes it.
    EXPECT_EQ(labels->Count(), 2u);
    labels->Draw();
    EXPECT_EQ(labels->Count(), 1u);
    EXPECT_NE(labels->Find(kept), nullptr);

    std::vector<std::unique_ptr<ExecuteObject>> many;
    for (size_t i = 0; i < MODEL_LABEL_LIMIT + 5; ++i) {
        many.push_back(std::make_unique<ExecuteObject>(0, "many"));
        labels->ClearLabel(*many.back());
    }
    // The label of kept holds one place, so the last six of the new entities get none.
    EXPECT_EQ(labels->Count(), MODEL_LABEL_LIMIT);
    EXPECT_EQ(labels->Find(*many.back()), nullptr);
    many.resize(10);
    labels->Draw();
    // Ten surviving entities that had labels, plus kept.
    EXPECT_EQ(labels->Count(), 11u);
}

TEST_F(Model_Labels_Test, TheLKeyCyclesTheLabelsOnlyWithDebugKeys) {
    Settings().DrawModelLabels = 0;
    Settings().LabelStyle = 5;
    Settings().DebugKeys = 0;
    EXPECT_FALSE(Key(MODEL_LABELS_KEY));
    EXPECT_EQ(State(), std::make_pair(0, 5)) << "the headlight key of a normal game";

    Settings().DebugKeys = 1;
    // From off with style 5, switching on starts at style 0, the next press selects style 1, and
    // the third switches off but leaves the style at 1.
    const std::pair<int, int> cycle[] = {{1, 0}, {1, 1}, {0, 1}, {1, 0}};
    for (const auto& expected : cycle) {
        EXPECT_FALSE(Key(MODEL_LABELS_KEY)) << "the key is never taken";
        EXPECT_EQ(State(), expected);
    }
    // Neither a release of the same key nor another key moves the cycle on.
    EXPECT_FALSE(Key(MODEL_LABELS_KEY | INPUT_RELEASE_BIT));
    EXPECT_FALSE(Key('K'));
    EXPECT_EQ(State(), std::make_pair(1, 0));
}

} // namespace

// The model labels: the developer's layer (the kernel object "Model Labels", priority 100, draw
// order -10) of coloured text blocks that stand in the world beside entities. Whoever has
// something to say about an entity (the NPC AI panel, the car AI reports, the cars' physics
// level) writes lines into the entity's label; the entity's own drawing marks the label shown
// in the frame in which the entity is drawn, and the layer's Draw then hands the shown labels
// to the label painter and clears their marks.
//
// Key L (with the setting DebugKeys on, so that the key is left to the car's headlights in a
// normal game): labels off -> on with LabelStyle 0 -> LabelStyle 1 -> off. The key is never
// taken: the next receiver gets it as well.
//
// The list is bounded: at most MODEL_LABEL_LIMIT labels, found through a hash of the entity; a
// label whose entity has left the kernel goes at the next draw, and once the list is full no
// new label is made (its lines are dropped) until one goes.
//
// Main thread only.
#pragma once

#include "core/string_class.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "kernel/execute_object.h"

constexpr int32_t MODEL_LABELS_PRIORITY = 100;
constexpr int32_t MODEL_LABELS_DRAW_ORDER = -10;
inline constexpr char MODEL_LABELS_NAME[] = "Model Labels";
constexpr uint32_t MODEL_LABELS_KEY = 76; // L
constexpr size_t MODEL_LABEL_LIMIT = 4096;

struct ModelLabelLine {
    String_class text;
    float char_width = 0, char_height = 0; // metres
    float r = 0, g = 0, b = 0;             // 0..255
};

struct ModelLabel {
    const ExecuteObject* entity = nullptr; // the key, compared by identity
    uint32_t entity_id = 0;                // the entity's kernel id when the label was made
    std::vector<ModelLabelLine> lines;     // top line first
    float r = 0, g = 0, b = 192;
    bool shown = false;
};

class ModelLabels : public ExecuteObject {
  public:
    ModelLabels();
    ~ModelLabels() override;

    void ClearLabel(const ExecuteObject& entity);
    void SetLabelColor(const ExecuteObject& entity, float r, float g, float b);
    // A line with characters size x 0.02 m wide and size x 0.03 m high.
    void AddLine(const ExecuteObject& entity, const char* text, float size, float r, float g,
                 float b);
    // Marks the entity's label shown; creates none.
    void ShowLabel(const ExecuteObject& entity);

    // Puts the layer on the frame's draw list.
    void Execute(float frame_time) override;
    // Paints every shown label (Label_Painter, while DrawModelLabels is on) and clears its mark;
    // labels of entities no longer in the kernel go.
    void Draw() override;
    // The L key (above); always false.
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;

    // The label of the entity, or null.
    const ModelLabel* Find(const ExecuteObject& entity) const;
    size_t Count() const { return labels.size(); }

  private:
    // Finds or makes the entity's label; null when the list is full.
    ModelLabel* Get_Label(const ExecuteObject& entity);

    std::vector<std::unique_ptr<ModelLabel>> labels; // in the order made
    std::unordered_map<const ExecuteObject*, ModelLabel*> by_entity;
};

// The layer of the running game, or null.
extern ModelLabels* Model_Labels;
// What paints one shown label over the picture (null: labels are kept but not painted).
extern void (*Label_Painter)(ModelLabel& label);

// The L key's cycle over the settings DrawModelLabels and LabelStyle.
void Cycle_Model_Labels();

// The model labels (model_labels.h).
#include "living/model_labels.h"

#include "core/settings.h"
#include "kernel/base_server.h"
#include "kernel/message.h"

// Labels sit in two containers: a vector that owns them and a map from entity address to the same
// objects. Writers reach a label through Get_Label, which makes a missing one, while ShowLabel
// only sets the mark that the next Draw reads and clears. Each label is its own heap object, so
// the map's raw pointers survive growth and compaction of the vector. Lines stay from frame to
// frame until ClearLabel; only the shown mark lasts a single draw.
ModelLabels* Model_Labels = nullptr;
void (*Label_Painter)(ModelLabel& label) = nullptr;

namespace {

constexpr float CHAR_WIDTH_PER_SIZE = 0.02f;
constexpr float CHAR_HEIGHT_PER_SIZE = 0.03f;

} // namespace

void Cycle_Model_Labels() {
    GameSettings& s = Settings();
    if (!s.DrawModelLabels) {
        s.DrawModelLabels = 1;
        s.LabelStyle = 0;
    } else if (s.LabelStyle == 1) {
        s.DrawModelLabels = 0;
    } else {
        // Every style other than 1 lands here, so a stored value such as 5 steps to 1 instead of
        // switching the labels off.
        s.LabelStyle = 1;
    }
}

ModelLabels::ModelLabels() : ExecuteObject(MODEL_LABELS_PRIORITY, MODEL_LABELS_NAME) {
    Set_Draw_Order(MODEL_LABELS_DRAW_ORDER);
    if (Base_server* kernel = Kernel())
        kernel->Add_Input_Focus(this);
    // The first layer made claims the global. The destructor compares before clearing it, so the
    // end of a second layer leaves the first one reachable.
    if (!Model_Labels)
        Model_Labels = this;
}

ModelLabels::~ModelLabels() {
    if (Model_Labels == this)
        Model_Labels = nullptr;
}

ModelLabel* ModelLabels::Get_Label(const ExecuteObject& entity) {
    if (auto it = by_entity.find(&entity); it != by_entity.end()) {
        ModelLabel* label = it->second;
        // A label left by a gone entity at the same address starts afresh.
        if (label->entity_id != entity.Id())
            *label = ModelLabel{&entity, entity.Id()};
        return label;
    }
    if (labels.size() >= MODEL_LABEL_LIMIT)
        return nullptr;
    auto label = std::make_unique<ModelLabel>();
    label->entity = &entity;
    label->entity_id = entity.Id();
    ModelLabel* made = label.get();
    labels.push_back(std::move(label));
    by_entity.emplace(&entity, made);
    return made;
}

const ModelLabel* ModelLabels::Find(const ExecuteObject& entity) const {
    auto it = by_entity.find(&entity);
    return it == by_entity.end() ? nullptr : it->second;
}

// Clearing an entity that has no label yet makes an empty one. The label's colour and shown mark
// are left as they are.
void ModelLabels::ClearLabel(const ExecuteObject& entity) {
    if (ModelLabel* label = Get_Label(entity))
        label->lines.clear();
}

void ModelLabels::SetLabelColor(const ExecuteObject& entity, float r, float g, float b) {
    if (ModelLabel* label = Get_Label(entity)) {
        label->r = r;
        label->g = g;
        label->b = b;
    }
}

void ModelLabels::AddLine(const ExecuteObject& entity, const char* text, float size, float r,
                          float g, float b) {
    ModelLabel* label = Get_Label(entity);
    if (!label)
        return;
    ModelLabelLine line;
    line.text = String_class(text ? text : "");
    // A size of 10 gives characters 0.2 wide and 0.3 high.
    line.char_width = size * CHAR_WIDTH_PER_SIZE;
    line.char_height = size * CHAR_HEIGHT_PER_SIZE;
    line.r = r;
    line.g = g;
    line.b = b;
    label->lines.push_back(std::move(line));
}

void ModelLabels::ShowLabel(const ExecuteObject& entity) {
    if (auto it = by_entity.find(&entity); it != by_entity.end())
        it->second->shown = true;
}

void ModelLabels::Execute(float) {
    if (Base_server* kernel = Kernel())
        kernel->Add_To_Draw_List(this);
}

void ModelLabels::Draw() {
    Base_server* kernel = Kernel();
    size_t kept = 0;
    for (size_t i = 0; i < labels.size(); ++i) {
        ModelLabel& label = *labels[i];
        // The entity may be gone: only its id is asked, the pointer is compared, never used.
        const bool alive = kernel && label.entity_id != 0 &&
                           kernel->Find_Execute_By_ID(label.entity_id) == label.entity;
        if (!alive) {
            by_entity.erase(label.entity);
            continue;
        }
        if (label.shown && Settings().DrawModelLabels && Label_Painter)
            Label_Painter(label);
        label.shown = false;
        // Survivors slide down over the dropped labels in their old order: with A, B, C and B
        // gone, C moves from index 2 to 1, which frees B, and the resize cuts the list to two.
        if (kept != i)
            labels[kept] = std::move(labels[i]);
        ++kept;
    }
    labels.resize(kept);
}

bool ModelLabels::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    uint32_t key = 0;
    bool press = false;
    // Without DebugKeys the key belongs to the car's headlights alone.
    if (Read_Window_Key(code, sender, payload, key, press) && press && key == MODEL_LABELS_KEY &&
        Settings().DebugKeys)
        Cycle_Model_Labels();
    return false;
}

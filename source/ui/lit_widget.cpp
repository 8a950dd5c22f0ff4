// The lit widget model and the buttons on its parts (see lit_widget.h).
#include "ui/lit_widget.h"

#include "core/settings.h"
#include "kernel/base_server.h"
#include "model/model.h"
#include "model/model_element.h"
#include "platform/input_action_table.h"
#include "render/d3d_render_device.h"
#include "render/render_device.h"
#include "ui/map_mouse.h"
#include "ui/ui_item.h"

#include <algorithm>
#include <cstring>

uint32_t Resolve_Texture_Name(const char* name);

namespace {

constexpr int32_t WIDGET_PRIORITY = -100;
constexpr int32_t BUTTON_PRIORITY = -101;
constexpr uint32_t WIDGET_ENTITY_FLAGS = ENTITY_NOT_SAVED | ENTITY_PASSIVE;
const Vector3D WIDGET_ORIGIN(0, 0, 0);

// The frame whose depth buffer the widgets have cleared already.
uint64_t Cleared_Frame = ~uint64_t(0);

// The paused world's depth must not hide the widgets: the depth buffer is emptied before the
// first widget of a frame draws.
void Clear_Depth_Once(RenderDevice& device) {
    Base_server* kernel = Current_Kernel();
    const uint64_t frame = kernel ? kernel->Frame_Counter() : 0;
    // Cleared_Frame starts at the largest value, so frame 0 is cleared as well. Later widgets in
    // the same frame keep the depth of those drawn before them.
    if (frame == Cleared_Frame)
        return;
    Cleared_Frame = frame;
    if (auto* d3d = dynamic_cast<D3DRenderDevice*>(&device))
        if (gpu::Device* gpu = d3d->Gpu())
            gpu->Clear(gpu::CLEAR_DEPTH, 0, 1.0f);
}

} // namespace

// Holds what BeginView changes, for RestoreView to put back. There is one record per model, so
// views of the same model cannot be nested.
struct CLitWidgetModel::Saved_View {
    Camera_State camera;
    Clip_State_Record* planes = nullptr;
    float frame[5] = {};
    float fog_inverse_start = 0;
    bool vertex_fog = false;
    bool full_screen = false;
};

CLitWidgetModel::CLitWidgetModel(const char* model_file, const char* object_name)
    : Model_Entity_class(model_file, object_name, nullptr, EXEC_NOT_OWNED | EXEC_SLEEP_ALL_EXEMPT,
                         &WIDGET_ORIGIN, nullptr, nullptr, WIDGET_PRIORITY, 0) {
    // The widget is passive and inactive in the world; Draw_With_View lifts the passive flag just
    // for its own drawing.
    fields.flags |= WIDGET_ENTITY_FLAGS;
    Set_Active(false);
    saved = new Saved_View;
}

CLitWidgetModel::~CLitWidgetModel() {
    delete saved;
    saved = nullptr;
}

void CLitWidgetModel::BeginView() {
    RenderDevice* device = UI_Device();
    // A second BeginView before RestoreView does nothing; otherwise it would overwrite the saved
    // game view with the widget's own.
    if (!device || view_saved)
        return;
    Saved_View& s = *saved;
    s.full_screen = device->Camera().full_screen;
    // The full-screen viewport is ended before the camera is copied, so that the copy holds the
    // ordinary view beneath it. RestoreView begins it again as its last step.
    if (s.full_screen)
        device->End_Full_Screen_Viewport();
    s.camera = device->Camera();
    s.planes = device->Push_Clip_State();
    // The frame limits are device fields apart from the camera record, so they are saved and
    // restored separately.
    const float f[5] = {device->frame_left, device->frame_right, device->frame_top,
                        device->frame_bottom, device->frame_near};
    std::memcpy(s.frame, f, sizeof f);
    s.fog_inverse_start = device->fog_inverse_start;
    s.vertex_fog = Model_Draw_Services().vertex_fog;
    view_saved = true;

    const float w = UI_Screen_Width(), h = UI_Screen_Height();
    // Covers the whole screen, centred, but keeps the aspect and field of view of the current
    // camera.
    device->Set_Viewport(0, 0, w, h, w * 0.5f, h * 0.5f, s.camera.aspect, s.camera.fov);
    // Read after Set_Viewport, so the frame limits below follow the new viewport and not the saved
    // one.
    const Camera_State& camera = device->Camera();
    device->frame_left = camera.left, device->frame_right = camera.right;
    device->frame_top = camera.top, device->frame_bottom = camera.bottom;
    device->frame_near = camera.near_distance;
    device->fog_inverse_start = -10000.0f;
    Model_Draw_Services().vertex_fog = false;
    // Looks from camera_point at the origin, where the constructor placed the model, with Z
    // pointing up.
    device->Set_Camera_Look_At(camera_point, Vector3D(0, 0, 0), Vector3D(0, 0, 1));
    device->Reset_Object_Transform();
    lit = true;
}

void CLitWidgetModel::RestoreView() {
    RenderDevice* device = UI_Device();
    // Without a matching BeginView there is nothing to restore, and the call leaves the device
    // untouched.
    if (!device || !view_saved)
        return;
    Saved_View& s = *saved;
    view_saved = false;
    Model_Draw_Services().vertex_fog = s.vertex_fog;
    device->fog_inverse_start = s.fog_inverse_start;
    const Camera_State& c = s.camera;
    device->Set_Viewport(c.left, c.top, c.right, c.bottom, c.center_x, c.center_y, c.aspect, c.fov);
    device->Pop_Clip_State(s.planes);
    device->frame_left = s.frame[0], device->frame_right = s.frame[1];
    device->frame_top = s.frame[2], device->frame_bottom = s.frame[3];
    device->frame_near = s.frame[4];
    if (s.full_screen)
        device->Begin_Full_Screen_Viewport();
}

void CLitWidgetModel::Draw_With_View(int part) {
    RenderDevice* device = UI_Device();
    if (!device || !fields.model)
        return;
    Clear_Depth_Once(*device);
    // Needed while Draw runs and set again at the end, so other passes continue to see a passive
    // entity.
    fields.flags &= ~ENTITY_PASSIVE;
    BeginView();
    Model_Draw_State& state = Model_Draw_Frame();
    // The draw state is shared by all models, so both fields are put back after the draw. A part
    // of -1 draws the whole model.
    const bool was_in_rect = state.in_rect;
    const int was_part = state.only_part;
    state.in_rect = true;
    state.only_part = part;
    const Entity_Placement placement{fields.position, fields.orientation};
    Draw(&placement);
    state.in_rect = was_in_rect;
    state.only_part = was_part;
    // Queued and sorted polygons have to be drawn before RestoreView; left in the queue they would
    // come out under the game's camera and fog.
    device->Flush_Polygons(true);
    device->Draw_Sorted_Polygons(nullptr);
    RestoreView();
    fields.flags |= ENTITY_PASSIVE;
}

void CLitWidgetModel::Draw() {
    if (UI_Zoom_View())
        return;
    Draw_With_View(-1);
}

// Has no zoom test of its own; buttons keep out of the zoom view by not joining the draw list in
// Execute.
void CLitWidgetModel::Draw_Part(uint16_t part) {
    Draw_With_View(part);
}

// Projects with the view that is currently set, so callers wanting widget coordinates put it
// between BeginView and RestoreView, as Measure does. When the projection fails, out keeps its old
// value.
bool CLitWidgetModel::PartScreenRect(uint16_t part, UI_Rect& out) {
    float r[4];
    if (!ProjectBounds(part, r))
        return false;
    out = UI_Rect{r[0], r[1], r[2], r[3]};
    return true;
}

// ---- buttons ----

CButton::CButton(const char* hover_name, const char* pressed_name, CLitWidgetModel* model,
                 const char* part_name, Button_Callback callback_, CMapMouse* pointer)
    : ExecuteObject(BUTTON_PRIORITY, BUTTON_NAME), callback(callback_),
      model_id(model ? model->Id() : 0), pointer_id(pointer ? pointer->Id() : 0) {
    Set_Flags(UI_OBJECT_FLAGS);
    CModel* m = model ? model->Model() : nullptr;
    const CModelNode* node = m && part_name ? m->FindNode(part_name, false) : nullptr;
    // An unknown part leaves -1, with which Measure and the fade drawing do nothing.
    part = node ? int(node->index) : -1;
    if (m && part >= 0)
        if (const CGeomObject* g = m->Geometry(uint16_t(part))) {
            // The texture index (from 0) of the part's first triangle; the common texture
            // of a part that has none (0 there means "none or the first").
            const int texture =
                g->triangle_count > 0 ? int(g->Triangle(0).texture & 0xFFF) : g->common_texture;
            if (m->textures && texture < int(m->textures->entries.size())) {
                // The part's texture becomes the model's own, so that swapping it changes no
                // other model of the same file.
                const String_class name = m->textures->entries[size_t(texture)]->name;
                m->ApplyTextureSet({name}, {name});
                slot_index = texture;
            }
        }
    // Taken after ApplyTextureSet, so that original is the handle in the model's own set. The
    // destructor puts it back.
    if (CTextureRef* slot = Slot())
        original = slot->handle;
    shown = displayed = original;
    // Missing names fall back in steps: hover to the original texture, pressed to the hover one. A
    // button without either name does not change its look.
    hover = hover_name ? Resolve_Texture_Name(hover_name) : original;
    pressed = pressed_name ? Resolve_Texture_Name(pressed_name) : hover;
    // Pointer_Inside tests against this rectangle, and Execute does not measure it again.
    Measure();
    UI_Subscribe(this);
}

CButton::~CButton() {
    UI_Unsubscribe(this);
    // If the model has gone already, Slot returns null and there is nothing to give back.
    if (CTextureRef* slot = Slot())
        slot->handle = original;
}

// The button stores IDs instead of pointers and looks the model up at each use, so that a model
// deleted before its button gives null and not a dangling pointer.
CLitWidgetModel* CButton::Model() const {
    Base_server* kernel = Kernel() ? Kernel() : Current_Kernel();
    return kernel && model_id ? dynamic_cast<CLitWidgetModel*>(kernel->Find_Execute_By_ID(model_id))
                              : nullptr;
}

CMapMouse* CButton::Pointer() const {
    Base_server* kernel = Kernel() ? Kernel() : Current_Kernel();
    return kernel && pointer_id ? dynamic_cast<CMapMouse*>(kernel->Find_Execute_By_ID(pointer_id))
                                : nullptr;
}

// The index is checked against the current texture list at each call, since the model or its
// textures may have changed since construction.
CTextureRef* CButton::Slot() const {
    CLitWidgetModel* model = Model();
    CModel* m = model ? model->Model() : nullptr;
    if (!m || !m->textures || slot_index < 0 || slot_index >= int(m->textures->entries.size()))
        return nullptr;
    return m->textures->entries[size_t(slot_index)];
}

void CButton::Measure() {
    CLitWidgetModel* model = Model();
    if (!model || part < 0 || !UI_Device())
        return;
    model->BeginView();
    model->PartScreenRect(uint16_t(part), rect);
    model->RestoreView();
}

bool CButton::Pointer_Inside() const {
    const CMapMouse* p = Pointer();
    // The edges count as inside. Without a pointer object the answer is false, so the button
    // cannot be hovered or pressed.
    return p && p->x >= rect.left && p->x <= rect.right && p->y >= rect.top && p->y <= rect.bottom;
}

void CButton::Execute(float dt) {
    if (Has_Flags(EXEC_DELETED))
        return;
    // shown is the texture wanted by the state, displayed the one in the model's slot; they differ
    // exactly while a fade is due. The slot is switched once the fade time has passed.
    if (shown != displayed) {
        fade_timer += dt;
        if (fade_timer > fade_time) {
            displayed = shown;
            if (CTextureRef* slot = Slot())
                slot->handle = displayed;
            fade_timer = fade_opacity = 0;
        } else {
            // Rises linearly from 0 to opacity: if fade_time were 0.4 and opacity 1, a timer at
            // 0.1 would give 0.25.
            fade_opacity = fade_timer * opacity / fade_time;
        }
    }
    // Follows the model's draw order each frame, so the button stays next to it when that order
    // changes.
    if (CLitWidgetModel* model = Model())
        Set_Draw_Order(model->Draw_Order() - 1);
    if (!UI_Zoom_View())
        UI_Add_To_Draw_List(this);
}

void CButton::Draw() {
    // State 0 is the normal look, 1 hovered and 2 pressed. Setting shown here is what starts the
    // fade that Execute advances.
    shown = state == 1 ? hover : state == 2 ? pressed : original;
    if (shown != displayed) {
        // The new texture over the part while it fades in.
        CTextureRef* slot = Slot();
        CLitWidgetModel* model = Model();
        if (slot && model && part >= 0) {
            // The slot holds the new texture just for this one part draw; the model itself goes on
            // drawing with the displayed one until the fade ends.
            slot->handle = shown;
            model->Draw_Part(uint16_t(part));
            slot->handle = displayed;
        }
        return;
    }
    // Reached when no fade is due, so a mode 0 button springs back and reports 0 after its pressed
    // texture is fully in place, without waiting for the key to be released.
    if (mode == 0 && state == 2) {
        state = enabled && Pointer_Inside() ? 1 : 0;
        fade_opacity = 0;
        if (callback)
            callback(this, 0);
    }
}

bool CButton::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    int32_t action = 0;
    bool release = false;
    float amount = 0;
    // Input is ignored while a fade runs, so a press cannot interrupt a change of texture halfway.
    if (Has_Flags(EXEC_DELETED) || !enabled || Fading() ||
        !UI_Read_Action(code, sender, payload, action, release, amount))
        return false;
    if (sender == INPUT_KIND_DIGITAL_ACTION && action == input_action::INTERFACE_1 && !release &&
        Pointer_Inside()) {
        // Mode 1 is a switch: one press sets state 2 and reports 1, the next sets state 0 and
        // reports 0. Hover is handled for mode 0 alone, so state 1 does not arise here.
        if (mode == 1 && state != 0) {
            state = 0;
            fade_opacity = 0;
            if (callback)
                callback(this, 0);
        } else if (!(mode == 0 && state == 2)) {
            state = 2;
            fade_opacity = 0;
            if (callback)
                callback(this, 1);
        }
    } else if (sender == INPUT_KIND_ANALOG_ACTION && mode == 0 &&
               (action == input_action::INTERFACE_X || action == input_action::INTERFACE_Y)) {
        // Hover is updated on pointer movement and leaves a pressed button (state 2) alone; Draw
        // decides where that one returns to.
        const bool inside = Pointer_Inside();
        if (state == 0 && inside)
            state = 1;
        else if (state == 1 && !inside)
            state = 0;
    }
    // Even a press that was used is reported as unhandled, so a click is not claimed by the
    // button.
    return false;
}

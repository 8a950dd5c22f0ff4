// The window widgets (see widgets.h).
#include "ui/widgets.h"

#include "console/console_draw.h"
#include "console/console_font.h"
#include "core/error.h"
#include "core/log.h"
#include "core/settings.h"
#include "entity/model_entity.h"
#include "items/item_tables.h"
#include "kernel/base_server.h"
#include "people/player.h"
#include "platform/input_action_table.h"
#include "render/render_device.h"
#include "ui/ui_item.h"
#include "ui/ui_kinds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Runs the menu's window widgets as kernel objects: Execute advances their state and puts them on
// the draw list again, and Draw later renders them as flat quads or a copied image. Objects that
// belong to others are kept by id and looked up at use, so callers test for null. The mouse
// pointer turns input actions into a position and button state, and sprites test their rectangles
// against that position. Model view, sprite and text window are laid out on a 640 x 480 grid and
// scaled when drawn; the pointer and the scrolling bitmap work in real screen pixels.
constexpr int32_t WINDOW_PRIORITY = 100;
constexpr int32_t POINTER_PRIORITY = 5;
constexpr int32_t BITMAP_PRIORITY = -101;
// Screen pixels per unit of analog input at a sensitivity of 1.
constexpr float POINTER_STEP = 1000.0f;
constexpr float BITMAP_HAND_STEP = 512.0f;
// Image rows per second while a scroll key is held.
constexpr float BITMAP_KEY_SPEED = 256.0f;
inline constexpr char TEXT_WINDOW_FONT[] = "ConsoleFont.mt";

// Screen pixels per layout unit: a screen 1280 wide gives 2, so layout x 100 lands on pixel 200.
float Scale_X() {
    return UI_Screen_Width() / 640.0f;
}
float Scale_Y() {
    return UI_Screen_Height() / 480.0f;
}

// An object without a kernel of its own searches the current one. Id 0 stands for no object and
// gives null without a search.
ExecuteObject* Find_By_Id(const ExecuteObject& self, uint32_t id) {
    Base_server* kernel = self.Kernel() ? self.Kernel() : Current_Kernel();
    return kernel && id ? kernel->Find_Execute_By_ID(id) : nullptr;
}

// A flat screen quad in pixels with one colour, the texture of the state.
void Screen_Quad(RenderDevice& device, float x0, float y0, float x1, float y1, const float* uv,
                 const float colour[4]) {
    Screen_Vertex_2D v[4];
    const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    // Texture coordinates come in as fractions and go out on a scale of 256, so 0.5 becomes 128.
    // Corners run from top left to top right, bottom right and bottom left, in step with the
    // positions above.
    const float us[4] = {uv[0], uv[2], uv[2], uv[0]}, vs[4] = {uv[1], uv[1], uv[3], uv[3]};
    for (int i = 0; i < 4; ++i) {
        v[i].x = xs[i], v[i].y = ys[i], v[i].depth = 0;
        v[i].u = us[i] * 256.0f, v[i].v = vs[i] * 256.0f;
        v[i].red = colour[0], v[i].green = colour[1], v[i].blue = colour[2];
        v[i].alpha = colour[3];
    }
    device.Draw_Polygon_2D(v, 4);
}

// State shared by the flat widgets: depth and fog are off so the scene cannot hide or tint them,
// and the texture is clamped so its opposite edge does not bleed in. Callers choose just the blend
// and the texture.
Render_State_Record Flat_State(int texture_blend, Texture_class* texture) {
    Render_State_Record s;
    s.depth_mode = DEPTH_MODE_NONE;
    s.fog_mode = FOG_MODE_OFF;
    s.texture_blend = texture_blend;
    s.alpha_blend = 4;
    s.alpha = 1.0f;
    s.texture0 = texture;
    s.address0 = ADDRESS_CLAMP_U | ADDRESS_CLAMP_V | ADDRESS_2D_COLOR_ALPHA;
    return s;
}

} // namespace

// Called from the widgets' drawing, so the local player's zoom inputs are cleared again in each
// frame that shows one. Does nothing without a local player.
void Player_Zoom_Off() {
    if (CHand* player = CHand::Local())
        player->zoom_in = player->zoom_out = 0;
}

// ---- model view window ----

CModelViewWindow::CModelViewWindow(const std::vector<Model_Entity_class*>& list, int32_t order,
                                   float x0, float y0, float x1, float y1, float red, float green,
                                   float blue, float alpha)
    : ExecuteObject(WINDOW_PRIORITY, MODEL_VIEW_WINDOW_NAME) {
    Set_Draw_Order(order);
    rect = UI_Rect{x0, y0, x1, y1};
    centre_x = (x0 + x1) * 0.5f, centre_y = (y0 + y1) * 0.5f;
    colour[0] = red, colour[1] = green, colour[2] = blue, colour[3] = alpha;
    Set_Entities(list);
}

CModelViewWindow::~CModelViewWindow() = default;

// A null entry is stored as id 0 instead of being skipped, so positions in the caller's list, the
// ids and the spheres stay matched.
void CModelViewWindow::Set_Entities(const std::vector<Model_Entity_class*>& list) {
    entity_ids.clear();
    for (Model_Entity_class* e : list)
        entity_ids.push_back(e ? e->Id() : 0);
    ComputeSpheres();
}

Model_Entity_class* CModelViewWindow::Entity(int i) const {
    if (i < 0 || i >= Entity_Count())
        return nullptr;
    return Model_Entity_class::From_Execute(Find_By_Id(*this, entity_ids[size_t(i)]));
}

void CModelViewWindow::ComputeSpheres() {
    spheres.clear();
    for (int i = 0; i < Entity_Count(); ++i) {
        const Model_Entity_class* e = Entity(i);
        Sphere3D s;
        // A negative radius marks an entry without entity or model. It is still pushed, which
        // keeps the index in step with entity_ids, and Draw shows no model for it.
        s.radius = -1.0f;
        if (e && e->Model())
            s = Model_Point_Sphere(*e->Model());
        spheres.push_back(s);
    }
}

void CModelViewWindow::Execute(float dt) {
    // Scaled by frame time so the spin looks the same at any frame rate: a step of 0.05 adds 0.1
    // to the angle.
    angle += 2.0f * dt;
    UI_Add_To_Draw_List(this);
}

void CModelViewWindow::Draw() {
    RenderDevice* device = UI_Device();
    if (!device || Has_Flags(EXEC_DELETED) || UI_Zoom_View())
        return;
    Player_Zoom_Off();
    const float sx = Scale_X(), sy = Scale_Y();
    // The coloured panel is drawn first and without a texture, so it shows even when no entity can
    // be drawn on it.
    device->Set_Render_State(Flat_State(2, nullptr));
    const float uv[4] = {0, 0, 1, 1};
    Screen_Quad(*device, rect.left * sx, rect.top * sy, rect.right * sx, rect.bottom * sy, uv,
                colour);
    Model_Entity_class* entity = Entity(selected);
    // Entity has already turned a negative or too large index into null, so the cast of selected
    // is only reached with a valid one. The spheres are as old as the last ComputeSpheres call.
    if (!entity || size_t(selected) >= spheres.size() || spheres[size_t(selected)].radius <= 0)
        return;
    Matrix3D rotation = Matrix3D::Rotation_Z(angle);
    // An entity with a record in the item table is shown at that record's angles combined with the
    // spin; others have the spin alone.
    if (const CItemInfo* record = Items_Table().Find(entity->Name().Text())) {
        const Matrix3D shown = Matrix3D::From_Euler(record->item_angles.x, record->item_angles.y,
                                                    record->item_angles.z);
        Matrix3D turned;
        Matrix3D::Multiply(turned, shown, rotation);
        rotation = turned;
    }
    const float r[4] = {rect.left * sx, rect.top * sy, rect.right * sx, rect.bottom * sy};
    entity->DrawInRect(r, rotation, spheres[size_t(selected)]);
}

// ---- mouse pointer ----

CMousePointer::CMousePointer(const char* name, const char* pressed_name)
    : ExecuteObject(POINTER_PRIORITY, MOUSE_POINTER_NAME) {
    Set_Flags(EXEC_MODAL_INPUT);
    Set_Draw_Order(0);
    texture.Get(name);
    if (pressed_name)
        pressed_texture.Get(pressed_name);
    UI_Subscribe(this);
}

// Pairs with the constructor's UI_Subscribe; without it the input manager would be left with a
// receiver that no longer exists.
CMousePointer::~CMousePointer() {
    UI_Unsubscribe(this);
}

void CMousePointer::Execute(float) {
    UI_Add_To_Draw_List(this);
}

void CMousePointer::Draw() {
    RenderDevice* device = UI_Device();
    if (!device || Has_Flags(EXEC_DELETED) || UI_Zoom_View())
        return;
    Player_Zoom_Off();
    Render_State_Record s = Flat_State(1, button1 ? pressed_texture.Get() : texture.Get());
    s.address0 = ADDRESS_CLAMP_U | ADDRESS_CLAMP_V;
    device->Set_Render_State(s);
    // A 64 x 64 picture whose active point lies 26 right of and 4 below its top left corner: at
    // (100, 100) it covers 74 to 138 across and 96 to 160 down. It is not scaled with the screen.
    const float r[4] = {x - 26, y - 4, x + 38, y + 60};
    device->Draw_Rect_2D(r, 0.0f, nullptr);
}

// Returns false on every path, even after using the action, so the pointer never claims input that
// sprites and other receivers need as well.
bool CMousePointer::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    int32_t action = 0;
    bool release = false;
    float amount = 0;
    if (frozen || !UI_Read_Action(code, sender, payload, action, release, amount))
        return false;
    // With sensitivity 0.5 the step is 500, so an amount of 0.02 moves the pointer 10 pixels. The
    // clamps below hold it within the screen.
    const float step = Settings().MousePointerSensitivity * POINTER_STEP;
    if (sender == INPUT_KIND_DIGITAL_ACTION && action == input_action::INTERFACE_1)
        button1 = !release;
    else if (sender == INPUT_KIND_DIGITAL_ACTION && action == input_action::INTERFACE_2)
        button2 = !release;
    else if (sender == INPUT_KIND_ANALOG_ACTION && action == input_action::INTERFACE_X)
        x = std::clamp(x + amount * step, 0.0f, UI_Screen_Width());
    else if (sender == INPUT_KIND_ANALOG_ACTION && action == input_action::INTERFACE_Y)
        y = std::clamp(y + amount * step, 0.0f, UI_Screen_Height());
    return false;
}

// ---- sprite ----

CSprite::CSprite(const UI_Rect& r, const Picture& p, CMousePointer* pointer,
                 Sprite_Callback callback_, void* argument_)
    : ExecuteObject(WINDOW_PRIORITY, SPRITE_NAME), rect(r), callback(callback_),
      argument(argument_), pointer_id(pointer ? pointer->Id() : 0) {
    Set_Flags(EXEC_MODAL_INPUT);
    Set_Draw_Order(1);
    SetPicture(p);
    UI_Subscribe(this);
}

CSprite::~CSprite() {
    UI_Unsubscribe(this);
}

void CSprite::SetPicture(const Picture& p) {
    picture = p;
    has_picture = true;
    // A picture without a size is taken as 256 wide and high, which also avoids a division by
    // zero. A source edge at 64 in a width of 128 gives 0.5.
    const float w = p.width > 0 ? float(p.width) : 256.0f;
    const float h = p.height > 0 ? float(p.height) : 256.0f;
    uv[0] = float(p.source.left) / w, uv[1] = float(p.source.top) / h;
    uv[2] = float(p.source.right) / w, uv[3] = float(p.source.bottom) / h;
}

// Null when the sprite was made without a pointer or when the id does not lead to a CMousePointer;
// callers have to check.
CMousePointer* CSprite::Pointer() const {
    return dynamic_cast<CMousePointer*>(Find_By_Id(*this, pointer_id));
}

// The rect is in layout units and the point in screen pixels, so the rect is scaled before
// comparing. All four edges count as inside.
bool CSprite::Hit(float px, float py) const {
    const float sx = Scale_X(), sy = Scale_Y();
    return rect.left * sx <= px && px <= rect.right * sx && rect.top * sy <= py &&
           py <= rect.bottom * sy;
}

void CSprite::Execute(float) {
    const CMousePointer* p = Pointer();
    // A selected sprite does not hover. The flag is refreshed here and not in Message, so it also
    // follows a sprite that moves under a resting pointer.
    hover = p && !selected && Hit(p->x, p->y);
    UI_Add_To_Draw_List(this);
}

void CSprite::Draw() {
    RenderDevice* device = UI_Device();
    if (!device || !has_picture || Has_Flags(EXEC_DELETED) || UI_Zoom_View())
        return;
    Player_Zoom_Off();
    const float sx = Scale_X(), sy = Scale_Y();
    const float x0 = rect.left * sx, y0 = rect.top * sy, x1 = rect.right * sx,
                y1 = rect.bottom * sy;
    // The tint goes under the picture, so it shows where the picture lets it through: red for
    // hover, green for selected. Right after a click both flags can be set until the next Execute,
    // and red wins.
    if (selected || hover) {
        device->Set_Render_State(Flat_State(1, nullptr));
        const float tint[4] = {hover ? 255.0f : 0.0f, hover ? 0.0f : 255.0f, 0, 50};
        Screen_Quad(*device, x0, y0, x1, y1, uv, tint);
    }
    device->Set_Render_State(Flat_State(1, picture.texture));
    const float white[4] = {255, 255, 255, 255};
    Screen_Quad(*device, x0, y0, x1, y1, uv, white);
}

bool CSprite::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    int32_t action = 0;
    bool release = false;
    float amount = 0;
    if (sender != INPUT_KIND_DIGITAL_ACTION ||
        !UI_Read_Action(code, sender, payload, action, release, amount) ||
        action != input_action::INTERFACE_1)
        return false;
    const CMousePointer* p = Pointer();
    if (!p)
        return false;
    const bool inside = Hit(p->x, p->y);
    // Runs before held and selected are updated. It therefore sees their old values, a press sets
    // selected even if the callback cleared it, and the callback must not destroy the sprite
    // directly, because members are written after it.
    if (callback && inside)
        callback(this, argument, release ? 0 : 1);
    // A release clears held wherever the pointer is, so a press dragged off the sprite does not
    // stay held; the callback hears only of a release inside. Selection is kept.
    if (release) {
        held = false;
    } else if (inside) {
        held = true;
        selected = true;
    }
    return false;
}

// ---- text window ----

std::vector<std::string> CTextWindow::Wrap(const char* text, int width, bool& cut) {
    // Fills lines one character at a time and decides about a break only when a character arrives
    // at a full line. There is always at least one line, so empty or null text gives a single
    // empty one.
    std::vector<std::string> out(1);
    cut = false;
    const int W = std::max(1, width);
    const size_t n = text ? std::strlen(text) : 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        std::string& line = out.back();
        if (int(line.size()) < W) {
            if (c == '\n')
                out.emplace_back();
            else
                line.push_back(c);
            continue;
        }
        // A space or newline that meets a full line becomes the break itself and is not stored.
        if (c == ' ' || c == '\n') {
            out.emplace_back();
        } else if (line.back() == ' ') {
            out.emplace_back(1, c);
        } else {
            const size_t p = line.rfind(' ');
            size_t j = i;
            while (j < n && text[j] != ' ' && text[j] != '\n')
                ++j;
            // The line is full in the middle of a word. With width 10, "hello world" stops at
            // "hello worl": the space is at 5, one letter remains, 5 + 1 fits, so "world" moves
            // down whole. With no space to break at, or a word too long to move, it is split here
            // and cut reports it.
            if (p == std::string::npos || (size_t(W) - p) + (j - i) > size_t(W)) {
                cut = true;
                out.emplace_back(1, c);
            } else {
                // line refers into out, so the tail is copied and the line shortened before
                // push_back, which may move the strings.
                std::string tail = line.substr(p + 1);
                line.resize(p);
                tail.push_back(c);
                out.push_back(std::move(tail));
            }
        }
    }
    return out;
}

CTextWindow::CTextWindow(float x0, float y0, float x1, float y1, const char* text, float cw,
                         float lh, float initial, float, float, float, bool centred_)
    : ExecuteObject(WINDOW_PRIORITY, TEXT_WINDOW_NAME) {
    Set_Draw_Order(1);
    rect = UI_Rect{x0, y0, x1, y1};
    // Sizes of zero or less fall back to defaults, because both are divisors below.
    char_width = cw > 0 ? cw : 8.0f;
    line_height = lh > 0 ? lh : 16.0f;
    line_width = std::max(1, int((x1 - x0) / char_width));
    lines = Wrap(text, line_width, cut);
    line_count = int(lines.size());
    // Kept as a fraction so that scrolling can end exactly at the last line. Height 100 with lines
    // of 16 shows 6.25; 20 lines then leave a range of 13.75. Text that fits has a range of 0.
    visible_lines = (y1 - y0) / line_height;
    scroll_range = std::max(0.0f, float(line_count) - visible_lines);
    centred = centred_;
    position = std::clamp(initial, 0.0f, 1.0f);
    font.Get(TEXT_WINDOW_FONT);
}

CTextWindow::~CTextWindow() = default;

float CTextWindow::GetTextHeight() const {
    return std::min(rect.Height(), float(line_count) * line_height);
}

void CTextWindow::ScrollForward() {
    // Repeated calls build up speed, 5, 10, 15 and then 20 at most, in lines per second. Coming
    // from a backward scroll it starts again at 5. The press time restarts the hold delay used in
    // Execute.
    speed = speed > 0 ? std::min(speed + 5.0f, 20.0f) : 5.0f;
    press_time = time;
    forward_held = true;
    back_held = false;
}

void CTextWindow::ScrollBack() {
    speed = speed < 0 ? std::max(speed - 5.0f, -20.0f) : -5.0f;
    press_time = time;
    back_held = true;
    forward_held = false;
}

void CTextWindow::Execute(float dt) {
    if (hidden)
        return;
    time += dt;
    // Position is a fraction of the range, so the speed in lines is divided by it: 6 lines per
    // second over a range of 12 for 0.1 seconds adds 0.05. A range of 0 has nothing to scroll and
    // must not be divided by.
    if (scroll_range != 0)
        position = std::clamp(position + dt * speed / scroll_range, 0.0f, 1.0f);
    if (forward_held && forward_held_before) {
        // After half a second of holding, the speed jumps to at least 6 and climbs to 12. A higher
        // speed reached by repeated presses is left alone.
        if (speed < 12 && time - press_time > 0.5f)
            speed = std::min(std::max(speed, 6.0f) + dt * acceleration, 12.0f);
    } else if (back_held && back_held_before) {
        if (speed > -12 && time - press_time > 0.5f)
            speed = std::max(std::min(speed, -6.0f) - dt * acceleration, -12.0f);
    } else if (speed > 0) {
        // Coasting: the speed falls twice as fast above 6, and the limit at 0 keeps it from
        // turning into a scroll the other way.
        speed = std::max(0.0f, speed - dt * acceleration * (speed > 6 ? 2.0f : 1.0f));
    } else if (speed < 0) {
        speed = std::min(0.0f, speed + dt * acceleration * (speed < -6 ? 2.0f : 1.0f));
    }
    forward_held_before = forward_held;
    back_held_before = back_held;
    UI_Add_To_Draw_List(this);
}

void CTextWindow::Draw() {
    RenderDevice* device = UI_Device();
    if (!device || hidden || UI_Zoom_View())
        return;
    Player_Zoom_Off();
    device->Set_Render_State(Flat_State(4, font.Get()));
    const float sx = Scale_X(), sy = Scale_Y();
    const float s = position * scroll_range;
    const int f = int(s);
    const int last = std::min(int(s + visible_lines) + 1, line_count);
    const float green[4] = {0, 255, 0, 255};
    for (int k = std::max(f, 0); k < last; ++k) {
        const float top = rect.top - (s - float(f)) * line_height + float(k - f) * line_height;
        const std::string& line = lines[size_t(k)];
        const float left =
            centred ? (rect.left + rect.right) * 0.5f - float(line.size()) * char_width * 0.5f
                    : rect.left;
        for (size_t n = 0; n < line.size(); ++n) {
            // Skipping is enough for a space, since x is worked out from the character's index and
            // not added up.
            if (line[n] == ' ')
                continue;
            const Console_Glyph_Rect g =
                Console_Glyph_Cell_Rect(Console_Glyph_Cell(uint8_t(line[n])));
            float y0 = top, y1 = top + line_height, v0 = g.v0, v1 = g.v1;
            // Cut to the panel's top and bottom, the texture in proportion.
            if (y0 < rect.top) {
                v0 += (v1 - v0) * (rect.top - y0) / (y1 - y0);
                y0 = rect.top;
            }
            if (y1 > rect.bottom) {
                // Works from the top edge and v0 as already trimmed above, which leaves the ratio
                // of texture to height unchanged for a line cut at both ends.
                v1 -= (v1 - v0) * (y1 - rect.bottom) / (y1 - y0);
                y1 = rect.bottom;
            }
            // Nothing is left of a line that lies wholly outside the panel.
            if (y1 <= y0)
                continue;
            const float x = left + float(n) * char_width;
            const float uv[4] = {g.u0, v0, g.u1, v1};
            Screen_Quad(*device, x * sx, y0 * sy, (x + char_width) * sx, y1 * sy, uv, green);
        }
    }
    device->Flush_Polygons(true);
}

// ---- scrolling bitmap ----

CScrollingBitmap::CScrollingBitmap(const char* name, float duration_, Bitmap_Close_Callback cb)
    : ExecuteObject(BITMAP_PRIORITY, SCROLLING_BITMAP_NAME), duration(duration_),
      close_callback(cb) {
    Set_Flags(EXEC_MODAL_INPUT | EXEC_SLEEP_ALL_EXEMPT);
    Set_Draw_Order(0);
    Player_Zoom_Off();
    // A failed load is logged and does not stop the constructor; Draw then has no pixels and shows
    // nothing, while Escape still closes the object.
    try {
        Load_Image(image, name);
    } catch (const Engine_Error& e) {
        Log_Printf("%s", e.Text());
        image.Free();
    }
    // Negative for an image wider than the screen, which then loses the same amount on both sides:
    // (1024 - 1280) / 2 = -128.
    left_edge = (int(UI_Screen_Width()) - image.width) / 2;
    UI_Subscribe(this);
}

CScrollingBitmap::~CScrollingBitmap() {
    UI_Unsubscribe(this);
    image.Free();
    // Called last, however the object came to its end. The image is already freed and the object
    // is going, so the callback must not use the image or keep the pointer.
    if (close_callback)
        close_callback(this);
}

int CScrollingBitmap::Max_Offset() const {
    // The last offset that still fills the screen: 1000 rows on a screen of 480 give 520. An image
    // shorter than the screen gives 0 and does not scroll.
    return std::max(0, image.height - int(UI_Screen_Height()));
}

void CScrollingBitmap::Execute(float dt) {
    if (Has_Flags(EXEC_DELETED))
        return;
    if (direction != 0)
        offset = std::clamp(int(float(direction) * BITMAP_KEY_SPEED * dt + float(offset)), 0,
                            Max_Offset());
    if (duration > 0) {
        elapsed += dt;
        // Derived from the total time and not added up per frame, so rounding does not accumulate.
        // Height 1200 over 60 seconds is at row 300 after 15. It runs past Max_Offset on purpose,
        // until the last row has left the top.
        offset = int(elapsed * float(image.height) / duration);
        if (offset >= image.height) {
            Delete_Execute(this);
            return;
        }
    }
    UI_Add_To_Draw_List(this);
}

void CScrollingBitmap::Draw() {
    RenderDevice* device = UI_Device();
    if (!device || !image.pixels || offset >= image.height)
        return;
    // Fewer rows than the screen remain near the end of a timed run: height 1200 at offset 900 has
    // 300 left, and reading more would leave the image.
    const int rows = std::min(int(UI_Screen_Height()), image.height - offset);
    device->Draw_Image(Pixels_Of(image), 0, offset, left_edge, 0, image.width, rows, SURFACE_BACK);
}

bool CScrollingBitmap::Message(uint32_t code, uint32_t sender, uint32_t, const uint8_t* payload) {
    int32_t action = 0;
    bool release = false;
    float amount = 0;
    if (Has_Flags(EXEC_DELETED) || !UI_Read_Action(code, sender, payload, action, release, amount))
        return false;
    if (sender == INPUT_KIND_DIGITAL_ACTION) {
        // Escape closes both the timed and the hand-scrolled kind; the other actions below apply
        // only without a duration.
        if (action == input_action::INTERFACE_ESC && !release) {
            Delete_Execute(this);
            return true;
        }
        if (duration <= 0 &&
            (action == input_action::INTERFACE_UP || action == input_action::INTERFACE_DOWN)) {
            // Only the direction is stored here; Execute moves the image while it is not 0. A
            // release of either key stops the scroll.
            direction = release ? 0 : action == input_action::INTERFACE_UP ? -1 : 1;
            return true;
        }
        return false;
    }
    if (action == input_action::INTERFACE_Y && duration <= 0) {
        // A positive amount moves back towards the top. At sensitivity 1, an amount of 0.1 takes
        // 51.2 off, so offset 100 becomes 48.
        offset = std::clamp(
            int(float(offset) - amount * Settings().MousePointerSensitivity * BITMAP_HAND_STEP), 0,
            Max_Offset());
        return true;
    }
    return false;
}

// The painting of model labels (label_painter.h).
#include "living/label_painter.h"

#include "console/console_draw.h"
#include "console/console_font.h"
#include "core/settings.h"
#include "entity/model_entity.h"
#include "living/model_labels.h"
#include "model/model.h"
#include "people/npc.h"
#include "render/render_device.h"
#include "render/render_state.h"
#include "vehicles/car_entity.h"

#include <algorithm>
#include <cstring>

namespace {

// Draws a model's text label as textured quads in the world. Paint_Label, installed in the
// Label_Painter hook, collects the entity's pose, its model's box and the camera into a view.
// Label_Quads turns label and view into a background quad followed by one quad per visible
// character, without touching the device. Paint_Label then sets the render state, draws the quads
// in list order and resets the state. Label_Quads also changes the label it is given, since it
// removes the status lines.
inline constexpr char STATUS_PREFIX[] = "_PL:";
constexpr float MARGIN = 0.05f, BACKGROUND_ALPHA = 200;

// The test for 0 is needed because strchr also finds the terminator, which would give a cell past
// the last glyph.
int Glyph_Of(char c) {
    const char* at = std::strchr(CONSOLE_GLYPH_ORDER, c);
    return c != 0 && at ? int(at - CONSOLE_GLYPH_ORDER) : CONSOLE_UNKNOWN_CELL;
}

void Set_Colour(float* rgba, float r, float g, float b, float a) {
    rgba[0] = r, rgba[1] = g, rgba[2] = b, rgba[3] = a;
}

} // namespace

std::vector<Label_Quad> Label_Quads(ModelLabel& label, const Label_View& view) {
    std::vector<Label_Quad> quads;
    // The status lines: out of the label; the last chooses the background.
    float back[3] = {label.r, label.g, label.b};
    for (auto it = label.lines.begin(); it != label.lines.end();) {
        const char* text = it->text.Text();
        if (std::strncmp(text, STATUS_PREFIX, sizeof STATUS_PREFIX - 1) != 0) {
            ++it;
            continue;
        }
        // The character after the prefix picks the colour: "_PL:2" gives 2 and so {192, 192, 0}.
        // Anything outside 0 to 3, including a missing character, gives black.
        const int d = int(text[sizeof STATUS_PREFIX - 1]) - '0';
        const float colours[4][3] = {
            {label.r, label.g, label.b}, {0, 192, 0}, {192, 192, 0}, {192, 0, 0}};
        for (int i = 0; i < 3; ++i)
            back[i] = d >= 0 && d <= 3 ? colours[d][i] : 0.0f;
        // erase returns the line after the removed one, so the loop must not step forward here.
        it = label.lines.erase(it);
    }
    // A label that held only status lines yields no quads, not even a background.
    if (label.lines.empty())
        return quads;
    float w = 0, h = 0;
    for (const ModelLabelLine& line : label.lines) {
        w = std::max(w, float(std::strlen(line.text.Text())) * line.char_width);
        h += line.char_height;
    }
    // Placement: the corner (top of the first character), reading and down directions.
    const Matrix3D& R = view.rotation;
    const Vector3D X = R.Column(0), Y = R.Column(1), Z = R.Column(2), P = view.position;
    const Vector3D to_camera = view.camera - P;
    Vector3D corner, reading, down;
    const auto in_model = [&](float x, float y, float z) { return P + X * x + Y * y + Z * z; };
    if (view.style == 1) {
        // Style 1 turns with the camera: the text starts half its width to the left of a point one
        // unit above the entity, so it is centred there.
        reading = view.camera_right, down = view.camera_down;
        corner = P + Vector3D(0, 0, 1) - reading * (w / 2);
    } else if (view.car) {
        down = Z * -1.0f;
        const float mid_x = (view.box_min.x + view.box_max.x) / 2;
        const float mid_y = (view.box_min.y + view.box_max.y) / 2;
        const float top = view.box_max.z + 0.1f + h;
        const bool plus_y = Y.Dot(to_camera) >= 0;
        reading = plus_y ? X * -1.0f : X;
        corner = in_model(plus_y ? mid_x + w / 2 - 0.3f : mid_x - w / 2 - 0.3f, mid_y, top);
    } else if (view.person) {
        down = Z * -1.0f;
        const bool plus_x = X.Dot(to_camera) > 0;
        reading = plus_x ? Y : Y * -1.0f;
        // The text is centred 0.5 above the entity's position whatever its height: with h 0.4 it
        // reaches from 0.7 down to 0.3.
        corner = in_model(-0.25f, plus_x ? -w / 2 : w / 2, (h + 1) / 2);
    } else {
        reading = Y * -1.0f, down = Z * -1.0f;
        corner = in_model(view.box_min.x, w / 2, (h + 1) / 2);
    }
    // The background: black at the reading start, the background colour at its end.
    Label_Quad b;
    // Corners go round from the start of the top edge to its end, then the bottom end and bottom
    // start. Paint_Label assigns texture coordinates by this order, so the glyph quads below
    // follow it too.
    b.corners[0] = corner - reading * MARGIN - down * MARGIN;
    b.corners[1] = corner + reading * (w + MARGIN) - down * MARGIN;
    b.corners[2] = corner + reading * (w + MARGIN) + down * (h + MARGIN);
    b.corners[3] = corner - reading * MARGIN + down * (h + MARGIN);
    Set_Colour(b.rgba[0], 0, 0, 0, BACKGROUND_ALPHA);
    Set_Colour(b.rgba[3], 0, 0, 0, BACKGROUND_ALPHA);
    Set_Colour(b.rgba[1], back[0], back[1], back[2], BACKGROUND_ALPHA);
    Set_Colour(b.rgba[2], back[0], back[1], back[2], BACKGROUND_ALPHA);
    quads.push_back(b);
    // The glyphs, line by line.
    Vector3D origin = corner;
    for (const ModelLabelLine& line : label.lines) {
        const char* text = line.text.Text();
        for (size_t k = 0; text[k]; ++k) {
            // A space needs no quad; the next character is placed by its index k, so the gap
            // remains.
            if (text[k] == ' ')
                continue;
            Label_Quad g;
            const Vector3D at = origin + reading * (float(k) * line.char_width);
            g.corners[0] = at;
            g.corners[1] = at + reading * line.char_width;
            g.corners[2] = g.corners[1] + down * line.char_height;
            g.corners[3] = at + down * line.char_height;
            for (float* c : g.rgba)
                Set_Colour(c, line.r, line.g, line.b, 255);
            const int n = Glyph_Of(text[k]);
            g.glyph = true;
            // Cells are 13 texels apart with 11 used, and rows 16 apart with 15 used, on a 256 by
            // 128 texture. Column 2 of row 3 spans u 26/256 to 37/256 and v 48/128 to 63/128.
            g.u0 = float(n % CONSOLE_FONT_CELLS_PER_ROW) * 13.0f / 256.0f;
            g.u1 = g.u0 + 11.0f / 256.0f;
            g.v0 = float(n / CONSOLE_FONT_CELLS_PER_ROW) / 8.0f;
            g.v1 = g.v0 + 15.0f / 128.0f;
            quads.push_back(g);
        }
        origin = origin + down * line.char_height;
    }
    return quads;
}

namespace {

void Paint_Label(ModelLabel& label) {
    RenderDevice* device = Render_Device;
    if (!device || !label.entity)
        return;
    Label_View view;
    view.style = Settings().LabelStyle;
    // Only the kernel's living entity of the label is asked (the layer checked it).
    auto* entity = Model_Entity_class::From_Execute(const_cast<ExecuteObject*>(label.entity));
    if (!entity)
        return;
    view.car = dynamic_cast<CarEntity*>(entity) != nullptr;
    view.person = dynamic_cast<HumanEntity*>(entity) != nullptr;
    view.position = entity->fields.position;
    view.rotation = entity->fields.orientation;
    if (CModel* model = entity->Model())
        view.box_min = model->bounds.min, view.box_max = model->bounds.max;
    const Camera_State& camera = device->Camera();
    view.camera = camera.position;
    // Only style 1 uses these two directions; the others take theirs from the entity's rotation.
    view.camera_right = Vector3D(camera.view.m[0][0], camera.view.m[0][1], camera.view.m[0][2]);
    view.camera_down = Vector3D(camera.view.m[1][0], camera.view.m[1][1], camera.view.m[1][2]);
    const std::vector<Label_Quad> quads = Label_Quads(label, view);
    if (quads.empty())
        return;
    // The corners are already in world space, so an object transform left by earlier drawing would
    // displace them.
    device->Reset_Object_Transform();
    device->Set_Fog_Mode(FOG_MODE_OFF);
    device->Set_Alpha_Blend(4); // source alpha over the picture
    // Style 1 ignores depth and shows through whatever stands in front; the other styles can be
    // hidden by nearer objects.
    device->Set_Z_Mode(view.style == 1 ? DEPTH_MODE_NONE : DEPTH_MODE_TEST_ONLY);
    for (const Label_Quad& q : quads) {
        device->Set_Texture(q.glyph ? Console_Font_Texture() : nullptr, 0);
        Screen_Vertex_2D v[4];
        for (int i = 0; i < 4; ++i) {
            // The vertex's depth field carries the world z here, not a screen depth.
            v[i].x = q.corners[i].x, v[i].y = q.corners[i].y, v[i].depth = q.corners[i].z;
            v[i].u = i == 1 || i == 2 ? q.u1 : q.u0;
            v[i].v = i >= 2 ? q.v1 : q.v0;
            v[i].red = q.rgba[i][0], v[i].green = q.rgba[i][1], v[i].blue = q.rgba[i][2];
            v[i].alpha = q.rgba[i][3];
        }
        device->Draw_Polygon_Projected(v, 4);
    }
    // The font texture and the blend, fog and depth modes set above must not carry over into
    // whatever is drawn next.
    device->Set_Texture(nullptr, 0);
    device->Reset_Render_State();
}

} // namespace

void Install_Label_Painter() {
    Label_Painter = Paint_Label;
}

// The console's drawing: the panel frame, the holder and panel quads and the glyph quads.
#include "console/console_draw.h"

#include "console/console_font.h"
#include "core/error.h"
#include "core/math3d.h"
#include "core/settings.h"
#include "render/render_device.h"
#include "render/texture_manager.h"
#include "sys/random.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// ---- layout (frame units) -------------------------------------------------------------------

constexpr float FRAME_DEPTH = 0.95f;                  // screen depth of the four frame points
constexpr float PANEL_DROP = 0.6484375f;              // origin of the panel below the holder's
constexpr float INPUT_ROW_X = -0.6337662f;            // input row origin
constexpr float INPUT_ROW_Y = -0.16015625f;           //
constexpr float SCROLLBACK_ROW_Y = -0.078125f;        // first scrollback row origin (same x)
constexpr float COLUMN_STEP = 0.020381927f;           // along X
constexpr float ROW_STEP = 0.05f;                     // along Y, each older row higher
constexpr float GLYPH_WIDTH = 0.020381927f;           // along X
constexpr float GLYPH_HEIGHT = 0.0625f;               // down Y
constexpr int INPUT_VISIBLE = CONSOLE_LINE_WIDTH - 1; // input characters after the prompt

// Holder and panel quads: four corners each, top-left first, clockwise on the screen.
constexpr float HOLDER_QUADS[2][4][2] = {{{-1, 0}, {-0.5f, 0}, {-0.5f, -1}, {-1, -1}},
                                         {{1, 0}, {0.5f, 0}, {0.5f, -1}, {1, -1}}};
constexpr float PANEL_QUADS[2][4][2] = {{{-0.8125f, 0.59375f},
                                         {-0.009765625f, 0.59375f},
                                         {-0.009765625f, -0.40625f},
                                         {-0.8125f, -0.40625f}},
                                        {{0.79296875f, 0.59375f},
                                         {-0.009765625f, 0.59375f},
                                         {-0.009765625f, -0.40625f},
                                         {0.79296875f, -0.40625f}}};
// Texture coordinates of the holder and panel corners (half a texel inside a 256 texture).
constexpr float PANEL_UV[4][2] = {{1.0f / 512, 1.0f / 512},
                                  {511.0f / 512, 1.0f / 512},
                                  {511.0f / 512, 511.0f / 512},
                                  {1.0f / 512, 511.0f / 512}};

// Polygon formats: kind 4 (texture colour with the vertex colour, source alpha over the
// destination), texture coordinates from ring attributes 0 and 1; the panel white and
// opaque, glyphs with a constant colour and alpha.
constexpr uint32_t PANEL_FORMAT = 0x1F1F0004u;
constexpr uint32_t GLYPH_FORMAT = 0x1E1E0004u;
constexpr uint32_t CLIP_TEXTURE_COORDINATES = 3; // attribute mask of the clip

// The three textures.
constexpr const char* PANEL_TEXTURE_NAME = "console1.mt";
constexpr const char* HOLDER_TEXTURE_NAME = "ConsoleHolder1.mt";
constexpr const char* FONT_TEXTURE_NAME = "ConsoleFont.mt";
constexpr const char* MISSING_TEXTURE_NAME = "null"; // the texture manager's last fallback

struct Console_Textures {
    TextureManager* manager = nullptr; // the manager the handles came from
    Texture_class* panel = nullptr;
    Texture_class* holder = nullptr;
    Texture_class* font = nullptr;
};
Console_Textures Textures;

// One texture of the console, made resident. The manager's built-in stand-in for a texture
// that has neither its own file nor "no.mt" has no texels to load, so the console draws
// without it (as without a texture manager) rather than failing every frame.
Texture_class* Fetch_Texture(TextureManager& manager, const char* name) {
    Texture_class* texture = manager.Get_Texture(name, 0);
    if (!texture)
        return nullptr;
    if (texture->Name().Equals_Text(MISSING_TEXTURE_NAME)) {
        manager.Release_Texture(texture);
        return nullptr;
    }
    return texture;
}

// Makes a held texture resident; one whose texels can't be loaded is let go and the console
// draws without it.
void Make_Resident(TextureManager& manager, Texture_class*& texture) {
    if (!texture)
        return;
    try {
        manager.Ensure_Loaded(texture);
    } catch (const Engine_Error&) {
        manager.Release_Texture(texture);
        texture = nullptr;
    }
}

// The three handles, for operations on each.
Texture_class** const HELD_TEXTURES[3] = {&Textures.panel, &Textures.holder, &Textures.font};

// The four shared corner records of every console quad.
struct Quad_Records {
    Device_Vertex vertices[4];
    Vertex_Ring_Node ring[4];
    Quad_Records() {
        for (int i = 0; i < 4; ++i) {
            ring[i].vertex = &vertices[i];
            ring[i].next = &ring[(i + 1) % 4];
        }
    }
};
Quad_Records Quad;

// The frame of one draw: rotation columns X, Y, Z and origin.
struct Panel_Frame {
    Matrix3D rotation;
    Vector3D origin;
    Vector3D Point(float x, float y) const {
        return origin + rotation.Column(0) * x + rotation.Column(1) * y;
    }
};

void Rotate_About_X(Panel_Frame& frame, float angle) {
    // The frame's own X axis: rotation x Rx(angle).
    Matrix3D::Multiply(frame.rotation, Matrix3D::Rotation_X(angle), frame.rotation);
}

class Quad_Drawer {
  public:
    Quad_Drawer(RenderDevice& device_, bool clip_glyphs_)
        : device(device_), clip_glyphs(clip_glyphs_) {}

    // Corner positions in world space, texture coordinates per corner.
    void Draw(const Vector3D* corners, const float (*uv)[2], const Polygon_Format& format,
              bool clip) {
        for (int i = 0; i < 4; ++i) {
            Device_Vertex& v = Quad.vertices[i];
            v.x = corners[i].x, v.y = corners[i].y, v.z = corners[i].z;
            v.stamp = device.vertex_stamp + 1; // never the current stamp: transformed anew
            Quad.ring[i].next = &Quad.ring[(i + 1) % 4];
            Quad.ring[i].attributes[0] = uv[i][0];
            Quad.ring[i].attributes[1] = uv[i][1];
        }
        Vertex_Ring_Node* ring = &Quad.ring[0];
        if (clip)
            ring = device.Clip_Polygon(ring, CLIP_TEXTURE_COORDINATES, nullptr);
        if (ring)
            device.Draw_Polygon(ring, format, 0);
    }

    void Textured_Quad(const Panel_Frame& frame, const float (*points)[2], Texture_class* texture) {
        Vector3D corners[4];
        for (int i = 0; i < 4; ++i)
            corners[i] = frame.Point(points[i][0], points[i][1]);
        Polygon_Format format;
        format.flags = PANEL_FORMAT;
        format.texture = texture;
        Draw(corners, PANEL_UV, format, true);
    }

    RenderDevice& device;
    bool clip_glyphs;
};

// Glyph placement of one draw.
struct Glyph_Placement {
    Vector3D input_origin, scrollback_origin, column_step, row_step, across, down;
};

} // namespace

Console_Rgb Console_Colour_Of(uint8_t code) {
    static const Console_Rgb TABLE[20] = {
        {0, 0, 0},     {0, 200, 0},   {23, 132, 125},  {0, 168, 0},   {0, 210, 0},
        {0, 0, 0},     {0, 0, 140},   {140, 0, 0},     {140, 0, 140}, {0, 140, 0},
        {0, 140, 140}, {140, 140, 0}, {140, 140, 140}, {0, 0, 210},   {210, 0, 0},
        {210, 0, 210}, {0, 210, 0},   {0, 210, 210},   {210, 210, 0}, {210, 210, 210}};
    if (code >= 1 && code <= 19)
        return TABLE[code];
    return {0, code, 0};
}

Console_Glyph_Rect Console_Glyph_Cell_Rect(int cell) {
    const float u0 = float((cell % CONSOLE_FONT_CELLS_PER_ROW) * CONSOLE_FONT_CELL_WIDTH) /
                     float(CONSOLE_FONT_WIDTH);
    const float v0 = float((cell / CONSOLE_FONT_CELLS_PER_ROW) * CONSOLE_FONT_CELL_HEIGHT) /
                     float(CONSOLE_FONT_HEIGHT);
    return {u0, v0, u0 + float(CONSOLE_FONT_GLYPH_WIDTH) / float(CONSOLE_FONT_WIDTH),
            v0 + float(CONSOLE_FONT_GLYPH_HEIGHT) / float(CONSOLE_FONT_HEIGHT)};
}

Texture_class* Console_Panel_Texture() {
    return Textures.panel;
}
Texture_class* Console_Holder_Texture() {
    return Textures.holder;
}
Texture_class* Console_Font_Texture() {
    return Textures.font;
}

void Console_Draw_Release_Textures() {
    if (Textures.manager && Textures.manager == Current_Texture_Manager) {
        Textures.manager->Release_Texture(Textures.panel);
        Textures.manager->Release_Texture(Textures.holder);
        Textures.manager->Release_Texture(Textures.font);
    }
    Console_Draw_Forget_Textures();
}

void Console_Draw_Forget_Textures() {
    Textures = Console_Textures();
}

void Console_Draw_Fetch_Textures() {
    Console_Draw_Release_Textures();
    TextureManager* manager = Current_Texture_Manager;
    if (!manager)
        return;
    Textures.manager = manager;
    Textures.panel = Fetch_Texture(*manager, PANEL_TEXTURE_NAME);
    Textures.holder = Fetch_Texture(*manager, HOLDER_TEXTURE_NAME);
    Textures.font = Fetch_Texture(*manager, FONT_TEXTURE_NAME);
    Console_Draw_Make_Textures_Resident();
}

void Console_Draw_Make_Textures_Resident() {
    if (!Textures.manager || Textures.manager != Current_Texture_Manager)
        return;
    for (Texture_class** texture : HELD_TEXTURES)
        Make_Resident(*Textures.manager, *texture);
}

void Console_Draw_Unload_Textures() {
    if (!Textures.manager || Textures.manager != Current_Texture_Manager)
        return;
    for (Texture_class** texture : HELD_TEXTURES)
        if (*texture)
            Textures.manager->Unload_Texture(*texture);
}

void Console_Draw(ConsoleText& console, RenderDevice* device_pointer) {
    if (!device_pointer)
        return;
    RenderDevice& device = *device_pointer;
    // Handles of no current manager (none fetched yet, or the manager they came from was
    // replaced without the console being told): fetched from the one there is now.
    if (Current_Texture_Manager && Textures.manager != Current_Texture_Manager)
        Console_Draw_Fetch_Textures();
    device.Begin_Full_Screen_Viewport();
    // The frame points are unprojected in world space.
    device.Reset_Object_Transform();

    // The panel frame from four screen points.
    const float w = float(Settings().ScreenWidth), h = float(Settings().ScreenHeight);
    Vector3D centre, right, above, top;
    device.Unproject_Point(Vector3D(w / 2, h / 2, FRAME_DEPTH), centre);
    device.Unproject_Point(Vector3D(w, h / 2, FRAME_DEPTH), right);
    device.Unproject_Point(Vector3D(w / 2, h / 2 - w / 2, FRAME_DEPTH), above);
    device.Unproject_Point(Vector3D(w / 2, 0, FRAME_DEPTH), top);
    const Vector3D x_axis = right - centre, y_axis = above - centre;
    Vector3D z_axis = x_axis.Cross(y_axis);
    const float z_length = z_axis.Length();
    if (z_length > 0)
        z_axis = z_axis * (1.0f / std::sqrt(z_length));
    Panel_Frame frame;
    frame.rotation = Matrix3D::From_Columns(x_axis, y_axis, z_axis);
    Rotate_About_X(frame, console.Swing_Angle());
    frame.origin = top;

    Render_State_Record state;
    state.depth_mode = DEPTH_MODE_NONE;
    state.fog_mode = FOG_MODE_OFF;
    state.texture_blend = 3;
    state.alpha_blend = 4;
    state.alpha = 1.0f;
    state.u0 = state.v0 = state.u1 = state.v1 = 0.0f;
    device.Set_Render_State(state);

    Quad_Drawer drawer(device, console.State() != CONSOLE_OPEN);
    for (const auto& quad : HOLDER_QUADS)
        drawer.Textured_Quad(frame, quad, Textures.holder);

    frame.origin = frame.origin - frame.rotation.Column(1) * PANEL_DROP;
    Rotate_About_X(frame, console.Flip_Angle());
    for (const auto& quad : PANEL_QUADS)
        drawer.Textured_Quad(frame, quad, Textures.panel);

    Glyph_Placement place;
    place.input_origin = frame.Point(INPUT_ROW_X, INPUT_ROW_Y);
    place.scrollback_origin = frame.Point(INPUT_ROW_X, SCROLLBACK_ROW_Y);
    place.column_step = frame.rotation.Column(0) * COLUMN_STEP;
    place.row_step = frame.rotation.Column(1) * ROW_STEP;
    place.across = frame.rotation.Column(0) * GLYPH_WIDTH;
    place.down = frame.rotation.Column(1) * GLYPH_HEIGHT;

    device.Set_Render_State(state);
    const int effects = console.glyph_effects;
    // One glyph: row 0 the input row, rows 1.. the scrollback from the newest shown upwards.
    auto glyph = [&](int row, int column, uint8_t c, uint8_t colour) {
        if (effects & 1) {
            if (Random_Int() < 16383)
                c = uint8_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
            else if (Random_Int() < 16383)
                c = uint8_t(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
        }
        if (effects & 2)
            colour = uint8_t(13 + (Random_Int() * 7) / 32768);
        if (c == ' ')
            return;
        const Vector3D origin =
            (row == 0 ? place.input_origin
                      : place.scrollback_origin + place.row_step * float(row - 1)) +
            place.column_step * float(column);
        const Vector3D corners[4] = {origin, origin + place.across,
                                     origin + place.across - place.down, origin - place.down};
        const Console_Glyph_Rect r = Console_Glyph_Cell_Rect(Console_Glyph_Cell(c));
        const float uv[4][2] = {{r.u0, r.v0}, {r.u1, r.v0}, {r.u1, r.v1}, {r.u0, r.v1}};
        const Console_Rgb rgb = Console_Colour_Of(colour);
        Polygon_Format format;
        format.flags = GLYPH_FORMAT;
        format.texture = Textures.font;
        format.color[0] = rgb.red, format.color[1] = rgb.green, format.color[2] = rgb.blue;
        format.alpha = 255.0f;
        drawer.Draw(corners, uv, format, drawer.clip_glyphs);
    };

    // The input row: the prompt, then the visible part of the input.
    glyph(0, 0, '>', CONSOLE_COLOUR_PROMPT);
    const String_class& input = console.Input();
    const String_class& input_colours = console.Input_Colours();
    const int first = std::max(0, console.Cursor_Position() - console.Cursor_Column());
    for (int i = first; i < input.Length() && i - first < INPUT_VISIBLE; ++i)
        glyph(0, 1 + i - first, uint8_t(input.Text()[i]),
              i < input_colours.Length() ? uint8_t(input_colours.Text()[i])
                                         : CONSOLE_COLOUR_DEFAULT);

    // The scrollback.
    console.Drop_Empty_Newest_Line();
    for (int row = 1; row <= CONSOLE_PAGE_ROWS; ++row) {
        const int index = console.Scroll_Offset() + row - 1;
        if (index < 0 || index >= console.Line_Count())
            break;
        const String_class& line = console.Line(index);
        const String_class& colours = console.Line_Colours(index);
        const int length = std::min(line.Length(), CONSOLE_LINE_WIDTH);
        for (int i = 0; i < length; ++i) {
            const uint8_t c = uint8_t(line.Text()[i]);
            if (c == '\n')
                continue;
            glyph(row, i, c,
                  i < colours.Length() ? uint8_t(colours.Text()[i]) : CONSOLE_COLOUR_DEFAULT);
        }
    }

    // The cursor.
    glyph(0, console.Cursor_Column() + 1,
          console.Insert_Mode() ? CONSOLE_CURSOR_INSERT : CONSOLE_CURSOR_OVERWRITE,
          CONSOLE_COLOUR_TYPED);

    device.End_Full_Screen_Viewport();
}

void Console_Present(ConsoleText& console, RenderDevice* device) {
    if (!device)
        return;
    device->Begin_Frame();
    Console_Draw(console, device);
    device->End_Frame();
}

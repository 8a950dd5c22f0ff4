// The people's services in the running game (people_services.h).
#include "people/people_services.h"

#include "ai/ai_queries.h"
#include "ai/ai_universe.h"
#include "core/settings.h"
#include "items/inventory.h"
#include "kernel/base_server.h"
#include "people/npc.h"
#include "people/player.h"
#include "people/robot_walker.h"
#include "render/picture.h"
#include "render/render_device.h"
#include "render/render_state.h"
#include "render/texture_manager.h"
#include "space/space_entity.h"
#include "sys/window.h"

namespace {

// The robot rider's aim cursor: the point that the robot's drawing gives it in a frame, drawn
// after the scene (draw order PEOPLE_AIM_CURSOR_DRAW_ORDER) of that frame. It goes onto the
// draw list in its step while the robot gave it a point in the frame before: an object put
// onto the list while the scene is drawn may come too late for that frame's drawing. The
// kernel owns it; it is made on the first cursor of a game.
class Aim_Cursor : public ExecuteObject {
  public:
    Aim_Cursor() : ExecuteObject(0, PEOPLE_AIM_CURSOR_NAME) {
        Set_Draw_Order(PEOPLE_AIM_CURSOR_DRAW_ORDER);
    }
    ~Aim_Cursor() override {
        // The texture reference goes back to the manager that gave it, while it exists.
        if (picture.texture && made_with && made_with == Current_Texture_Manager)
            made_with->Release_Texture(picture.texture);
    }
    void Execute(float) override {
        if (wanted)
            if (Base_server* kernel = Kernel())
                kernel->Add_To_Draw_List(this);
        wanted = false;
    }
    void Draw() override {
        RenderDevice* device = Render_Device;
        TextureManager* textures = Current_Texture_Manager;
        const bool shown = given;
        given = false;
        if (!shown || !device || !textures)
            return;
        if (made_with != textures) {
            Picture_Source source;
            source.left = PEOPLE_AIM_CURSOR_RECT[0], source.right = PEOPLE_AIM_CURSOR_RECT[1];
            source.top = PEOPLE_AIM_CURSOR_RECT[2], source.bottom = PEOPLE_AIM_CURSOR_RECT[3];
            picture.Set(textures, PEOPLE_AIM_CURSOR_TEXTURE, source);
            made_with = textures;
        }
        Draw_Screen_Picture(*device, picture, x, y);
    }
    // The point of this frame (pixels); given: a point came in this frame's drawing; wanted:
    // the cursor is drawn in the next frame too.
    int x = 0, y = 0;
    bool given = false, wanted = false;

  private:
    Picture picture;
    TextureManager* made_with = nullptr;
};

void Draw_Aim_Cursor(int x, int y) {
    Base_server* kernel = Current_Kernel();
    if (!kernel)
        return;
    auto* cursor = dynamic_cast<Aim_Cursor*>(kernel->Find_Execute_By_Name(PEOPLE_AIM_CURSOR_NAME));
    if (!cursor)
        cursor = new Aim_Cursor;
    cursor->x = x, cursor->y = y;
    cursor->given = cursor->wanted = true;
    kernel->Add_To_Draw_List(cursor);
}

bool Screen_Size(int& width, int& height) {
    width = Settings().ScreenWidth;
    height = Settings().ScreenHeight;
    return width > 0 && height > 0;
}

AIWorldSmall* World_Under(const CHand& player) {
    return GetAIWorldOfSpace(Space_Entity_class::Get_Space(const_cast<CHand*>(&player)));
}

} // namespace

void Draw_Screen_Picture(RenderDevice& device, const Picture& picture, int x, int y) {
    const Picture_Source& r = picture.source;
    const float w = float(picture.width > 0 ? picture.width : 1);
    const float h = float(picture.height > 0 ? picture.height : 1);
    Render_State_Record state;
    state.depth_mode = DEPTH_MODE_NONE;
    state.fog_mode = FOG_MODE_OFF;
    state.texture_blend = 1;
    state.alpha_blend = 4; // source alpha over the frame
    state.alpha = 1.0f;
    state.texture0 = picture.texture;
    // The rectangle's texels in the 256-texel units of the render state.
    state.u0 = float(r.left) * 256.0f / w + 0.5f;
    state.v0 = float(r.top) * 256.0f / h + 0.5f;
    state.u1 = float(r.right) * 256.0f / w + 0.5f + 1.0f;
    state.v1 = float(r.bottom) * 256.0f / h + 0.5f + 1.0f;
    device.Set_Render_State(state);
    const float width = float(r.right - r.left + 1), height = float(r.bottom - r.top + 1);
    const float left = float(x) - width * 0.5f, top = float(y) - height * 0.5f;
    const float rect[4] = {left, top, left + width, top + height};
    device.Draw_Rect_2D(rect, 0.0f, nullptr);
}

bool Player_On_Road(const CHand& player) {
    const AIWorldSmall* world = World_Under(player);
    if (!world)
        return false;
    const Vector3D& p = player.fields.position;
    return PointOnRoadArea(p.x, p.y, LocateOnRoad(p, *world), *world);
}

bool Player_Population_Square(const CHand& player, uint64_t& square, int32_t& sound,
                              std::string& sound_name) {
    AIWorldSmall* world = World_Under(player);
    const float x = player.fields.position.x, y = player.fields.position.y;
    const DSquare* at = world ? world->GetSquareAt(x, y) : nullptr;
    if (!at)
        return false;
    // A world with one default square is one square everywhere.
    int32_t column = 0, row = 0;
    if (at != world->default_square.get())
        world->PointToCell(x, y, column, row);
    // The location, then the square's cell; the top bit keeps a covered square apart from none.
    square = (uint64_t(1) << 63) | (uint64_t(uint32_t(world->location_id) & 0x7FFFFFFFu) << 32) |
             (uint64_t(uint32_t(row) & 0xFFFFu) << 16) | uint64_t(uint32_t(column) & 0xFFFFu);
    sound = at->ambient_sound;
    sound_name.clear();
    if (AI_Universe && sound >= 0 && size_t(sound) < AI_Universe->district_sounds.size())
        sound_name = AI_Universe->district_sounds[size_t(sound)];
    return true;
}

void Install_People_Services() {
    Install_Npc_Services();
    // Humans are drawn at the options' human detail (the setting HumanLODMultiplier).
    Human_Services().detail_multiplier = [] { return Settings().HumanLODMultiplier; };
    // The player's own inventory hands an item over by the player's drop.
    Inventory_Services().player_drop = [](Model_Entity_class& holder,
                                          Model_Entity_class& item) -> Model_Entity_class* {
        CHand* player = CHand::From_Execute(&holder);
        return player && player->DropItem(&item) ? &item : nullptr;
    };
    Robot_Services_Hooks& robot = Robot_Services();
    robot.screen_size = Screen_Size;
    robot.draw_cursor = Draw_Aim_Cursor;
    // The player's trade refills a person's stock (an NPC's money, once) before anything else.
    Player_Trade_Services().refill_stock = [](CHuman& person) {
        if (HumanEntity* npc = HumanEntity::From_Execute(&person))
            npc->RefillStock();
    };
    Player_Hooks& player = Player_Services();
    player.on_road = Player_On_Road;
    player.population_square = Player_Population_Square;
    player.shift_held = sys::Shift_Key_Down;
}

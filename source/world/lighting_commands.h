// The lighting developer commands that the dynamic light manager registers with the console:
//   "stolb"  (vector) places a test post ("data\models\stolb.tkm") at the position in the free
//            camera's space; a second call deletes the first post (at the next kernel step)
//   "goto"   (vector) moves the free camera to the position
//   "apteka" (none)   places the test lamp ("s_bar_svetilnik.tkm") in the world root space and
//            makes the first logic location whose name contains "apteka" the space of the view
//
// The free camera is the kernel object "CameraFree"; it is found by name and used through the
// Free_Camera_View interface it implements. Physical test entities are made through
// Lighting_Test_Entity_Maker, which the physical entity layer installs. Without either the
// command prints one console line saying so and does nothing else. The location "apteka" finds
// goes to Lighting_View_Space_Sink (Take_View_Space in the running game).
//
// Main thread only.
#pragma once

#include "core/math3d.h"

#include <cstdint>

class CConsoleBase;
class ExecuteObject;
class Space_class;

inline constexpr char FREE_CAMERA_NAME[] = "CameraFree";
inline constexpr char TEST_POST_MODEL[] = "data\\models\\stolb.tkm";
inline constexpr char TEST_POST_NAME[] = "stolb_entity_0001";
inline constexpr char TEST_LAMP_MODEL[] = "s_bar_svetilnik.tkm";
inline constexpr char TEST_LAMP_NAME[] = "fonar 1";
inline constexpr char TEST_LAMP_LOCATION[] = "apteka";
// Kernel priority of the test entities.
constexpr int32_t TEST_ENTITY_PRIORITY = 10;

// What the commands need of the free camera.
class Free_Camera_View {
  public:
    // Its space (its parked space when parked).
    virtual Space_class* View_Space() = 0;
    // Sets the position it moves to on its next step.
    virtual void Set_View_Position(const Vector3D& position) = 0;
    // Marks its world object moving.
    virtual void Mark_View_Moving() = 0;
    // Moves its world object to its own sphere, refreshing its links.
    virtual void Refresh_View_Links() = 0;

  protected:
    virtual ~Free_Camera_View() = default;
};

// Makes a physical entity of the model, named, in the space at the position (kernel flags 0,
// no orientation, kernel priority TEST_ENTITY_PRIORITY, skin index -1); null on failure.
using Test_Entity_Maker = ExecuteObject* (*)(const char* model, const char* name,
                                             Space_class* space, const Vector3D& position);
extern Test_Entity_Maker Lighting_Test_Entity_Maker;

// Takes the location chosen by "apteka" as the space of the view from the next frame on (the
// game object's camera and listener update installs it).
using View_Space_Sink = void (*)(Space_class* space);
extern View_Space_Sink Lighting_View_Space_Sink;

// The free camera, or null.
Free_Camera_View* Find_Free_Camera();

// The running game's Lighting_View_Space_Sink (Install_Dynamic_Light_Step installs it): the
// free camera's world object is placed in the space at its own sphere and marked for a direct
// placement, so that its next step puts it at the position it was given in that space's frame
// (no portal is followed from the old one) and it publishes the space as the space of the view
// from then on. Nothing without a free camera that is a world object, or without a space.
void Take_View_Space(Space_class* space);

// Registers the three commands (Game_Console when console is null) and removes them again.
void Register_Lighting_Commands(CConsoleBase* console);
void Unregister_Lighting_Commands(CConsoleBase* console);

// The commands' work, for the handlers and tests.
void Command_Stolb(const Vector3D& position);
void Command_Goto(const Vector3D& position);
void Command_Apteka();
// The id of the current test post (0 none).
uint32_t Current_Test_Post_Id();

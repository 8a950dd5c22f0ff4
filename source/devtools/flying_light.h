// FlyingOmniLight_class: the movable test light of the lighting developers, a kernel object
// named "FlyingOmniLight" that holds one dynamic omni light (always on, no flicker) and moves
// it where it is told. Nothing in a normal run makes one.
//
// The console's LightR, LightG and LightB (floats) each add their argument to one colour
// component of the light named "FlyingOmniLight" (nothing without one); their start value is
// that component of the light when one exists as they are registered, else 0. They are
// registered at the end of the start-up (Install_Flying_Light_Entries), after every other
// subsystem's entries, and again by a light made while the console has no such entries.
//
// Main thread only.
#pragma once

#include "core/math3d.h"
#include "kernel/execute_object.h"

class CConsoleBase;
class Omni_Light_class;
class Space_class;

inline constexpr char FLYING_LIGHT_NAME[] = "FlyingOmniLight";
constexpr int32_t FLYING_LIGHT_PRIORITY = 100;

class FlyingOmniLight_class : public ExecuteObject {
  public:
    // The light at the position in the space (null: the world's root space), colour on the
    // 0..255 scale, range in world units.
    FlyingOmniLight_class(const Vector3D& position, Space_class* space, float red, float green,
                          float blue, float range);
    ~FlyingOmniLight_class() override;

    // Moves the light (its range stays).
    void Move(const Vector3D& position);
    // Adds to one colour component (0 red, 1 green, 2 blue); the light's strength follows.
    void Add_Color(int component, float amount);
    Omni_Light_class* Light() const { return light; }

  private:
    Omni_Light_class* light;
};

// Registers LightR, LightG and LightB on the console (names already there are left alone).
void Register_Flying_Light_Entries(CConsoleBase* console);
// Registers them on the game's console at the end of every start-up (after "GO!").
void Install_Flying_Light_Entries();

// An owner of an ACTIONS runtime that stands where it is put: it records the script's events,
// keeps the position the script moves it to, spawns nothing and places its sounds in the sound
// layer's default space. Tests derive from it for the few answers they change.
#pragma once

#include "model/actions.h"

#include <string>
#include <vector>

namespace test {

class Still_Action_Owner : public Action_Owner {
  public:
    std::vector<std::string> events;
    Vector3D position{0, 0, 0};

    bool Is_Deleted() const override { return false; }
    void Wake() override {}
    void Set_Animating(bool) override {}
    uint32_t Type_Bits() const override { return 0; }
    uint32_t State_Bits() const override { return 0; }
    void Set_State_Bits(uint32_t) override {}
    void On_Event(const char* name) override { events.push_back(name); }
    Vector3D Position() const override { return position; }
    void Set_Position(const Vector3D& p) override { position = p; }
    Matrix3D Orientation() const override { return Matrix3D::Identity(); }
    void Set_Velocity(const Vector3D&) override {}
    Space_class* Sound_Space() const override { return nullptr; }
    Vector3D Player_Point_Ahead() const override { return {0, 0, 0}; }
    Matrix3D Player_View_Rotation() const override { return Matrix3D::Identity(); }
    Matrix3D Player_Orientation() const override { return Matrix3D::Identity(); }
    Action_Spawned* Spawn_Object(const char*, const char*, const Vector3D&,
                                 const Matrix3D&) override {
        return nullptr;
    }
    void Link_Spawned(Action_Spawned&, float, float) override {}
    void Set_Spawned_Creator(Action_Spawned&) override {}
    const char* Name() const override { return "still"; }
};

} // namespace test

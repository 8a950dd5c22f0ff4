// Entity_View: the least the kernel needs of a world entity.
//
// An object placed in the world carries two interfaces: its entity interface and the execute
// interface (ExecuteObject) through which the kernel runs it. The kernel knows it only through
// the execute interface; the entity sets the entity type bit (EXEC_TYPE_ENTITY) and hands its
// view to ExecuteObject::Set_Entity_View in its constructor, and Execute_To_Entity turns the
// execute interface back into this view. The view must stay valid for as long as the execute
// interface is registered.
//
// What the kernel reads: the world position and radius (the disappear list's fade pace), the
// entity flags word (visible, player mark, in-disappear-list) and the former id (the id the
// entity had in its creator's game or in the saved game it was loaded from).
#pragma once

#include "core/math3d.h"

#include <cstdint>

// Bits of the entity flags word that the kernel reads or writes.
constexpr uint32_t ENTITY_FLAG_VISIBLE = 0x8;            // drawn this frame; cleared after Execute
constexpr uint32_t ENTITY_FLAG_PLAYER_MARK = 0x80;       // owned by this player / the player mark
constexpr uint32_t ENTITY_FLAG_IN_DISAPPEAR = 0x4000000; // the entity is in the disappear list

class Entity_View {
  public:
    virtual ~Entity_View() = default;

    // World position, world units.
    virtual Vector3D Entity_Position() const = 0;
    // Bounding radius, world units; 0 or negative means none.
    virtual float Entity_Radius() const = 0;
    // The 32-bit entity flags word.
    virtual uint32_t Entity_Flags() const = 0;
    virtual void Set_Entity_Flags(uint32_t flags) = 0;
    // The id in the creator's game or in the saved game it was loaded from; 0 when none.
    virtual uint32_t Former_Id() const = 0;
};

// The entity factory: turns a class mask and an item type into an entity of the right class.
// It serves saved games, the remote creations of a network game and the world's placements.
//
// The class is chosen by the highest set bit of the class mask among the class bits the
// factory knows (CLASS_MODEL_ENTITY, CLASS_DYNAMIC_ENTITY, CLASS_NPC_HUMAN, CLASS_CAR,
// CLASS_ROBOT, CLASS_PLAYER); a mask of 0, or one whose highest bit is none of these, makes a
// model entity. Each class adds its own line to the factory's table with
// Register_Entity_Class; the physical entity's line is chosen by item type as well (1 plain
// physical entity, 2 ammunition clip, 3 weapon, 100 picklock, 101 door key; a type without a
// line of its own takes the line of ENTITY_ANY_ITEM_TYPE). A class that has no line yet makes
// nothing: CreateEntity returns null, and a saved game names that record in its failure.
//
// Main thread only.
#pragma once

#include "core/math3d.h"
#include "core/string_class.h"

#include <cstdint>

class CModel;
class ExecuteObject;
class Space_class;

// What the factory hands to a class besides the class mask and the item type. The class
// values and bytes mean something only to the classes that read them (humans, cars, the robot
// walker, the player).
struct Entity_Create_Info {
    // Defaults for the class mask: priority 10, or 1000 when the mask's highest bit is the
    // player's (CLASS_PLAYER).
    explicit Entity_Create_Info(uint32_t class_mask);

    String_class model_file;      // empty: the class's own choice (or the given model)
    String_class name;            // the kernel name
    Space_class* space = nullptr; // null: the world
    uint16_t kernel_flags = 0;
    const Vector3D* position = nullptr;    // null: no position
    const Matrix3D* orientation = nullptr; // null: identity
    CModel* model = nullptr;               // null: looked up by the model file name
    int32_t priority = 10;
    int32_t skin = -1; // -1: chosen by weight
    int32_t class_value_a = -1;
    int32_t class_value_b = 0;
    uint8_t class_byte_a = 0;
    uint8_t class_byte_b = 0;
    uint8_t class_byte_c = 1;
};

// The item type of a class line that serves every item type without a line of its own.
constexpr uint32_t ENTITY_ANY_ITEM_TYPE = 0xFFFFFFFFu;

// Makes one entity of a class; returns its kernel interface, or null when it cannot be made.
// May throw an Engine_Error, which the factory turns into null.
using Entity_Class_Maker = ExecuteObject* (*)(uint32_t item_type, const Entity_Create_Info& info);

// Puts (or, with a null maker, takes away) the table line of a class bit and item type; the
// item type matters only for CLASS_DYNAMIC_ENTITY, every other class has one line
// (ENTITY_ANY_ITEM_TYPE). Returns the line it replaced. The model entity's line is there from
// the start.
Entity_Class_Maker Register_Entity_Class(uint32_t class_bit, uint32_t item_type,
                                         Entity_Class_Maker maker);

// The class bit the factory chooses for a mask (CLASS_MODEL_ENTITY for 0 and unknown bits).
uint32_t Entity_Class_Bit(uint32_t class_mask);

// A new entity of the class the mask and item type choose, made from the info; its kernel
// interface, or null when the class has no table line or its construction failed (logged).
ExecuteObject* CreateEntity(uint32_t class_mask, uint32_t item_type,
                            const Entity_Create_Info& info);

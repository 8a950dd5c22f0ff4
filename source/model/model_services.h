// What the model code needs of services that live above it: the sound device makes sounds for
// materials and ACTIONS scripts, and a model answers node questions for the script parser.
// The owners install the hooks at start-up; a null hook means the service does not exist.
#pragma once

#include <cstdint>

// Makes a sound from a file name and returns its handle; whatever the device returns for a
// failure is kept as it is.
typedef uint32_t (*Model_Sound_Creator)(const char* file_name);
// Installs the creator (null: there is no sound device); returns the previous one.
Model_Sound_Creator Set_Model_Sound_Creator(Model_Sound_Creator creator);
Model_Sound_Creator Get_Model_Sound_Creator();

// Node kinds of model elements that the script parser tells apart.
constexpr int MODEL_ELEMENT_COMPOUND = 200;
constexpr int MODEL_ELEMENT_LINK = 201;
constexpr uint16_t MODEL_NO_NODE = 0xFFFF;

// The node tree of a model as the script parser sees it. Node indices are 16-bit; MODEL_NO_NODE
// stands for none.
class Model_Node_View {
  public:
    virtual ~Model_Node_View() = default;
    // The node whose element has that name (ASCII case ignored), or MODEL_NO_NODE.
    virtual uint16_t Find_Node(const char* element_name) const = 0;
    // The kind of the node's element (MODEL_ELEMENT_*, or another element kind).
    virtual int Node_Kind(uint16_t node) const = 0;
    virtual uint16_t First_Child(uint16_t node) const = 0;
    virtual uint16_t Next_Sibling(uint16_t node) const = 0;
};

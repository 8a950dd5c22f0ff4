// The console's model commands: a typed model file name places a physically simulated model
// into the running world (a console model), and eight commands delete, move, paint and number
// models, either by their place in the console's list (ConModel ID, 0-based, see ConModels) or
// by their kernel id (Model ID, see Models):
//
//   <model file title> [x y z]            creates a model from "data\models\<title>.tkm" at the
//                                         position, or at DefaultModelPos, which then steps on by
//                                         DefaultModelPosIncr
//   DeleteConModel id / DeleteModel id    destroys the model at once
//   MoveConModel id x y z / MoveModel ..  overwrites its world position
//   PaintConModel id r g b / PaintModel ..  tints it (each component's low 8 bits)
//   ConModelPlateID id [plate] / ModelPlateID ..  shows or sets a car's six-character plate
//
// Positions and colours use the console's vector syntax ("1 2 3", "(1, 2, 3"). Every message
// goes to the console's scrollback in the default colour.
//
// A library of its own (console_models) above the console, the physical entities and the cars;
// Install_Console_Model_Commands fills the interpreter's hooks (Console_Model_Hook). Main thread
// only, from the console's key handling.
#pragma once

// Installs the model commands in the interpreter (Console_Model_Hook).
void Install_Console_Model_Commands();

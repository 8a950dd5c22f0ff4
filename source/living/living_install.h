// The living city's part of the running game: its console entries (the registration checks),
// the game object's "Model labels" step and the label hooks of the entities' drawing.
//
// Main thread only; call once while the engine's services are installed, after the AI world's
// own installation (Install_AI_Universe).
#pragma once

void Install_Living_City();

// Installs the network transport's steps into the game object's creation table
// (kernel/game_application.h); the entry point calls it once before the game object is built.
#pragma once

void Install_Network_Steps();

// The game object's devices and the console's joints to them: the sound device and the render
// device that the game object makes in the main window (its service table,
// kernel/game_application.h), and the console's hooks (console/console.h) into the input
// manager, the keyboard and the render device, with the network transport's console entries.
// Called once each by the entry point's list of installs before the first game object is made.
#pragma once

// The sound device of the main window ("Data\Sounds\", 8 streams), deleted by the kernel's
// shutdown, and the listener placed at the view of the frame.
void Install_Sound();
// The render device (windowed or full screen), its viewport, initial camera and frames; a device
// deleted without keeping its textures lets go of the console's textures first. The kernel's
// disappear list measures from the frame's camera; the network transport shows the desktop and
// draws its debug lines through the device.
void Install_Render_Device();
// The console's receivers, keys and drawing through the input manager, the keyboard and the
// render device; the network transport's entries at their place in the console's order.
void Install_Platform_Console();

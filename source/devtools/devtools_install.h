// The developer tools' place in the running game: the frame statistics meter made at the
// "  FPS info" step of the start-up, and the movable test light's console entries registered at
// its end. The test layers, the scene layer and the test light themselves are made only by a
// developer's code (nothing in a normal run makes them).
#pragma once

void Install_Developer_Tools();

// The joints between the game object and the subsystems above the kernel: fills the game
// object's service table, the creation-step builders and the hooks of the console, so the
// libraries stay independent of one another. Called once by App_Main before the first game
// object is made.
#pragma once

void Install_Engine_Services();

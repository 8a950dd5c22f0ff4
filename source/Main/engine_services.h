// The one list of the subsystems' installs, in start-up order: each install, from the folder of
// what it installs, fills the game object's service table, its creation-step builders and the
// hooks of the console and of the other subsystems, so the libraries stay independent of one
// another. Called once by App_Main before the first game object is made.
#pragma once

void Install_Engine_Services();

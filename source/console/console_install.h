// The console's place in the game object's service table (kernel/game_application.h): the
// console is made there (and becomes the process's console instance), starts closing at the end
// of start-up, and its glare entries reach the model library's materials. The console's input
// and drawing hooks are the platform's (platform/platform_install.h).
#pragma once

void Install_Console();

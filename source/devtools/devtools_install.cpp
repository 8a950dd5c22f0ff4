/*
 * Hooks the frame meter and the test light's console entries into start-up.
 */
#include "devtools/devtools_install.h"

#include "devtools/flying_light.h"
#include "devtools/fps_meter.h"

void Install_Developer_Tools() {
    Install_Frame_Meter();
    Install_Flying_Light_Entries();
}

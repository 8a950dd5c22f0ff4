// The view distances of the frame: see frame_view.h.
#include "render/frame_view.h"

Frame_View_Distances Frame_View;

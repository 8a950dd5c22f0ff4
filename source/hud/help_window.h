// CHelpWindow ("F1 help label and window", priority 10000): a permanent, invisible object that
// waits for the help key (COMMON_HELP) during play and shows the help picture
// "Data\Images\Help.tga" in a scrolling picture viewer, which takes all input (modal) until it
// closes itself. Ignored while the main menu or the map window is open, while a viewer is open,
// and on the key's release. It never consumes a message.
//
// Main thread only.
#pragma once

#include "kernel/execute_object.h"

class CScrollingBitmap;

inline constexpr char HELP_WINDOW_NAME[] = "F1 help label and window";
inline constexpr char HELP_PICTURE[] = "Data\\Images\\Help.tga";
constexpr int32_t HELP_WINDOW_PRIORITY = 10000;

class CHelpWindow : public ExecuteObject {
  public:
    CHelpWindow();
    ~CHelpWindow() override;
    bool Message(uint32_t code, uint32_t sender, uint32_t target, const uint8_t* payload) override;
    // The viewer's close callback: forgets the viewer and ends the modal input.
    static void OnViewerClosed(CScrollingBitmap* viewer);
    CScrollingBitmap* Viewer() const { return viewer; }

  private:
    CScrollingBitmap* viewer = nullptr;
};

CHelpWindow* Help_Window();

// Fuzz target of the message window's text, the line typed after the console's IconWindow:
// the first byte chooses the icon mode, the rest is the text. The window is opened over the
// last one and run for a few frames; its text column must be one of the widths it searches
// (10 to 250), hold at most six lines without a cut word below 250, lie inside the panel, and
// the panel must end 10 units from the right edge.
#include "fuzz_support.h"
#include "fuzz_target.h"

#include "hud/message_window.h"
#include "kernel/base_server.h"
#include "ui/widgets.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

void Check(bool holds, const char* what) {
    if (!holds)
        fuzz::Fail("fuzz_message_window", what);
}

std::vector<uint8_t> Text_Seed(uint8_t mode, const std::string& text) {
    std::vector<uint8_t> bytes(1, mode);
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

} // namespace

std::vector<fuzz::Seed> fuzz::Seeds() {
    return {
        {"short", Text_Seed(0, "Meet me at the pier.")},
        {"telephone", Text_Seed(1, "The crate is in the yard behind the old mill, bring it")},
        {"long-word", Text_Seed(2, std::string(300, 'w'))},
        {"lines", Text_Seed(0, "a\nb\nc\nd\ne\nf\ng\nh\n")},
        {"empty", Text_Seed(0, "")},
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Base_server kernel{"fuzz kernel"};
    Set_Current_Kernel(&kernel);
    const int mode = size ? data[0] % 4 : 0;
    const std::string text(size > 1 ? reinterpret_cast<const char*>(data + 1) : "",
                           size > 1 ? size - 1 : 0);
    // The text as the console hands it on: up to its first zero.
    const std::string typed = text.c_str();
    const int width = Message_Window_Text_Width(typed.c_str());
    Check(width >= 10 && width <= 250 && width % 10 == 0, "a width outside the searched ones");
    bool cut = false;
    if (width < 250)
        Check(CTextWindow::Wrap(typed.c_str(), width / 10, cut).size() <= 6 && !cut,
              "a width below 250 that does not hold the text");
    auto* window = new CMessageWindow(typed.c_str(), mode, 1.0f, 5.0f);
    Check(std::fabs(window->left + window->width - 630.0f) < 0.01f,
          "the panel does not end at 630");
    Check(window->text->rect.left >= window->left &&
              window->text->rect.right <= window->left + window->width,
          "the text column outside the panel");
    Check((window->icon != nullptr) == (mode != MESSAGE_ICON_NONE),
          "the icon does not follow the mode");
    for (int frame = 0; frame < 4 && !window->Has_Flags(EXEC_DELETED); ++frame)
        window->Execute(0.5f);
    CloseMessageWindows();
    kernel.Execute(0);
    Check(kernel.Find_Execute_By_Name(MESSAGE_WINDOW_NAME) == nullptr, "a message window is left");
    return 0;
}

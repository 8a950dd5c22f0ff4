// The window's key message as the developer layers receive it (input channel, window-key kind):
// a virtual key, with the release bit for a release.
#pragma once

#include "kernel/execute_object.h"
#include "kernel/message.h"

#include <cstdint>
#include <cstring>

namespace devtest {

// The layer's answer to the key.
inline bool Key(ExecuteObject& layer, uint32_t key, bool press = true) {
    uint8_t payload[8];
    const uint32_t length = 8, word = key | (press ? 0 : INPUT_RELEASE_BIT);
    std::memcpy(payload, &length, 4);
    std::memcpy(payload + 4, &word, 4);
    return layer.Message(MESSAGE_CHANNEL_INPUT, INPUT_KIND_WINDOW_KEY, layer.Id(), payload);
}

} // namespace devtest

// What the pad does with what comes in: every frame (good or bad) and the
// noise between frames is logged as it arrives, whatever the script is
// doing; then link tests, instructions, transaction requests and host
// replies each go their way.
#ifndef VEK_TOOLS_PINPADSIM_RECEIVE_H_
#define VEK_TOOLS_PINPADSIM_RECEIVE_H_

#include <cstdint>

#include "frame.h"
#include "pad.h"

namespace pinpadsim {

void OnReaderItem(Pad& pad, const FrameReader::Item& item, int64_t now);

}  // namespace pinpadsim

#endif  // VEK_TOOLS_PINPADSIM_RECEIVE_H_

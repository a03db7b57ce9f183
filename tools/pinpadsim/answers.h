// The pad's answers to the completion instructions 998 (result data) and
// 994 (slip), as the transaction's script line says.
#ifndef VEK_TOOLS_PINPADSIM_ANSWERS_H_
#define VEK_TOOLS_PINPADSIM_ANSWERS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "pad.h"

namespace pinpadsim {

// Answers a 998 request with the fields `req`.
void Answer998(Pad& pad, const Header& h, const std::vector<std::string>& req, int64_t now);
// Answers a 994 request.
void Answer994(Pad& pad, const Header& h, int64_t now);

}  // namespace pinpadsim

#endif  // VEK_TOOLS_PINPADSIM_ANSWERS_H_

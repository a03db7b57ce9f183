// Whether another program holds a serial port, found without taking it or
// touching its line.
#ifndef VEK_TOOLS_VEKCHECK_PORT_HELD_H_
#define VEK_TOOLS_VEKCHECK_PORT_HELD_H_

#include <string>

namespace vekcheck {

// `device` as platform::PortDevicePath gives it.
bool PortHeldByOther(const std::string& device);

}  // namespace vekcheck

#endif  // VEK_TOOLS_VEKCHECK_PORT_HELD_H_

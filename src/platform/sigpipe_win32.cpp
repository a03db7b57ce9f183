/*
 * Holds nothing: the constructor zeroes state_ and the destructor does nothing.
 */
#include "platform/sigpipe.h"

namespace platform {

ScopedSigpipeHold::ScopedSigpipeHold() : state_{} {}
ScopedSigpipeHold::~ScopedSigpipeHold() {}

}  // namespace platform

// The pad's side of a transaction: its script line's steps, run once the
// transaction request has come.
#ifndef VEK_TOOLS_PINPADSIM_SESSION_H_
#define VEK_TOOLS_PINPADSIM_SESSION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "pad.h"

namespace pinpadsim {

// The script line of transaction `n` (from 1; the last line repeats).
const Line& LineFor(const Options& opt, long n);

// Whether a step or a hang-up is under way (it holds off --idle-exit).
bool Pending(const Pad& pad);

// A transaction request came: the next transaction starts (one still
// running is abandoned).
void StartTransaction(Pad& pad, const Header& h, const std::vector<std::string>& fields);

// Runs the transaction's steps as far as they go without waiting.
void Advance(Pad& pad, int64_t now);

// A host reply relayed by the engine: taken by the host step waiting for it.
void OnHostReply(Pad& pad, const std::string& body);

}  // namespace pinpadsim

#endif  // VEK_TOOLS_PINPADSIM_SESSION_H_

// Card data kept out of logs. A card number keeps its first six and last
// four digits; track data is hidden whole. Dumps are masked on a copy, by
// the positions a message's layout gives where it can be read, otherwise by
// a conservative rule: every run of 13 or more digits, as text or as packed
// BCD, is masked as if it were a card number.
#ifndef VEK_COMMON_CARD_MASK_H_
#define VEK_COMMON_CARD_MASK_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// A digit run this long or longer may be a card number.
inline constexpr size_t kCardRunDigits = 13;

// Characters 7 to n - 4 of a card number of n > 10 characters become '*'.
void MaskCardText(char* text, size_t n);

// Every run of kCardRunDigits or more ASCII digits masked as a card number.
void MaskDigitRuns(uint8_t* bytes, size_t n);
std::string MaskDigitRuns(std::string_view text);

// Every run of kCardRunDigits or more packed BCD digits (a nibble 0-9)
// masked as a card number, the hidden nibbles set to F. Runs of ASCII digit
// bytes or of zeros alone are left to the text rule.
void MaskBcdRuns(uint8_t* bytes, size_t n);

// An instruction-set message starting at `message` (its TPDU; the two
// length bytes of a host buffer come before it): the card number and
// tracks of the chip card data and of the track instruction hidden, digit
// runs in the data area masked. False, with nothing masked by position,
// when the message cannot be read as a request or a reply.
bool MaskInstructionMessage(uint8_t* message, size_t n);

// A host buffer (two length bytes, then an instruction-set message, or any
// part of it): by layout where it can be read, else by the runs rule.
void MaskHostMessage(uint8_t* bytes, size_t n);

// A PIN pad frame's payload (eight header bytes, then the body): the
// instruction-set message of a relayed host message or reply, the card
// number field (9) of a result-data answer, else the runs rule.
void MaskPadPayload(uint8_t* bytes, size_t n);

// Masked copies for dumps; a negative length gives an empty copy.
std::vector<uint8_t> MaskedHostMessage(const void* data, long long len);
std::vector<uint8_t> MaskedPadPayload(const void* data, long long len);

}  // namespace common

#endif  // VEK_COMMON_CARD_MASK_H_

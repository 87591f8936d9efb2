// The bank state shared by all banked surfaces. Until a display driver installs its procedures the
// globals only keep count of the bank, so a banked routine never calls through nil.
#include "pelrin/core/surfaces.h"

namespace pelrin {

void setbank_none(uint16_t bank) { lastbank = bank; }
void incbank_none() { ++lastbank; }
void decbank_none() { --lastbank; }

constinit tsetbank setbank = setbank_none;
constinit tbankstep incbank = incbank_none;
constinit tbankstep decbank = decbank_none;
constinit uint16_t lastbank = 0xFFFF;

} // namespace pelrin

/*
 * The ids are zero until RegisterMessages has handed each name to the caller's function and kept
 * the result.
 */
#include "base/registeredmessages.h"

uint32_t clickMessage = 0;
uint32_t setTransMessage = 0;
uint32_t speedMessage = 0;

void RegisterMessages(uint32_t (*registerMessage)(const char* name)) {
    clickMessage = registerMessage(kClickMessageName);
    setTransMessage = registerMessage(kSetTransMessageName);
    speedMessage = registerMessage(kSpeedMessageName);
}

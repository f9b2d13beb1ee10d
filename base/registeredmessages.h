// The three window messages the windows use to talk to each other. Each name
// gets a program-wide id at start-up (a registered Qt event type); the same
// name always gives the same id.
#pragma once

#include <cstdint>

// Sent by an animation window to its parent when the left button is
// released after a press inside it (no parameters).
inline constexpr const char* kClickMessageName = "CCAnimationWndClick";
// Registered only; nobody sends or handles it.
inline constexpr const char* kSetTransMessageName = "CCAnimationWndSetTrans";
// Frames drawn (wParam) and elapsed milliseconds (lParam) of a timed run.
inline constexpr const char* kSpeedMessageName = "PavoSpeed";

extern uint32_t clickMessage;
extern uint32_t setTransMessage;
extern uint32_t speedMessage;

// Gives the three ids their values through the platform's registration.
void RegisterMessages(uint32_t (*registerMessage)(const char* name));

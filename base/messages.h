// The program's one way of telling the user about a failure: a warning box
// captioned "Pavo Cube". A lower layer records the precise cause as the
// pending message, which replaces the generic text of the next box. Each
// thread has its own pending message: what a thread opening pictures ahead
// of the drawing thread leaves is never shown.
// Plain C++: the desktop layer installs the function that shows the box.
#pragma once

#include <cstdint>
#include <string>

void ShowMessage(uint32_t stringId);
void SetPendingMessage(uint32_t stringId);
void SetPendingMessageText(const std::string& text);
// The text the next ShowMessage(stringId) would show (the pending cause, or
// the string), taken: nothing is pending afterwards.
std::string TakePendingMessageText(uint32_t stringId);
// The idle pass drops whatever is pending, unshown.
void DiscardPendingMessage();

// What is pending now, to be put back when a cause recorded after it turns
// out not to matter (a later reader opened the file after all).
struct PendingMessage {
    uint32_t id = 0;
    std::string text;
};
PendingMessage GetPendingMessage();
void RestorePendingMessage(const PendingMessage& pending);

// Shows one box; installed by the application (a Qt warning box). Without one
// the text goes to stderr.
using MessageBoxPresenter = void (*)(const std::string& caption, const std::string& text);
void SetMessageBoxPresenter(MessageBoxPresenter presenter);

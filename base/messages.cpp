// The message box rules: a pending cause replaces the caller's text.
#include "base/messages.h"

#include "resources/strings.h"

#include <cstdio>

namespace {

// 0 and an empty string mean nothing is pending. Each of the two setters clears the other's
// variable, so the latest cause wins whichever kind it is.
thread_local uint32_t pendingMessageId = 0;
thread_local std::string pendingMessageText;
MessageBoxPresenter presenter = nullptr;

void Present(const std::string& text) {
    const char* caption = LoadStringResource(IDS_APPNAME);
    if (presenter) {
        presenter(caption, text);
    } else {
        std::fprintf(stderr, "%s: %s\n", caption, text.c_str());
    }
}

} // namespace

// A pending id goes first, then a pending text, then the caller's string. A pending id without a
// table entry gives empty text and is still used up; it does not fall back to stringId, so
// ShowMessage then shows nothing.
std::string TakePendingMessageText(uint32_t stringId) {
    std::string text;
    if (pendingMessageId != 0) {
        const char* s = LoadStringResource(pendingMessageId);
        text = s ? s : "";
        pendingMessageId = 0;
    } else if (!pendingMessageText.empty()) {
        // text is still empty here, so the swap takes the cause and clears it in one step.
        text.swap(pendingMessageText);
    } else if (stringId != 0) {
        const char* s = LoadStringResource(stringId);
        text = s ? s : "";
    }
    return text;
}

void ShowMessage(uint32_t stringId) {
    const std::string text = TakePendingMessageText(stringId);
    // An id the table does not know has no text, and an empty box tells the
    // user nothing.
    if (!text.empty()) Present(text);
}

void SetPendingMessage(uint32_t stringId) {
    pendingMessageId = stringId;
    pendingMessageText.clear();
}

void SetPendingMessageText(const std::string& text) {
    pendingMessageText = text;
    pendingMessageId = 0;
}

void DiscardPendingMessage() {
    pendingMessageId = 0;
    pendingMessageText.clear();
}

PendingMessage GetPendingMessage() {
    return {pendingMessageId, pendingMessageText};
}

// Overwrites both variables, so a snapshot taken while nothing was pending drops a cause recorded
// since.
void RestorePendingMessage(const PendingMessage& pending) {
    pendingMessageId = pending.id;
    pendingMessageText = pending.text;
}

void SetMessageBoxPresenter(MessageBoxPresenter p) {
    presenter = p;
}

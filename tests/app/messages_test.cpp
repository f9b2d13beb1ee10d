// ShowMessage's rules: a pending cause wins once, then the caller's text.
#include "base/messages.h"
#include "resources/strings.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Drives ShowMessage with a presenter that records captions and texts instead of opening a box, so
// a test can read back what came out and in which order. The record lives in these two variables
// at namespace scope, where a lambda without captures can reach it. The pending message and the
// presenter outlast a single test, so the fixture empties both the record and the pending message
// beforehand and takes the presenter out afterwards.
std::vector<std::string> shown;
std::string lastCaption;

class MessagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        shown.clear();
        DiscardPendingMessage();
        SetMessageBoxPresenter([](const std::string& caption, const std::string& text) {
            lastCaption = caption;
            shown.push_back(text);
        });
    }
    void TearDown() override { SetMessageBoxPresenter(nullptr); }
};

// The id must have a text: LoadStringResource gives null for 0, and a std::string cannot be built
// from null.
std::string S(uint32_t id) {
    return LoadStringResource(id);
}

} // namespace

TEST_F(MessagesTest, PendingRules) {
    // Each step: what is set pending, the argument, the box expected ("" = none).
    enum Pending { None, Id, Text };
    struct Step {
        Pending pending;
        uint32_t pendingId;
        const char* pendingText;
        uint32_t argument;
        std::string expected;
    } steps[] = {
        {Id, IDS_NO_DIBTODEV, "", IDS_NO_MEMORY, S(IDS_NO_DIBTODEV)}, // 117 pending replaces 116
        {None, 0, "", IDS_NO_MEMORY, S(IDS_NO_MEMORY)},               // then 116 itself
        {None, 0, "", 0, ""},                                         // 0 and nothing pending: no box
        {Text, 0, "PavoSpeed benchmark for\n32 bit (True Colour) is 99", 0,
         "PavoSpeed benchmark for\n32 bit (True Colour) is 99"}, // a text shows even for 0
        {None, 0, "", 0, ""},                                    // and only once
        {Id, IDS_RLE_UNSUPPORTED, "", 0, S(IDS_RLE_UNSUPPORTED)},
        {Id, 9999, "", IDS_NO_MEMORY, ""}, // an id without text shows nothing, and is used up
        {None, 0, "", IDS_BITMAP_CORRUPT, S(IDS_BITMAP_CORRUPT)},
    };
    // The rows run in order with no reset of the pending message between them, so a row with None
    // also proves that the row before it used its message up.
    for (const Step& s : steps) {
        if (s.pending == Id) SetPendingMessage(s.pendingId);
        if (s.pending == Text) SetPendingMessageText(s.pendingText);
        shown.clear();
        ShowMessage(s.argument);
        if (s.expected.empty()) {
            EXPECT_TRUE(shown.empty()) << shown.front();
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0], s.expected);
            EXPECT_EQ(lastCaption, "Pavo Cube");
        }
    }
}

// Three calls, two boxes: a text set after an id wins, an id set after a text wins, and once the
// pending message is discarded ShowMessage(0) has nothing to show.
TEST_F(MessagesTest, LaterPendingReplacesEarlier) {
    SetPendingMessage(IDS_RLE_UNSUPPORTED);
    SetPendingMessageText("speed");
    ShowMessage(IDS_NO_MEMORY);
    SetPendingMessageText("speed");
    SetPendingMessage(IDS_NO_DIBTODEV);
    ShowMessage(IDS_NO_MEMORY);
    SetPendingMessage(IDS_NO_DIBTODEV);
    DiscardPendingMessage();
    ShowMessage(0);
    EXPECT_EQ(shown, (std::vector<std::string>{"speed", S(IDS_NO_DIBTODEV)}));
}

TEST(StringTable, TextsAsTheProgramShowsThem) {
    EXPECT_STREQ(LoadStringResource(IDS_NO_PASSWORD),
                 "PavoCube does not support password operation on\nWindows 3.1x or Windows 95.");
    EXPECT_STREQ(LoadStringResource(IDS_NOT_INSTALLED), "PavoCube has not been correctly installed.");
    EXPECT_EQ(LoadStringResource(0), nullptr);
}

// The scroller's row: refill rhythm, positions on the wave, wrap at the terminator, and the
// format of the compiled-in text.
#include "scene/scroller.h"
#include "scene/particles_testing.h"
#include "scene/scroller_testing.h"
#include "scene/tables/scroll_text.h"
#include "scene/tables/snowflake_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The row as loading leaves it: empty cells laid out, countdown full, phases at zero.
class ScrollerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The assignment replaces the whole state, so the cells must be laid out after it, or the
        // layout would be overwritten.
        scrollerState = scrollerStateAtStart;
        ResetScrollerRow();
    }
};

int TerminatorIndex() {
    return (int)(std::strchr(scrollText, '%') - scrollText);
}

// The characters in the row, "" while the cells are empty.
std::string RowText() {
    std::string row;
    for (const ScrollerCell& cell : scrollerState.scrollerCells)
        row += cell.text;
    return row;
}

TEST(ScrollText, HasLeadInMessageLeadOutAndOneTerminator) {
    const int length = (int)std::strlen(scrollText);
    std::string leadIn(49, ' ');
    for (int group = 0; group < 15; group++)
        leadIn += ".  ";
    EXPECT_EQ(std::string(scrollText, 94), leadIn);
    EXPECT_EQ(TerminatorIndex(), length - 1) << "the only % is the last character";
    // Counted from the end: the % is at length - 1, the 55 spaces run from length - 56 to length -
    // 2, and the message's last character is at length - 57.
    EXPECT_EQ(std::string(scrollText + length - 56, 55), std::string(55, ' '));
    EXPECT_NE(scrollText[length - 57], ' ') << "the message ends right before the lead-out";
    EXPECT_NE(scrollText[94], ' ') << "the message starts right after the lead-in";
    // The first refill takes 60 characters, so the % must not come before index 60.
    EXPECT_GE(length - 1, 60);
    for (int i = 0; i < length; i++)
        ASSERT_TRUE(scrollText[i] >= 32 && scrollText[i] <= 126) << "index " << i;
}

// The message tells the viewer what is on screen: its figures are the program's own.
TEST(ScrollText, FiguresMatchTheProgram) {
    const std::string text = scrollText;
    // The figures are built from the constants, so changing a count without rewording the text
    // fails here.
    for (const std::string& figure : {std::to_string(snowflakeFaceCount) + " facets",
                                      std::to_string(particleCount) + " flakes"})
        EXPECT_NE(text.find(figure), std::string::npos) << figure;
}

// The countdown starts at 12 and a call lowers it by one; a call that finds it at 0 refills the
// row and sets it back to 12, which makes one refill in thirteen frames.
TEST_F(ScrollerTest, FirstTwelveFramesShowNothingAndTheThirteenthRefills) {
    for (int frame = 1; frame <= 12; frame++) {
        EXPECT_EQ(scrollerState.scrollCountdown, 13 - frame) << "start of frame " << frame;
        AdvanceScroller();
        EXPECT_EQ(RowText(), "") << "frame " << frame;
    }
    EXPECT_EQ(scrollerState.scrollCountdown, 0);
    AdvanceScroller();
    EXPECT_EQ(RowText(), std::string(scrollText, 60));
    EXPECT_EQ(scrollerState.scrollStart, 1);
    EXPECT_EQ(scrollerState.scrollCountdown, 12);
}

TEST_F(ScrollerTest, FirstFramePutsTheCellsOnTheWave) {
    AdvanceScroller();
    // Cell 1 is one phase step on from cell 0: its y is sin(2 * 0.0081) + sin(1.5 * 0.08) - 6,
    // about 0.0162 + 0.1197 - 6 = -5.8641, and its x is -14 + 0.5 - 0.04 = -13.54.
    struct {
        int cell;
        float x, y, z;
    } const expected[] = {
        {0, -14.04f, -6.0f, -14.0f},
        {1, -13.54f, -5.864089f, -14.008387f},
        {2, -13.04f, -5.729903f, -14.033404f},
    };
    for (const auto& e : expected) {
        EXPECT_FLOAT_EQ(scrollerState.scrollerCells[e.cell].x, e.x) << "cell " << e.cell;
        EXPECT_NEAR(scrollerState.scrollerCells[e.cell].y, e.y, 1e-6) << "cell " << e.cell;
        EXPECT_NEAR(scrollerState.scrollerCells[e.cell].z, e.z, 1e-6) << "cell " << e.cell;
    }
    EXPECT_EQ(scrollerState.scrollerCells[0].y, -6.0f);
    EXPECT_EQ(scrollerState.scrollerCells[0].z, -14.0f);
}

TEST_F(ScrollerTest, EveryFrameFollowsTheWaveAndStepsThePhasesOnce) {
    for (int frame = 1; frame <= 2000; frame++) {
        const float fast = scrollerState.wavePhaseFast, slow = scrollerState.wavePhaseSlow;
        float x[scrollerCellCount];
        for (int i = 0; i < scrollerCellCount; i++)
            x[i] = scrollerState.scrollerCells[i].x;
        const bool refill = scrollerState.scrollCountdown <= 0;
        AdvanceScroller();
        ASSERT_EQ(scrollerState.wavePhaseFast, fast + 0.08f) << "frame " << frame;
        ASSERT_EQ(scrollerState.wavePhaseSlow, slow + 0.0081f) << "frame " << frame;
        // Within a frame each cell is one phase step ahead of the cell before it, while the shared
        // phases move one step a frame. In the next frame cell 0 therefore takes the phase cell 1
        // has now, and the wave runs towards cell 0.
        float cellFast = fast, cellSlow = slow;
        for (int i = 0; i < scrollerCellCount; i++) {
            const ScrollerCell& cell = scrollerState.scrollerCells[i];
            // A refill puts the cells back on their starting grid. Thirteen steps of 0.04 move the
            // row 0.52, about one cell of 0.5, in the time the text moves on one character.
            const float startX = refill ? -14.0f + 0.5f * i : x[i];
            ASSERT_EQ(cell.x, (float)(startX - 0.04)) << "frame " << frame << " cell " << i;
            ASSERT_EQ(cell.y, (float)(std::sin(2.0 * cellSlow) + std::sin(1.5 * cellFast) - 6.0))
                << "frame " << frame << " cell " << i;
            ASSERT_EQ(cell.z, (float)(std::cos(16.0 * cellSlow) - 15.0))
                << "frame " << frame << " cell " << i;
            ASSERT_TRUE(cell.y >= -8.0f && cell.y <= -4.0f && cell.z >= -16.0f && cell.z <= -14.0f);
            cellFast += 0.08f;
            cellSlow += 0.0081f;
        }
    }
}

TEST_F(ScrollerTest, WrapsAtTheTerminatorAndRepeatsWithoutShowingIt) {
    // Refill r shows characters r to r + 59, so the % is met when r + 59 is its index. With the %
    // at index 200, say, that is refill 141.
    const int period = TerminatorIndex() - 59;
    std::string firstRound[2];
    for (int refill = 0; refill <= period + 2; refill++) {
        for (int frame = 0; frame < 13; frame++)
            AdvanceScroller();
        const std::string row = RowText();
        ASSERT_EQ(row.size(), 60u);
        ASSERT_EQ(row.find('%'), std::string::npos) << "refill " << refill;
        if (refill == 1 || refill == 2)
            firstRound[refill - 1] = row;
        // The wrap leaves scrollStart at 1, so the next round repeats from refill 1, not from
        // refill 0.
        if (refill == period + 1 || refill == period + 2) {
            EXPECT_EQ(row, firstRound[refill - period - 1]) << "refill " << refill;
        }
        if (refill < period) {
            ASSERT_EQ(row, std::string(scrollText + refill, 60)) << "refill " << refill;
        }
        if (refill == period) { // the terminator meets the row at cell 59
            // Cell 59 gets character 59, as if the row had started at index 0, while the cells
            // before it still show the end of the text.
            EXPECT_EQ(row, std::string(scrollText + period, 59) + scrollText[59]);
            EXPECT_EQ(scrollerState.scrollStart, 1);
        }
    }
}

} // namespace

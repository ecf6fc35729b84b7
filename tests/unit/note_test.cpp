// The message panel: where new messages go, what falls out, the overlong message, and which
// surfaces each operation renders again.
#include "support/harness.h"

#include "app/app.h"
#include "display/display.h"

#include <string>

namespace {

class Panel : public RunningProgram {
protected:
    // Copies the panel's lines into strings, top line first, so that a whole panel can be compared
    // by content in one expectation.
    std::vector<std::string> shown()
    {
        return std::vector<std::string>(std::begin(note.lines), std::end(note.lines));
    }
};

struct Posting {
    const char *name;
    std::vector<std::string> messages;
    std::vector<std::string> lines; // line 0 first
};

void PrintTo(const Posting &s, std::ostream *os) { *os << s.name; }

// The text of a free line. It and the two strings below must stay above the table, which copies
// them when it is initialised.
const std::string F = "---";
// Both sides of the length limit: 34 characters are shown as they are, 35 are replaced by a fixed
// message.
const std::string longest(34, 'x');
const std::string tooLong(35, 'x');

const Posting postings[] = {
    {"FirstGoesToTheTop", {"m1"}, {"m1", F, F, F, F, F, F, F}},
    {"SecondPushesTheFirstDown", {"m1", "m2"}, {"m2", "m1", F, F, F, F, F, F}},
    {"EighthFillsThePanel", {"m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8"},
     {"m8", "m7", "m6", "m5", "m4", "m3", "m2", "m1"}},
    {"NinthDropsTheOldest", {"m1", "m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9"},
     {"m9", "m8", "m7", "m6", "m5", "m4", "m3", "m2"}},
    {"FreeLookingMessageIsShown", {"m1", "---"}, {"---", "m1", F, F, F, F, F, F}},
    {"FreeLookingMessageIsThenOverwritten", {"m1", "---", "m2"}, {"m2", "m1", F, F, F, F, F, F}},
    {"ThirtyFourCharactersStayWhole", {longest}, {longest, F, F, F, F, F, F, F}},
    {"ThirtyFiveCharactersAreReplaced", {tooLong},
     {"String to be rendered is too long.", F, F, F, F, F, F, F}},
};

class NoteAdd : public Panel, public ::testing::WithParamInterface<Posting> {};

TEST_P(NoteAdd, PutsTheNewestOnTop)
{
    // The rows count on a panel that starts with free lines only, and post their messages in
    // order, oldest first.
    for (const auto &message : GetParam().messages)
        note.add(message.c_str());
    EXPECT_EQ(shown(), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Note, NoteAdd, ::testing::ValuesIn(postings),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Panel, AddRendersTheLinesAndLeavesTheTitle)
{
    SDL_Surface *title = noteTitle;
    const int freeLineWidth = noteLine[0]->w;
    fake::freedSurfaces.clear();
    note.add("Timer has reached 0.");
    EXPECT_EQ(noteTitle, title);
    // One surface freed per line: the whole panel is rendered again, not just the top line, and a
    // title rendered too would make it one more.
    EXPECT_EQ(fake::freedSurfaces.size(), size_t(NOTE_LINE_COUNT));
    for (int i = 0; i < NOTE_LINE_COUNT; i++)
        EXPECT_NE(noteLine[i], nullptr);
    // The message is wider than the free text, so the top surface really holds the new line.
    EXPECT_GT(noteLine[0]->w, freeLineWidth);
}

TEST_F(Panel, RenderTitleNamesTheDirectionAndLeavesTheLines)
{
    SDL_Surface *firstLine = noteLine[0];
    // The panel starts by counting up. "DOWN" renders wider than "UP", so the width tells which
    // title the surface holds, apart from the stored text.
    int upWidth = noteTitle->w;
    note.renderTitle(false);
    EXPECT_STREQ(note.title, "Counting: DOWN");
    EXPECT_GT(noteTitle->w, upWidth);
    note.renderTitle(true);
    EXPECT_STREQ(note.title, "Counting: UP");
    EXPECT_EQ(noteTitle->w, upWidth);
    EXPECT_EQ(noteLine[0], firstLine);
}

} // namespace

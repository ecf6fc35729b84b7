// The prompt's editing: what each key does to the line typed in the panel, what it refuses and
// why, and what Enter and Escape hand over; then what it draws.
#include "support/harness.h"

#include "display/display.h"
#include "window/parts.h"

#include <string>
#include <vector>

namespace {

// Sends made-up key events to the prompt's public calls and compares what comes back: the line,
// the reason, whether it is still open and what the keeper was given. A table of rows feeds one
// parameterised test, two plain tests cover asking without acting and a keeper that opens the next
// question, and a last fixture counts dark pixel columns on the drawn screen. The prompt and the
// `kept` list are shared by the tests, so the list is cleared before each row and the prompt is
// closed when a test ends.
struct Key {
    SDLKey sym;
    Uint16 unicode;
};

// The key symbol is left unknown, so that the Unicode value alone can decide what is typed.
Key typed(Uint16 character) { return {SDLK_UNKNOWN, character}; }
const Key BACKSPACE = {SDLK_BACKSPACE, 8};
const Key ENTER = {SDLK_RETURN, 13};
const Key ESCAPE = {SDLK_ESCAPE, 27};
// Its Unicode value is 0, a key that brings no character at all, unlike Tab, which brings 9.
const Key SHIFT = {SDLK_LSHIFT, 0};
const Key TAB = {SDLK_TAB, 9};

// For ASCII only: where char is signed, a byte from 0x80 up would widen to 0xff80 or more. Accents
// are therefore given as typed(0xe9).
std::vector<Key> text(const std::string &ascii)
{
    std::vector<Key> keys;
    for (char c : ascii)
        keys.push_back(typed(Uint16(c)));
    return keys;
}

// The left side is taken by value and extended, so the rows' own lists stay as they were. A bare
// brace list cannot be an operand of +, hence the spelled-out std::vector<Key>{...} in the table.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::string> kept; // each line handed to the keeper
// The keeper's answer decides what Enter does: null takes the line and closes the prompt, a text
// refuses it and is shown as the reason while the prompt stays open.
const char *keepUnlessBad(const char *line)
{
    kept.push_back(line);
    return std::string(line) == "bad" ? "Not that." : nullptr;
}

const std::string TOO_LONG = "64 characters at most.";
const std::string CONTROL = "Control characters are not taken.";

struct Editing {
    const char *name;
    const char *initial;
    std::vector<Key> keys;
    std::string line;                // the line as it then stands
    std::string reason;              // shown in the panel
    bool open;
    std::vector<std::string> handed; // to the keeper
};

// The test library finds this through the type's namespace and prints the row's name when a test
// fails, instead of the bytes of the struct.
void PrintTo(const Editing &e, std::ostream *os) { *os << e.name; }

// Must stand above the table: objects in one file are built in the order they are written, and the
// table copies this string as well as the two reasons.
const std::string x64(64, 'x');

// The limit counts characters: 64 times U+00E9 makes 128 bytes of UTF-8 and is still taken whole,
// and only the 65th key is refused. In the rows that begin with "once" the initial line counts as
// selected: the first character typed replaces it and Backspace clears it, while Shift or a
// refused Tab leaves it selected.
const Editing editings[] = {
    {"Typing", "", text("Work"), "Work", "", true, {}},
    {"ShiftAndTheLikeTypeNothing", "", {SHIFT, typed('W'), SHIFT}, "W", "", true, {}},
    {"AnAccentIsTypedAsUtf8", "", {typed(0xe9), typed('t'), typed(0xe9)}, "\xc3\xa9t\xc3\xa9",
     "", true, {}},
    {"AWideCharacter", "", {typed(0x2615)}, "\xe2\x98\x95", "", true, {}},
    {"BackspaceTakesTheLastCharacter", "", text("Wo") + std::vector<Key>{BACKSPACE}, "W", "",
     true, {}},
    {"BackspaceTakesAWholeAccent", "", {typed('a'), typed(0xe9), BACKSPACE}, "a", "", true, {}},
    {"BackspaceOnEmptyDoesNothing", "", {BACKSPACE, BACKSPACE}, "", "", true, {}},
    {"The64thIsTaken", "", text(x64), x64, "", true, {}},
    {"The65thIsRefusedWithItsReason", "", text(x64 + "y"), x64, TOO_LONG, true, {}},
    {"The65thCountsCharactersNotBytes", "",
     std::vector<Key>(64, typed(0xe9)) + std::vector<Key>{typed('y')},
     [] { std::string s; for (int i = 0; i < 64; i++) s += "\xc3\xa9"; return s; }(), TOO_LONG,
     true, {}},
    {"BackspaceAfterTheReasonClearsIt", "", text(x64 + "y") + std::vector<Key>{BACKSPACE},
     std::string(63, 'x'), "", true, {}},
    {"TabIsAControlCharacter", "", text("a") + std::vector<Key>{TAB}, "a", CONTROL, true, {}},
    {"CtrlLetterIsAControlCharacter", "", {typed(0x01)}, "", CONTROL, true, {}},
    {"DeleteIsAControlCharacter", "", {typed(0x7f)}, "", CONTROL, true, {}},
    {"C1IsAControlCharacter", "", {typed(0x85)}, "", CONTROL, true, {}},
    {"TheNextCharacterClearsTheReason", "", {TAB, typed('a')}, "a", "", true, {}},
    {"HalfASurrogateIsNoCharacter", "", {typed(0xd83d)}, "", "", true, {}},
    {"EnterHandsTheLineOver", "", text("ok") + std::vector<Key>{ENTER}, "ok", "", false, {"ok"}},
    {"EnterOnEmptyHandsItOver", "", {ENTER}, "", "", false, {""}},
    {"EnterRefusedShowsTheReasonAndStays", "", text("bad") + std::vector<Key>{ENTER}, "bad",
     "Not that.", true, {"bad"}},
    {"RefusedThenMendedIsTaken", "",
     text("bad") + std::vector<Key>{ENTER, BACKSPACE, BACKSPACE, BACKSPACE} + text("ok") +
         std::vector<Key>{ENTER},
     "ok", "", false, {"bad", "ok"}},
    {"EscapeCancels", "", text("ab") + std::vector<Key>{ESCAPE}, "ab", "", false, {}},
    {"TheInitialLineStands", "once", {}, "once", "", true, {}},
    {"TheInitialLineIsReplacedByTyping", "once", text("daily"), "daily", "", true, {}},
    {"BackspaceClearsTheInitialLine", "once", {BACKSPACE}, "", "", true, {}},
    {"ARefusedKeyLeavesTheInitialLineSelected", "once", {TAB, typed('d')}, "d", "",
     true, {}},
    {"TheInitialLineIsKeptWithEnter", "once", {ENTER}, "once", "", false, {"once"}},
    {"ShiftLeavesTheInitialLineSelected", "once", {SHIFT, typed('D')}, "D", "", true, {}},
};

class PromptEditing : public ::testing::TestWithParam<Editing> {
protected:
    // Runs also when an ASSERT has ended the test early, and after rows whose last key has already
    // closed the prompt.
    void TearDown() override { closePrompt(); }
};

TEST_P(PromptEditing, EachKeyAsTheTableSays)
{
    const Editing &e = GetParam();
    kept.clear();
    openPrompt("Label:", e.initial, keepUnlessBad);
    for (const Key &key : e.keys) {
        SDL_keysym keysym = {};
        keysym.sym = key.sym;
        keysym.unicode = key.unicode;
        // Each key is first only asked about, then acted on. If asking changed the line too,
        // "Work" would come out as "WWoorrkk" and the row would fail.
        ASSERT_TRUE(promptKey(keysym, false)) << "a key the open prompt does not take";
        ASSERT_TRUE(promptKey(keysym, true));
    }
    // The row holds a std::string, so this compares the characters and not two pointers.
    EXPECT_EQ(promptText(), e.line);
    EXPECT_EQ(promptReason(), e.reason);
    EXPECT_EQ(promptOpen(), e.open);
    EXPECT_EQ(kept, e.handed);
}

INSTANTIATE_TEST_SUITE_P(Keys, PromptEditing, ::testing::ValuesIn(editings),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Prompt, AskingChangesNothingAndTheScreenshotKeyIsLeftToTheClock)
{
    openPrompt("Label:", "", keepUnlessBad);
    SDL_keysym a = {};
    a.sym = SDLK_a;
    a.unicode = 'a';
    EXPECT_TRUE(promptKey(a, false));
    EXPECT_STREQ(promptText(), "");
    SDL_keysym f12 = {};
    f12.sym = SDLK_F12;
    EXPECT_FALSE(promptKey(f12, false));
    EXPECT_FALSE(promptKey(f12, true));
    closePrompt();
    EXPECT_FALSE(promptOpen());
    EXPECT_FALSE(promptKey(a, false)) << "a closed prompt takes keys";
}

// A keeper that asks the next question: the prompt stays, with the new question's line.
const char *askAgain(const char *)
{
    // Runs while the first prompt is still handling its Enter. The null returned next accepts the
    // first line, and that must not close the question opened here.
    openPrompt("Again:", "next", keepUnlessBad);
    return nullptr;
}

TEST(Prompt, AKeeperThatAsksAgainLeavesTheNextQuestionOpen)
{
    openPrompt("First:", "", askAgain);
    SDL_keysym enter = {};
    enter.sym = SDLK_RETURN;
    promptKey(enter, true);
    EXPECT_TRUE(promptOpen());
    EXPECT_STREQ(promptText(), "next");
    closePrompt();
}

// --- on screen ---------------------------------------------------------------------------------

class PromptOnScreen : public RunningProgram {
protected:
    // Columns of the field's row that hold dark ink: the text and its cursor.
    int inkColumns(int top, int bottom)
    {
        int columns = 0;
        for (int x = PANEL_LEFT - 2; x < PANEL_RIGHT; x++) {
            bool ink = false;
            // Stops at the first dark pixel, so a column counts once however tall its ink is.
            for (int y = top; y < bottom && !ink; y++) {
                Uint8 r, g, b;
                SDL_GetRGB(screenPixel(x, y), screen->format, &r, &g, &b);
                ink = r < 100 && g < 100 && b < 100;
            }
            columns += ink;
        }
        return columns;
    }
    void TearDown() override
    {
        closePrompt();
        RunningProgram::TearDown();
    }
};

TEST_F(PromptOnScreen, TheFieldShowsItsCursorAndGrowsWithTheLine)
{
    ASSERT_EQ(screen->format->BytesPerPixel, 4);
    int top = panelLineY(2) + 2, bottom = panelLineY(2) + 20;
    openPrompt("Label:", "", keepUnlessBad);
    drawPrompt();
    // The cursor is one pixel wide, so an empty field has exactly one dark column.
    EXPECT_EQ(inkColumns(top, bottom), 1) << "no cursor in the empty field";
    SDL_keysym w = {};
    w.unicode = 'W';
    promptKey(w, true);
    drawPrompt();
    int one = inkColumns(top, bottom);
    EXPECT_GT(one, 3);
    // With the W already typed this makes 64, the longest line the prompt takes, in a wide letter.
    for (int i = 0; i < 63; i++)
        promptKey(w, true);
    drawPrompt();
    int all = inkColumns(top, bottom);
    EXPECT_GT(all, one);
    // The scan starts two columns left of the panel, so it can count up to two more than this
    // bound.
    EXPECT_LE(all, PANEL_RIGHT - PANEL_LEFT) << "the line runs out of its field";
}

} // namespace

// The times typed into the face and the keys for its counts, with the desktop options: the
// typed digits' rule as a table (a timer's and a time of day's), the set mode's end, and the
// keys' effect on the clock: digits, n, Space, Escape, Tab and Delete, with the timers beside
// the face where the session's clock keeps them.
#include "support/harness.h"
#include "support/clock_helpers.h"
#include "support/kept_files.h"
#include "support/wall_clock.h"

#include "alarm/alarm.h"
#include "app/app.h"
#include "display/display.h"
#include "base/base.h"
#include "clock/clock.h"
#include "schedule/timers.h"
#include "timer/timer.h"
#include "window/parts.h"
#include "window/window.h"

#include <stdlib.h>
#include <unistd.h>

namespace {

// --- the rule ------------------------------------------------------------------------------

// Keys as typed: a digit, or '<' for Backspace.
struct Typed {
    const char *name;
    bool timeOfDay;
    const char *from; // the preset the typing starts on
    const char *keys;
    const char *preset; // as typed, which set mode's end reads as a time
};

void PrintTo(const Typed &t, std::ostream *os) { *os << t.name; }

class TypedTime : public ::testing::TestWithParam<Typed> {};

TEST_P(TypedTime, FromTheRightAsAMicrowaveTakesThem)
{
    const Typed &t = GetParam();
    Sint8 preset[DIGIT_COUNT];
    setTime(preset, t.from);
    for (const char *key = t.keys; *key != '\0'; key++)
        typeIntoPreset(preset, *key == '<' ? BACK_DIGIT : *key - '0', t.timeOfDay);
    EXPECT_EQ(timeOf(preset), t.preset);
}

const Typed TYPED[] = {
    // name                           time of day  from        keys       preset
    {"TenMinutes",                    false, "00:00:00", "1000",    "00:10:00"},
    {"OneDigitIsSeconds",             false, "00:00:00", "7",       "00:00:07"},
    {"SixDigitsFillTheFace",          false, "00:00:00", "123456",  "12:34:56"},
    {"ASeventhIsRefused",             false, "00:00:00", "1234567", "12:34:56"},
    {"LeadingZerosAreNoDigits",       false, "00:00:00", "0000001", "00:00:01"},
    {"NinetySecondsStayAsTyped",      false, "00:00:00", "90",      "00:00:90"},
    {"NineMinutesAfterNinety",        false, "00:00:00", "900",     "00:09:00"},
    {"AllNinesStayAsTyped",           false, "00:00:00", "999999",  "99:99:99"},
    {"BackspaceTakesTheLastBack",     false, "00:00:00", "1000<",   "00:01:00"},
    {"BackspaceThenAnotherDigit",     false, "00:00:00", "105<0",   "00:01:00"},
    {"BackspaceOnAnEmptyPreset",      false, "00:00:00", "<",       "00:00:00"},
    {"BackspaceEmptiesItAll",         false, "00:00:00", "12<<<",   "00:00:00"},
    {"TypedOnAPresetShown",           false, "00:05:00", "1",       "00:50:01"},
    {"AFullFaceTakesBackspaceOnly",   false, "12:34:56", "7<",      "01:23:45"},
    {"SevenOClock",                   true,  "00:00:00", "0700",    "07:00:00"},
    {"TimeOfDayFromTheMinutes",       true,  "00:00:00", "7",       "00:07:00"},
    {"TimeOfDayFourDigitsFill",       true,  "00:00:00", "23595",   "23:59:00"},
    {"TimeOfDayBackspace",            true,  "00:00:00", "0730<",   "00:73:00"},
    {"TimeOfDayBackspaceOnEmpty",     true,  "00:00:00", "<",       "00:00:00"},
    {"TimeOfDayDropsSeconds",         true,  "00:00:42", "1",       "00:01:00"},
};
INSTANTIATE_TEST_SUITE_P(Rule, TypedTime, ::testing::ValuesIn(TYPED),
                         [](const auto &info) { return std::string(info.param.name); });

// A new timer's label, as t takes it in the panel: the list's rule, and the reason for one
// refused.
TEST(NewTimerLabel, TakenOrRefusedWithTheReason)
{
    const char *const CONTROLS = "No control characters in a label.";
    const char *const LONG = "A label is 64 characters at most.";
    const char *const SPACES = "A label is text, not spaces alone.";
    const struct {
        std::string label;
        const char *refused;
    } cases[] = {
        {"Pasta", nullptr},
        {"", nullptr}, // none
        {"  Tea", nullptr},
        {std::string(64, 'x'), nullptr},
        {std::string(65, 'x'), LONG},
        {[] { std::string e; for (int i = 0; i < 64; i++) e += "\xc3\xa9"; return e; }(), nullptr},
        {"   ", SPACES},
        {"Tab\there", CONTROLS},
        {"line\n", CONTROLS},
        {"del\x7f", CONTROLS},
        {"c1\xc2\x85", CONTROLS},
        {"bad\xff", "A label is UTF-8 text."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const char *refused = timerLabelRefusal(c.label.c_str());
        if (c.refused == nullptr)
            EXPECT_EQ(refused, nullptr) << refused;
        else
            EXPECT_STREQ(refused, c.refused);
    }
}

// --- the keys on the face ------------------------------------------------------------------

// The window with the desktop options: each key goes through the frame's one event, as typed.
class FaceKeys : public RunningProgram {
protected:
    void SetUp() override
    {
        RunningProgram::SetUp();
        options.unique = true;
        frame();
    }
    // The frame's look at the window's parts, as drawn before each event.
    void frame() { drawWindowParts(); }
    void key(SDLKey sym)
    {
        fake::queuedEvents.push_back(fake::keyDown(sym));
        log += captureOutput(handleEvent);
        frame();
    }
    void keys(const char *typed)
    {
        for (const char *at = typed; *at != '\0'; at++)
            key(*at == '<' ? SDLK_BACKSPACE : SDLKey(SDLK_0 + (*at - '0')));
    }
    // The clock's step after `ms` of the test's time, as the frame loop makes it.
    void after(Uint32 ms)
    {
        fake::ticks += ms;
        fake::bootTime += ms;
        log += captureOutput([] { digiClock.update(); });
    }
    std::string log;
};

TEST_F(FaceKeys, DigitsOutsideSetModeDoNothing)
{
    keys("1000");
    EXPECT_FALSE(digiClock.setMode);
    EXPECT_EQ(timeOf(digiClock.preset), "00:00:00");
    EXPECT_EQ(shownTime(), "00:00:00");
}

TEST_F(FaceKeys, TopRowAndKeypadDigitsAndBackspaceEditThePresetShown)
{
    digiClock.toggleSetMode();
    const SDLKey typed[] = {SDLK_KP1, SDLK_2, SDLK_KP3, SDLK_BACKSPACE, SDLK_KP0, SDLK_9};
    for (SDLKey sym : typed)
        key(sym);
    EXPECT_EQ(timeOf(digiClock.preset), "00:12:09");
    EXPECT_EQ(shownTime(), "00:12:09");
    EXPECT_EQ(timeOf(digiClock.digits), "00:00:00"); // the count waits for the set mode's end
}

// Asked first whether it acts (for the paced loop's wake-up), a key changes nothing.
TEST_F(FaceKeys, AskingWhetherAKeyActsChangesNothing)
{
    digiClock.toggleSetMode();
    for (SDLKey sym : {SDLK_5, SDLK_KP5, SDLK_BACKSPACE, SDLK_n, SDLK_TAB, SDLK_DELETE}) {
        EXPECT_EQ(windowTakesEvent(fake::keyDown(sym)), sym != SDLK_TAB && sym != SDLK_DELETE)
            << sym;
    }
    EXPECT_EQ(timeOf(digiClock.preset), "00:00:00");
    EXPECT_TRUE(digiClock.setMode);
}

// The first digit of a set mode starts a fresh entry; the digits after it go on from it, and
// the next set mode starts afresh again.
TEST_F(FaceKeys, EachSetModeIsTypedAfresh)
{
    setTime(digiClock.preset, "00:05:00");
    digiClock.toggleSetMode();
    frame();
    keys("130");
    EXPECT_EQ(timeOf(digiClock.preset), "00:01:30");
    digiClock.toggleSetMode();
    frame();
    digiClock.toggleSetMode();
    frame();
    keys("2");
    EXPECT_EQ(timeOf(digiClock.preset), "00:00:02");
}

// Set mode's end counts what was typed: 90 seconds are 00:01:30, and no more than 99:59:59.
TEST_F(FaceKeys, TheSetModesEndReadsTheTypedTimeAsATime)
{
    const struct {
        const char *typed, *count;
    } cases[] = {{"90", "00:01:30"}, {"9000", "01:30:00"}, {"999999", "99:59:59"},
                 {"1000", "00:10:00"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        digiClock.toggleSetMode();
        frame();
        keys(c.typed);
        digiClock.toggleSetMode();
        frame();
        EXPECT_EQ(timeOf(digiClock.preset), c.count);
        EXPECT_EQ(timeOf(digiClock.digits), c.count);
        EXPECT_EQ(shownTime(), c.count);
    }
}

// n: a new timer in set mode, shown as 00:00:00 to type into; Space starts it on a face that
// counted nothing, counting down from the time typed.
TEST_F(FaceKeys, ATenMinuteTimerIsNTheDigitsAndSpace)
{
    key(SDLK_n);
    EXPECT_TRUE(digiClock.setMode);
    EXPECT_FALSE(digiClock.countingUp); // the panel's title says so
    EXPECT_EQ(shownTime(), "00:00:00");
    keys("1000");
    EXPECT_EQ(shownTime(), "00:10:00");
    EXPECT_TRUE(digiClock.stopped);
    key(SDLK_SPACE);
    EXPECT_FALSE(digiClock.setMode);
    EXPECT_FALSE(digiClock.stopped);
    EXPECT_FALSE(digiClock.countingUp);
    EXPECT_EQ(timeOf(digiClock.preset), "00:10:00");
    after(1001);
    EXPECT_EQ(shownTime(), "00:09:59");
    EXPECT_FALSE(quit);
}

// Space with nothing typed starts nothing: the new timer is still being set.
TEST_F(FaceKeys, SpaceOnNothingTypedStartsNothing)
{
    key(SDLK_n);
    key(SDLK_SPACE);
    EXPECT_TRUE(digiClock.setMode);
    EXPECT_TRUE(digiClock.stopped);
    keys("5");
    key(SDLK_SPACE);
    EXPECT_FALSE(digiClock.stopped);
    EXPECT_EQ(timeOf(digiClock.digits), "00:00:05");
}

// Escape leaves the new timer unstarted and the face as it was; Escape after that quits.
TEST_F(FaceKeys, EscapeLeavesTheNewTimerAndThenQuits)
{
    setStartTimer(0, false);
    setTime(digiClock.preset, "00:03:00");
    digiClock.toggleDirection();
    digiClock.reset(); // a timer of three minutes, stopped
    key(SDLK_n);
    keys("45");
    key(SDLK_ESCAPE);
    EXPECT_FALSE(quit);
    EXPECT_FALSE(digiClock.setMode);
    EXPECT_TRUE(digiClock.stopped);
    EXPECT_FALSE(digiClock.countingUp);
    EXPECT_EQ(timeOf(digiClock.preset), "00:03:00");
    EXPECT_EQ(shownTime(), "00:03:00");
    key(SDLK_ESCAPE);
    EXPECT_TRUE(quit);
}

// The stopwatch, which has no place beside the face, goes on while a new timer is typed and
// shows as far as it got when Escape gives the face back.
TEST_F(FaceKeys, TheStopwatchGoesOnWhileANewTimerIsSet)
{
    key(SDLK_SPACE); // the fresh window's stopwatch
    after(3001);
    ASSERT_EQ(shownTime(), "00:00:03");
    key(SDLK_n);
    keys("2");
    after(5000);
    EXPECT_EQ(shownTime(), "00:00:02");
    key(SDLK_ESCAPE);
    EXPECT_FALSE(digiClock.stopped);
    EXPECT_TRUE(digiClock.countingUp);
    EXPECT_EQ(shownTime(), "00:00:08");
}

// The window closed while a new timer is set: the face has its count again, which goes on
// without the window as any running count does.
TEST_F(FaceKeys, ClosingTheWindowGivesTheFaceItsCountBack)
{
    key(SDLK_SPACE);
    after(2001);
    key(SDLK_n);
    keys("5");
    leaveWindowParts();
    EXPECT_FALSE(digiClock.setMode);
    EXPECT_FALSE(digiClock.stopped);
    EXPECT_TRUE(digiClock.countingUp);
    EXPECT_TRUE(takeRunningCount(digiClock).running);
    EXPECT_EQ(shownTime(), "00:00:02");
}

// An alarm's count, held off the face while a new timer is set, is aimed at its time again; one
// whose moment came meanwhile rings at once, as the alarm.
TEST_F(FaceKeys, AnAlarmsCountComesBackOrRingsLate)
{
    useZone("UTC");
    fake::wallTime = (long long)utc("2027-01-04 07:29:00") * 1000;
    const AlarmSetting seven30 = {7 * 3600 + 30 * 60, false, 9};
    setAlarm(seven30);
    long long moment = alarmMoment();
    ASSERT_NE(moment, 0);
    key(SDLK_n);
    keys("5");
    key(SDLK_ESCAPE);
    EXPECT_EQ(alarmMoment(), moment);
    EXPECT_EQ(shownTime(), "00:01:00");
    key(SDLK_n);
    fake::wallTime += 2 * 60 * 1000;
    fake::ticks += 2 * 60 * 1000;
    key(SDLK_ESCAPE);
    log += captureOutput(advanceClock);
    EXPECT_EQ(fake::plays.size(), 1u);
    EXPECT_STREQ(endingAlarmName(), "Alarm 07:30");
}

// A set mode the new timer's ended otherwise (the SET button) is over: the next set mode is the
// ordinary one, where Escape quits as ever.
TEST_F(FaceKeys, ANewTimerLeftBySetIsOver)
{
    key(SDLK_n);
    keys("30");
    digiClock.toggleSetMode(); // SET
    frame();
    EXPECT_EQ(timeOf(digiClock.digits), "00:00:30");
    digiClock.toggleSetMode();
    frame();
    key(SDLK_ESCAPE);
    EXPECT_TRUE(quit);
}

TEST_F(FaceKeys, DeleteStopsTheTimerShownAndTheFaceIsTheOrdinaryTimer)
{
    key(SDLK_DELETE); // nothing shown: nothing removed
    EXPECT_EQ(log, "");
    setStartTimer(300, true);
    after(2001);
    key(SDLK_DELETE);
    EXPECT_TRUE(digiClock.stopped);
    EXPECT_FALSE(digiClock.countingUp);
    EXPECT_EQ(shownTime(), "00:00:00");
    EXPECT_EQ(log, "The timer shown is removed.\n");
    key(SDLK_SPACE); // as ever: the ordinary timer
    EXPECT_FALSE(digiClock.stopped);
}

// Without the desktop options every one of these keys is as specified: n, the digits in set
// mode, Backspace, Tab and Delete do nothing; Space and Escape do as ever.
TEST_F(FaceKeys, WithoutTheDesktopOptionsTheKeysAreAsSpecified)
{
    options.unique = false;
    for (SDLKey sym : {SDLK_n, SDLK_1, SDLK_KP1, SDLK_BACKSPACE, SDLK_TAB, SDLK_DELETE, SDLK_t})
        EXPECT_FALSE(windowTakesEvent(fake::keyDown(sym))) << sym;
    key(SDLK_n);
    EXPECT_FALSE(digiClock.setMode);
    digiClock.toggleSetMode();
    keys("1000<");
    key(SDLK_TAB);
    key(SDLK_DELETE);
    EXPECT_EQ(timeOf(digiClock.preset), "00:00:00");
    EXPECT_TRUE(digiClock.setMode);
    EXPECT_EQ(log, "");
    key(SDLK_ESCAPE);
    EXPECT_TRUE(quit);
}

// --- with the timers beside the face -------------------------------------------------------

// The session's clock's list of timers, in a state folder of the test's own; each case runs in
// a process of its own, which keeps the list's watch and the worker's thread.
class BesideKeys : public FaceKeys {
protected:
    std::string home;
    void SetUp() override
    {
        FaceKeys::SetUp();
        char name[] = "/tmp/brindle-counts-XXXXXX";
        home = mkdtemp(name);
        setenv("XDG_STATE_HOME", home.c_str(), 1);
        fake::bootTime = 1000000;
        fake::wallTime = 1798761600000LL; // 2027-01-01
    }
    void TearDown() override
    {
        removeHome(home);
        FaceKeys::TearDown();
    }
    // One frame's share of the timers: the face's count mirrored, the ends taken.
    void tend() { log += captureOutput(tendRunningTimers); }
    // Each timer in the list, with its seconds left; "*" marks the face's.
    std::string listed()
    {
        std::string text;
        const TimerList &timers = besideTimers();
        for (int i = 0; i < timers.count; i++) {
            const RunningTimer &timer = timers.timers[i];
            long long left = timerLeftMs(timer, bootClockMs(), wallClockMs(), true);
            text += std::to_string((left + 999) / 1000) + timer.label +
                    (isShownTimer(timer, shownTimerEnd()) ? "*" : "") + " ";
        }
        return text;
    }
};

// n with the face's five minutes running: the new two minutes run beside it; Tab swaps the
// two; Delete removes the one shown and the other comes onto the face; Delete again leaves
// the face the ordinary timer.
TEST_F(BesideKeys, NTabAndDeleteWithTheTimersBeside)
{
    inChildProcess([this] {
        beginBesideTimers();
        setStartTimer(300, true);
        tend();
        ASSERT_EQ(listed(), "300* ");
        key(SDLK_n);
        keys("200");
        after(1000);
        tend();
        EXPECT_EQ(listed(), "299 "); // beside the face, where it rings should its end come
        key(SDLK_SPACE);
        tend();
        EXPECT_EQ(listed(), "299* 120 ");
        EXPECT_EQ(shownTime(), "00:04:59");
        EXPECT_NE(log.find("A timer of 00:02:00 runs beside the one shown.\n"), std::string::npos)
            << log;
        key(SDLK_TAB);
        tend();
        EXPECT_EQ(listed(), "299 120* ");
        EXPECT_EQ(shownTime(), "00:02:00");
        EXPECT_EQ(timeOf(digiClock.preset), "00:02:00");
        key(SDLK_TAB);
        tend();
        EXPECT_EQ(listed(), "299* 120 ");
        key(SDLK_DELETE);
        tend();
        EXPECT_EQ(listed(), "120* ");
        EXPECT_FALSE(digiClock.stopped);
        EXPECT_EQ(shownTime(), "00:02:00");
        key(SDLK_TAB); // no other to show
        EXPECT_EQ(listed(), "120* ");
        key(SDLK_DELETE);
        tend();
        EXPECT_EQ(listed(), "");
        EXPECT_TRUE(digiClock.stopped);
        EXPECT_EQ(shownTime(), "00:00:00");
        endBesideWork();
    });
}

// The stopwatch has no place in the list: while Tab shows a timer, the window holds it off the
// face and lists it in the panel; Tab, Delete or the window's closing give it the face again,
// counted on as far as it got.
TEST_F(BesideKeys, TabHoldsTheStopwatchOffTheFaceAndGivesItBack)
{
    inChildProcess([this] {
        beginBesideTimers();
        key(SDLK_SPACE); // the fresh window's stopwatch
        startBeside(60, "Tea", bootClockMs(), wallClockMs());
        startBeside(90, "", bootClockMs(), wallClockMs());
        after(2001);
        tend();
        char line[NOTE_LINE_SIZE];
        EXPECT_FALSE(heldCountLine(line, sizeof line));
        key(SDLK_TAB);
        tend();
        EXPECT_EQ(listed(), "58Tea* 88 ");
        ASSERT_TRUE(heldCountLine(line, sizeof line));
        EXPECT_STREQ(line, "00:00:02 Stopwatch");
        key(SDLK_TAB); // the other timer first, the stopwatch after it
        tend();
        EXPECT_EQ(listed(), "58Tea 88* ");
        after(3000);
        key(SDLK_TAB);
        tend();
        EXPECT_EQ(listed(), "55Tea 85 ");
        EXPECT_TRUE(digiClock.countingUp);
        EXPECT_FALSE(digiClock.stopped);
        EXPECT_EQ(shownTime(), "00:00:05");
        EXPECT_FALSE(heldCountLine(line, sizeof line));
        key(SDLK_TAB);
        key(SDLK_DELETE); // Tea goes; the next comes on, the stopwatch still held
        tend();
        EXPECT_EQ(listed(), "85* ");
        EXPECT_TRUE(heldCountLine(line, sizeof line));
        key(SDLK_DELETE); // and the stopwatch after it
        tend();
        EXPECT_EQ(listed(), "");
        EXPECT_TRUE(digiClock.countingUp);
        EXPECT_EQ(shownTime(), "00:00:05");
        startBeside(60, "", bootClockMs(), wallClockMs());
        key(SDLK_TAB);
        tend();
        EXPECT_EQ(listed(), "60* ");
        leaveWindowParts(); // the window closes
        EXPECT_TRUE(digiClock.countingUp);
        EXPECT_TRUE(takeRunningCount(digiClock).running);
        tend();
        EXPECT_EQ(listed(), "60 ");
        endBesideWork();
    });
}

// A new timer on a face that counts nothing goes on the face, its label in the list; the
// face's end is the list's, so it is listed once.
TEST_F(BesideKeys, ANewTimerOnAnIdleFaceIsTheFacesOwnInTheList)
{
    inChildProcess([this] {
        beginBesideTimers();
        key(SDLK_n);
        keys("45");
        key(SDLK_SPACE);
        tend();
        after(1001);
        tend();
        EXPECT_EQ(listed(), "44* ");
        EXPECT_EQ(shownTime(), "00:00:44");
        endBesideWork();
    });
}

} // namespace

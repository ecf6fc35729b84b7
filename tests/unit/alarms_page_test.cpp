// The alarms page: which keys it takes, the alarm chosen with Up and Down and kept in view, the
// choice as the list is read again, the mark behind the chosen row, and an alarm set from the
// page written to the list as the commands write it, the face given back as it was.
#include "support/harness.h"
#include "support/kept_files.h"

#include "alarm/kept_alarms.h"
#include "clock/clock.h"
#include "display/display.h"
#include "window/parts.h"
#include "window/window.h"

#include <stdlib.h>
#include <string>
#include <vector>

namespace {

class AlarmsPage : public RunningProgram {
protected:
    std::string home;
    AlarmList *list = new AlarmList{};
    static long long reads; // each read of the list at a moment of its own

    void SetUp() override
    {
        RunningProgram::SetUp();
        char name[] = "/tmp/brindle-page-XXXXXX";
        home = mkdtemp(name);
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    }
    void TearDown() override
    {
        closePrompt();
        closeAlarmsPage();
        endListWork();
        delete list;
        removeHome(home);
        unsetenv("XDG_CONFIG_HOME");
        RunningProgram::TearDown();
    }

    static KeptAlarm alarmAt(int hour, const char *label, bool on = true)
    {
        KeptAlarm alarm = {};
        alarm.timeOfDay = hour * 3600L;
        alarm.days = EVERY_DAY;
        alarm.on = on;
        snprintf(alarm.label, sizeof alarm.label, "%s", label);
        return alarm;
    }
    // The list as the session's clock hands it over after a read.
    void hand(const std::vector<KeptAlarm> &alarms)
    {
        *list = AlarmList{};
        for (const KeptAlarm &alarm : alarms)
            addAlarm(list, alarm);
        list->readMs = ++reads;
        showKeptAlarmsOnPage(*list);
    }
    void handCount(int count)
    {
        std::vector<KeptAlarm> alarms;
        for (int i = 0; i < count; i++)
            alarms.push_back(alarmAt(i, ("Alarm " + std::to_string(i + 1)).c_str()));
        hand(alarms);
    }
    static bool press(SDLKey sym, Uint16 unicode = 0)
    {
        SDL_keysym key = {};
        key.sym = sym;
        key.unicode = unicode;
        // As window/keys.cpp routes it: the prompt first, then the page.
        if (promptKey(key, false))
            return promptKey(key, true);
        bool takes = alarmsPageKey(key, false);
        if (takes)
            alarmsPageKey(key, true);
        return takes;
    }
    static void type(const char *text)
    {
        for (const char *c = text; *c; c++)
            press(SDLK_UNKNOWN, Uint16(*c));
    }
    bool marked(int row)
    {
        return screenPixel(PANEL_RIGHT - 1, panelLineY(row) + 7) ==
               SDL_MapRGB(screen->format, 232, 206, 166);
    }
};

long long AlarmsPage::reads = 0;

TEST_F(AlarmsPage, ItTakesOnlyItsKeyUntilShownThenItsOwnAndLeavesDigitsToTheTypedTime)
{
    handCount(2);
    EXPECT_FALSE(press(SDLK_DOWN));
    EXPECT_FALSE(press(SDLK_ESCAPE)) << "Escape off the page is the clock's";
    EXPECT_TRUE(press(SDLK_a));
    EXPECT_TRUE(alarmsPageShown());
    for (SDLKey sym : {SDLK_UP, SDLK_DOWN, SDLK_SPACE, SDLK_RETURN, SDLK_KP_ENTER, SDLK_n})
        EXPECT_TRUE(press(sym)) << sym;
    EXPECT_TRUE(settingAlarmTime());
    for (SDLKey sym : {SDLK_0, SDLK_7, SDLK_BACKSPACE, SDLK_f, SDLK_F12})
        EXPECT_FALSE(press(sym)) << sym << " is taken from the digits' typing or the clock";
    // Escape goes back a step at a time, and never reaches the clock, which would quit.
    EXPECT_TRUE(press(SDLK_ESCAPE));
    EXPECT_FALSE(settingAlarmTime());
    EXPECT_TRUE(alarmsPageShown());
    EXPECT_TRUE(press(SDLK_ESCAPE));
    EXPECT_FALSE(alarmsPageShown());
}

struct Choosing {
    const char *name;
    int alarms;
    std::vector<SDLKey> keys; // after a
    int chosen, first;
};

void PrintTo(const Choosing &c, std::ostream *os) { *os << c.name; }

const SDLKey D = SDLK_DOWN, U = SDLK_UP;
const Choosing choosings[] = {
    {"TheFirstIsChosenAtFirst", 3, {}, 1, 1},
    {"DownChoosesTheNext", 3, {D, D}, 3, 1},
    {"DownStopsAtTheLast", 3, {D, D, D, D}, 3, 1},
    {"UpStopsAtTheFirst", 3, {D, U, U}, 1, 1},
    {"NoAlarmNoChoice", 0, {D, U}, 0, 1},
    {"SixFit", 6, {D, D, D, D, D}, 6, 1},
    {"TheSeventhScrollsOne", 9, {D, D, D, D, D, D}, 7, 2},
    {"TheLastInViewAtTheBottom", 9, {D, D, D, D, D, D, D, D, D}, 9, 4},
    {"UpScrollsBackWhenItLeavesTheTop", 9, {D, D, D, D, D, D, D, D, U, U, U, U, U, U}, 3, 3},
    {"UpWithinTheViewDoesNotScroll", 9, {D, D, D, D, D, D, D, D, U, U}, 7, 4},
};

class PageChoice : public AlarmsPage, public ::testing::WithParamInterface<Choosing> {};

TEST_P(PageChoice, TheChosenOneStaysInViewAndIsMarked)
{
    const Choosing &c = GetParam();
    handCount(c.alarms);
    press(SDLK_a);
    for (SDLKey key : c.keys)
        press(key);
    EXPECT_EQ(chosenAlarm(), c.chosen);
    EXPECT_EQ(firstAlarmShown(), c.first);
    drawAlarmsPage();
    for (int row = 0; row < 6; row++)
        EXPECT_EQ(marked(row), c.chosen != 0 && row == c.chosen - c.first) << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(UpAndDown, PageChoice, ::testing::ValuesIn(choosings),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AlarmsPage, TheChoiceFollowsItsAlarmThroughAListReadAgain)
{
    hand({alarmAt(6, "A"), alarmAt(7, "B"), alarmAt(8, "C")});
    press(SDLK_a);
    press(SDLK_DOWN);
    ASSERT_EQ(chosenAlarm(), 2);
    // A command kept one before it, and switched it off: the same alarm, further down.
    hand({alarmAt(5, "New"), alarmAt(6, "A"), alarmAt(7, "B", false), alarmAt(8, "C")});
    EXPECT_EQ(chosenAlarm(), 3);
    // Removed by an editor: the choice stays where it stood.
    hand({alarmAt(5, "New"), alarmAt(6, "A"), alarmAt(8, "C")});
    EXPECT_EQ(chosenAlarm(), 3);
    hand({alarmAt(5, "New")});
    EXPECT_EQ(chosenAlarm(), 1);
    hand({});
    EXPECT_EQ(chosenAlarm(), 0);
}

// The whole path of "07:00 weekdays Work" but the time's digits, which the SET arrows or the
// typed digits set on the face: in the file as --add-alarm 7:00 --days weekdays --label Work
// writes it, the face out of set mode and counting on as it was.
TEST_F(AlarmsPage, AnAlarmSetFromThePageIsWrittenAsTheCommandWritesIt)
{
    hand({});
    const Sint8 nine[DIGIT_COUNT] = {0, 0, 0, 0, 9, 0}; // a count-down of 9 hours, running
    setPresetDigits(digiClock, nine);
    digiClock.countingUp = false;
    digiClock.reset();
    digiClock.stopped = false;
    press(SDLK_a);
    press(SDLK_n);
    ASSERT_TRUE(settingAlarmTime());
    EXPECT_TRUE(digiClock.setMode);
    EXPECT_EQ(secondsOfDigits(digiClock.preset), 0) << "the alarm's time starts at midnight";
    const Sint8 seven[DIGIT_COUNT] = {0, 0, 0, 0, 7, 0};
    setPresetDigits(digiClock, seven);
    press(SDLK_d);
    type("weekday");
    press(SDLK_RETURN);
    EXPECT_TRUE(promptOpen()) << "a bad days text was taken";
    EXPECT_STRNE(promptReason(), "");
    type("s");
    press(SDLK_RETURN);
    EXPECT_FALSE(promptOpen());
    press(SDLK_t);
    type("Work");
    press(SDLK_RETURN);
    EXPECT_EQ(fileText(home + "/brindle-alarm-clock/alarms"), "") << "written before Enter";
    press(SDLK_RETURN);
    EXPECT_FALSE(settingAlarmTime());
    EXPECT_FALSE(digiClock.setMode);
    EXPECT_FALSE(digiClock.stopped) << "the face's count was left stopped";
    EXPECT_EQ(secondsOfDigits(digiClock.preset), 9 * 3600L) << "the face's preset is lost";
    EXPECT_EQ(chosenAlarm(), 1);
    endListWork();
    EXPECT_EQ(fileText(home + "/brindle-alarm-clock/alarms"),
              "brindle-alarm-clock alarms 1\n07:00 weekdays on Work\n");
}

TEST_F(AlarmsPage, LabelsTheListCannotKeepAreRefusedAndNothingIsWritten)
{
    hand({alarmAt(6, "Kept")});
    press(SDLK_a);
    press(SDLK_t);
    ASSERT_TRUE(promptOpen());
    EXPECT_STREQ(promptText(), "Kept") << "the label to edit";
    type("   ");
    press(SDLK_RETURN);
    EXPECT_TRUE(promptOpen());
    EXPECT_STREQ(promptReason(), "A label takes some text, not spaces alone.");
    press(SDLK_ESCAPE);
    endListWork();
    EXPECT_EQ(fileText(home + "/brindle-alarm-clock/alarms"), "");
}

} // namespace

namespace {

// The page showed an alarm an editor has removed since: Space and Delete on it write nothing,
// and are no failure to say; the alarm the editor left is untouched.
TEST_F(AlarmsPage, AnAlarmGoneFromTheFileMeanwhileIsLeftAsTheFileHasIt)
{
    const std::string folder = home + "/brindle-alarm-clock", path = folder + "/alarms";
    const std::string edited = "brindle-alarm-clock alarms 1\n# mine\n08:00 daily on Other\n";
    writeFileText(folder, path, edited);
    hand({alarmAt(6, "Gone"), alarmAt(8, "Other")});
    press(SDLK_a);
    press(SDLK_SPACE);
    press(SDLK_DELETE);
    endListWork();
    EXPECT_EQ(fileText(path), edited);
    EXPECT_FALSE(takeListChangeFailed());
    // The one that is there is switched as shown, the foreign line kept.
    press(SDLK_SPACE);
    endListWork();
    EXPECT_EQ(fileText(path), "brindle-alarm-clock alarms 1\n# mine\n08:00 daily off Other\n");
}

} // namespace

namespace {

// The window closes while an alarm is being set: the face's running count-down is given back
// running, with its own preset, before the count is taken to go on without the window.
TEST_F(AlarmsPage, AWindowClosedWhileAnAlarmIsSetGivesTheFaceBack)
{
    hand({});
    const Sint8 ten[DIGIT_COUNT] = {0, 0, 0, 1, 0, 0};
    setPresetDigits(digiClock, ten);
    digiClock.countingUp = false;
    digiClock.reset();
    digiClock.stopped = false;
    press(SDLK_a);
    press(SDLK_n);
    ASSERT_TRUE(digiClock.setMode);
    leaveAlarmSetting();
    EXPECT_FALSE(settingAlarmTime());
    EXPECT_FALSE(digiClock.setMode);
    EXPECT_FALSE(digiClock.stopped);
    EXPECT_TRUE(takeRunningCount(digiClock).running);
    EXPECT_EQ(secondsOfDigits(digiClock.preset), 600L);
}

} // namespace

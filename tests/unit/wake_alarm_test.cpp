// --wake-up: while a count-down runs, a waking timer is armed for the moment it ends, on the
// boot clock; every change of that moment moves it, a stop disarms it. The system may refuse it:
// one line on standard error, and the clock is the same as without the option.
#include "support/clock_helpers.h"
#include "support/harness.h"

#include "app/app.h"
#include "display/display.h"

#include <errno.h>

#include <string>
#include <vector>

namespace {

const Uint64 BOOT_START = 7000000; // boot clock (ms) when the test begins
const Uint32 TICK_START = 5000;    // tick count at the same moment
const Uint64 END_OF_TEN = 10 * 1000 + 1000 + 1; // ten seconds shown, then the end's step

using Call = fake::AlarmCall;

// One thing the user or the machine does, then a frame.
struct Step {
    enum Kind {
        KEY,     // a key press: arg is the SDLKey
        SET,     // a click on the SET button
        PRESET,  // in set mode: the preset becomes `text`
        AWAKE,   // arg ms pass on both clocks
        ASLEEP,  // arg ms pass on the boot clock alone: a suspend
    } kind;
    Uint64 arg;
    const char *text;
};

Step key(SDLKey k) { return {Step::KEY, Uint64(k), nullptr}; }
Step awake(Uint64 ms) { return {Step::AWAKE, ms, nullptr}; }
Step asleep(Uint64 ms) { return {Step::ASLEEP, ms, nullptr}; }
const Step SET_CLICK = {Step::SET, 0, nullptr};
Step preset(const char *hhmmss) { return {Step::PRESET, 0, hhmmss}; }
const Step SPACE = key(SDLK_SPACE);

Call created() { return {Call::CREATE, 0}; }
Call armed(Uint64 afterStart) { return {Call::ARM, BOOT_START + afterStart}; }
Call disarmed() { return {Call::DISARM, 0}; }

struct Operations {
    const char *name;
    bool wakeUp;
    bool countingDown; // from 00:00:10, stopped, before the steps
    std::vector<Step> steps;
    std::vector<Call> calls;
    size_t rings;
};

void PrintTo(const Operations &o, std::ostream *os) { *os << o.name; }

const Operations operations[] = {
    {"AStartArmsItForTheEnd", true, true, {SPACE}, {created(), armed(END_OF_TEN)}, 0},
    {"StepsLeaveItWhereItIs", true, true, {SPACE, awake(1001), awake(1500), awake(999)},
     {created(), armed(END_OF_TEN)}, 0},
    {"AStopDisarmsIt", true, true, {SPACE, awake(3500), SPACE},
     {created(), armed(END_OF_TEN), disarmed()}, 0},
    // Stopped at 3.5 s, with 00:00:07 shown; started again at 5 s: seven seconds and the end.
    {"AStartAfterAStopArmsItAnew", true, true, {SPACE, awake(3500), SPACE, awake(1500), SPACE},
     {created(), armed(END_OF_TEN), disarmed(), armed(5000 + 7000 + 1001)}, 0},
    {"AResetWhileRunningMovesIt", true, true, {SPACE, awake(3500), key(SDLK_r)},
     {created(), armed(END_OF_TEN), armed(3500 + END_OF_TEN)}, 0},
    {"AResetWhileStoppedArmsNothing", true, true, {key(SDLK_r), awake(2000), key(SDLK_r)}, {}, 0},
    {"CountingUpDisarmsIt", true, true, {SPACE, awake(2500), key(SDLK_RETURN)},
     {created(), armed(END_OF_TEN), disarmed()}, 0},
    {"SetModeStopsTheClockAndDisarmsIt", true, true, {SPACE, awake(1200), SET_CLICK},
     {created(), armed(END_OF_TEN), disarmed()}, 0},
    {"ANewPresetMovesTheNextStart", true, true,
     {SET_CLICK, preset("00:25:00"), SET_CLICK, awake(400), SPACE},
     {created(), armed(400 + 25 * 60 * 1000 + 1001)}, 0},
    {"TheEndDisarmsItAndRingsOnce", true, true, {SPACE, awake(END_OF_TEN - 1), awake(1)},
     {created(), armed(END_OF_TEN), disarmed()}, 1},
    {"ASuspendPastTheEndRingsOnceOnWaking", true, true, {SPACE, awake(1500), asleep(60000)},
     {created(), armed(END_OF_TEN), disarmed()}, 1},
    {"ASuspendShortOfTheEndLeavesIt", true, true, {SPACE, asleep(6000), awake(2100)},
     {created(), armed(END_OF_TEN)}, 0},
    {"AStopwatchNeverTouchesIt", true, false, {SPACE, awake(5000), SPACE}, {}, 0},
    {"WithoutTheOptionNothing", false, true, {SPACE, awake(3000), SPACE, SPACE, awake(9000)},
     {}, 1},
};

class WakeAlarm : public RunningProgram {
protected:
    void SetUp() override
    {
        RunningProgram::SetUp();
        fake::bootTime = BOOT_START;
        fake::ticks = TICK_START;
    }
    std::string log; // what the frames printed
    void frame()
    {
        log += captureOutput([] { runFrame(); });
    }
    void press(SDLKey k)
    {
        fake::queuedEvents.push_back(fake::keyDown(k));
        frame();
    }
    void clickSet()
    {
        fake::queuedEvents.push_back(
            fake::buttonDown(SDL_BUTTON_LEFT, SET_BUTTON_PLACE.x + 5, SET_BUTTON_PLACE.y + 5));
        frame();
    }
    // From the starting state: 00:00:10 counting down, stopped.
    void countDownFromTen()
    {
        setTime(digiClock.preset, "00:00:10");
        press(SDLK_RETURN);
        press(SDLK_r);
        ASSERT_EQ(shownTime(), "00:00:10");
    }
    void run(const Step &step)
    {
        switch (step.kind) {
        case Step::KEY:
            return press(SDLKey(step.arg));
        case Step::SET:
            return clickSet();
        case Step::PRESET:
            setTime(digiClock.preset, step.text);
            digiClock.renderDigits();
            return frame();
        case Step::AWAKE:
            fake::ticks += Uint32(step.arg);
            fake::bootTime += step.arg;
            return frame();
        case Step::ASLEEP:
            fake::bootTime += step.arg;
            return frame();
        }
    }
};

std::string describe(const std::vector<Call> &calls)
{
    const char *names[] = {"create", "arm", "disarm"};
    std::string text;
    for (const auto &c : calls)
        text += std::string(names[c.kind]) +
                (c.kind == Call::ARM ? " at start+" + std::to_string(c.at - BOOT_START) : "") +
                "; ";
    return text;
}

class WakeAlarmOperations : public WakeAlarm, public ::testing::WithParamInterface<Operations> {};

TEST_P(WakeAlarmOperations, ArmOnlyWhatTheCountDownEndsAt)
{
    const Operations &row = GetParam();
    options.wakeUp = row.wakeUp;
    options.countSuspend = true;
    if (row.countingDown)
        countDownFromTen();
    ::testing::internal::CaptureStderr();
    for (const Step &step : row.steps)
        run(step);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(describe(fake::alarmCalls), describe(row.calls));
    EXPECT_EQ(fake::plays.size(), row.rings);
}

INSTANTIATE_TEST_SUITE_P(WakeAlarm, WakeAlarmOperations, ::testing::ValuesIn(operations),
                         [](const auto &info) { return std::string(info.param.name); });

// A refusal is said once, in words that tell the user why, and the clock goes on as without
// the option: it counts, ends and rings; the waking clock is not asked again.
struct Refusal {
    const char *name;
    int createError;
    int armError;
    const char *why;
};

void PrintTo(const Refusal &r, std::ostream *os) { *os << r.name; }

const Refusal refusals[] = {
    {"NoCapability", EPERM, 0, "this session may not set waking alarms (it lacks CAP_WAKE_ALARM)"},
    {"NoWakingClock", EINVAL, 0, "this computer has no clock that can wake it"},
    {"NoWakingClockWhenArmed", 0, 524, "this computer has no clock that can wake it"},
    {"NotSupportedWhenArmed", 0, EOPNOTSUPP, "this computer has no clock that can wake it"},
    {"AnyOtherError", EMFILE, 0, "Too many open files"},
};

class WakeAlarmRefused : public WakeAlarm, public ::testing::WithParamInterface<Refusal> {};

TEST_P(WakeAlarmRefused, OneLineAndTheTimerRingsAsEver)
{
    const Refusal &row = GetParam();
    options.wakeUp = options.countSuspend = true;
    fake::alarmCreateError = row.createError;
    fake::alarmArmError = row.armError;
    countDownFromTen();
    ::testing::internal::CaptureStderr();
    for (const Step &step : {SPACE, awake(2000), SPACE, SPACE, awake(END_OF_TEN)})
        run(step);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string("brindle-alarm-clock: --wake-up: the computer will not be woken for "
                          "the timer's end: ") + row.why + "\n");
    EXPECT_EQ(log, "");
    size_t expected = row.createError != 0 ? 1 : 2; // created, then refused when armed
    EXPECT_EQ(fake::alarmCalls.size(), expected) << describe(fake::alarmCalls);
    EXPECT_TRUE(digiClock.stopped);
    EXPECT_EQ(shownTime(), "00:00:00");
    EXPECT_EQ(fake::plays.size(), 1u);
    EXPECT_STREQ(note.lines[0], "Timer has reached 0.");
}

INSTANTIATE_TEST_SUITE_P(WakeAlarm, WakeAlarmRefused, ::testing::ValuesIn(refusals),
                         [](const auto &info) { return std::string(info.param.name); });

// Waking for the end needs the time asleep to count.
TEST(WakeUpOption, ImpliesCountSuspendAndTakesNoValue)
{
    resetProgramState();
    std::string words[] = {"brindle-alarm-clock", "--wake-up"};
    char *argv[] = {&words[0][0], &words[1][0], nullptr};
    int status = -1;
    ASSERT_TRUE(readCommandLine(2, argv, &status));
    EXPECT_TRUE(options.wakeUp);
    EXPECT_TRUE(options.countSuspend);

    resetProgramState();
    std::string valued[] = {"brindle-alarm-clock", "--wake-up=yes"};
    char *argv2[] = {&valued[0][0], &valued[1][0], nullptr};
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(readCommandLine(2, argv2, &status));
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 64);
    EXPECT_NE(err.find("no value is taken by '--wake-up=yes'"), std::string::npos) << err;
    resetProgramState();
}

} // namespace

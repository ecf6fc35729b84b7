// The run as main drives it, and the frame loop's event dispatch: one event per frame, the
// key table, and the events that must change nothing.
#include "support/clock_helpers.h"
#include "support/harness.h"

#include "app/app.h"
#include "display/display.h"
#include "engine/engine.h"

namespace {

// The log of a whole run in order: engine start, subsystems, video, media, shutdown. Both endings
// are held to this same list, so a message or picture added to the program needs its entry here at
// the right place.
const std::vector<std::string> normalRun = {
    "", "Starting the engine. Vroom, vroom.",
    "", "Starting SDL.", "SDL initalized.",
    "", "Starting the audio system.", "SDL_mixer initalized.", "Freq=44100", "Frmt=AUDIO_S16LSB",
    "Channels=2", "All channels allocated successfully.",
    "", "Starting SDL_ttf.", "SDL_ttf initalized.",
    "", "Engine started.",
    "", "Setting up video...", "Video setup.", "Width=640,Height=480,BPP=%s",
    "",
    "Loaded media/BG.png.", "Loaded media/colon.png.", "Loaded media/cover.png.",
    "Loaded media/second.png.", "Loaded media/secondhand_cover.png.", "Loaded media/arrow_up.png.",
    "Loaded media/arrow_down.png.", "Loaded media/light_on.png.", "Loaded media/button_on.png.",
    "Loaded media/button_off.png.", "Loaded media/logo.png.",
    "All textures loaded.", "Loaded fonts.", "All resources loaded.",
    "", "SDL_ttf shutdown.", "SDL_mix closed.", "SDL closed.",
};

using Run = ProgramAtRest;

// The name becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores.
struct Ending {
    const char *name;
    SDL_Event event;
};

// GoogleTest finds this by argument type and prints the row's name; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const Ending &s, std::ostream *os) { *os << s.name; }

class RunEnding : public Run, public ::testing::WithParamInterface<Ending> {};

TEST_P(RunEnding, EndsAfterTheFrameThatPolledItWithTheFullLog)
{
    // One event is taken per frame, so F is handled in the first frame and the ending in the
    // second. The last F must stay queued: a further frame would take it and switch the overlay
    // off again, which both final checks would notice.
    fake::queuedEvents = {fake::keyDown(SDLK_f), GetParam().event, fake::keyDown(SDLK_f)};
    int status = -1;
    std::string log = captureOutput([&] { status = runAlarmClock(); });
    EXPECT_EQ(status, EXIT_NORMAL);
    expectLog(log, normalRun);
    EXPECT_TRUE(showInfo) << "the first frame ran";
    EXPECT_EQ(fake::queuedEvents.size(), 1u) << "no frame ran after the quitting one";
}

SDL_Event closeRequest()
{
    SDL_Event e = {};
    // SDL_Event is a union whose members all begin with the type, so both names write the same
    // byte.
    e.type = e.quit.type = SDL_QUIT;
    return e;
}

INSTANTIATE_TEST_SUITE_P(Loop, RunEnding,
                         ::testing::Values(Ending{"Escape", fake::keyDown(SDLK_ESCAPE)},
                                           Ending{"CloseRequest", closeRequest()}),
                         [](const auto &info) { return std::string(info.param.name); });

class Dispatch : public RunningProgram {
protected:
    void queue(SDL_Event e) { fake::queuedEvents.push_back(e); }
};

TEST_F(Dispatch, QueuedEventsAreTakenOnePerFrameInOrder)
{
    // Two F presses around an Enter: had the first frame taken more than one event, Enter would
    // have turned the direction already, or the second F would have hidden the overlay again.
    queue(fake::keyDown(SDLK_f));
    queue(fake::keyDown(SDLK_RETURN));
    queue(fake::keyDown(SDLK_f));
    runFrame();
    EXPECT_TRUE(showInfo);
    EXPECT_TRUE(digiClock.countingUp);
    runFrame();
    EXPECT_TRUE(showInfo);
    EXPECT_FALSE(digiClock.countingUp);
    runFrame();
    EXPECT_FALSE(showInfo);
}

// Only the type changes and the key stays in place, so a released R would still reset the clock if
// the dispatch looked at the key alone.
SDL_Event withType(SDL_Event e, Uint8 type)
{
    e.type = type;
    return e;
}

// The pointer is placed inside the set button, so motion mistaken for a click would show as a
// change of set mode.
SDL_Event motion()
{
    SDL_Event e = {};
    e.type = e.motion.type = SDL_MOUSEMOTION;
    e.motion.x = Uint16(SET_BUTTON_PLACE.x + 5);
    e.motion.y = Uint16(SET_BUTTON_PLACE.y + 5);
    return e;
}

SDL_Event shifted(SDLKey key)
{
    SDL_Event e = fake::keyDown(key);
    e.key.keysym.mod = KMOD_LSHIFT;
    return e;
}

TEST_F(Dispatch, OtherEventsUseUpTheirFrameAndChangeNothing)
{
    // A time other than zero, so that a reset by mistake can be seen. The digits are rendered
    // again because the shown time is compared below.
    setTime(digiClock.digits, "00:00:42");
    digiClock.renderDigits();
    const SDL_Event nothing[] = {
        withType(fake::keyDown(SDLK_r), SDL_KEYUP), motion(),
        fake::buttonDown(SDL_BUTTON_RIGHT, SET_BUTTON_PLACE.x + 5, SET_BUTTON_PLACE.y + 5),
        fake::buttonDown(SDL_BUTTON_MIDDLE, SET_BUTTON_PLACE.x + 5, SET_BUTTON_PLACE.y + 5),
        fake::keyDown(SDLK_a), fake::keyDown(SDLK_KP_ENTER), fake::keyDown(SDLK_q),
    };
    for (const SDL_Event &e : nothing)
        queue(e);
    // A last event that does have an effect, to show that the ones before it did not block the
    // queue.
    queue(fake::keyDown(SDLK_f));
    for (size_t i = 0; i < sizeof nothing / sizeof nothing[0]; i++) {
        runFrame();
        // Eight events are queued, seven idle ones and the F. After the first frame (i = 0) seven
        // are left, after the seventh (i = 6) one, the F.
        EXPECT_EQ(fake::queuedEvents.size(), sizeof nothing / sizeof nothing[0] - i);
    }
    EXPECT_FALSE(quit);
    EXPECT_FALSE(showInfo);
    EXPECT_FALSE(digiClock.setMode);
    EXPECT_TRUE(digiClock.stopped);
    EXPECT_TRUE(digiClock.countingUp);
    EXPECT_EQ(shownTime(), "00:00:42");
    runFrame();
    EXPECT_TRUE(showInfo);
}

TEST_F(Dispatch, ShiftedRResetsLikeR)
{
    // Starts from a time other than zero, or the reset would leave nothing to see.
    setTime(digiClock.digits, "00:00:42");
    digiClock.renderDigits();
    queue(shifted(SDLK_r));
    runFrame();
    EXPECT_EQ(shownTime(), "00:00:00");
}

TEST_F(Dispatch, SpaceMovesClockAndHandTogetherOutsideSetMode)
{
    // Each value is the state expected after the press: the first Space starts the clock, the
    // second stops it, the third starts it again. Clock and hand keep separate flags, so both are
    // checked every time for drifting apart.
    for (bool running : {true, false, true}) {
        queue(fake::keyDown(SDLK_SPACE));
        handleEvent();
        EXPECT_EQ(digiClock.stopped, !running);
        EXPECT_EQ(secondHand.frozen, !running);
    }
}

TEST_F(Dispatch, FrameDrawsWithoutAllocatingTextWhenNothingChanges)
{
    // One frame first, so that anything still to be rendered after the start is done before the
    // surfaces are noted.
    runFrame();
    SDL_Surface *digits = digitSurface[0];
    SDL_Surface *count = fpsText;
    SDL_Surface *hand = secondHandRotated;
    fake::freedSurfaces.clear();
    for (int i = 0; i < 10; i++)
        runFrame();
    // Comparing pointers is not enough, since a new surface can land at the address of a freed
    // one; the record of freed surfaces settles it.
    EXPECT_TRUE(fake::freedSurfaces.empty());
    EXPECT_EQ(digitSurface[0], digits);
    EXPECT_EQ(fpsText, count);
    EXPECT_EQ(secondHandRotated, hand);
}

} // namespace

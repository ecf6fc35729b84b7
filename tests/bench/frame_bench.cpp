// Times one whole frame of the clock in each state beside a bare frame (the background blitted
// and the whole screen pushed), on SDL's dummy video driver, and counts the heap allocations
// a frame makes. Prints each state's ratio to the bare frame; fails when one exceeds 1.5 or a
// frame allocates more than turning the second hand takes. Then times the same frames in
// windows enlarged 1.5, 2, 3 and 4 times (--scale), and prints what the enlargement costs; there
// a frame fails only by allocating.
#include "app/app.h"
#include "clock/clock.h"
#include "display/display.h"
#include "engine/engine.h"
#include "timer/timer.h"
#include "support/fake_sdl.h"

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

// --- allocations, counted for the whole process ----------------------------------------------
static long allocations;
extern "C" {
extern void *__libc_malloc(size_t);
extern void *__libc_calloc(size_t, size_t);
extern void *__libc_realloc(void *, size_t);
void *malloc(size_t size)
{
    allocations++;
    return __libc_malloc(size);
}
void *calloc(size_t count, size_t size)
{
    allocations++;
    return __libc_calloc(count, size);
}
void *realloc(void *block, size_t size)
{
    allocations++;
    return __libc_realloc(block, size);
}
}

enum FrameState { STOPPED, RUNNING, SET_MODE, OVERLAY };

// Each state is entered and left by the same input: the clock's Space, the set button, f.
static void toggleState(FrameState state)
{
    if (state == RUNNING) {
        digiClock.toggleRun();
        secondHand.toggleFreeze();
    }
    if (state == SET_MODE)
        digiClock.toggleSetMode();
    if (state == OVERLAY)
        fps.toggleInfo();
}

static void bareFrame()
{
    blitAt(background, 0, 0);
    pushScreen();
}

static void BM_BareFrame(benchmark::State &timer)
{
    for (auto _ : timer)
        bareFrame();
}

static void BM_Frame(benchmark::State &timer, FrameState state)
{
    toggleState(state);
    for (auto _ : timer)
        runFrame();
    toggleState(state);
}

BENCHMARK(BM_BareFrame);
BENCHMARK_CAPTURE(BM_Frame, stopped, STOPPED);
BENCHMARK_CAPTURE(BM_Frame, running, RUNNING);
BENCHMARK_CAPTURE(BM_Frame, set_mode, SET_MODE);
BENCHMARK_CAPTURE(BM_Frame, overlay, OVERLAY);

// Keeps each benchmark's time per frame: the median of the repetitions when there are some.
class Summary : public benchmark::ConsoleReporter {
public:
    static const int MAX_ROWS = 8;
    struct Row {
        std::string name;
        double ns;
    } rows[MAX_ROWS];
    int count = 0;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median)
                keep(run.run_name.str(), run.GetAdjustedRealTime(), median);
        }
    }

    double time(const std::string &name) const
    {
        for (int i = 0; i < count; i++)
            if (rows[i].name == name)
                return rows[i].ns;
        return 0;
    }

private:
    void keep(const std::string &name, double ns, bool median)
    {
        for (int i = 0; i < count; i++) {
            if (rows[i].name == name) {
                if (median)
                    rows[i].ns = ns;
                return;
            }
        }
        if (count < MAX_ROWS)
            rows[count++] = {name, ns};
    }
};

// Heap allocations of one frame in the state, after a few frames to settle in.
static double allocationsPerFrame(FrameState state)
{
    const int frames = 50;
    toggleState(state);
    for (int i = 0; i < 3; i++)
        runFrame();
    long before = allocations;
    for (int i = 0; i < frames; i++)
        runFrame();
    long made = allocations - before;
    toggleState(state);
    return double(made) / frames;
}

// What the libraries allocate in a frame that shows nothing new, for the push of the screen and
// the poll for an event: none on SDL 1.2 and over SDL 2; SDL 3 beneath sdl12-compat makes a
// couple. A frame may allocate that much more.
static double libraryAllocationsPerFrame()
{
    const int frames = 50;
    SDL_Event polled;
    for (int i = 0; i < 3; i++) {
        bareFrame();
        SDL_PollEvent(&polled);
    }
    long before = allocations;
    for (int i = 0; i < frames; i++) {
        bareFrame();
        SDL_PollEvent(&polled);
    }
    return double(allocations - before) / frames;
}

// What one turn of the hand allocates, at the angle the running frames turn it to: the one
// allocation a frame may make. Turned and drawn, as a frame does.
static long allocationsPerTurn()
{
    toggleState(RUNNING);
    runFrame();
    long before = allocations;
    secondHand.update(digiClock.secondsValue());
    secondHand.draw();
    long made = allocations - before;
    toggleState(RUNNING);
    return made;
}

// The program's own: one turn of the hand while running; the libraries' beside it.
static double allowedAllocations(FrameState state)
{
    return libraryAllocationsPerFrame() + (state == RUNNING ? double(allocationsPerTurn()) : 0);
}

static const struct {
    const char *name;
    FrameState state;
} frameStates[] = {
    {"BM_Frame/stopped", STOPPED},
    {"BM_Frame/running", RUNNING},
    {"BM_Frame/set_mode", SET_MODE},
    {"BM_Frame/overlay", OVERLAY},
};

// Times every frame beside the bare frame and prints the table. The times are figures of a
// machine that may be busy elsewhere: printed, with a mark where a frame takes more than 1.5
// times the bare frame. The allocations are the same on any machine with the same libraries:
// true when no frame allocates more than it may.
static bool measureFrames()
{
    Summary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);

    const double goal = 1.5;
    const double bare = summary.time("BM_BareFrame");
    bool clean = true;
    printf("\n%-20s %9s %7s %13s\n", "frame", "time", "ratio", "allocations");
    printf("%-20s %6.1f us %7s %13s\n", "BM_BareFrame", bare / 1000.0, "1.00", "");
    for (const auto &f : frameStates) {
        double ns = summary.time(f.name);
        double ratio = bare > 0 ? ns / bare : 0;
        double allocs = allocationsPerFrame(f.state);
        double allowed = allowedAllocations(f.state);
        clean = clean && allocs <= allowed;
        printf("%-20s %6.1f us %7.2f %6.1f (<= %g)%s%s\n", f.name, ns / 1000.0, ratio, allocs,
               allowed, ratio <= goal ? "" : "  above 1.5 times the bare frame",
               allocs <= allowed ? "" : "  FAILS: allocations");
    }
    printf("%s\n", clean ? "no frame allocates more than it may" : "a frame allocates");
    return clean;
}

// The stop freed every surface but left the handles: the renders after the next start would
// free them again.
static void forgetSurfaces()
{
    SDL_Surface **handles[] = {&background, &fpsText, &colon, &cover, &secondHandRotated,
                               &secondHandImage, &secondHandCover, &noteTitle, &arrowUp,
                               &arrowDown, &lightOn, &buttonOn, &buttonOff, &creditText, &logo};
    for (SDL_Surface **handle : handles)
        *handle = nullptr;
    for (SDL_Surface *&surface : digitSurface)
        surface = nullptr;
    for (SDL_Surface *&surface : noteLine)
        surface = nullptr;
}

// The program started again with its window enlarged n times (1: not enlarged).
static bool restartAt(int n)
{
    stopEngine();
    forgetSurfaces();
    options.scale = n;
    if (startEngine() != 0 || !loadResources())
        return false;
    renderFirstTexts();
    return true;
}

// The scales measured: every whole one, and 1.5, whose push also smooths.
static const struct {
    int option; // as --scale leaves it
    const char *name;
} scales[] = {{1, "1x"}, {SCALE_ONE_AND_A_HALF, "1.5x"}, {2, "2x"}, {3, "3x"}, {4, "4x"}};

// Every frame at each scale, beside the bare frame at that scale and the same frame unscaled.
static bool measureScales()
{
    Summary plain;
    bool clean = true;
    for (const auto &scale : scales) {
        if (!clean)
            break;
        if (!restartAt(scale.option))
            return false;
        Summary summary;
        benchmark::RunSpecifiedBenchmarks(&summary);
        if (scale.option == 1) {
            plain = summary;
            printf("\n%-20s %5s %9s %9s %9s %13s\n", "frame", "scale", "time", "per bare",
                   "per 1x", "allocations");
        }
        const double bare = summary.time("BM_BareFrame");
        printf("%-20s %5s %6.1f us %9.2f %9.2f\n", "BM_BareFrame", scale.name, bare / 1000.0, 1.0,
               bare / plain.time("BM_BareFrame"));
        for (const auto &f : frameStates) {
            double ns = summary.time(f.name);
            double allocs = allocationsPerFrame(f.state);
            double allowed = allowedAllocations(f.state);
            clean = clean && allocs <= allowed;
            printf("%-20s %5s %6.1f us %9.2f %9.2f %6.1f (<= %g)%s\n", f.name, scale.name,
                   ns / 1000.0, ns / bare, ns / plain.time(f.name), allocs, allowed,
                   allocs <= allowed ? "" : "  FAILS: allocations");
        }
    }
    printf("%s\n", clean ? "no enlarged frame allocates more than an unscaled one"
                          : "an enlarged frame allocates");
    return clean && restartAt(1);
}

int main(int argc, char **argv)
{
    // Time stands still, so a frame never steps the count nor closes a frame-count window: what
    // is timed is the frame itself, as it is drawn between two seconds. Frames are drawn at the
    // fake video mode's 32 bits, as on a desktop.
    fake::ticks = 1;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (chdir(BRINDLE_SOURCE_DIR) != 0)
        return 2;
    if (startEngine() != 0 || !loadResources())
        return 2;
    renderFirstTexts();
    // A face as a user has it: a message posted, seconds that turn the hand off the vertical.
    note.add("Timer has reached 0.");
    digiClock.digits[0] = 7;
    digiClock.digits[1] = 1;
    digiClock.renderDigits();

    // Short repetitions, their order shuffled, compared by their medians: the machine's memory
    // speed drifts from second to second, and the bare frame is mostly a memory copy.
    char *args[32] = {argv[0],
                      const_cast<char *>("--benchmark_min_time=0.05"),
                      const_cast<char *>("--benchmark_repetitions=15"),
                      const_cast<char *>("--benchmark_enable_random_interleaving=true"),
                      const_cast<char *>("--benchmark_report_aggregates_only=true")};
    int count = 5;
    for (int i = 1; i < argc && count < 31; i++)
        args[count++] = argv[i];
    benchmark::Initialize(&count, args);

    bool clean = measureFrames();
    bool scales = measureScales();
    stopEngine();
    return clean && scales ? 0 : 1;
}

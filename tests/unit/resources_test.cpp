// Loading the media: the log of a full load, the first missing file of every group ending the
// load where it should, and the release after a partial load freeing just what was loaded.
#include "support/harness.h"

#include "app/app.h"
#include "engine/engine.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// The order here is the order of the load, and the expectations lean on it: an index is also the
// number of pictures logged before that one. With media/cover.png at index 2, its failure is
// expected after two "Loaded" lines. Index 5, the up arrow, has a special case in missingFiles(),
// so moving entries means changing that too.
const char *const picturePaths[] = {
    "media/BG.png", "media/colon.png", "media/cover.png", "media/second.png",
    "media/secondhand_cover.png", "media/arrow_up.png", "media/arrow_down.png",
    "media/light_on.png", "media/button_on.png", "media/button_off.png", "media/logo.png",
};
const char *const fontPaths[] = {
    "media/DS_DIGI.TTF", "media/LiberationSans-Bold.ttf", "media/LiberationSans-Regular.ttf",
};
const char *const soundPaths[] = {"media/beep.wav", "media/ring.wav"};

std::string loadedLine(const char *path) { return std::string("Loaded ") + path + "."; }

// Every picture's line, then each group's.
std::vector<std::string> fullLoadLog()
{
    std::vector<std::string> log;
    for (const char *path : picturePaths)
        log.push_back(loadedLine(path));
    log.insert(log.end(), {"All textures loaded.", "Loaded fonts.", "All resources loaded."});
    return log;
}

// A working folder whose media/ holds links to every media file but one.
class MediaFolder : public ::testing::Test {
protected:
    std::string folder;

    void SetUp() override
    {
        fake::reset();
        resetProgramState();
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char name[] = "/tmp/brindle-media-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        ASSERT_EQ(mkdir((folder + "/media").c_str(), 0755), 0);
        ASSERT_EQ(chdir(sourceDir().c_str()), 0);
        captureOutput([] { ASSERT_EQ(startEngine(), 0); });
    }

    // Passing an empty string links everything, since no path equals it. The working folder is the
    // temporary one afterwards, so relative media paths resolve to the links, and a test that
    // wants to run elsewhere must change folder after this call.
    void linkAllBut(const std::string &missing)
    {
        std::vector<const char *> all(std::begin(picturePaths), std::end(picturePaths));
        all.insert(all.end(), std::begin(fontPaths), std::end(fontPaths));
        all.insert(all.end(), std::begin(soundPaths), std::end(soundPaths));
        for (const char *path : all) {
            if (path == missing)
                continue;
            std::string target = sourceDir() + "/" + path;
            ASSERT_EQ(symlink(target.c_str(), (folder + "/" + path).c_str()), 0) << path;
        }
        ASSERT_EQ(chdir(folder.c_str()), 0);
    }

    void TearDown() override
    {
        // The release needs the program's pointers, so it comes before resetProgramState() forgets
        // them.
        captureOutput(stopProgram);
        resetProgramState();
        fake::reset();
        // Step out of the temporary folder before deleting it, or the next test would start in a
        // working folder that no longer exists.
        ASSERT_EQ(chdir(sourceDir().c_str()), 0);
        std::string remove = "rm -rf '" + folder + "'";
        EXPECT_EQ(system(remove.c_str()), 0);
    }
};

TEST_F(MediaFolder, FullLoadLogsEveryPictureThenEachGroup)
{
    linkAllBut("");
    std::string log = captureOutput([] { EXPECT_TRUE(loadResources()); });
    expectLog(log, fullLoadLog());
    EXPECT_NE(ringSound, nullptr);
    EXPECT_NE(beepSound, nullptr);
}

TEST_F(MediaFolder, DataFolderIsReadWhateverTheWorkingFolderAndTheLogStaysTheSame)
{
    ASSERT_EQ(chdir(folder.c_str()), 0); // its media/ is empty
    std::string data = sourceDir();
    options.dataDir = data.c_str();
    std::string log = captureOutput([] { EXPECT_TRUE(loadResources()); });
    expectLog(log, fullLoadLog());
}

TEST_F(MediaFolder, DataFolderWithAMissingFileFailsAsTheWorkingFolderDoes)
{
    linkAllBut("media/cover.png");
    // From the root a relative media path no longer leads to the links, so the files logged as
    // loaded must have come through dataDir. The "Loaded" lines keep the short path, while the
    // failure gives the full one.
    ASSERT_EQ(chdir("/"), 0);
    options.dataDir = folder.c_str();
    std::string log = captureOutput([] { EXPECT_FALSE(loadResources()); });
    expectLog(log, {loadedLine("media/BG.png"), loadedLine("media/colon.png"),
                    "***Image not loaded: Couldn't open " + folder + "/media/cover.png***",
                    "***Error loading textures.***"});
}

TEST_F(MediaFolder, PicturesKeepTheirTransparency)
{
    linkAllBut("");
    captureOutput([] { ASSERT_TRUE(loadResources()); });
    EXPECT_TRUE(colon->flags & SDL_SRCCOLORKEY);
    // The key is stored as a pixel value in the surface's own format, so white has to be mapped
    // through that format before comparing.
    EXPECT_EQ(colon->format->colorkey, SDL_MapRGB(colon->format, 255, 255, 255));
    // Seven pictures carry alpha per pixel and three below are opaque; with the colour-keyed colon
    // that accounts for all eleven.
    for (SDL_Surface *alpha : {cover, secondHandImage, secondHandCover, arrowUp, arrowDown, lightOn, logo})
        EXPECT_NE(alpha->format->Amask, 0u);
    for (SDL_Surface *opaque : {background, buttonOn, buttonOff}) {
        EXPECT_EQ(opaque->format->Amask, 0u);
        EXPECT_FALSE(opaque->flags & SDL_SRCCOLORKEY);
    }
    EXPECT_EQ(background->w, SCREEN_WIDTH);
    EXPECT_EQ(background->h, SCREEN_HEIGHT);
    EXPECT_EQ(buttonOn->w, buttonOff->w);
    EXPECT_EQ(buttonOn->h, buttonOff->h);
}

// One row per media file: what the log shows when it alone is missing, and how much
// had been loaded when the load gave up.
struct Missing {
    const char *path;
    // "%s" holds the place of the reason, which varies: NotRegularFile checks its logs against
    // these same rows.
    std::vector<std::string> log;
    int pictures; // loaded before the load ended
    int fonts;
    int sounds;
};

// googletest finds this by its name and signature and uses it to show the parameter in messages.
void PrintTo(const Missing &s, std::ostream *os) { *os << s.path; }

// The lines logged once the first count pictures have loaded: 3 gives BG, colon and cover. Nothing
// checks the bound, so count must not exceed the table's 11 entries.
std::vector<std::string> picturesUpTo(int count)
{
    std::vector<std::string> log;
    for (int i = 0; i < count; i++)
        log.push_back(loadedLine(picturePaths[i]));
    return log;
}

// The log is taken by value, so the caller's copy stays as it was and allPictures can be extended
// afresh for each font row.
std::vector<std::string> with(std::vector<std::string> log, std::initializer_list<std::string> more)
{
    log.insert(log.end(), more);
    return log;
}

// Builds 16 rows: 11 pictures, 3 fonts and 2 sounds. The loop bounds are written out, so they must
// follow the tables when a file is added. For the colon, i is 1: one "Loaded" line, the two error
// lines, and one picture to free.
std::vector<Missing> missingFiles()
{
    std::vector<Missing> rows;
    for (int i = 0; i < 11; i++) {
        if (i == 5)
            continue; // arrow_up: below
        rows.push_back({picturePaths[i],
                        with(picturesUpTo(i), {"***Image not loaded: %s***", "***Error loading textures.***"}),
                        i, 0, 0});
    }
    // Both arrows are loaded before either is checked.
    rows.push_back({"media/arrow_up.png",
                    with(picturesUpTo(5), {"***Image not loaded: %s***", "Loaded media/arrow_down.png.",
                                           "***Error loading textures.***"}),
                    6, 0, 0});
    auto allPictures = with(picturesUpTo(11), {"All textures loaded."});
    // A group is reached only when the ones before it are complete, so a font row has all 11
    // pictures, and a missing second font leaves i = 1 font to close.
    for (int i = 0; i < 3; i++)
        rows.push_back({fontPaths[i],
                        with(allPictures, {"***Error opening font: %s***", "***Error loading fonts.***"}),
                        11, i, 0});
    auto allFonts = with(allPictures, {"Loaded fonts."});
    for (int i = 0; i < 2; i++)
        rows.push_back({soundPaths[i],
                        with(allFonts, {"***Failed to load sound: %s***", "***Error loading sounds.***"}),
                        11, 3, i});
    return rows;
}

class MissingFile : public MediaFolder, public ::testing::WithParamInterface<Missing> {};

TEST_P(MissingFile, EndsTheLoadAndTheReleaseFreesOnlyWhatLoaded)
{
    const Missing &row = GetParam();
    linkAllBut(row.path);
    std::string log = captureOutput([] { EXPECT_FALSE(loadResources()); });
    expectLog(log, row.log);

    // Only surfaces freed by the release are to be counted, so anything recorded earlier is
    // dropped. The font and sound lists are not cleared and count from the reset in SetUp.
    fake::freedSurfaces.clear();
    captureOutput(freeResources);
    EXPECT_EQ(int(fake::freedSurfaces.size()), row.pictures);
    EXPECT_EQ(int(fake::closedFonts.size()), row.fonts);
    for (void *font : fake::closedFonts)
        EXPECT_NE(font, nullptr);
    EXPECT_EQ(int(fake::freedChunks.size()), row.sounds);
    EXPECT_EQ(digitFont, nullptr);
    EXPECT_EQ(boldFont, nullptr);
    EXPECT_EQ(regularFont, nullptr);
    // stopEngine in TearDown runs freeResources again, as a second release must be harmless
    // for the fonts; the surfaces are forgotten first since they are freed already.
    resetProgramState();
}

INSTANTIATE_TEST_SUITE_P(Resources, MissingFile, ::testing::ValuesIn(missingFiles()),
                         [](const auto &info) {
                             // Skips the six characters of "media/". Test names may hold only
                             // letters, digits and underscores, so "BG.png" becomes "BG_png".
                             std::string name = info.param.path + 6;
                             for (char &c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// A media file that is something other than a regular file fails at once, as a missing one
// does, and the reason names it: a named pipe would otherwise hold the load for good.
struct NotRegular {
    const char *path;
    const char *kind;
};

void PrintTo(const NotRegular &s, std::ostream *os) { *os << s.path << " as " << s.kind; }

class NotRegularFile : public MediaFolder, public ::testing::WithParamInterface<NotRegular> {};

TEST_P(NotRegularFile, FailsLikeAMissingFileAndSaysWhy)
{
    const NotRegular &row = GetParam();
    // Leaving out the link frees the name for the odd file, and the relative path below then
    // creates it inside the temporary folder.
    linkAllBut(row.path);
    std::string kind = row.kind;
    if (kind == "pipe")
        ASSERT_EQ(mkfifo(row.path, 0644), 0);
    else if (kind == "folder")
        ASSERT_EQ(mkdir(row.path, 0755), 0);
    else
        ASSERT_EQ(symlink("/dev/zero", row.path), 0);
    std::string log = captureOutput([] { EXPECT_FALSE(loadResources()); });
    // The expected log is that of the missing file, found by path, so the up arrow again expects
    // the down arrow to load after the failure.
    for (const Missing &missing : missingFiles())
        if (std::string(missing.path) == row.path)
            expectLog(log, missing.log);
    EXPECT_NE(log.find(std::string(row.path) + ": not a regular file***"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Resources, NotRegularFile,
                         ::testing::Values(NotRegular{"media/BG.png", "pipe"},
                                           NotRegular{"media/arrow_up.png", "folder"},
                                           NotRegular{"media/DS_DIGI.TTF", "pipe"},
                                           NotRegular{"media/beep.wav", "device"},
                                           NotRegular{"media/ring.wav", "pipe"}),
                         [](const auto &info) {
                             // The kind is part of the name, giving for example "BG_png_pipe".
                             std::string name = std::string(info.param.path + 6) + "_" + info.param.kind;
                             for (char &c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST_F(MediaFolder, PictureThatLoadsButDoesNotConvertStillEndsTheLoad)
{
    linkAllBut("");
    fake::displayFormatAlphaFailsAt = 1; // the cover, the first picture kept with its alpha
    std::string log = captureOutput([] { EXPECT_FALSE(loadResources()); });
    // The cover's own "Loaded" line is expected, as the file was read, and no "Image not loaded"
    // line follows: only the group's error tells of the failed conversion.
    expectLog(log, with(picturesUpTo(3), {"***Error loading textures.***"}));
}

TEST_F(MediaFolder, ProgramEndsWithStatusTwoWhenMediaAreMissing)
{
    linkAllBut("media/ring.wav");
    // SetUp has already started an engine, so it is stopped and its state cleared before
    // runAlarmClock() goes through the whole start, load and stop.
    captureOutput(stopEngine); // the run starts its own engine
    resetProgramState();
    int status = -1;
    std::string log = captureOutput([&] { status = runAlarmClock(); });
    resetProgramState(); // released by the run's own stop
    EXPECT_EQ(status, EXIT_MEDIA_FAILED);
    std::string tail = "***Error loading sounds.***\n***Resources failed to open.***\n\n"
                       "SDL_ttf shutdown.\nSDL_mix closed.\nSDL closed.\n";
    // Without this check a shorter log would make the unsigned subtraction below wrap round, and
    // substr would throw instead of reporting a failure.
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

} // namespace

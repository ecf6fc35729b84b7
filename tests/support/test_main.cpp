// Runs the tests on SDL's dummy video and audio drivers, from the folder that holds media/.
#include "support/harness.h"

#include <stdlib.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (chdir(sourceDir().c_str()) != 0)
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    startEveryTestAtRest();
    return RUN_ALL_TESTS();
}

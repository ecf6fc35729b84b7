// The kept files' worker: jobs run in the order handed, the newest of a kind in its place, on
// a thread that ends with the work; done at once where no thread can be had; waited for at
// the most as long as asked. A gate holds the first job, so that the others are seen waiting.
#include "support/harness.h"

#include "keep/keep.h"

#include <dirent.h>
#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What the jobs did, in order: "name:number".
std::mutex doneLock;
std::vector<std::string> done;
pthread_t ranOn;

// Holds the job that passes it until opened.
struct Gate {
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    bool reached = false;
    void pass()
    {
        std::unique_lock<std::mutex> held(lock);
        reached = true;
        opened.notify_all();
        opened.wait(held, [this] { return open; });
    }
    void waitUntilReached()
    {
        std::unique_lock<std::mutex> held(lock);
        opened.wait(held, [this] { return reached; });
    }
    void openIt()
    {
        std::lock_guard<std::mutex> held(lock);
        open = true;
        opened.notify_all();
    }
};

struct JobData {
    int number;
    Gate *gate; // nullptr: the job does not wait
};

void record(const char *name, void *data)
{
    JobData job = *static_cast<JobData *>(data);
    if (job.gate)
        job.gate->pass();
    std::lock_guard<std::mutex> held(doneLock);
    done.push_back(std::string(name) + ":" + std::to_string(job.number));
    ranOn = pthread_self();
}
void write(void *data) { record("write", data); }
void read(void *data) { record("read", data); }

bool hand(KeepJob job, int number, bool newest = false, Gate *gate = nullptr)
{
    JobData data = {number, gate};
    return keepApart(job, &data, sizeof data, newest);
}

int threadsOfThisProcess()
{
    int count = 0;
    DIR *tasks = opendir("/proc/self/task");
    while (dirent *entry = readdir(tasks))
        count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

class KeepWorker : public ::testing::Test {
protected:
    Gate gate;
    int threadsBefore = 0;
    void SetUp() override
    {
        fake::reset();
        done.clear();
        threadsBefore = threadsOfThisProcess();
    }
    void TearDown() override
    {
        gate.openIt();
        endKeptWork();
        fake::reset();
    }
    // The first job, held at the gate until the test opens it.
    void holdTheWorker()
    {
        hand(write, 0, false, &gate);
        gate.waitUntilReached();
    }
};

TEST_F(KeepWorker, RunsJobsInTheOrderHandedAndEndsItsThreadWithThem)
{
    holdTheWorker();
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore + 1) << "the work runs on a thread";
    hand(read, 1);
    hand(write, 2);
    hand(read, 3);
    gate.openIt();
    endKeptWork();
    EXPECT_EQ(done, (std::vector<std::string>{"write:0", "read:1", "write:2", "read:3"}));
    EXPECT_EQ(threadsOfThisProcess(), threadsBefore) << "a thread stays without work";
    EXPECT_FALSE(pthread_equal(ranOn, pthread_self()));
}

// A newest job takes the place of a waiting one of its kind that was handed as newest too;
// one handed as each of its own never does, nor is taken over.
TEST_F(KeepWorker, OnlyTheNewestOfAKindIsDoneInItsPlace)
{
    holdTheWorker();
    hand(write, 1, true);
    hand(read, 2, true);
    hand(write, 3, false);
    hand(write, 4, true);
    hand(read, 5, true);
    hand(write, 6, false);
    gate.openIt();
    endKeptWork();
    EXPECT_EQ(done,
              (std::vector<std::string>{"write:0", "write:4", "read:5", "write:3", "write:6"}));
}

// The job that runs is not waiting: one handed meanwhile, newest or not, runs after it.
TEST_F(KeepWorker, AJobHandedWhileItsKindRunsRunsAgain)
{
    hand(write, 0, true, &gate);
    gate.waitUntilReached();
    hand(write, 1, true);
    gate.openIt();
    endKeptWork();
    EXPECT_EQ(done, (std::vector<std::string>{"write:0", "write:1"}));
}

TEST_F(KeepWorker, SaysWhatIsUnderWayAndWaitsForAKindAtTheMostAsLongAsAsked)
{
    holdTheWorker();
    hand(read, 1);
    EXPECT_TRUE(keptWorkUnderWay(write)) << "running";
    EXPECT_TRUE(keptWorkUnderWay(read)) << "waiting";
    EXPECT_TRUE(keptWorkUnderWay(nullptr));
    EXPECT_FALSE(waitForKeptWork(read, 20)) << "the gate holds it";
    EXPECT_FALSE(waitForKeptWork(nullptr, 0));
    gate.openIt();
    EXPECT_TRUE(waitForKeptWork(read, 60 * 1000));
    EXPECT_TRUE(waitForKeptWork(nullptr, 60 * 1000));
    EXPECT_FALSE(keptWorkUnderWay(nullptr));
    EXPECT_EQ(done.size(), 2u);
}

TEST_F(KeepWorker, WaitingForAKindWithNoneHandedDoesNotWaitForTheOthers)
{
    holdTheWorker();
    EXPECT_TRUE(waitForKeptWork(read, 60 * 1000));
    EXPECT_FALSE(keptWorkUnderWay(read));
}

TEST_F(KeepWorker, TurnsDownWhatDoesNotFitAndWhatFindsNoSlot)
{
    char tooLarge[KEEP_JOB_DATA + 1] = {};
    EXPECT_FALSE(keepApart(write, tooLarge, sizeof tooLarge, false));
    holdTheWorker();
    for (int n = 1; n <= KEEP_JOBS; n++)
        ASSERT_TRUE(hand(read, n)) << n;
    EXPECT_FALSE(hand(read, KEEP_JOBS + 1));
    EXPECT_FALSE(hand(write, KEEP_JOBS + 1, true)) << "no waiting newest to take the place of";
    gate.openIt();
    endKeptWork();
    ASSERT_EQ(done.size(), size_t(KEEP_JOBS + 1));
    EXPECT_EQ(done.back(), "read:" + std::to_string(KEEP_JOBS));
}

// With no thread to be had, each job is done before keepApart returns, on the caller's own
// thread, and the fault said once. In a process of its own: it is said once per process.
TEST_F(KeepWorker, DoesTheWorkAtOnceWhereNoThreadCanBeHad)
{
    inChildProcess([] {
        fake::threadsRefused = true;
        ::testing::internal::CaptureStderr();
        hand(write, 1);
        EXPECT_EQ(done, std::vector<std::string>{"write:1"});
        hand(read, 2);
        EXPECT_EQ(done, (std::vector<std::string>{"write:1", "read:2"}));
        EXPECT_TRUE(pthread_equal(ranOn, pthread_self()));
        EXPECT_FALSE(keptWorkUnderWay(nullptr));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "brindle-alarm-clock: no thread for the kept files; they are read and written "
                  "as the window runs\n");
        fake::threadsRefused = false;
        hand(write, 3, false, nullptr);
        endKeptWork();
        EXPECT_EQ(done.back(), "write:3") << "a thread once it can be had again";
        EXPECT_FALSE(pthread_equal(ranOn, pthread_self()));
    });
}

} // namespace

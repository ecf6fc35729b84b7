// Kept alarms: the days and labels as typed, the next ring over sets of days and zones, the
// list file as a user may leave it (read), as the clock leaves it (written), and the one-shot
// commands of the command line. The wall clock is the test's (clock_gettime wrapped); the list
// lives in a configuration folder of the test's own.
#include "support/harness.h"
#include "support/kept_files.h"
#include "support/wall_clock.h"

#include "alarm/kept_alarms.h"
#include "app/app.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Builds the alarm a row describes. It returns a value, so it can use EXPECT but not ASSERT: a
// days text that readDays refuses marks the calling test as failed, and the alarm is handed back
// all the same.
KeptAlarm alarmAt(const char *time, const char *days, bool on = true, const char *label = "")
{
    // Zeroed first, so that a field not set below has the same value in each alarm the tests
    // compare.
    KeptAlarm alarm = {};
    alarm.timeOfDay = timeOfDaySeconds(time);
    EXPECT_TRUE(readDays(days, &alarm.days)) << days;
    alarm.on = on;
    // Copied through "%s", so that a percent sign in a label stays text; a label longer than the
    // field is cut at a byte and still ends in a zero.
    snprintf(alarm.label, sizeof alarm.label, "%s", label);
    return alarm;
}

// --- days and labels as typed ----------------------------------------------------------------

struct TypedDays {
    const char *typed;
    bool read;
    // Null in the rows that are refused; the test leaves such a row before it looks here.
    const char *written; // as the list writes them
};

// Several ways of typing lead to one written form, since the days are a set: "sun,sun" is one day,
// and "mon-fri" comes back by its name. A range may run over the end of the week: "fri-mon" is
// Friday, Saturday, Sunday and Monday, written from Monday on as "mon,fri-sun". Two neighbouring
// days keep their comma ("mon,tue"), three become a range ("wed-fri"). An empty text, an empty
// part or an open range is refused.
const TypedDays typedDays[] = {
    {"once", true, "once"},
    {"daily", true, "daily"},
    {"weekdays", true, "weekdays"},
    {"weekends", true, "weekends"},
    {"mon-fri", true, "weekdays"},
    {"Mon-Fri", true, "weekdays"},
    {"sat,sun", true, "weekends"},
    {"mon-sun", true, "daily"},
    {"mon,wed,fri", true, "mon,wed,fri"},
    {"mon,tue", true, "mon,tue"},
    {"mon,wed-fri", true, "mon,wed-fri"},
    {"fri-mon", true, "mon,fri-sun"},
    {"sun", true, "sun"},
    {"sun,sun", true, "sun"},
    {"", false, nullptr},
    {"mon,", false, nullptr},
    {",mon", false, nullptr},
    {"monday", false, nullptr},
    {"mon-", false, nullptr},
    {"-fri", false, nullptr},
    {"mon--fri", false, nullptr},
    {"mon fri", false, nullptr},
    {"never", false, nullptr},
};

// Sends a row through readDays and what it gave through daysText, so that the two must agree on
// the meaning of the set between them.
TEST(KeptAlarmDays, ReadAsTypedAndWrittenShortest)
{
    for (const TypedDays &row : typedDays) {
        // Starts with bits set, so that a readDays which accepts a text without storing its days,
        // or only adds bits to what is there, does not pass by a zero left in place.
        unsigned days = 0xffff;
        EXPECT_EQ(readDays(row.typed, &days), row.read) << "'" << row.typed << "'";
        if (!row.read)
            continue;
        char text[64];
        daysText(days, text, sizeof text);
        EXPECT_STREQ(text, row.written) << "'" << row.typed << "'";
    }
}

// The limit counts characters, not bytes, and the text must be well-formed UTF-8: control
// characters, stray or missing continuation bytes, overlong forms, surrogates and values past the
// end of Unicode are refused.
TEST(KeptAlarmLabels, UpToSixtyFourCharactersOfTextWithoutControls)
{
    // The pair tells a count of characters from a count of bytes: e64 is 64 characters in 128
    // bytes and fits, e65 is 65 characters in 129 bytes and does not. A limit of 64 bytes would
    // refuse e64; one of 128 bytes would let the 65 x's of the table through.
    std::string e64, e65;
    for (int i = 0; i < 64; i++)
        e64 += "\xc3\xa9"; // é: 64 characters in 128 bytes
    e65 = e64 + "x";
    const struct {
        std::string label;
        bool fits;
    } labels[] = {
        {"", true},
        {"Stand-up", true},
        {"Café ☕ 🚆", true},
        {std::string(64, 'x'), true},
        {std::string(65, 'x'), false},
        {e64, true},
        {e65, false},
        {"a\tb", false},
        {"\x1b[31mred", false},
        {"del\x7f", false},
        {"\xc2\x85", false},         // a C1 control
        {"\xc3", false},             // cut short
        {"\xc0\xaf", false},         // an overlong '/'
        {"\xed\xa0\x80", false},     // a surrogate
        {"\xf4\x90\x80\x80", false}, // beyond U+10FFFF
        {"\x80", false},
    };
    for (const auto &row : labels)
        EXPECT_EQ(labelFits(row.label.c_str()), row.fits) << "'" << row.label << "'";
}

// --- the next ring ---------------------------------------------------------------------------

struct Ring {
    // Becomes the name of the row's test, so it must be unique in the table and made of letters,
    // digits and underscores, as googletest asks.
    const char *name;
    const char *zone;
    const char *now; // UTC
    // Local time in the row's zone, while now and ring are in UTC; a new row needs the zone's
    // offset at the ring itself, which may differ from the one at now.
    const char *time;
    const char *days;
    bool on;
    const char *rangOn; // the local date it rang on last, "2026-10-25"; null: none
    const char *ring;   // UTC; null: none
};

// googletest finds this by the type of its argument, so it has to stay in the namespace of Ring.
// It gives a failed row its name instead of a dump of the struct's bytes.
void PrintTo(const Ring &r, std::ostream *os) { *os << r.name; }

// The first row in numbers: 17:00 UTC on Friday is 18:00 in Berlin, so Friday's 7:30 is past;
// Saturday and Sunday are not in the set; Monday's 7:30 is 06:30 UTC. In the autumn rows Berlin
// goes from two hours ahead of UTC to one, so that 02:30 comes first at 00:30 UTC and again at
// 01:30 UTC. A moment equal to now counts as past, as the SundayLastSecondIsNowNextWeek row shows.
const Ring rings[] = {
    // 2027-01-01 is a Friday; Berlin is an hour ahead of UTC in winter.
    {"FridayEveningWeekdaysIsMonday", "Europe/Berlin", "2027-01-01 17:00:00", "7:30", "mon-fri",
     true, nullptr, "2027-01-04 06:30:00"},
    {"FridayMorningWeekdaysIsToday", "Europe/Berlin", "2027-01-01 06:00:00", "7:30", "weekdays",
     true, nullptr, "2027-01-01 06:30:00"},
    {"WeekendFromFriday", "Europe/Berlin", "2027-01-01 17:00:00", "9:00", "sat,sun", true,
     nullptr, "2027-01-02 08:00:00"},
    {"DailyPassedIsTomorrow", "Europe/Berlin", "2027-01-01 17:00:00", "7:30", "daily", true,
     nullptr, "2027-01-02 06:30:00"},
    {"OnceAheadIsToday", "Europe/Berlin", "2027-01-01 17:00:00", "23:00", "once", true, nullptr,
     "2027-01-01 22:00:00"},
    {"OncePassedIsTomorrow", "Europe/Berlin", "2027-01-01 17:00:00", "6:00", "once", true,
     nullptr, "2027-01-02 05:00:00"},
    {"OnceAfterItRangIsOff", "Europe/Berlin", "2027-01-01 17:00:00", "6:00", "once", false,
     nullptr, nullptr},
    {"SwitchedOffNever", "Europe/Berlin", "2027-01-01 17:00:00", "7:30", "daily", false,
     nullptr, nullptr},
    // Sunday 2027-01-03 23:59:59 in Berlin: Monday's midnight is a second away.
    {"SundayLastSecondMondayMidnight", "Europe/Berlin", "2027-01-03 22:59:59", "0:00", "mon",
     true, nullptr, "2027-01-03 23:00:00"},
    {"SundayLastSecondIsNowNextWeek", "Europe/Berlin", "2027-01-03 22:59:59", "23:59:59", "sun",
     true, nullptr, "2027-01-10 22:59:59"},
    {"SundayLastSecondWeekdaysIsMonday", "Europe/Berlin", "2027-01-03 22:59:59", "7:30",
     "weekdays", true, nullptr, "2027-01-04 06:30:00"},
    // Sunday 2026-03-29: 02:00 becomes 03:00; a time the night skips rings at the jump.
    {"SpringNightSkippedTimeRingsAtTheJump", "Europe/Berlin", "2026-03-29 00:59:00", "2:30",
     "sun", true, nullptr, "2026-03-29 01:00:00"},
    {"SpringNightIsShorter", "Europe/Berlin", "2026-03-29 00:59:00", "3:30", "weekends", true,
     nullptr, "2026-03-29 01:30:00"},
    // Sunday 2026-10-25: 03:00 becomes 02:00; 02:30 happens twice and rings at its first pass.
    {"AutumnFirstPass", "Europe/Berlin", "2026-10-25 00:00:00", "2:30", "sun", true, nullptr,
     "2026-10-25 00:30:00"},
    {"AutumnRangAtTheFirstPassNotAtTheSecond", "Europe/Berlin", "2026-10-25 00:30:01", "2:30",
     "daily", true, "2026-10-25", "2026-10-26 01:30:00"},
    // Once the first pass is behind, an alarm with days rings on its next day, also where
    // nothing says it rang (a listing, a clock started again during the repeated hour)...
    {"AutumnFirstPassBehindListedForTheNextDay", "Europe/Berlin", "2026-10-25 00:35:00", "2:30",
     "daily", true, nullptr, "2026-10-26 01:30:00"},
    {"AutumnAtTheFirstPassItselfTheNextDay", "Europe/Berlin", "2026-10-25 00:30:00", "2:30",
     "daily", true, nullptr, "2026-10-26 01:30:00"},
    {"AutumnSetBetweenThePassesNextWeek", "Europe/Berlin", "2026-10-25 01:10:00", "2:30",
     "sun", true, nullptr, "2026-11-01 01:30:00"},
    {"AutumnJustBeforeTheFirstPassTheFirst", "Europe/Berlin", "2026-10-25 00:29:59", "2:30",
     "daily", true, nullptr, "2026-10-25 00:30:00"},
    // ...while a once alarm still on has not rung: kept between the passes, it rings at the
    // second, as its time is still ahead on the clock's face.
    {"AutumnOnceBetweenThePassesTheSecond", "Europe/Berlin", "2026-10-25 01:10:00", "2:30",
     "once", true, nullptr, "2026-10-25 01:30:00"},
    {"AutumnOnceAfterBothPassesTomorrow", "Europe/Berlin", "2026-10-25 01:30:00", "2:30",
     "once", true, nullptr, "2026-10-26 01:30:00"},
    // A time outside the repeated hour is the day's one moment.
    {"AutumnTimeOutsideTheRepeatedHour", "Europe/Berlin", "2026-10-25 01:10:00", "3:30",
     "daily", true, nullptr, "2026-10-25 02:30:00"},
    // Summer time in the south begins in October: Sydney skips 02:00 to 03:00 on 2026-10-04.
    {"SydneyOctoberSkipped", "Australia/Sydney", "2026-10-03 15:50:00", "2:15", "weekends",
     true, nullptr, "2026-10-03 16:00:00"},
    {"SydneyWeekdaysFromSaturday", "Australia/Sydney", "2026-10-03 00:00:00", "7:00", "mon-fri",
     true, nullptr, "2026-10-04 20:00:00"},
    // Chatham, at UTC+12:45 in June: 12:00 on 10 June has passed at 12:45.
    {"ChathamDaily", "Pacific/Chatham", "2026-06-10 00:00:00", "12:00", "daily", true, nullptr,
     "2026-06-10 23:15:00"},
    // New York steps an hour at 02:00 local.
    {"NewYorkSpringSunday", "America/New_York", "2026-03-08 06:30:00", "3:00", "sun", true,
     nullptr, "2026-03-08 07:00:00"},
};

class NextRing : public ::testing::TestWithParam<Ring> {
protected:
    // The zone stays set beyond the row that set it. It is put back here and not at the end of the
    // test's body, which returns early in rows without a ring.
    void TearDown() override { useZone("UTC"); }
};

// Asks nextRing for one alarm at one moment and compares the UTC moment it gives. The local day it
// also fills in is not looked at here.
TEST_P(NextRing, IsTheFirstMomentOfItsNextDay)
{
    const Ring &row = GetParam();
    useZone(row.zone);
    KeptAlarm alarm = alarmAt(row.time, row.days, row.on);
    // after is handed over only where the row names a date; otherwise nextRing gets a null
    // pointer, which stands for no known ring, and not a date of zeros.
    LocalDay after = {}, day = {};
    // The month is stored as it is written, 10 for October, and not counted from zero as in struct
    // tm.
    if (row.rangOn)
        sscanf(row.rangOn, "%d-%d-%d", &after.year, &after.month, &after.day);
    // nextRing takes now in milliseconds and gives the ring in seconds. The cast stands before the
    // multiplication, so that the product is formed in long long whatever the width of the value
    // utc returns.
    time_t ring = nextRing(alarm, (long long)utc(row.now) * 1000, row.rangOn ? &after : nullptr,
                           &day);
    // The return keeps the null ring of such a row from reaching utc below.
    if (row.ring == nullptr) {
        EXPECT_EQ(ring, NO_RING);
        return;
    }
    EXPECT_EQ(ring, utc(row.ring)) << "rings at " << ring - utc(row.ring) << " s off";
}

// Makes one test of each row, named after it, so that a single case can be run with a filter.
INSTANTIATE_TEST_SUITE_P(KeptAlarms, NextRing, ::testing::ValuesIn(rings),
                         [](const auto &info) { return std::string(info.param.name); });

// Ringing changes the alarm itself: alarmRang clears on for a once alarm and leaves one with days
// as it was, and nextRing then goes by that flag alone.
TEST(KeptAlarmRang, AOnceAlarmIsSwitchedOffOneWithDaysStaysOn)
{
    useZone("Europe/Berlin");
    KeptAlarm once = alarmAt("6:00", "once"), weekdays = alarmAt("6:00", "weekdays");
    alarmRang(&once);
    alarmRang(&weekdays);
    LocalDay day;
    EXPECT_FALSE(once.on);
    // The same alarm, zone and moment as the OncePassedIsTomorrow row, which rings at 05:00 UTC
    // the next day while it is on. Here only the cleared flag can make it NO_RING.
    EXPECT_EQ(nextRing(once, (long long)utc("2027-01-01 17:00:00") * 1000, nullptr, &day),
              NO_RING);
    EXPECT_TRUE(weekdays.on);
    // Put back by hand, as this test has no fixture; the checks above are EXPECTs, which do not
    // leave the test early, so this line is reached when they fail too.
    useZone("UTC");
}

// The day and time are said in the local zone, the wait in at most two units, with the smaller
// rest dropped and not rounded.
TEST(KeptAlarmRing, DescribedAsTheDayTheTimeAndTheWait)
{
    useZone("Europe/Berlin");
    // From Friday 17:00 to Monday 06:30 UTC are 2 days, 13 hours and 30 minutes, said as "2 days
    // 13 h"; 12 minutes and 30 seconds become "12 min". A second unit of zero is left out ("in 1
    // day", "in 2 h"), and the time of day shows seconds only where it has some.
    const struct {
        const char *now, *ring, *said;
    } rows[] = {
        {"2027-01-01 17:00:00", "2027-01-04 06:30:00", "Mon 07:30, in 2 days 13 h"},
        {"2027-01-01 17:00:00", "2027-01-02 17:00:00", "Sat 18:00, in 1 day"},
        {"2027-01-01 17:00:00", "2027-01-01 20:05:00", "Fri 21:05, in 3 h 5 min"},
        {"2027-01-01 17:00:00", "2027-01-01 19:00:00", "Fri 20:00, in 2 h"},
        {"2027-01-01 17:00:00", "2027-01-01 17:12:30", "Fri 18:12:30, in 12 min"},
        {"2027-01-01 17:00:00", "2027-01-01 17:00:40", "Fri 18:00:40, in 40 s"},
    };
    for (const auto &row : rows) {
        char text[64];
        describeNextRing(utc(row.ring), (long long)utc(row.now) * 1000, text, sizeof text);
        EXPECT_STREQ(text, row.said);
    }
    useZone("UTC");
}

// --- the name of the rings of one moment ------------------------------------------------------

std::string longest(const char *character) // a label of 64 characters
{
    // The argument is one character but may be several bytes, so that labels of equal length in
    // characters differ in bytes: 64 for "x", 128 for "é", 256 for the train.
    std::string label;
    for (int i = 0; i < LABEL_CHARACTERS; i++)
        label += character;
    return label;
}

// Adds the alarms to one ring in the order given, as that order decides which are named and which
// are only counted. With no alarms the ring stays zeroed, which is what the join test uses as a
// ring of none.
RingName ringOf(const std::vector<std::pair<const char *, std::string>> &alarms)
{
    // nameRing continues what the ring already holds, so it has to start from zeros: no name, no
    // count.
    RingName ring = {};
    for (const auto &alarm : alarms)
        nameRing(&ring, alarmAt(alarm.first, "once", true, alarm.second.c_str()));
    return ring;
}

TEST(KeptAlarmRingName, EachAlarmInFullAsFarAsTheNameHoldsThenTheRestCounted)
{
    // With these, "Alarm 07:30 " and a train label take 12 + 256 = 268 bytes, and a further train
    // alarm 8 + 256 = 264. Three make 796 bytes and are named; a fourth would make 1060 and is
    // counted instead.
    const std::string train = longest("🚆"), cafe = longest("é"), x = longest("x");
    // The last row shows that naming stops for good at the first alarm that does not fit. With
    // "Tea" named after three trains, and the fourth counted, the name would be 796 + 11 + 12 =
    // 819 bytes, less than the 823 that a row of the join test below holds. It is counted all the
    // same, so that the named ones are the first ones without a gap.
    const struct {
        const char *name;
        std::vector<std::pair<const char *, std::string>> alarms;
        std::string said;
    } rows[] = {
        {"One", {{"7:30", ""}}, "Alarm 07:30"},
        {"Two", {{"7:30", "Stand-up"}, {"7:30:05", "Train"}},
         "Alarm 07:30 Stand-up, 07:30:05 Train"},
        {"ThreeOfTheLongestLabels", {{"7:30:05", train}, {"7:30:05", train}, {"7:30:05", train}},
         "Alarm 07:30:05 " + train + ", 07:30:05 " + train + ", 07:30:05 " + train},
        {"FourWithShorterLabels", {{"7:30", train}, {"7:30", train}, {"7:30", cafe}, {"7:30", x}},
         "Alarm 07:30 " + train + ", 07:30 " + train + ", 07:30 " + cafe + ", 07:30 " + x},
        {"FourOfTheLongestLabels",
         {{"7:30", train}, {"7:30", train}, {"7:30", train}, {"7:30", train}},
         "Alarm 07:30 " + train + ", 07:30 " + train + ", 07:30 " + train + ", and 1 more"},
        {"AShortOneAfterOneThatDidNotFitIsCounted",
         {{"7:30", train}, {"7:30", train}, {"7:30", train}, {"7:30", train}, {"7:30", "Tea"}},
         "Alarm 07:30 " + train + ", 07:30 " + train + ", 07:30 " + train + ", and 2 more"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        RingName ring = ringOf(row.alarms);
        EXPECT_EQ(ring.name, row.said);
        // The count takes in the alarms that are only counted, not just those named.
        EXPECT_EQ(ring.count, int(row.alarms.size()));
        // The time of the ring is that of its first alarm, also where later ones have another, as
        // in the row "Two".
        EXPECT_EQ(ring.timeOfDay, timeOfDaySeconds(row.alarms[0].first));
    }
}

// Does not fix how many alarms fit, so that the size of the name can change without a change here;
// it checks that the text and the two counts agree.
TEST(KeptAlarmRingName, AFullListIsNamedAsFarAsItFitsAndCounted)
{
    std::vector<std::pair<const char *, std::string>> alarms(MOST_LIST_LINES, {"7:30", "Tea"});
    RingName ring = ringOf(alarms);
    std::string name = ring.name, named = "Alarm 07:30 Tea";
    // Rebuilds the named part from the name itself: another ", 07:30 Tea" is added as long as the
    // name goes on with exactly that. The length is compared first and has to be strictly less, so
    // that something is left over for the closing count, and the loop ends at ", and".
    while (named.size() + strlen(", 07:30 Tea") < name.size() &&
           name.compare(0, named.size() + strlen(", 07:30 Tea"), named + ", 07:30 Tea") == 0)
        named += ", 07:30 Tea";
    // named counts the alarms written out, so count less named is the number the text has to give.
    EXPECT_EQ(name, named + ", and " + std::to_string(ring.count - ring.named) + " more");
    EXPECT_EQ(ring.count, MOST_LIST_LINES);
    // Strictly less, as the array also holds the zero at the end.
    EXPECT_LT(name.size(), size_t(ALARM_NAME_SIZE));
    // The checks above would hold for a name that stops after a few alarms. 41 of them take only
    // 15 + 40 * 11 = 455 bytes, so that many must be named.
    EXPECT_GT(ring.named, 40);
}

// joinRingNames puts a second ring behind the first under the rules nameRing keeps: named in order
// as far as it fits, the rest counted, whether it was left out now or already in the second ring.
TEST(KeptAlarmRingName, RingsFoundApartAreJoinedAndCounted)
{
    const std::string train = longest("🚆");
    // In the last row the second ring comes with three trains named and one counted; joined to
    // "Snoozed" the name is 19 + 3 * 264 + 12 = 823 bytes, with the one still counted. In the row
    // before it the first ring leaves no room for a fourth train, so both of the second ring's
    // alarms go into the count, "Tea" as well.
    const struct {
        const char *name;
        std::vector<std::pair<const char *, std::string>> first, more;
        std::string said;
        int count;
    } rows[] = {
        {"BothInFull", {{"7:30", "Snoozed"}}, {{"7:40", "Tea"}, {"7:40", "Train"}},
         "Alarm 07:30 Snoozed, 07:40 Tea, 07:40 Train", 3},
        {"IntoNone", {}, {{"7:40", "Tea"}}, "Alarm 07:40 Tea", 1},
        {"NoneMore", {{"7:30", "Tea"}}, {}, "Alarm 07:30 Tea", 1},
        {"TheOthersDoNotFit", {{"7:30", train}, {"7:30", train}, {"7:30", train}},
         {{"7:40", train}, {"7:40", "Tea"}},
         "Alarm 07:30 " + train + ", 07:30 " + train + ", 07:30 " + train + ", and 2 more", 5},
        {"TheOthersCountedAlready", {{"7:30", "Snoozed"}},
         {{"7:40", train}, {"7:40", train}, {"7:40", train}, {"7:40", train}},
         "Alarm 07:30 Snoozed, 07:40 " + train + ", 07:40 " + train + ", 07:40 " + train +
             ", and 1 more", 5},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The two rings are built apart, so that the second may already carry a count of its own
        // when it is joined.
        RingName ring = ringOf(row.first), more = ringOf(row.more);
        joinRingNames(&ring, more);
        EXPECT_EQ(ring.name, row.said);
        EXPECT_EQ(ring.count, row.count);
        // The first ring keeps its time; one of none takes over the time of the ring joined to it.
        // A row needs an alarm in at least one of its lists, or there is no element 0 to compare
        // with.
        EXPECT_EQ(ring.timeOfDay,
                  timeOfDaySeconds((row.first.empty() ? row.more : row.first)[0].first));
    }
}

// The size takes in the closing zero, so a size of 4 has room for 3 bytes of text.
TEST(KeptAlarmRingName, ACopyIsCutOnlyBetweenCharacters)
{
    // "éé" in 4 bytes has room for 3: the first é takes 2, the second would be cut in half and is
    // left out whole. "a€" needs 1 + 3 + 1 = 5 bytes, so in 4 only "a" is copied. A stray
    // continuation byte is copied as it stands. Its literal is written in two pieces because the b
    // would otherwise be read as another digit of the \x80.
    const struct {
        std::string text;
        size_t size;
        std::string copied;
    } rows[] = {
        {"Tea", 4, "Tea"},   {"Tea", 3, "Te"},       {"Tea", 1, ""},
        {"éé", 5, "éé"},     {"éé", 4, "é"},         {"éé", 3, "é"},
        {"a€", 4, "a"},      {"a€", 5, "a€"},        {"🚆x", 5, "🚆"},
        {"🚆x", 4, ""},      {"a\x80" "b", 3, "a\x80"}, {"", 8, ""},
    };
    for (const auto &row : rows) {
        char copy[16];
        // The filling shows a write past the size given. Sizes in the table have to stay below 16,
        // so that the byte looked at after the copy is still inside the array.
        memset(copy, '#', sizeof copy);
        copyWholeCharacters(copy, row.size, row.text.c_str());
        EXPECT_EQ(std::string(copy), row.copied) << "'" << row.text << "' in " << row.size;
        EXPECT_EQ(copy[row.size], '#') << "written beyond " << row.size << " bytes";
    }
}

// --- the list file ---------------------------------------------------------------------------

// A configuration folder of the test's own, the wall clock at Friday 2027-01-01 18:00 in
// Berlin, and standard error captured.
class AlarmListFile : public ::testing::Test {
protected:
    std::string home, folder, path;
    // Holds nothing a test may rely on until readList has filled it; the tests read first and look
    // after. TearDown deletes it.
    AlarmList *list = new AlarmList;

    void SetUp() override
    {
        fake::reset();
        // An array and not a pointer to the literal, as mkdtemp writes the name it chose over the
        // X's.
        char name[] = "/tmp/brindle-alarms-XXXXXX";
        home = mkdtemp(name);
        // Only home is made here. The folder and the file are not there yet, which is the state
        // the test of a missing file starts from.
        folder = home + "/brindle-alarm-clock";
        path = folder + "/alarms";
        // Sends both the functions called directly and the commands to this test's folder, so that
        // the list of whoever runs the tests is not touched; forked children inherit it.
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        // No bus: a command that switches the first alarm on starts no background clock here.
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        useZone("Europe/Berlin");
        // In milliseconds. The waits expected in the command tests count from this moment: 06:00
        // the next morning is 12 hours away.
        fake::wallTime = (long long)utc("2027-01-01 17:00:00") * 1000;
    }
    // The folder goes last, once the environment no longer names it.
    void TearDown() override
    {
        delete list;
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        useZone("UTC");
        fake::reset();
        removeHome(home);
    }

    void writeFile(const std::string &text) { writeFileText(folder, path, text); }
    std::string readFile() { return fileText(path); }
    // Reads the list; returns what it said on standard error.
    std::string readList(bool *whole = nullptr)
    {
        // whole, where a caller gives it, receives what readAlarmList returned: whether the list
        // could be taken as a whole. Lines that are merely mistyped do not make it false.
        return saidReading([this] { return readAlarmList(list); }, whole);
    }
    // Gives one line of text per alarm, so that a whole list is compared at once. The bar before
    // the label makes spaces at its start visible; the lines of the file that are no alarms do not
    // appear.
    std::vector<std::string> alarmLines()
    {
        std::vector<std::string> shown;
        // Alarms are numbered from 1, as on the command line, and not from 0.
        for (int n = 1; n <= alarmCount(*list); n++) {
            const KeptAlarm &alarm = *alarmNumber(*list, n);
            char time[16], days[64];
            timeOfDayLabel(alarm.timeOfDay, time, sizeof time);
            daysText(alarm.days, days, sizeof days);
            shown.push_back(std::string(time) + " " + days + (alarm.on ? " on" : " off") + "|" +
                            alarm.label);
        }
        return shown;
    }
};

const char *const VERSION = "brindle-alarm-clock alarms 1\n";

// Both count as a list that may be written, or the first alarm could not be added.
TEST_F(AlarmListFile, AMissingFileIsAnEmptyListAndAnEmptyFileToo)
{
    EXPECT_EQ(readList(), "");
    EXPECT_EQ(alarmCount(*list), 0);
    EXPECT_TRUE(list->writable);
    writeFile("");
    EXPECT_EQ(readList(), "");
    EXPECT_EQ(alarmCount(*list), 0);
    EXPECT_TRUE(list->writable);
}

TEST_F(AlarmListFile, GoodLinesWithCommentsAndAnEditorsHabits)
{
    // Fields may be parted by several spaces or a tab, and words may be in any case ("Once").
    // Spaces before the label are dropped, but the one after "Köln" belongs to it and stays, while
    // the CR behind it goes as part of the line end. The last line counts without a newline.
    writeFile(std::string(VERSION) +
              "# mornings\n"
              "07:30 weekdays on Stand-up\n"
              "\n"
              "9:00   sat,sun\toff\n"
              "06:15:30 Once on  Train to Köln \r\n"
              "23:00 mon-wed,fri on"); // no newline at the end
    EXPECT_EQ(readList(), "");
    EXPECT_EQ(alarmLines(), (std::vector<std::string>{"07:30 weekdays on|Stand-up",
                                                      "09:00 weekends off|",
                                                      "06:15:30 once on|Train to Köln ",
                                                      "23:00 mon-wed,fri on|"}));
}

TEST_F(AlarmListFile, BadForeignAndOverlongLinesAreNamedOnceEachAndTheRestIsRead)
{
    std::string overlong(2000, 'x');
    writeFile(std::string(VERSION) +
              "07:30 weekdays on Stand-up\n"
              "7:30 someday on Typo\n"           // line 3
              "25:00 daily on\n"                 // line 4
              "07:30 daily maybe\n"              // line 5
              "alarm=07:30;repeat=weekdays\n"    // line 6, another program's
              "08:00 daily on " + std::string(65, 'y') + "\n" + // line 7: label too long
              overlong + "\n" +                  // line 8
              "\x1b]0;title\x07 daily on\n"      // line 9: control bytes
              "12:00 daily on Lunch\n");
    std::vector<std::string> said = splitLines(readList());
    // An ASSERT, as the loop and the checks after it index seven lines.
    ASSERT_EQ(said.size(), 7u);
    const char *named[] = {"line 3 ", "line 4 ", "line 5 ", "line 6 ", "line 7 ", "line 8 ",
                           "line 9 "};
    for (int i = 0; i < 7; i++) {
        EXPECT_NE(said[i].find(named[i]), std::string::npos) << said[i];
        EXPECT_NE(said[i].find(path), std::string::npos) << said[i];
        EXPECT_NE(said[i].find("kept as it stands"), std::string::npos) << said[i];
    }
    EXPECT_NE(said[0].find("\"7:30 someday on Typo\""), std::string::npos) << said[0];
    EXPECT_NE(said[5].find("xxx...\""), std::string::npos) << "an over-long line is cut";
    // The quoted line alone is 2000 bytes; the limit takes in the rest of the message, path
    // included.
    EXPECT_LT(said[5].size(), 200u);
    EXPECT_EQ(said[6].find('\x1b'), std::string::npos) << "a control byte reached the terminal";
    EXPECT_EQ(alarmLines(),
              (std::vector<std::string>{"07:30 weekdays on|Stand-up", "12:00 daily on|Lunch"}));
    // Unread lines do not stop the list from being written: they are kept and go back as they
    // stand, which the test of writing checks.
    EXPECT_TRUE(list->writable);
}

// A list an editor saved with CR LF line ends, its version line too, is read as one with LF
// ends, and written back with CR LF throughout; the lines it only keeps stand as they were.
TEST_F(AlarmListFile, ACrLfListIsReadAndWrittenBackInItsLineEnds)
{
    // An alarm's line is written anew from what was read, so "sat,sun" comes back as "weekends",
    // while "7:30 someday on" returns byte for byte. A file without a version line is given one,
    // and its last line an end, both in CR LF where the file uses that. One CR LF line in an LF
    // file changes nothing but itself: the note keeps its CR and the alarm gets an LF.
    const struct {
        const char *name;
        std::string text;
        std::vector<std::string> alarms;
        std::string written; // alarm 1 switched off
    } files[] = {
        {"VersionLineAndAlarms",
         "brindle-alarm-clock alarms 1\r\n# mine\r\n07:30 weekdays on Stand-up\r\n"
         "09:00 sat,sun off\r\n",
         {"07:30 weekdays on|Stand-up", "09:00 weekends off|"},
         "brindle-alarm-clock alarms 1\r\n# mine\r\n07:30 weekdays off Stand-up\r\n"
         "09:00 weekends off\r\n"},
        {"NoVersionLine", "07:30 daily on\r\n7:30 someday on\r\n08:00 daily on Tea",
         {"07:30 daily on|", "08:00 daily on|Tea"},
         "brindle-alarm-clock alarms 1\r\n07:30 daily off\r\n7:30 someday on\r\n"
         "08:00 daily on Tea\r\n"},
        {"AnLfListWithOneCrLfLine", std::string(VERSION) + "07:30 daily on\n# note\r\n",
         {"07:30 daily on|"}, std::string(VERSION) + "07:30 daily off\n# note\r\n"},
    };
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        writeFile(file.text);
        // Starts as the opposite of what is expected, so that a value never set does not pass.
        bool whole = false;
        std::vector<std::string> said = splitLines(readList(&whole));
        EXPECT_TRUE(whole);
        EXPECT_TRUE(list->writable);
        // One side is made a std::string, so that the names are compared as text and not as two
        // addresses.
        EXPECT_EQ(said.size(), file.name == std::string("NoVersionLine") ? 1u : 0u)
            << "only the mistyped line is said";
        EXPECT_EQ(alarmLines(), file.alarms);
        // Needs the first alarm of a row to be on; switching it off is the one change the expected
        // text shows.
        alarmNumber(*list, 1)->on = false;
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(writeAlarmList(*list));
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(readFile(), file.written);
    }
}

// Such a file is read by the rules of version 1, with nothing said, and its first line is an alarm
// like the others.
TEST_F(AlarmListFile, WithoutAVersionLineTheLinesAreReadAll)
{
    writeFile("07:30 daily on\n08:00 daily off\n");
    EXPECT_EQ(readList(), "");
    EXPECT_EQ(alarmCount(*list), 2);
}

// What the program may not write over is left as it is, and said once.
TEST_F(AlarmListFile, FilesItMayNotWriteOverAreSaidAndLeft)
{
    // The version line has to match to the byte: one space before the CR LF already makes it
    // another version. The zero byte is added as a string of one character, since a literal would
    // end at it. The file that is too large has nothing wrong in it but its size, 70 KiB in one
    // comment line.
    const struct {
        const char *name;
        std::string text;
        const char *said;
    } files[] = {
        {"AnotherVersion", "brindle-alarm-clock alarms 2\n07:30 daily on\n", "another version"},
        {"AnotherVersionInCrLf", "brindle-alarm-clock alarms 2\r\n07:30 daily on\r\n",
         "another version"},
        {"AVersionLineWithMoreAfterIt", "brindle-alarm-clock alarms 1 \r\n07:30 daily on\r\n",
         "another version"},
        {"TooLarge", std::string(VERSION) + std::string(70 * 1024, '#') + "\n", "over 64 KiB"},
        {"AZeroByte", std::string(VERSION) + "07:30 daily on\n" + std::string(1, '\0') + "\n",
         "zero byte"},
        {"TooManyLines", std::string(VERSION) + [] {
             std::string many;
             // 300 good lines, so that only their number can be the reason for the refusal.
             for (int i = 0; i < 300; i++)
                 many += "07:30 daily on\n";
             return many;
         }(), "more than 256 lines"},
    };
    for (const auto &file : files) {
        SCOPED_TRACE(file.name);
        writeFile(file.text);
        bool whole = true;
        std::vector<std::string> said = splitLines(readList(&whole));
        EXPECT_FALSE(whole);
        EXPECT_FALSE(list->writable);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find(file.said), std::string::npos) << said[0];
        ::testing::internal::CaptureStderr();
        // The change is one that would alter the file, so that the comparison below shows it was
        // left byte for byte and not merely written back the same.
        EXPECT_FALSE(changeAlarmList(
            list, [](AlarmList *changed, void *) { return addAlarm(changed, {}); }, nullptr));
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(readFile(), file.text);
    }
}

// A folder or a named pipe where the file should be: said, never opened to wait on.
TEST_F(AlarmListFile, AFolderOrANamedPipeIsNoList)
{
    // The two are told apart from a file before anything is read: opening a named pipe for reading
    // normally blocks until someone opens it for writing.
    for (bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "named pipe" : "folder");
        // Clears what the round before left at the path, as neither mkfifo nor mkdir takes a name
        // that is in use.
        ASSERT_EQ(system(("rm -rf '" + folder + "'").c_str()), 0);
        mkdir(folder.c_str(), 0700);
        ASSERT_EQ(pipe ? mkfifo(path.c_str(), 0600) : mkdir(path.c_str(), 0700), 0);
        EXPECT_TRUE(readsWithoutWaiting([] {
            AlarmList *childList = new AlarmList;
            return !readAlarmList(childList) && !childList->writable && alarmCount(*childList) == 0;
        })) << "the read waited on it, or read something";
        std::vector<std::string> said = splitLines(readList());
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("not in a regular file"), std::string::npos) << said[0];
    }
}

TEST_F(AlarmListFile, WritingKeepsTheLinesItCouldNotReadAsTheyStand)
{
    std::string overlong(2000, 'x');
    // A comment, a mistyped alarm, an empty line, one that is too long and another program's,
    // which ends in CR LF: five kinds of line that are no alarms and have to come back unchanged
    // and in place.
    std::string kept = "# mornings\n"
                       "7:30 someday on Typo\n"
                       "\n" +
                       overlong + "\n"
                       "alarm=07:30;repeat=weekdays\r\n";
    writeFile(std::string(VERSION) + "07:30 weekdays on Stand-up\n" + kept);
    readList();
    // A new alarm goes to the end of the file, behind the kept lines, and not next to the other
    // alarms.
    ASSERT_TRUE(addAlarm(list, alarmAt("6:00", "sat,sun", true, "Café")));
    alarmNumber(*list, 1)->on = false;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(writeAlarmList(*list));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(readFile(),
              std::string(VERSION) + "07:30 weekdays off Stand-up\n" + kept + "06:00 weekends on Café\n");
    // Removing an alarm leaves the lines about it.
    readList();
    // Alarm 1 is the second line of the file; only that line goes. One alarm is left after it, so
    // the number 5 names none and is refused.
    ASSERT_TRUE(removeAlarm(list, 1));
    EXPECT_FALSE(removeAlarm(list, 5));
    EXPECT_TRUE(writeAlarmList(*list));
    EXPECT_EQ(readFile(), std::string(VERSION) + kept + "06:00 weekends on Café\n");
}

// Whole or not at all: a write that fails half way (a file-size limit here) leaves the old
// list and no temporary file; a list that is a symbolic link stays one.
TEST_F(AlarmListFile, WrittenWholeOrNotAtAllThroughALink)
{
    std::string before = std::string(VERSION) + "07:30 daily on\n";
    writeFile(before);
    readList();
    // Makes the list about 1000 bytes long (20 lines of 50), well past the limit of 100 set below,
    // so that the write fails after it has begun.
    for (int i = 0; i < 20; i++)
        addAlarm(list, alarmAt("8:00", "daily", true, "A label that makes the file longer"));
    // By default the signal for passing the size limit ends the process. Ignored, it lets write
    // return an error, which is what the program has to deal with.
    auto sizeSignal = signal(SIGXFSZ, SIG_IGN); // the write fails instead of ending the test
    struct rlimit was, small = {100, 0};
    getrlimit(RLIMIT_FSIZE, &was);
    // The hard limit stays as it was: a process without privileges may lower it but not raise it
    // again, and the limit could then not be put back.
    small.rlim_max = was.rlim_max;
    setrlimit(RLIMIT_FSIZE, &small);
    ::testing::internal::CaptureStderr();
    bool written = writeAlarmList(*list);
    std::string said = ::testing::internal::GetCapturedStderr();
    // Put back before the checks, since the limit holds for every file the process writes, the
    // test's own output among them.
    setrlimit(RLIMIT_FSIZE, &was);
    signal(SIGXFSZ, sizeSignal);
    EXPECT_FALSE(written);
    EXPECT_NE(said.find("cannot keep the alarms in"), std::string::npos) << said;
    EXPECT_EQ(readFile(), before);
    // Lists the folder without the line "alarms"; test -z gives 0 only if nothing else is in it.
    EXPECT_EQ(system(("test -z \"$(ls '" + folder + "' | grep -v '^alarms$')\"").c_str()), 0)
        << "a temporary file was left";

    std::string dotfiles = home + "/dotfiles";
    mkdir(dotfiles.c_str(), 0700);
    rename(path.c_str(), (dotfiles + "/alarms").c_str());
    ASSERT_EQ(symlink((dotfiles + "/alarms").c_str(), path.c_str()), 0);
    // Read again, as the list in memory still holds the 20 alarms that never reached the file.
    readList();
    addAlarm(list, alarmAt("9:00", "once"));
    EXPECT_TRUE(writeAlarmList(*list));
    struct stat info;
    // lstat looks at the link itself, where stat would follow it. Renaming a new file over the
    // path would have put a plain file in the link's place; readFile below then shows that the
    // change went through to the target.
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readFile(), before + "09:00 once on\n");
}

// Two commands at once: each reads the list only once the other has written it, so that
// neither's alarms are lost.
TEST_F(AlarmListFile, TwoWritersAtOnceLoseNothing)
{
    // Enough changes by each writer for the two to overlap; with a read and a write not held
    // together, one would write back a list without the other's latest alarm.
    const int EACH = 25;
    pid_t writers[2];
    for (int w = 0; w < 2; w++) {
        writers[w] = fork();
        if (writers[w] != 0)
            continue;
        AlarmList *own = new AlarmList;
        for (int i = 0; i < EACH; i++) {
            KeptAlarm alarm = {};
            // Gives each alarm a minute no other has: writer 0 takes minutes 0 to 24, writer 1
            // minutes 25 to 49, so that the check can tell which are there.
            alarm.timeOfDay = (w * EACH + i) * 60;
            alarm.on = true;
            // The function takes no captures, as its alarm comes through the data pointer that
            // changeAlarmList passes on.
            if (!changeAlarmList(own, [](AlarmList *changed, void *data) {
                    return addAlarm(changed, *static_cast<KeptAlarm *>(data));
                }, &alarm))
                _exit(1);
        }
        // _exit and not return or exit: the child is a copy of the whole test program and must not
        // go on with the tests, nor run the TearDown that removes the folder the other writer is
        // using.
        _exit(0);
    }
    for (pid_t writer : writers) {
        int status = 0;
        waitpid(writer, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(readList(), "");
    // An ASSERT, because the loop below asks for alarms 1 to 50 by number.
    ASSERT_EQ(alarmCount(*list), 2 * EACH);
    // The count alone would not notice one alarm lost and another written twice; marking the
    // minutes does, as one of the 50 would stay unmarked.
    std::vector<bool> seen(2 * EACH);
    for (int n = 1; n <= 2 * EACH; n++)
        seen[size_t(alarmNumber(*list, n)->timeOfDay / 60)] = true;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 2 * EACH);
}

// While a window runs, a once alarm that rang is switched off by the list's own thread; the
// list then comes back as the file now holds it, the lines it does not read kept, and with no
// alarm left on the autostart entry goes. One removed meanwhile leaves the file as it is.
TEST_F(AlarmListFile, SwitchedOffApartAndTakenBackAsTheFileNowHolds)
{
    writeFile(std::string(VERSION) + "07:30 once on First\n# mine\n08:00 once on Second\n");
    keepAutostartEntry(true);
    std::string entry = home + "/autostart/brindle-alarm-clock-alarms.desktop";
    // The entry has to be there at the start, or its absence at the end would prove nothing.
    ASSERT_EQ(access(entry.c_str(), F_OK), 0);
    ASSERT_EQ(readList(), "");
    // Copies, as the alarm to be switched off is found in the file by what it is and not by its
    // number. gone, a minute later than the first, matches no line and stands for one removed
    // meanwhile.
    KeptAlarm first = *alarmNumber(*list, 1), second = *alarmNumber(*list, 2), gone = first;
    gone.timeOfDay += 60;
    AlarmList *taken = new AlarmList;
    switchOffApart(gone);
    switchOffApart(first);
    // Waits for the work handed over, so that the file and the list taken below are those after
    // both changes.
    endListWork();
    // Two alarms were handed over but one list is there to take, the state after the last; taking
    // it uses it up until more work has been done.
    EXPECT_TRUE(takeListReadApart(taken));
    EXPECT_FALSE(takeListReadApart(taken)) << "the same list taken twice";
    EXPECT_EQ(readFile(), std::string(VERSION) + "07:30 once off First\n# mine\n"
                                                 "08:00 once on Second\n");
    EXPECT_FALSE(alarmNumber(*taken, 1)->on);
    EXPECT_TRUE(alarmNumber(*taken, 2)->on);
    EXPECT_EQ(access(entry.c_str(), F_OK), 0) << "an alarm is still on";
    switchOffApart(second);
    endListWork();
    EXPECT_TRUE(takeListReadApart(taken));
    EXPECT_FALSE(anyAlarmOn(*taken));
    // The entry outlives the first alarm and goes with the second, the last one on.
    EXPECT_NE(access(entry.c_str(), F_OK), 0) << "no alarm is on, yet the entry stays";
    delete taken;
}

// --- the commands ----------------------------------------------------------------------------

class AlarmCommands : public AlarmListFile {
protected:
    // The folder and the clock are set first, then the program's own state; TearDown undoes them
    // in the opposite order, so that the state is reset while the environment still names the
    // test's folder.
    void SetUp() override
    {
        AlarmListFile::SetUp();
        resetProgramState();
    }
    void TearDown() override
    {
        resetProgramState();
        AlarmListFile::TearDown();
    }
    int run(const std::vector<std::string> &arguments, std::string *out, std::string *err)
    {
        return runCommandLine(arguments, out, err);
    }
};

TEST_F(AlarmCommands, AddListSwitchAndRemove)
{
    std::string out, err;
    // The steps build on one another through the file, so their order matters. A number is an
    // alarm's present place: once alarm 1 is removed, 06:00 moves from 2 to 1. "02" is read as 2.
    // An alarm set for 9:00:30 is 15 hours and 30 seconds away, said as "in 15 h", and the options
    // may stand before the command they belong to.
    const struct {
        std::vector<std::string> arguments;
        std::string printed;
    } steps[] = {
        {{"--alarms"}, "No alarms kept.\n"},
        {{"--add-alarm", "7:30", "--days", "mon-fri", "--label", "Stand-up"},
         "Alarm 1 kept: 07:30 weekdays Stand-up, rings Mon 07:30, in 2 days 13 h.\n"},
        {{"--add-alarm=06:00"}, "Alarm 2 kept: 06:00 once, rings Sat 06:00, in 12 h.\n"},
        {{"--label", "Café ☕", "--add-alarm", "9:00:30", "--days", "sat,sun,wed"},
         "Alarm 3 kept: 09:00:30 wed,sat,sun Café ☕, rings Sat 09:00:30, in 15 h.\n"},
        {{"--alarms"},
         " 1  07:30     weekdays   on   Mon 07:30, in 2 days 13 h     Stand-up\n"
         " 2  06:00     once       on   Sat 06:00, in 12 h\n"
         " 3  09:00:30  wed,sat,sun  on   Sat 09:00:30, in 15 h         Café ☕\n"},
        {{"--alarm-off", "1"}, "Alarm 1 switched off: 07:30 weekdays Stand-up.\n"},
        {{"--alarm-on", "1"},
         "Alarm 1 switched on: 07:30 weekdays Stand-up, rings Mon 07:30, in 2 days 13 h.\n"},
        {{"--alarm-off", "02"}, "Alarm 2 switched off: 06:00 once.\n"},
        {{"--remove-alarm", "1"}, "Alarm 1 removed: 07:30 weekdays Stand-up.\n"},
        {{"--alarms"},
         " 1  06:00     once       off  -\n"
         " 2  09:00:30  wed,sat,sun  on   Sat 09:00:30, in 15 h         Café ☕\n"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.arguments[0]);
        EXPECT_EQ(run(step.arguments, &out, &err), 0);
        EXPECT_EQ(out, step.printed);
        EXPECT_EQ(err, "");
    }
    // The file holds the days in their written form and week order, though they were typed as
    // "sat,sun,wed".
    EXPECT_EQ(readFile(), std::string(VERSION) + "06:00 once off\n09:00:30 wed,sat,sun on Café ☕\n");
}

TEST_F(AlarmCommands, WrongValuesAreOneLineAndSixtyFour)
{
    // One alarm is kept, so that number 1 exists and 2 does not. The rows can then tell a number
    // with no alarm ("there is no alarm 2") from a value not taken as a number at all ("one",
    // "-1", "9999").
    writeFile(std::string(VERSION) + "07:30 daily on\n");
    const struct {
        std::vector<std::string> arguments;
        const char *said;
    } wrong[] = {
        {{"--add-alarm", "24:00"}, "--add-alarm takes a time of day"},
        {{"--add-alarm", "7.30"}, "not '7.30'"},
        {{"--add-alarm", "7:30", "--days", "someday"}, "--days takes once, daily"},
        {{"--add-alarm", "7:30", "--label", std::string(65, 'x')}, "up to 64 characters"},
        {{"--add-alarm", "7:30", "--label", "\x1b[2J"}, "without control characters"},
        {{"--add-alarm", "7:30", "--label", "   "}, "not spaces alone"},
        {{"--add-alarm", "7:30", "--label", " "}, "not spaces alone"},
        {{"--days", "daily"}, "there is no alarm to add for '--days'"},
        {{"--label", "x"}, "there is no alarm or timer to add for '--label'"},
        {{"--remove-alarm", "0"}, "--remove-alarm takes the number of an alarm"},
        {{"--alarm-off", "one"}, "not 'one'"},
        {{"--alarm-on", "-1"}, "not '-1'"},
        {{"--remove-alarm", "2"}, "there is no alarm 2 (1 kept)"},
        {{"--alarm-on", "9999"}, "not '9999'"},
        {{"--alarms", "--add-alarm", "7:00"}, "one alarm command at a time"},
        {{"--alarms", "--at", "7:00"}, "--alarms is a command of its own: it cannot go with '--at'"},
        {{"--max-fps", "5", "--alarm-off", "1"}, "cannot go with '--max-fps'"},
        {{"--alarm-off", "1", "--days", "daily"}, "--alarm-off changes no alarm's '--days'"},
    };
    for (const auto &row : wrong) {
        SCOPED_TRACE(row.said);
        std::string out, err;
        // 64 is EX_USAGE of sysexits.h, used for arguments that are wrong in themselves or
        // together; nothing goes to standard output then.
        EXPECT_EQ(run(row.arguments, &out, &err), 64);
        EXPECT_EQ(out, "");
        EXPECT_EQ(splitLines(err).size(), 1u) << err;
        EXPECT_NE(err.find(row.said), std::string::npos) << err;
        // One label carries an escape sequence; the message must not repeat it as typed.
        EXPECT_EQ(err.find('\x1b'), std::string::npos) << "the label reached the terminal";
    }
    // Several rows name alarm 1, which exists, next to an option that does not fit; the refusal
    // has to come before any change is made.
    EXPECT_EQ(readFile(), std::string(VERSION) + "07:30 daily on\n");
}

// The label said is the one the list gives back: the spaces before it would not come back.
TEST_F(AlarmCommands, ALabelIsSaidAsTheListGivesItBack)
{
    const struct {
        std::string typed, kept;
    } labels[] = {
        {"  Tea", "Tea"},
        {"Tea  for two ", "Tea  for two "},
        {"", ""},
    };
    for (const auto &row : labels) {
        SCOPED_TRACE("'" + row.typed + "'");
        // Begins again with an empty list, so that the alarm added is number 1 in each row.
        writeFile(VERSION);
        std::string out, err;
        EXPECT_EQ(run({"--add-alarm", "7:30", "--label", row.typed}, &out, &err), 0);
        // An empty label adds no space before the comma. From 18:00 to 7:30 the next day are 13
        // hours and 30 minutes.
        EXPECT_EQ(out, "Alarm 1 kept: 07:30 once" + (row.kept.empty() ? "" : " " + row.kept) +
                           ", rings Sat 07:30, in 13 h 30 min.\n");
        EXPECT_EQ(err, "");
        // Read back from the file, so that what was said is held against what was kept and not
        // against what was typed.
        readList();
        ASSERT_EQ(alarmCount(*list), 1);
        EXPECT_EQ(alarmNumber(*list, 1)->label, row.kept);
    }
}

// The status is 1 here and not 64: the arguments are right, but the list cannot be used.
TEST_F(AlarmCommands, AListThatCannotBeReadOrWrittenIsOneLineAndOne)
{
    std::string out, err;
    writeFile("brindle-alarm-clock alarms 2\n07:30 daily on\n");
    EXPECT_EQ(run({"--add-alarm", "8:00"}, &out, &err), 1);
    EXPECT_EQ(splitLines(err).size(), 1u) << err;
    // Listing fails as adding does, and prints no part of the list, although the alarm line below
    // the version line would be readable.
    EXPECT_EQ(run({"--alarms"}, &out, &err), 1);
    EXPECT_EQ(out, "");
    // A configuration folder that is a file: the list has nowhere to go.
    std::string file = home + "/file";
    std::ofstream(file) << "";
    // No folder can be made beneath a plain file, so the write fails here whatever the rights of
    // the user running the tests. TearDown unsets the variable again.
    setenv("XDG_CONFIG_HOME", file.c_str(), 1);
    EXPECT_EQ(run({"--add-alarm", "8:00"}, &out, &err), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(splitLines(err).size(), 1u) << err;
    EXPECT_NE(err.find("cannot keep the alarms in"), std::string::npos) << err;
}

} // namespace

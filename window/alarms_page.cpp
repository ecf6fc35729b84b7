// The alarms page: the kept alarms in the message panel in place of its messages (a, and a or
// Escape back), one a line with its time, days, on or off, the day it rings next and its
// label; the chosen one marked, its next ring in full below. Up and Down choose; n sets a new
// alarm, its time of day on the face in set mode, d its days and t its label in the prompt,
// Enter keeps it; Space switches the chosen one on or off, Delete removes it, d and t change
// its days and label. Every change is written to the one list as the commands write it, by
// the kept alarms' worker apart from the frames (changeListApart); the page shows what the
// session's clock reads from the list, which it watches, so that a change made by a command
// or an editor meanwhile shows at once, and the clock rings what the page kept.
#include "window/parts.h"
#include "window/window.h"

#include "alarm/alarm.h"
#include "alarm/kept_alarms.h"
#include "base/base.h"
#include "clock/clock.h"
#include "desktop/desktop.h"
#include "display/display.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <initializer_list>

static AlarmList list;  // as the session's clock read it last, with the page's own changes
static bool listHeld;   // a list was handed over
static bool shown;
static int chosen;      // counted from 1 over the alarms; 0: none
static int first = 1;   // the first one in view
static char notice[PANEL_TEXT_SIZE]; // what the last key did or could not do, until the next

static const int ALARM_ROWS = 6; // the panel's lines for alarms; the two below say more
static const int RING_LINE = 6;
static const int HINT_LINE = 7;

// --- the choice --------------------------------------------------------------------------------

static void keepChoiceInView()
{
    int count = alarmCount(list);
    if (chosen > count)
        chosen = count;
    if (chosen < 1 && count > 0)
        chosen = 1;
    if (chosen >= 1 && chosen < first)
        first = chosen;
    if (chosen >= first + ALARM_ROWS)
        first = chosen - ALARM_ROWS + 1;
    int lastFirst = count > ALARM_ROWS ? count - ALARM_ROWS + 1 : 1;
    if (first > lastFirst)
        first = lastFirst;
    if (first < 1)
        first = 1;
}

static int numberOf(const KeptAlarm &alarm)
{
    for (int number = 1; number <= alarmCount(list); number++)
        if (sameAlarm(*alarmNumber(list, number), alarm))
            return number;
    return 0;
}

static bool awaiting;   // an alarm the page kept is to be chosen once the list holds it
static KeptAlarm awaited;

// The chosen alarm stays chosen in the list read again, wherever it now stands; one removed
// leaves the choice at its place.
void showKeptAlarmsOnPage(const AlarmList &read)
{
    if (listHeld && read.readMs == list.readMs && read.writtenMs == list.writtenMs &&
        read.lineCount == list.lineCount)
        return;
    KeptAlarm was = {};
    bool hadChoice = listHeld && chosen >= 1 && chosen <= alarmCount(list);
    if (hadChoice)
        was = *alarmNumber(list, chosen);
    memcpy(&list, &read, sizeof list);
    listHeld = true;
    int found = awaiting ? numberOf(awaited) : hadChoice ? numberOf(was) : 0;
    if (awaiting && found != 0)
        awaiting = false;
    if (found != 0)
        chosen = found;
    keepChoiceInView();
}

int chosenAlarm() { return chosen; }
int firstAlarmShown() { return first; }

static void choose(int step)
{
    if (alarmCount(list) == 0)
        return;
    chosen += step;
    if (chosen < 1)
        chosen = 1;
    keepChoiceInView();
}

static KeptAlarm *chosenOne()
{
    return chosen >= 1 ? alarmNumber(list, chosen) : nullptr;
}

// --- the changes -------------------------------------------------------------------------------

// Written apart; shown at once in the page's own copy, so that a second key finds the first
// one's change, until the list read after it comes.
static void replaceChosen(const KeptAlarm &changed)
{
    KeptAlarm *alarm = chosenOne();
    if (alarm == nullptr)
        return;
    changeListApart(REPLACE_ALARM_APART, *alarm, changed);
    *alarm = changed;
}

static void describe(const KeptAlarm &alarm, char *text, size_t size)
{
    char time[16], days[64];
    timeOfDayLabel(alarm.timeOfDay, time, sizeof time);
    daysText(alarm.days, days, sizeof days);
    snprintf(text, size, "%s %s%s%s", time, days, alarm.label[0] ? " " : "", alarm.label);
}

static void switchChosen()
{
    KeptAlarm *alarm = chosenOne();
    if (alarm == nullptr)
        return;
    KeptAlarm changed = *alarm;
    changed.on = !changed.on;
    replaceChosen(changed);
    char described[LABEL_BYTES + 96];
    describe(changed, described, sizeof described);
    snprintf(notice, sizeof notice, "%s: %s", changed.on ? "On" : "Off", described);
}

static void removeChosen()
{
    KeptAlarm *alarm = chosenOne();
    if (alarm == nullptr)
        return;
    char described[LABEL_BYTES + 96];
    describe(*alarm, described, sizeof described);
    changeListApart(REMOVE_ALARM_APART, *alarm, *alarm);
    removeAlarm(&list, chosen);
    keepChoiceInView();
    snprintf(notice, sizeof notice, "Removed: %s", described);
}

// --- the alarm being set -----------------------------------------------------------------------

// The face as it was before its set mode was taken for the alarm's time: given back as it
// was, a count that ran counted on meanwhile.
static struct {
    CountMoment moment;
    long long listedEnd; // a running timer of the list's, beside the face meanwhile; 0: none
    Sint8 preset[DIGIT_COUNT];
    Sint8 digits[DIGIT_COUNT];
    bool setMode;
} face;
static bool setting;
static KeptAlarm draft;

bool settingAlarmTime() { return setting; }

static void takeFace()
{
    face.listedEnd = keepFaceTimerBeside();
    face.moment = takeRunningCount(digiClock);
    memcpy(face.preset, digiClock.preset, sizeof face.preset);
    memcpy(face.digits, digiClock.digits, sizeof face.digits);
    face.setMode = digiClock.setMode;
    if (!digiClock.setMode)
        digiClock.toggleSetMode(); // stops the count and its hand
    const Sint8 midnight[DIGIT_COUNT] = {};
    setPresetDigits(digiClock, midnight);
    digiClock.renderDigits();
}

static void giveFaceBack()
{
    setPresetDigits(digiClock, face.preset);
    memcpy(digiClock.digits, face.digits, sizeof face.digits);
    digiClock.setMode = face.setMode;
    if (face.moment.running && face.listedEnd != 0) {
        if (!showTimerAgain(face.listedEnd))
            digiClock.reset(); // it rang beside the face meanwhile: the preset again
    } else if (face.moment.running) {
        digiClock.stopped = false;
        secondHand.toggleFreeze();
        resumeCount(digiClock, face.moment);
    }
    digiClock.renderDigits();
}

// A running alarm's count (--at) would be left by the set mode for good: it is not taken.
static void startSetting()
{
    if (alarmMoment() != 0) {
        snprintf(notice, sizeof notice, "The face counts to an alarm: stop it first.");
        return;
    }
    takeFace();
    draft = {};
    draft.days = RINGS_ONCE;
    draft.on = true;
    setting = true;
}

static void stopSetting()
{
    if (!setting)
        return;
    setting = false;
    giveFaceBack();
}

// The time of day the face's set mode holds: the hours' digits may read up to 99.
static long draftTime()
{
    const Sint8 *p = digiClock.preset;
    long hours = p[5] * 10 + p[4], minutes = p[3] * 10 + p[2], seconds = p[1] * 10 + p[0];
    return hours < 24 ? (hours * 60 + minutes) * 60 + seconds : NO_TIME_OF_DAY;
}

static void keepSetting()
{
    draft.timeOfDay = draftTime();
    if (draft.timeOfDay == NO_TIME_OF_DAY) {
        snprintf(notice, sizeof notice, "No such time of day: the hours go to 23.");
        return;
    }
    changeListApart(ADD_ALARM_APART, draft, draft);
    addAlarm(&list, draft);
    chosen = alarmCount(list);
    keepChoiceInView();
    awaiting = true;
    awaited = draft;
    char described[LABEL_BYTES + 96];
    describe(draft, described, sizeof described);
    snprintf(notice, sizeof notice, "Kept: %s", described);
    stopSetting();
}

// --- days and label, in the prompt -------------------------------------------------------------

// The alarm the prompt was opened for, as it was then: the list may change while it is open.
static KeptAlarm target;
static bool targetIsDraft;

static const char *changeTarget(const KeptAlarm &changed)
{
    if (targetIsDraft) {
        draft = changed;
        return nullptr;
    }
    int number = numberOf(target);
    if (number == 0)
        return "That alarm is no longer kept.";
    chosen = number;
    replaceChosen(changed);
    return nullptr;
}

static const char *keepDays(const char *text)
{
    KeptAlarm changed = targetIsDraft ? draft : target;
    if (!readDays(text, &changed.days))
        return "Not days: once, daily, weekdays, weekends, or days such as mon,wed-fri.";
    return changeTarget(changed);
}

// As --label takes it: spaces before it would not come back from the list, and spaces alone
// are no label.
static const char *keepLabel(const char *text)
{
    KeptAlarm changed = targetIsDraft ? draft : target;
    const char *label = text + strspn(text, " ");
    if (!labelFits(text))
        return "A label takes up to 64 characters, and no control characters.";
    if (*text != '\0' && *label == '\0')
        return "A label takes some text, not spaces alone.";
    snprintf(changed.label, sizeof changed.label, "%s", label);
    return changeTarget(changed);
}

static bool openTarget()
{
    targetIsDraft = setting;
    if (setting) {
        target = draft;
        return true;
    }
    KeptAlarm *alarm = chosenOne();
    if (alarm == nullptr) {
        snprintf(notice, sizeof notice, "No alarm to change: n sets a new one.");
        return false;
    }
    target = *alarm;
    return true;
}

static void askDays()
{
    if (!openTarget())
        return;
    char days[64] = "";
    if (!targetIsDraft)
        daysText(target.days, days, sizeof days);
    openPrompt("Days: once, daily, weekdays, weekends, or such as mon,wed-fri", days, keepDays);
}

static void askLabel()
{
    if (openTarget())
        openPrompt("Label (up to 64 characters):", target.label, keepLabel);
}

// --- the keys ----------------------------------------------------------------------------------

void toggleAlarmsPage()
{
    stopSetting();
    shown = !shown;
    notice[0] = '\0';
}

bool alarmsPageShown() { return shown; }

// Escape and a go back a step: out of the alarm being set, then out of the page.
static void back()
{
    if (setting) {
        stopSetting();
        snprintf(notice, sizeof notice, "The new alarm is dropped.");
    } else {
        toggleAlarmsPage();
    }
}

// Space and Enter are taken while the page is shown whatever they do here: the face's own
// Space would start the count in set mode, Enter turn its direction.
bool alarmsPageKey(const SDL_keysym &key, bool act)
{
    if (!shown) {
        if (key.sym != SDLK_a)
            return false;
        if (act)
            toggleAlarmsPage();
        return true;
    }
    static const SDLKey taken[] = {SDLK_a, SDLK_ESCAPE, SDLK_UP, SDLK_DOWN, SDLK_n, SDLK_d,
                                   SDLK_t, SDLK_RETURN, SDLK_KP_ENTER, SDLK_SPACE, SDLK_DELETE};
    bool takes = false;
    for (SDLKey sym : taken)
        takes = takes || key.sym == sym;
    if (!takes || !act)
        return takes;
    notice[0] = '\0';
    switch (key.sym) {
    case SDLK_a:
    case SDLK_ESCAPE: back(); break;
    case SDLK_UP: if (!setting) choose(-1); break;
    case SDLK_DOWN: if (!setting) choose(+1); break;
    case SDLK_n: if (!setting) startSetting(); break;
    case SDLK_d: askDays(); break;
    case SDLK_t: askLabel(); break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: if (setting) keepSetting(); break;
    case SDLK_SPACE: if (!setting) switchChosen(); break;
    case SDLK_DELETE: if (!setting) removeChosen(); break;
    default: break;
    }
    return true;
}

// --- on screen ---------------------------------------------------------------------------------

static const SDL_Color DIM_COLOR = {120, 116, 106, 0};     // an alarm switched off, the hints
static const SDL_Color REFUSED_COLOR = {164, 36, 22, 0};
static const Uint8 CHOSEN_BAND[3] = {232, 206, 166};      // the face's copper, faded
static const Uint8 CHOSEN_EDGE[3] = {190, 116, 62};       // the face's copper
static const char *const HINTS = "n new  d days  t label  Space on/off  Del";
static const char *const SETTING_HINTS = "Type the time  d days  t label  Enter keeps";

// The columns of an alarm's line: time, days, on or off, the day it rings, label.
enum { TIME, DAYS, STATE, RINGS, LABEL, COLUMNS };
static const int COLUMN_X[COLUMNS + 1] = {PANEL_LEFT, 102, 166, 188, 216, PANEL_RIGHT};
static const int TEXT_LEFT = COLUMN_X[TIME];

static PanelText titleText, keptText, rowText[ALARM_ROWS][COLUMNS], ringText, hintText;

static void fill(int x, int y, int w, int h, const Uint8 *rgb)
{
    SDL_Rect rect = {Sint16(x), Sint16(y), Uint16(w), Uint16(h)};
    SDL_FillRect(screen, &rect, SDL_MapRGB(screen->format, rgb[0], rgb[1], rgb[2]));
}

static void drawTitle(const char *title, const char *count)
{
    setPanelText(&titleText, boldFont, noteColor, title);
    setPanelText(&keptText, regularFont, DIM_COLOR, count);
    drawPanelText(titleText, PANEL_TITLE_PLACE.x, PANEL_TITLE_PLACE.y, PANEL_RIGHT);
    int width = panelTextWidth(keptText);
    drawPanelText(keptText, PANEL_RIGHT - width, PANEL_TITLE_PLACE.y + 7, width);
}

static void drawCell(int row, int column, const char *text, SDL_Color color, int right)
{
    int width = right - COLUMN_X[column];
    setFittedPanelText(&rowText[row][column], regularFont, color, text, width);
    drawPanelText(rowText[row][column], COLUMN_X[column], panelLineY(row), width);
}

// Its columns' texts, each cut to its column.
static void drawRow(int row, const char *const texts[COLUMNS], SDL_Color color)
{
    for (int column = 0; column < COLUMNS; column++)
        drawCell(row, column, texts[column], color, COLUMN_X[column + 1] - 4);
}

static void drawMark(int row)
{
    int y = panelLineY(row) + 1;
    fill(TEXT_LEFT - 5, y, PANEL_RIGHT - TEXT_LEFT + 7, PANEL_LINE_HEIGHT, CHOSEN_BAND);
    fill(TEXT_LEFT - 5, y, 2, PANEL_LINE_HEIGHT, CHOSEN_EDGE);
}

static void drawAlarm(int row, const KeptAlarm &alarm, long long now)
{
    char time[16], days[64], rings[16] = "-";
    timeOfDayLabel(alarm.timeOfDay, time, sizeof time);
    daysText(alarm.days, days, sizeof days);
    LocalDay day;
    time_t ring = nextRing(alarm, now, nullptr, &day);
    if (ring != NO_RING) {
        struct tm local;
        localtime_r(&ring, &local);
        strftime(rings, sizeof rings, "%a", &local);
    }
    const char *const texts[COLUMNS] = {time, days, alarm.on ? "on" : "off", rings, alarm.label};
    drawRow(row, texts, alarm.on ? noteColor : DIM_COLOR);
}

static void drawFooter(const char *line, SDL_Color color, const char *hints)
{
    setFittedPanelText(&ringText, regularFont, color, line, PANEL_RIGHT - TEXT_LEFT);
    setPanelText(&hintText, regularFont, DIM_COLOR, hints);
    drawPanelText(ringText, TEXT_LEFT, panelLineY(RING_LINE), PANEL_RIGHT - TEXT_LEFT);
    drawPanelText(hintText, TEXT_LEFT, panelLineY(HINT_LINE), PANEL_RIGHT - TEXT_LEFT);
}

static void blankRows(int from)
{
    static const char *const none[COLUMNS] = {"", "", "", "", ""};
    for (int row = from; row < ALARM_ROWS; row++)
        drawRow(row, none, noteColor);
}

// "Rings Mon 07:30, in 2 days 13 h", or what keeps it from ringing.
static void ringLine(const KeptAlarm &alarm, long long now, char *text, size_t size)
{
    LocalDay day;
    time_t ring = nextRing(alarm, now, nullptr, &day);
    if (ring == NO_RING) {
        snprintf(text, size, "Off: it does not ring.");
        return;
    }
    char when[64];
    describeNextRing(ring, now, when, sizeof when);
    snprintf(text, size, "Rings %s", when);
}

static void drawList(long long now)
{
    int count = alarmCount(list);
    // More than fit: which of them are in view.
    char kept[48];
    int last = first + ALARM_ROWS - 1 < count ? first + ALARM_ROWS - 1 : count;
    if (count > ALARM_ROWS)
        snprintf(kept, sizeof kept, "%d-%d of %d", first, last, count);
    else
        snprintf(kept, sizeof kept, "%d kept", count);
    drawTitle("Alarms", count > 0 ? kept : "");
    if (chosen >= first && chosen < first + ALARM_ROWS)
        drawMark(chosen - first);
    int row = 0;
    for (; row < ALARM_ROWS && first + row <= count; row++)
        drawAlarm(row, *alarmNumber(list, first + row), now);
    if (count == 0) {
        const char *const none[COLUMNS] = {listHeld ? "No alarms kept." : "", "", "", "", ""};
        drawRow(row++, none, noteColor);
    }
    blankRows(row);
    char ring[128] = "";
    if (chosenOne() != nullptr)
        ringLine(*chosenOne(), now, ring, sizeof ring);
    drawFooter(notice[0] ? notice : ring, noteColor, HINTS);
}

// The alarm being set, in the page: its time as the face's set mode holds it, its days, its
// label and when it would ring.
static void drawDraft(long long now)
{
    drawTitle("New alarm", "");
    KeptAlarm shownDraft = draft;
    shownDraft.timeOfDay = draftTime();
    char time[16] = "--:--", days[64], ring[128] = "";
    if (shownDraft.timeOfDay != NO_TIME_OF_DAY) {
        timeOfDayLabel(shownDraft.timeOfDay, time, sizeof time);
        ringLine(shownDraft, now, ring, sizeof ring);
    }
    daysText(draft.days, days, sizeof days);
    const char *const rows[][COLUMNS] = {
        {"Time", "", time, "", ""},
        {"Days", "", days, "", ""},
        {"Label", "", draft.label[0] ? draft.label : "none", "", ""},
    };
    // The values stand in one column from the days' on, not cut to it.
    static const char *const none[COLUMNS] = {"", "", "", "", ""};
    for (int row = 0; row < 3; row++) {
        drawRow(row, none, noteColor);
        drawCell(row, TIME, rows[row][0], DIM_COLOR, COLUMN_X[DAYS] - 4);
        drawCell(row, DAYS, rows[row][2], noteColor, PANEL_RIGHT);
    }
    blankRows(3);
    bool refused = notice[0] != '\0';
    drawFooter(refused ? notice : ring, refused ? REFUSED_COLOR : noteColor, SETTING_HINTS);
}

void drawAlarmsPage()
{
    // The face's own SET ends its set mode: the alarm being set goes with it.
    if (setting && !digiClock.setMode)
        stopSetting();
    // An end waiting for its answer says in the panel what it is and how to silence it: the
    // page steps aside until it is answered.
    if (!shown || alertPending())
        return;
    if (takeListChangeFailed())
        snprintf(notice, sizeof notice, "Not written: the list could not be changed.");
    clearPanel(true);
    long long now = wallClockMs();
    if (setting)
        drawDraft(now);
    else
        drawList(now);
}

void leaveAlarmSetting()
{
    stopSetting();
}

void closeAlarmsPage()
{
    stopSetting();
    shown = false;
    chosen = 0;
    first = 1;
    awaiting = false;
    notice[0] = '\0';
    for (PanelText *text : {&titleText, &keptText, &ringText, &hintText})
        freePanelText(text);
    for (auto &row : rowText)
        for (PanelText &text : row)
            freePanelText(&text);
}

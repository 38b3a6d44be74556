/*
 * Replaces every entry of each registered seam table with a stub whose Call logs "prefix.field"
 * into the shared SeamLog, then either forwards to the entry installed before it or returns a
 * stored value. Each Record function lists one table's fields through the GV_ macros, and
 * InstallAll runs all of them. The SeamRecorder constructor first saves the raw bytes of every
 * table, then clears the log, then installs the stubs; the destructor copies the saved bytes back.
 * Because restoring is a byte copy, anything a test writes into a table on top of the stubs is
 * undone along with them.
 */
#include "support/seam_recorder.h"

#include <cstring>
#include <type_traits>

#include "core/app.h"
#include "core/seams/registry.h"

namespace {

// Only declared here; the function-pointer specialisation below is the one used. Tag is a fresh
// local struct per GV_ENTRY, so two fields with the same signature still get separate static
// state.
template <typename Tag, typename F>
struct Rec;

template <typename Tag, typename R, typename... A>
struct Rec<Tag, R (*)(A...)> {
    using Fn = R (*)(A...);
    using Store = std::conditional_t<std::is_void_v<R>, int, R>;
    static inline std::string name;
    // Value-initialised, so a non-pass entry without a set result answers zero, false or null.
    // Being static, it keeps its value for the whole process.
    static inline Store result{};
    static inline bool log = true;
    static inline Fn forward = nullptr;  // the entry installed before, for pass-through entries
    static R Call(A... args) {
        if (log) SeamLog().push_back(name);
        // With forward null, as for a non-pass entry or a pass entry whose earlier entry was null,
        // Call falls through to returning result.
        if (forward) return forward(args...);
        if constexpr (!std::is_void_v<R>) return result;
    }
};

// One function per table: GV_TABLE names it, one line per entry follows, GV_END_TABLE checks
// at compile time that the lines match the table's entries in number (a duplicate line instead
// of a missing one is caught by the coverage test).
#define GV_TABLE(Type, accessor, prefix_)                 \
    using Table = Type;                                   \
    Table& table = accessor();                            \
    const std::string prefix = prefix_;                   \
    constexpr int kFirstEntry = __COUNTER__ + 1
// Each GV_ENTRY and GV_SET draws one __COUNTER__ value between the table's and this one, so the
// difference is the number of listed lines, and the table is counted as a run of function
// pointers. For RecordWorld, the table draws c, its four entries draw c+1 to c+4 and this check
// draws c+5; (c+5) minus (c+1) gives 4, which must equal the size of WorldSeam in pointers.
#define GV_END_TABLE()                                                                 \
    static_assert(__COUNTER__ - kFirstEntry == sizeof(Table) / sizeof(void (*)()), \
                  "the seam recorder must list every entry of this table")

// The stub is named, flagged and given its forward target, and value runs with R in scope so the
// _RESULT forms can set R::result. Only then is the field pointed at R::Call, so the earlier entry
// is read before it is overwritten. The check against &R::Call keeps an install over a stub
// already in place, such as a recorder made while another lives, from making Call forward to
// itself forever.
#define GV_ENTRY(field, quiet, pass, value)                                    \
    do {                                                                       \
        (void)__COUNTER__;                                                     \
        struct Tag {};                                                         \
        using R = Rec<Tag, std::remove_reference_t<decltype(Table::field)>>;   \
        R::name = prefix + "." #field;                                         \
        R::log = !(quiet);                                                     \
        if (table.field != &R::Call) R::forward = (pass) ? table.field : nullptr; \
        value;                                                                 \
        table.field = &R::Call;                                                \
    } while (0)
// Logged and not passed through: actions do nothing, and queries answer the value-initialised
// result.
#define GV_RECORD(field) GV_ENTRY(field, false, false, (void)0)
#define GV_QUIET(field) GV_ENTRY(field, true, false, (void)0)
#define GV_RECORD_RESULT(field, v) GV_ENTRY(field, false, false, R::result = v)
#define GV_QUIET_RESULT(field, v) GV_ENTRY(field, true, false, R::result = v)
// Quiet pass-through: the earlier entry answers, and nothing is logged.
#define GV_PASS(field) GV_ENTRY(field, true, true, (void)0)
#define GV_RECORD_PASS(field) GV_ENTRY(field, false, true, (void)0)
// Counts as one listed entry for GV_END_TABLE while storing fn directly, with no stub, name or
// log.
#define GV_SET(field, fn)      \
    do {                       \
        (void)__COUNTER__;     \
        table.field = fn;      \
    } while (0)

// The prefix gives log entries such as "world.collisionProcessFrame"; terrainLoadMap passes
// through without being logged.
void RecordWorld() {
    GV_TABLE(WorldSeam, Seam_World, "world");
    GV_RECORD(entitiesAddNotify);
    GV_RECORD(entitiesAddRemoveNotify);
    GV_RECORD(collisionProcessFrame);
    GV_PASS(terrainLoadMap);
    GV_END_TABLE();
}

void RecordObjects() {
    GV_TABLE(ObjectsSeam, Seam_Objects, "objects");
    GV_RECORD(teamRecordCreateAll);
    GV_RECORD(teamRecordDestroyAll);
    GV_RECORD(animBuildingPostLoad);
    GV_END_TABLE();
}

void RecordWeapons() {
    GV_TABLE(WeaponsSeam, Seam_Weapons, "weapons");
    GV_PASS(weaponClassBuild);
    GV_RECORD_PASS(weaponDestroy);
    GV_PASS(weaponClassName);
    GV_PASS(weaponClassFind);
    GV_PASS(weaponClassSignature);
    GV_PASS(weaponClassOf);
    GV_PASS(weaponChanged);
    GV_PASS(effectsOn);
    GV_PASS(engineFlameAdd);
    GV_PASS(ordnanceForEachLive);
    GV_RECORD_PASS(lobberAim);
    GV_RECORD_PASS(weaponFire);
    GV_PASS(weaponClassHardpointKind);
    GV_END_TABLE();
}

void RecordAi() {
    GV_TABLE(AiSeam, Seam_Ai, "ai");
    GV_RECORD(missionTick);
    GV_QUIET(missionHasCurrent);
    GV_PASS(createUserProcess);
    GV_PASS(pathNew);
    GV_RECORD_PASS(pathFree);
    GV_PASS(pathFirstPoint);
    GV_RECORD(processStep);
    GV_PASS(createObjectProcess);
    GV_RECORD_PASS(missionAddObject);
    GV_RECORD(pathPlannerInit);
    GV_PASS(missionSaveCurrent);
    GV_PASS(missionMayContinue);
    GV_RECORD_PASS(missionRemotePlayerReset);
    GV_RECORD_PASS(pathGridMarkCircle);
    GV_PASS(allyInLineOfFire);
    GV_RECORD_PASS(pathGridMarkRect);
    GV_PASS(teamCanUseObject);
    GV_RECORD_PASS(pathGridUpdateFootprint);
    GV_PASS(findDropOff);
    GV_PASS(pathGridBoxFree);
    GV_END_TABLE();
}

void RecordMissions() {
    GV_TABLE(MissionsSeam, Seam_Missions, "missions");
    GV_PASS(difficulty);
    GV_END_TABLE();
}

void RecordCore() {
    GV_TABLE(CoreSeam, Seam_Core, "core");
    GV_RECORD(startPlay);
    GV_RECORD(netBackgroundFrame);
    GV_RECORD(playCredits);
    GV_RECORD(playOutro);
    // Answers true and is logged, so callers see a successful save without the earlier entry
    // running.
    GV_RECORD_RESULT(saveGameWrite, true);
    GV_END_TABLE();
}

void RecordRender() {
    GV_TABLE(RenderSeam, Seam_Render, "render");
    GV_RECORD(driverRelease);
    GV_RECORD(driverPause);
    GV_RECORD(driverResume);
    GV_RECORD(driverPresent);
    GV_RECORD(driverSetMode);
    GV_RECORD(saveGraphicOptions);
    GV_PASS(getDepthBias);
    GV_RECORD_PASS(setDepthBias);
    GV_PASS(mainView);
    GV_RECORD(paletteRemapIdentity255);
    GV_RECORD_PASS(applyWorldPalette);
    GV_RECORD_PASS(setTranslucencyTable);
    GV_RECORD_PASS(setAlphaTable);
    GV_RECORD_PASS(lightInitWorld);
    GV_PASS(sunDirection);
    GV_PASS(separateDraw);
    GV_RECORD_PASS(setSeparateDraw);
    GV_PASS(screenClip);
    GV_QUIET(paletteFindNearest);
    GV_QUIET(fontHeight);
    GV_PASS(textWidth);
    GV_RECORD(drawText);
    GV_RECORD(fillRect);
    GV_RECORD(spriteFind);
    GV_RECORD(spriteName);
    GV_RECORD(queueBillboard);
    GV_RECORD(sphereViewDepth);
    GV_RECORD(queueQuad);
    GV_RECORD(queueLine);
    GV_RECORD(viewEye);
    GV_QUIET(smokeQueuePuff);
    GV_RECORD(queueBillboardFlags);
    GV_RECORD(viewPoint);
    GV_RECORD(viewSphereSeen);
    GV_RECORD(queueBillboardSeen);
    GV_RECORD(queuePointSprite);
    GV_QUIET(simpleSprites);
    GV_END_TABLE();
}

void RecordCockpit() {
    GV_TABLE(CockpitSeam, Seam_Cockpit, "cockpit");
    GV_RECORD(mouseCapture);
    GV_RECORD(mouseRelease);
    GV_RECORD_PASS(mouseRequestReset);
    GV_RECORD(inputClose);
    GV_QUIET_RESULT(hudSwitch, true);
    GV_RECORD_PASS(hudSetOn);
    GV_PASS(screenTintFlash);
    GV_PASS(screenTintAddLevel);
    GV_PASS(groundMarkerSet);
    GV_RECORD_PASS(missionTimerSave);
    GV_RECORD_PASS(missionTimerLoad);
    GV_RECORD_PASS(missionTimerStart);
    GV_PASS(missionTimerTime);
    GV_RECORD_PASS(objectiveAdd);
    GV_RECORD_PASS(objectivesClear);
    GV_RECORD_PASS(objectivesSave);
    GV_RECORD_PASS(objectivesLoad);
    GV_PASS(viewSave);
    GV_PASS(viewLoad);
    GV_RECORD(cameraReset);
    GV_QUIET(cameraViewState);
    GV_QUIET_RESULT(cameraOwnEntitySwitch, true);
    GV_QUIET(cameraInsideViewSwitch);
    GV_RECORD_PASS(voiceReportBuilding);
    GV_RECORD_PASS(voiceReportTower);
    GV_QUIET(cameraTargetPosition);
    GV_PASS(cheatFlags);
    GV_RECORD_PASS(unitGroupsDropHandle);
    GV_RECORD_PASS(reportUnderAttack);
    GV_RECORD_PASS(queueWarning);
    GV_RECORD(unitDisplayRefresh);
    GV_PASS(cameraPosition);
    GV_QUIET(cameraTarget);
    GV_PASS(userAimPoint);
    GV_RECORD_PASS(floatingNumberAdd);
    GV_END_TABLE();
}

void RecordAudio() {
    GV_TABLE(AudioSeam, Seam_Audio, "audio");
    GV_RECORD(audioShutdown);
    GV_RECORD(cdRestoreVolume);
    GV_RECORD_PASS(cdSetTrack);
    GV_QUIET(soundMemoryInUse);
    GV_PASS(soundPlayOnObject);
    GV_PASS(soundPlayAtObject);
    GV_RECORD(soundPlay);
    GV_PASS(soundLoopStart);
    GV_PASS(soundLoopSet);
    GV_PASS(soundLoopStop);
    GV_PASS(voicePlay);
    GV_QUIET(audioMessagePlaying);
    GV_RECORD(audioMessageRepeat);
    GV_PASS(audioMessagePlay);
    GV_PASS(audioMessageIsDone);
    GV_PASS(audioMessageStop);
    GV_PASS(radioVoiceQueue);
    GV_PASS(radioVoiceRemoveSpeaker);
    GV_PASS(hoverEngineSettings);
    GV_PASS(soundStopAttached);
    GV_PASS(soundSetPitchVolume);
    GV_END_TABLE();
}

void RecordShell() {
    GV_TABLE(ShellSeam, Seam_Shell, "shell");
    GV_RECORD(restoreMouseSettings);
    GV_RECORD(pauseToggle);
    GV_RECORD(saveScreenshot);
    GV_RECORD(loadingProgress);
    GV_PASS(startupWarningTexts);
    GV_END_TABLE();
}

void RecordNet() {
    GV_TABLE(NetSeam, Seam_Net, "net");
    GV_PASS(isNetworkGame);
    GV_PASS(isInternetGame);
    GV_PASS(isDeathmatch);
    GV_PASS(allowSniperWeapons);
    GV_PASS(allowSplinterWeapon);
    GV_PASS(allowBarracks);
    GV_PASS(allowCommTowers);
    GV_PASS(allowSplinterPowerups);
    GV_RECORD(signalGameStart);
    GV_RECORD_PASS(publishState);
    GV_RECORD_PASS(forgetRemote);
    GV_RECORD_PASS(identityGone);
    GV_RECORD(sendObjectStates);
    GV_PASS(localPlayerId);
    GV_RECORD(sendReliable);
    GV_PASS(maxMessageSize);
    GV_PASS(debugFlag);
    GV_PASS(debugLog);
    GV_RECORD(queueOrdnance);
    GV_PASS(clearQueuedOrdnance);
    GV_PASS(registerObject);
    GV_PASS(findObject);
    GV_PASS(roomForOwnObject);
    GV_PASS(launchRefusal);
    GV_PASS(playerObjectBeside);
    GV_PASS(sendMessage);
    GV_PASS(refreshByteRate);
    GV_PASS(playerName);
    GV_PASS(reportKill);
    GV_RECORD(sendSniped);
    GV_PASS(forceObjectUpdate);
    GV_RECORD(sendRemoved);
    GV_PASS(nameTagsInvalidate);
    GV_END_TABLE();
}

void RecordPlanner() {
    GV_TABLE(PlannerSeam, Seam_Planner, "planner");
    GV_PASS(slotCount);
    GV_PASS(scrapChanged);
    GV_PASS(sendPoint);
    GV_PASS(loadPlan);
    GV_PASS(setTeamPlan);
    GV_PASS(setPlanSetting);
    GV_END_TABLE();
}
// Runs every Record function. It is called only after the constructor has saved the tables, so the
// destructor puts back every entry these overwrite.
void InstallAll() {
    RecordWorld();
    RecordObjects();
    RecordWeapons();
    RecordAi();
    RecordMissions();
    RecordCore();
    RecordRender();
    RecordCockpit();
    RecordAudio();
    RecordShell();
    RecordNet();
    RecordPlanner();
}

}  // namespace

// A function-local static, so it is created on first use whatever the static initialisation order.
// It is shared by every stub and lasts for the process.
std::vector<std::string>& SeamLog() {
    static std::vector<std::string> log;
    return log;
}

// Keeps entries whose first prefix.size() characters equal the prefix. "net.send" keeps
// "net.sendReliable" and "net.sendSniped"; an empty prefix keeps every entry, and an entry shorter
// than the prefix never matches.
std::vector<std::string> SeamLogFiltered(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& entry : SeamLog()) {
        if (entry.compare(0, prefix.size(), prefix) == 0) out.push_back(entry);
    }
    return out;
}

// Saves each table as raw bytes in registry order, so the destructor can pair saved_[i] with
// tables[i]. The log is cleared afterwards, so a test sees only calls made under this recorder.
SeamRecorder::SeamRecorder() {
    for (const SeamTableInfo& info : Seams_All()) {
        const char* bytes = static_cast<const char*>(info.table);
        saved_.emplace_back(bytes, bytes + info.size);
    }
    SeamLog().clear();
    InstallAll();
}

// Copies each snapshot back over its table, which also undoes entries a test replaced on top. The
// loop stops at the shorter of the registry and saved_, so a table registered after construction
// is left as it is.
SeamRecorder::~SeamRecorder() {
    const std::vector<SeamTableInfo>& tables = Seams_All();
    for (size_t i = 0; i < tables.size() && i < saved_.size(); ++i)
        std::memcpy(tables[i].table, saved_[i].data(), tables[i].size);
}

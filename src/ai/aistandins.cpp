#include "ai/aistandins.h"

#include "ai/aoi.h"

namespace {

AiStandIns MakeDefault() {
    AiStandIns s{};
    s.plannerStartMission = [] {};
    s.plannerStep = [] {};
    // The planner's mission end drops the areas of interest; its grid and regions go with the
    // path listener's cleanup.
    s.plannerEndMission = [] { AOI_Clear(); };
    s.plannerScavengerJoin = [](AiProcess*, int, GameObject*) {};
    s.plannerScavengerLeave = [](AiProcess*, int) {};
    s.plannerScavengerEscorts = [](AiProcess*) {};
    return s;
}

AiStandIns g_standIns = MakeDefault();

}  // namespace

AiStandIns& Ai_StandIns() { return g_standIns; }
void Ai_ResetStandIns() { g_standIns = MakeDefault(); }

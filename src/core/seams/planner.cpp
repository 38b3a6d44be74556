#include "core/seams/planner.h"

#include "core/seams/registry.h"

namespace {

PlannerSeam MakeDefault() {
    PlannerSeam s{};
    // Until the planner installs its own: no records, and every change answered as made.
    s.slotCount = [] { return 0; };
    s.scrapChanged = [](int, int change) { return change; };
    s.sendPoint = [](const Vector&, int, int, int, int, Vector*) { return false; };
    s.loadPlan = [](const char*) { return static_cast<AIP*>(nullptr); };
    s.setTeamPlan = [](int, AIP*) {};
    s.setPlanSetting = [](int, const char*, int32_t) { return false; };
    return s;
}

}  // namespace

PlannerSeam& Seam_Planner() { return SeamTableInstance<PlannerSeam, MakeDefault>(); }

namespace {
const SeamRegistration<PlannerSeam, MakeDefault> kRegistration("PlannerSeam");
}  // namespace

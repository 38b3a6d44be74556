#include "core/seams/ai.h"

#include "core/seams/registry.h"

namespace {

AiSeam MakeDefault() {
    AiSeam s{};
    s.missionTick = [] {};                       // filled by Ai_InstallSeam
    s.missionHasCurrent = [] { return false; };  // filled by Ai_InstallSeam
    s.createUserProcess = [](GameObject*) -> sObject* { return nullptr; };  // the player's process fills it
    s.pathNew = [](const Vector2D&, const Vector2D&) -> AiPath* { return nullptr; };        // filled by Ai_InstallSeam
    s.pathFree = [](AiPath*) {};                                                           // filled by Ai_InstallSeam
    s.pathFirstPoint = [](const AiPath*, Vector2D*) { return false; };                     // filled by Ai_InstallSeam
    s.processStep = [](sObject*) {};                                                       // filled by Ai_InstallSeam
    s.createObjectProcess = [](GameObject*) -> sObject* { return nullptr; };            // filled by Ai_InstallSeam
    s.missionAddObject = [](GameObject*) {};                                               // filled by Ai_InstallSeam
    s.pathPlannerInit = [] {};                                                             // filled by Ai_InstallSeam
    s.missionSaveCurrent = [](FILE*) { return true; };                                    // filled by Ai_InstallSeam
    s.missionMayContinue = [] { return false; };                                          // filled by Ai_InstallSeam
    s.missionRemotePlayerReset = [](uint32_t) {};                                         // filled by Ai_InstallSeam
    s.pathGridMarkCircle = [](float, float, float, int, bool) {};                          // filled by Ai_InstallSeam
    s.pathGridUpdateFootprint = [](GameObject*, bool) {};                                     // filled by Ai_InstallSeam
    s.pathGridBoxFree = [](const float*, const Matrix&) { return true; };                     // filled by Ai_InstallSeam
    s.allyInLineOfFire = [](GameObject*, float, float) { return false; };                  // filled by Ai_InstallSeam
    s.pathGridMarkRect = [](float, float, float, float, bool) {};                         // filled by Ai_InstallSeam
    s.teamCanUseObject = [](int32_t, GameObject*) { return false; };  // filled by Ai_InstallSeam
    s.findDropOff = [](GameObject*) -> GameObject* { return nullptr; };  // filled by Ai_InstallSeam
    return s;
}

}  // namespace

AiSeam& Seam_Ai() { return SeamTableInstance<AiSeam, MakeDefault>(); }

namespace {
const SeamRegistration<AiSeam, MakeDefault> kRegistration("AiSeam");
}  // namespace

/*
 * A developer telemetry overlay for the user's hover craft, switched on by setting Debug/Telemetry
 * to 1 in the profile's render.cfg. At mission setup the hook makes a vehicle record and a
 * display. On each render it hands the record to the user's current hover craft and copies what
 * the craft wrote into the display, which prints it as debug values. The record is tracked only by
 * the craft's handle. Cleanup frees both objects and clears the craft's pointer, while the
 * state-reset path drops them without touching any craft.
 */
#include "tools/telemetry.h"

#include <cmath>
#include <memory>

#include "fun3d/gameobject.h"
#include "fun3d/hovercraft.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "tools/debugvalues.h"
#include "platform/statereset.h"

namespace {

float LengthOf(const Vector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

class TelemetryGraph : public PhaseHook {
public:
    void MissionSetup() override {
        // Free comes first, so a setup without a cleanup between does not leave the old record on
        // a craft. Any setting but 1, including the default 0, leaves no record, and Render then
        // does nothing.
        Free();
        const std::string cfg = Plat_ProfilePath("render.cfg");
        if (Plat_IniGetInt("Debug", "Telemetry", 0, cfg.c_str()) != 1) return;
        record_ = std::make_unique<VehicleTelemetry>();
        display_ = std::make_unique<TelemetryDisplay>();
    }
    void MissionCleanup() override { Free(); }
    void Render(RenderView*) override {
        if (!record_) return;
        // Follow runs before the copy, so the values shown come from the record on the current
        // user's craft.
        Follow();
        TelemetryDisplay_Copy(*record_, display_.get());
    }

    void Free() {
        Detach();
        display_.reset();
        record_.reset();
    }
    TelemetryDisplay* Display() const { return display_.get(); }
    // Between tests the objects are gone already: nothing to detach from.
    void Forget() {
        craft_ = 0;
        display_.reset();
        record_.reset();
    }

private:
    // The record rides on the user's hover craft; a new user's craft takes it over.
    void Follow() {
        auto* user = dynamic_cast<HoverCraft*>(GameObject_GetUser());
        HoverCraft* current = Attached();
        if (user == current) return;
        // The old craft lets go before the new one takes the record, so at most one craft tracked
        // here points at it.
        Detach();
        if (!user) return;
        user->telemetry = record_.get();
        craft_ = user->GetObjHandle();
    }
    // The craft that holds the record, while it still exists.
    HoverCraft* Attached() const {
        if (!craft_) return nullptr;
        auto* craft = dynamic_cast<HoverCraft*>(GameObject::FromHandle(craft_));
        // A craft whose telemetry no longer points at this record does not count as holding it, so
        // Detach leaves that pointer alone.
        return craft && craft->telemetry == record_.get() ? craft : nullptr;
    }
    void Detach() {
        if (HoverCraft* craft = Attached()) craft->telemetry = nullptr;
        craft_ = 0;
    }

    std::unique_ptr<VehicleTelemetry> record_;
    std::unique_ptr<TelemetryDisplay> display_;
    uint32_t craft_ = 0;
};

TelemetryGraph g_graph;

}  // namespace

TelemetryDisplay::TelemetryDisplay() {
    SetLayer(3, 2);
    SetLayer(0, 2);
    SetLayer(7, 2);
}

void TelemetryDisplay::Draw() {
    DebugValues_Begin();
    DebugValues_Float("throt", throt);
    DebugValues_Float("steer", steer);
    DebugValues_Float("straf", straf);
    DebugValues_Float("brake", brake);
    DebugValues_Vector("posit", posit.x, posit.y, posit.z);
    DebugValues_Vector("veloc", veloc.x, veloc.y, veloc.z);
    // Velocity and acceleration show twice under one name: first as a vector, then as its length.
    DebugValues_Float("veloc", LengthOf(veloc));
    DebugValues_Vector("accel", accel.x, accel.y, accel.z);
    DebugValues_Float("accel", LengthOf(accel));
    DebugValues_Float("heightRatio", heightRatio);
    DebugValues_Float("thrustRatio", thrustRatio);
    DebugValues_Float("trackRatio", trackRatio);
}

// The record's names differ from the display's. The force goes to accel, hoverFactor to
// thrustRatio and gripRatio to trackRatio. A null display is skipped.
void TelemetryDisplay_Copy(const VehicleTelemetry& record, TelemetryDisplay* display) {
    if (!display) return;
    display->posit = record.position;
    display->veloc = record.velocity;
    display->accel = record.force;
    display->steer = record.steering;
    display->throt = record.throttle;
    display->straf = record.strafe;
    display->brake = record.brake;
    display->heightRatio = record.heightRatio;
    display->thrustRatio = record.hoverFactor;
    display->trackRatio = record.gripRatio;
}

PhaseHook& TelemetryGraph_Member() { return g_graph; }
TelemetryDisplay* TelemetryGraph_Display() { return g_graph.Display(); }
void TelemetryGraph_Reset() { g_graph.Forget(); }
GV_STATE_RESET(State, TelemetryGraph_Reset);

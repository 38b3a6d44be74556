/*
 * Holds thirteen AI tuning values, plus the simulation tick rate, for stepping through on screen.
 * The global table points each parameter at its slot in g_values, with limits and a step. A
 * TuningList holds two items, the parameter cycler and the tick-rate item. Next walks into and
 * through each item, and then out of the list. Increase and Decrease act on the current item, and
 * Draw prints its line at the debug text cursor. The free functions act on g_list, which stays
 * null until TuningList_Instance first builds the one list.
 */
#include "tools/tuninglist.h"

#include <algorithm>
#include <cstdio>

#include "core/simtick.h"
#include "interface/hudbasic.h"
#include "render/palette.h"
#include "tools/debugvalues.h"
#include "platform/statereset.h"

namespace {

struct ParameterStart {
    float value, minimum, maximum, step;
    const char* name;
};
const ParameterStart kStarts[kTuningParameterCount] = {
    {8.0f, 0.0f, 100.0f, 5.0f, "task dist 1"},
    {5.0f, 0.0f, 20.0f, 1.0f, "task dist 2"},
    {5.0f, 0.0f, 30.0f, 5.0f, "task speed 1"},
    {0.0f, 0.0f, 1.0f, 0.01f, "task angle 1"},
    {5.0f, 0.0f, 10.0f, 0.5f, "task time 1"},
    {0.5f, -1.0f, 1.0f, 0.1f, "task control 1"},
    {0.5f, -1.0f, 1.0f, 0.1f, "task control 2"},
    {1.0f, -2.0f, 2.0f, 0.1f, "task factor 1"},
    {1.0f, -2.0f, 2.0f, 0.1f, "task factor 2"},
    {0.005f, -2.0f, 2.0f, 0.005f, "task braccel factor"},
    {-1.0f, -5.0f, 5.0f, 0.1f, "task steer factor"},
    {1.0f, -5.0f, 5.0f, 0.1f, "task strafe factor"},
    {1.0f, -5.0f, 5.0f, 0.1f, "task pitch factor"},
};

float g_values[kTuningParameterCount];

// Writes every start value into g_values and returns the same static table, so its pointers stay
// valid. TuningList_Reset calls it again to restore the values.
const TuningParameter* MakeTable() {
    static TuningParameter table[kTuningParameterCount];
    for (int i = 0; i < kTuningParameterCount; ++i) {
        const ParameterStart& s = kStarts[i];
        g_values[i] = s.value;
        table[i] = TuningParameter{&g_values[i], s.minimum, s.maximum, s.step, s.name};
    }
    return table;
}
const TuningParameter* g_table = MakeTable();

// The tick rate goes no lower than this (the rate as ticks a second, with room for rounding).
constexpr float kLowestTickRate = 10.0f + 1e-3f;

void PrintLine(const char* text) {
    DebugText_Print(text, Palette_FindNearest(1.0f, 1.0f, 1.0f), Palette_FindNearest(0.0f, 0.0f, 0.0f));
}

TuningList* g_list = nullptr;

}  // namespace

const TuningParameter* TuningParameters() { return g_table; }
float TuningParameter_Value(int index) {
    return index >= 0 && index < kTuningParameterCount ? g_values[index] : 0.0f;
}

// ---- the parameter cycler ----

bool ParameterCycler::Next() {
    // An index at the count means the cycler is outside its parameters: the next call enters at 0.
    // Past the last parameter (index 12) it leaves and returns false, so the list goes on to its
    // next item.
    if (index >= kTuningParameterCount) {
        index = 0;
        return true;
    }
    if (index < kTuningParameterCount - 1) {
        ++index;
        return true;
    }
    index = kTuningParameterCount;
    return false;
}

void ParameterCycler::Print() {
    if (index < 0 || index >= kTuningParameterCount) return;
    char line[kDebugLineMax + 1];
    std::snprintf(line, sizeof line, "%s (%f)", g_table[index].name, static_cast<double>(*g_table[index].value));
    PrintLine(line);
}

// Clamped to the parameter's range. For example, "task dist 1" at 98 with step 5 becomes 100, not
// 103.
void ParameterCycler::Increase() {
    if (index < 0 || index >= kTuningParameterCount) return;
    const TuningParameter& p = g_table[index];
    *p.value = std::clamp(*p.value + p.step, p.minimum, p.maximum);
}

void ParameterCycler::Decrease() {
    if (index < 0 || index >= kTuningParameterCount) return;
    const TuningParameter& p = g_table[index];
    *p.value = std::clamp(*p.value - p.step, p.minimum, p.maximum);
}

// ---- the tick rate ----

bool TickRateItem::Next() {
    // Toggles: one Next enters the item and returns true; the next leaves it and returns false.
    entered = !entered;
    return entered;
}

void TickRateItem::Print() {
    char line[kDebugLineMax + 1];
    std::snprintf(line, sizeof line, "ticksPerSec(%f)", static_cast<double>(1.0f / Sim_TickPeriod));
    PrintLine(line);
}

// Adds ten ticks a second. For example, a period of 1/30 s (30 ticks) becomes 1/40 s.
void TickRateItem::Increase() { Sim_TickPeriod = 1.0f / (1.0f / Sim_TickPeriod + 10.0f); }

void TickRateItem::Decrease() {
    // At 10 ticks a second the period would divide by zero, and below it turn negative.
    const float rate = 1.0f / Sim_TickPeriod - 10.0f;
    // For example, from 20 ticks a second the rate would drop to 10. That is under the limit, so
    // nothing changes, and steps from 30 stop at 20.
    if (rate < kLowestTickRate) return;
    Sim_TickPeriod = 1.0f / rate;
}

// ---- the list ----

TuningList::TuningList() {
    items_.push_back(std::make_unique<ParameterCycler>());
    items_.push_back(std::make_unique<TickRateItem>());
    PlaceLayers();
    TuningHook_SetCurrent(this);
}

// Unregisters the list from the tuning hook that the constructor set.
TuningList::~TuningList() { TuningHook_Forget(this); }

void TuningList::PlaceLayers() {
    SetLayer(0, 5);
    SetLayer(9, 5);
}

// The first Next enters item 0. When an item's Next returns false, the list enters the following
// item. Past the last item, current_ goes back to -1, and Draw shows nothing until the next Next.
void TuningList::Next() {
    if (current_ < 0) {
        current_ = 0;
        items_[0]->Next();
        return;
    }
    if (items_[static_cast<size_t>(current_)]->Next()) return;
    ++current_;
    if (current_ >= static_cast<int>(items_.size())) {
        current_ = -1;
        return;
    }
    items_[static_cast<size_t>(current_)]->Next();
}

void TuningList::Increase() {
    if (TuningItem* item = Current()) item->Increase();
}

void TuningList::Decrease() {
    if (TuningItem* item = Current()) item->Decrease();
}

void TuningList::Draw() {
    TuningItem* item = Current();
    if (!item) return;
    DebugText_SetCursor(100, 40);
    item->Print();
}

// Operation 0 moves on, 1 raises and 2 lowers. Any other code is ignored, and the result is always
// 0.
int TuningList::TuningOperation(int operation) {
    switch (operation) {
        case 0: Next(); break;
        case 1: Increase(); break;
        case 2: Decrease(); break;
        default: break;
    }
    return 0;
}

// Fresh items start with their own position and entered state cleared.
void TuningList::Reset() {
    current_ = -1;
    items_.clear();
    items_.push_back(std::make_unique<ParameterCycler>());
    items_.push_back(std::make_unique<TickRateItem>());
}

void TuningList_Next() {
    if (g_list) g_list->Next();
}
void TuningList_Increase() {
    if (g_list) g_list->Increase();
}
void TuningList_Decrease() {
    if (g_list) g_list->Decrease();
}

TuningList* TuningList_Instance() {
    // Built on the first call only; its constructor places the list and makes it the tuning hook's
    // current one.
    static TuningList list;
    g_list = &list;
    return g_list;
}

void TuningList_InstallSeam() {
    // The display's maker builds the list along with the other display elements.
    Hud_SetTuningListMaker([] { TuningList_Instance(); });
    // When the display elements stand already, the list joins them now.
    if (HudElement_Count() > 0) TuningList_Instance();
}

void TuningList_Reset() {
    // Restores the parameter values and the tick rate. An existing list gets fresh items, its
    // layers placed again and its hook registration renewed.
    MakeTable();
    SimTick_Reset();
    if (!g_list) return;
    g_list->Reset();
    g_list->PlaceLayers();
    TuningHook_SetCurrent(g_list);
}
GV_STATE_RESET(State, TuningList_Reset);

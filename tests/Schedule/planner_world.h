// A small world for the strategic planner: the base map's classes and terrain, its own objects
// hidden from the planner, and a grid of a few cells from the map's corner led for team 3 under
// a plan of round numbers. Tests place their own units and buildings cell by cell.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Schedule/aip.h"
#include "Schedule/aiteam.h"
#include "Schedule/schedglue.h"
#include "mission_writer.h"
#include "support/sample_sim.h"

class GameObject;
class MapCell;

class PlannerWorld : public testing::Test {
protected:
    static constexpr int kTeam = 3;
    static constexpr int kEnemy = 4;

    void SetUp() override;
    void TearDown() override;
    // A grid of rows x columns cells led for team 3 (the planner started afresh on it).
    void Start(int rows, int columns);
    // An object of the class at (fx, fz) of the cell (fractions of 256 m); with a brain unless
    // told otherwise.
    GameObject* Put(const char* cls, int team, int column, int row, float fx = 0.5f, float fz = 0.5f, bool brain = true);
    UnitRecord* Record(GameObject* object);
    // The objects placed so far leave the planner's sight.
    void Hide();
    // A squad of team 3 holding the objects' records.
    Squad* SquadOf(std::initializer_list<GameObject*> objects);
    Vector At(int column, int row, float fx = 0.5f, float fz = 0.5f) const;
    MapCell* Cell(int column, int row) const;

    std::unique_ptr<SampleSim> sim_;
    std::unique_ptr<content::HeadlessWorld> world_;
    std::vector<GameObject*> hidden_;
    AI_Team* team_ = nullptr;
    AIP plan_;
};

// A list's values in order, to compare in one expression.
template <typename T>
std::vector<T*> Listed(const Linklist& list) {
    std::vector<T*> out;
    for (T* value : LinklistItems<T>(list)) out.push_back(value);
    return out;
}

// The plan of the small worlds: every weight a distinct round number.
AIP PlannerWorld_Plan();

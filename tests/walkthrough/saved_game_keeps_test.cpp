// A saved game is the game it saved: what a player sees of each object and of the mission is the
// same right after the load as when the game was saved, over several missions and moments. The
// walk saves and loads at once; the loaded game is looked at before its first script frame, so
// that nothing the script does again each frame can hide what the load lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Objkr/entity.h"
#include "core/seams/render.h"
#include "fun3d/gameobject.h"
#include "fun3d/objectpool.h"
#include "fun3d/teamrecord.h"
#include "interface/combathud.h"
#include "interface/hudbasic.h"
#include "interface/objectivepanel.h"
#include "missions/scriptstate.h"
#include "support/app_fixture.h"
#include "campaign_walk.h"

namespace {

class SavedGameKeeps : public AppFixture {};

std::string SpriteName(int sprite) {
    char name[33] = {};
    Seam_Render().spriteName(sprite, name);
    return name;
}

// The name the display shows beside the object (its objective label, else its class's).
std::string ShownName(GameObject* o) { return SpriteName(CombatHud_IconSprite(o)); }

std::string ObjectLine(GameObject* o) {
    char cls[kClassNameSize + 1] = {};
    if (o->objClass) o->objClass->GetDefName(cls);
    std::ostringstream line;
    line << cls << " label '" << (o->label ? o->label : "") << "' team " << o->team << " seen as "
         << o->perceivedTeam << " shown '" << ShownName(o) << "' objective " << int(o->isObjective)
         << " independence " << o->independence << " health " << long(o->curHealth) << "/" << long(o->maxHealth)
         << " cargo " << int(o->isCargo) << (o->entity && (o->entity->flags & kEntityNotDrawn) ? " hidden" : "");
    return line.str();
}

// What the player sees, objects by their serial (the load keeps it; a slot may change).
struct Seen {
    std::map<uint32_t, std::string> objects;
    std::vector<std::string> names;           // the name shown beside each object
    std::vector<uint32_t> objectives;         // the serials of the objects marked
    std::vector<std::string> navigation;      // the navigation page's rows (team slots 35..44)
    std::vector<std::string> panel;           // the objectives panel: name, colour and text
    std::string timer;
    std::string script;
    std::vector<std::string> teams;
};

Seen Look() {
    Seen s;
    for (GameObject* o : GameObject_List())
        if (o->record) {
            s.objects[o->seqNo] = ObjectLine(o);
            s.names.push_back(ShownName(o));
        }
    for (int32_t i = 0; i < Objective_Count(); ++i) s.objectives.push_back(Objective_List()[i]->seqNo);
    std::sort(s.objectives.begin(), s.objectives.end());
    if (TeamRecord* team = GameObject_GetUserTeamRecord())
        for (int slot = 35; slot <= 44; ++slot)
            if (GameObject* beacon = team->GetSlot(slot)) s.navigation.push_back(ShownName(beacon));
    for (const Objective& o : ObjectivePanel_Instance().objectives)
        s.panel.push_back(std::string(o.name) + " " + std::to_string(o.colour) + " " + o.text);
    const MissionTimer& t = MissionTimer_Instance();
    s.timer = std::to_string(t.timer) + " warn " + std::to_string(t.warn) + " alert " + std::to_string(t.alert) +
              " countdown " + std::to_string(t.countdown) + " active " + std::to_string(t.active) + " show " +
              std::to_string(t.show);
    const ScriptState& st = Script_State();
    s.script = "difficulty " + std::to_string(st.difficultySetting) + " camera " + std::to_string(st.cameraReady) +
               " calls " + std::to_string(st.cameraCallCount);
    for (int t = 0; t < kTeamCount; ++t)
        if (const TeamRecord* r = TeamRecord::Get(t))
            s.teams.push_back(std::to_string(r->GetScrap()) + "/" + std::to_string(r->GetMaxScrap()) + " pilots " +
                              std::to_string(r->GetPilots()) + "/" + std::to_string(r->GetMaxPilots()) + " allies " +
                              std::to_string(r->GetAllies()));
    return s;
}

struct Moment {
    const char* map;
    double seconds;  // played before the save
    // Names the display must show somewhere at the save (on the navigation page when asked).
    std::vector<std::string> names;
    bool onNavigationPage;
    bool timerShown;
};

const Moment kMoments[] = {
    {"misns2.qmn", 1.0, {"Launch Pad"}, true, false},
    {"misns2.qmn", 90.0, {"Launch Pad"}, true, false},
    {"misns3.qmn", 1.0, {"Home Base", "Black Dog Outpost"}, true, false},
    {"misns4.qmn", 30.0, {"Bridge"}, false, true},
    {"misn06.qmn", 5.0, {"5th Platoon"}, false, false},
};

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool HasName(const std::vector<std::string>& names, const std::string& wanted) {
    for (const std::string& n : names)
        if (Lower(n) == Lower(wanted)) return true;
    return false;
}

TEST_F(SavedGameKeeps, SavedGameKeepsEveryNameObjectiveTimerAndTeamOfTheMissionAtSeveralMoments) {
    for (const Moment& m : kMoments) {
        SCOPED_TRACE(std::string(m.map) + " at " + std::to_string(m.seconds) + " s");
        Seen atSave, afterLoad;
        int looked = 0;
        const std::string walk = "until time " + std::to_string(m.seconds) + " max " + std::to_string(m.seconds + 5) +
                                 "\nsave keeps.sav\nload keeps.sav\nwait 0\n";
        const WalkResult r = PlayWalk(m.map, walk, [&](int line) {
            if (line == 2) {
                atSave = Look();
                ++looked;
            }
            if (line == 4) {
                afterLoad = Look();
                ++looked;
            }
        });
        ASSERT_EQ(looked, 2) << WalkLog(r);
        // The moment holds what it is chosen for.
        for (const std::string& name : m.names)
            EXPECT_TRUE(HasName(m.onNavigationPage ? atSave.navigation : atSave.names, name)) << name;
        EXPECT_EQ(atSave.timer.find("show 1") != std::string::npos, m.timerShown) << atSave.timer;

        EXPECT_EQ(afterLoad.objects.size(), atSave.objects.size());
        for (const auto& [serial, line] : atSave.objects) {
            const auto found = afterLoad.objects.find(serial);
            if (found == afterLoad.objects.end()) {
                ADD_FAILURE() << "object " << serial << " (" << line << ") is gone after the load";
                continue;
            }
            EXPECT_EQ(found->second, line) << "object " << serial;
        }
        EXPECT_EQ(afterLoad.navigation, atSave.navigation) << "the navigation page";
        EXPECT_EQ(afterLoad.objectives, atSave.objectives) << "the objects marked as objectives";
        EXPECT_EQ(afterLoad.panel, atSave.panel) << "the objectives panel";
        EXPECT_EQ(afterLoad.timer, atSave.timer) << "the mission timer";
        EXPECT_EQ(afterLoad.script, atSave.script);
        EXPECT_EQ(afterLoad.teams, atSave.teams);
    }
}

}  // namespace

/*
 * Fills the factory registry with every mission script before any map or save is loaded, by
 * calling each script family's install function once. Each call only pairs factory names with
 * create functions, so nothing here builds a mission. The order of the calls is the one thing to
 * keep. The selectors go last, after every family whose names they use.
 */
#include "missions/missioninstall.h"

#include "missions/campaign1/misn01mission.h"
#include "missions/campaign1/misn03mission.h"
#include "missions/campaign1/misn04mission.h"
#include "missions/campaign1/misn05mission.h"
#include "missions/campaign1/misn06mission.h"
#include "missions/campaign1/misn07mission.h"
#include "missions/campaign1/misn08mission.h"
#include "missions/campaign1/misn09mission.h"
#include "missions/campaign1/misn10mission.h"
#include "missions/campaign1/misn11mission.h"
#include "missions/campaign1/misn12mission.h"
#include "missions/campaign1/misn13mission.h"
#include "missions/campaign1/misn14mission.h"
#include "missions/campaign1/misn15mission.h"
#include "missions/campaign1/misn16mission.h"
#include "missions/campaign1/misn17mission.h"
#include "missions/campaign1/misn18mission.h"
#include "missions/campaign2/misns1mission.h"
#include "missions/campaign2/misns2mission.h"
#include "missions/campaign2/misns3mission.h"
#include "missions/campaign2/misns4mission.h"
#include "missions/campaign2/misns5mission.h"
#include "missions/campaign2/misns6mission.h"
#include "missions/campaign2/misns7mission.h"
#include "missions/campaign2/misns8mission.h"
#include "missions/demo/demomission.h"
#include "missions/instant/inst03mission.h"
#include "missions/instant/inst4xmission.h"
#include "missions/instructional/inst01mission.h"
#include "missions/multiplayer/mult01mission.h"
#include "missions/multiplayer/mult02mission.h"
#include "missions/multiplayer/multdmmission.h"
#include "missions/multiplayer/multgmission.h"
#include "missions/multiplayer/multstmission.h"
#include "missions/selectors.h"
#include "missions/training/tran02mission.h"
#include "missions/training/tran03mission.h"
#include "missions/training/tran04mission.h"
#include "missions/training/tran05mission.h"

// Keep the sequence as written, including Tran05 between Misn01 and Misn03 and Misn14 to Misn16
// after the second campaign's scripts: moving a call changes the order in which names are
// registered, and the header says the game relies on that order.
void Missions_InstallScripts() {
    Missions_InstallInstantAction();
    Missions_InstallInstructional();
    Missions_InstallMultiplayer();
    Missions_InstallMultST();
    Missions_InstallFlagGame();
    Missions_InstallMultiplayerBase();
    Missions_InstallMultDM();
    Missions_InstallDemo();
    Missions_InstallMisn01();
    Missions_InstallTran05();
    Missions_InstallMisn03();
    Missions_InstallMisn04();
    Missions_InstallMisn05();
    Missions_InstallMisn06();
    Missions_InstallMisn07();
    Missions_InstallMisn08();
    Missions_InstallMisn09();
    Missions_InstallMisn10();
    Missions_InstallMisn11();
    Missions_InstallMisn12();
    Missions_InstallMisn13();
    Missions_InstallMisn17();
    Missions_InstallMisn18();
    Missions_InstallMisns1();
    Missions_InstallMisns2();
    Missions_InstallMisns3();
    Missions_InstallMisns4();
    Missions_InstallMisns5();
    Missions_InstallMisns6();
    Missions_InstallMisns7();
    Missions_InstallMisns8();
    Missions_InstallMisn14();
    Missions_InstallMisn15();
    Missions_InstallMisn16();
    Missions_InstallPlay();
    Missions_InstallTran02();
    Missions_InstallTran03();
    Missions_InstallTran04();
    // Must stay the final call: a selector installed earlier would find the names of the families
    // called after it not yet registered.
    Missions_InstallSelectors();
}

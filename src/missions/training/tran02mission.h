// The second training map: commanding a turret. The user selects the marked turret, then takes
// it to the marked target range, and orders it to move; a tug then becomes the target drone the
// turret must destroy. A reminder voice repeats for the step the user is on.
#pragma once
#include <cstdint>

#include "missions/scriptmission.h"

class Tran02Mission : public ScriptMission {
public:
    Tran02Mission();
    const FactoryReg* GetFactory() const override;

    // The reminder: before `time` nothing happens and `time` comes back; after it, the voice of
    // `kind` plays and the next time is now + 15 (kind 8 plays once: 99999). An unknown kind
    // plays nothing.
    float Tran02_Remind(float time, int32_t kind);

    // "b_array", 22 bytes (11 used).
    bool flags[22] = {};
    bool& turretLostEnd = flags[0];
    bool& leftTurretVoice = flags[1];
    bool& startupDone = flags[2];
    bool& briefingGiven = flags[3];
    bool& menuVoice = flags[4];
    bool& turretSelected = flags[5];  // the target range is marked
    bool& nearRange = flags[6];
    bool& menuVoiceAgain = flags[7];
    bool& selectedAgain = flags[8];
    bool& moveSeen = flags[9];
    bool& won = flags[10];
    // "f_array": the briefing voice's time and the next reminder's.
    float floats[2] = {};
    float& briefingTime = floats[0];
    float& nextRemind = floats[1];
    // "h_array": the turret, the target range, the tug that becomes the drone, a second tug.
    uint32_t handles[4] = {};
    uint32_t& turret = handles[0];
    uint32_t& range = handles[1];
    uint32_t& drone = handles[2];
    // "p_array": four paths the script does not use.
    AiPath* paths[4] = {};
    // "i_array": the reminder kind (0 none).
    int32_t ints[3] = {};
    int32_t& remindKind = ints[0];

protected:
    // The four handles by their labels.
    void Setup() override;
    void Step() override;

private:
    void Remind(int32_t kind, float after);
};

void Missions_InstallTran02();

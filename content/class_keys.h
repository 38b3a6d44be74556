// The keys nearly every object class writes, by the hash the game looks them up by; their texts
// are in keys.txt.
#pragma once
#include <cstdint>

namespace content {

inline constexpr uint32_t kClassLabel = 0x92D04727u;
inline constexpr uint32_t kGeometryName = 0x0794B13Bu;
inline constexpr uint32_t kScrapCost = 0x9DE6F3F3u;
inline constexpr uint32_t kScrapValue = 0x262C569Bu;
inline constexpr uint32_t kPilotCost = 0xCDB7D0F4u;
inline constexpr uint32_t kBuildTime = 0x0ED76D3Au;
inline constexpr uint32_t kHealth = 0x19971F1Bu;
inline constexpr uint32_t kAmmo = 0x21C4FF9Bu;
inline constexpr uint32_t kFriendProcess = 0x98D7239Cu;
inline constexpr uint32_t kEnemyProcess = 0x48AD2AEAu;
// The hardpoint and weapon keys are prefixes, numbered 1..5 by the writer.
inline constexpr uint32_t kHardpointPrefix = 0x157BA160u;
inline constexpr uint32_t kWeaponPrefix = 0xFBF47DBAu;
inline constexpr uint32_t kSensorRange = 0x487F8E17u;
inline constexpr uint32_t kTractionRest = 0x6B8ECF11u;
inline constexpr uint32_t kTractionTop = 0x8EC6E538u;
inline constexpr uint32_t kDeployTime = 0x09FA4327u;
inline constexpr uint32_t kUndeployTime = 0x74C3A47Cu;

}  // namespace content

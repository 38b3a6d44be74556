// Base building: the construction programs of the team plans, built account by account.
//
// A program has 32 account slots (slot 0 the common account). An account holds priority
// levels, each a build type and a list of nodes (an item to build and how many).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int kAiBuildMaxAccounts = 32;
constexpr int kAiBuildMaxPriority = 255;
constexpr int kAiBuildMaxNodes = 128;  // a level holds 1 to 127 nodes
constexpr int kAiBuildMaxBuildType = 3;

struct AiBuildNode {
    uint16_t item = 0;    // a part id; 0 for an empty node
    int32_t number = 0;   // how many
    int32_t counter = 0;  // the build types' own count
};

struct AiBuildLevel {
    int32_t priority = 0;
    int32_t buildType = 0;
    std::vector<AiBuildNode> nodes;
};

struct AiBuildAccount {
    std::vector<AiBuildLevel> levels;
    std::string name;  // the plan's name of the account
};

struct AiBuildProgram {
    AiBuildAccount* accounts[kAiBuildMaxAccounts] = {};
};

// A new account of levels empty levels; null (reported) when levels is not above 0.
AiBuildAccount* AIBuild_AccountNew(int levels);
// Sets up level `level` of the account; false (reported) for a bad level, priority, build type
// or node count.
bool AIBuild_LevelNew(AiBuildAccount* account, int level, int priority, int nodes, int buildType);
// Fills a node with a part and an amount; false (reported) for a bad place, an invalid part or
// an amount not above 0.
bool AIBuild_NodeSet(AiBuildAccount* account, int level, int node, uint16_t item, int amount);
AiBuildProgram* AIBuild_ProgramNew();
// Puts the account into the slot (the program then owns it): build type 1 starts each node's
// counter at its amount, build type 2 at 0. False (reported) for a slot outside 0..31.
bool AIBuild_ProgramPut(AiBuildProgram* program, int slot, AiBuildAccount* account);
void AIBuild_AccountFree(AiBuildAccount* account);
// Frees the program with every account in it.
void AIBuild_ProgramFree(AiBuildProgram* program);

/*
 * Checks and builds the construction programs of the team plans. A program owns up to 32 account
 * pointers. An account owns its priority levels, and each level owns its nodes. Callers make an
 * account with AIBuild_AccountNew, size each level with AIBuild_LevelNew, fill its nodes with
 * AIBuild_NodeSet, then hand the account to a program with AIBuild_ProgramPut. Every rejected
 * argument is reported and turned into a null or false return, and nothing is changed.
 */
#include "Schedule/aibuild.h"

#include "Schedule/prereq.h"
#include "core/drdebug.h"

#define DR_SOURCE_NAME "Schedule/Aibuild"

namespace {

// Hands a false value to DR_Assert with the condition's text, then returns the value so the caller
// can bail out on the same line.
bool Check(bool value, const char* text) {
    if (!value) DR_Assert(0, __LINE__, DR_SOURCE_NAME, text);
    return value;
}

// The level and node places the set-up operations take, tested as the reader expects.
AiBuildLevel* LevelOf(AiBuildAccount* account, int level) {
    // Reports and yields null for a null account, an account with no levels or a level index
    // outside 0..size-1.
    if (!Check(account != nullptr, "account")) return nullptr;
    if (!Check(!account->levels.empty(), "account->priority_level")) return nullptr;
    if (!Check(level >= 0 && level < static_cast<int>(account->levels.size()),
               "(priority_level >= 0) && (priority_level < account->priority_levels)"))
        return nullptr;
    return &account->levels[static_cast<size_t>(level)];
}

}  // namespace

AiBuildAccount* AIBuild_AccountNew(int levels) {
    if (!Check(levels > 0, "priority_levels > 0")) return nullptr;
    auto* account = new AiBuildAccount;
    // New levels start with priority 0, build type 0 and no nodes, so AIBuild_NodeSet fails on
    // them until AIBuild_LevelNew has run.
    account->levels.resize(static_cast<size_t>(levels));
    return account;
}

bool AIBuild_LevelNew(AiBuildAccount* account, int level, int priority, int nodes, int buildType) {
    AiBuildLevel* l = LevelOf(account, level);
    if (!l) return false;
    if (!Check(priority >= 0 && priority <= kAiBuildMaxPriority,
               "(priority >= 0) && (priority <= AIBUILD_MAX_PRIORITY)"))
        return false;
    if (!Check(buildType >= 0 && buildType <= kAiBuildMaxBuildType, "(build_type >= 0) && (build_type <= 3)"))
        return false;
    if (!Check(nodes > 0, "number_of_nodes > 0")) return false;
    // The strict bound allows at most 127 nodes per level.
    if (!Check(nodes < kAiBuildMaxNodes, "number_of_nodes < MAX_NODES")) return false;
    l->priority = priority;
    l->buildType = buildType;
    // Replaces any nodes the level already had with zeroed ones, so calling it again on a level
    // discards the nodes set before.
    l->nodes.assign(static_cast<size_t>(nodes), AiBuildNode{});
    return true;
}

bool AIBuild_NodeSet(AiBuildAccount* account, int level, int node, uint16_t item, int amount) {
    AiBuildLevel* l = LevelOf(account, level);
    if (!l) return false;
    if (!Check(!l->nodes.empty(), "account->priority_level[priority_level].node")) return false;
    if (!Check(node >= 0 && node < static_cast<int>(l->nodes.size()),
               "(node_number >= 0) && (node_number < account->priority_level[priority_level].nodes)"))
        return false;
    if (!Check(PREREQ_IsValid(item) != 0, "PREREQ_IsValid (object_type)")) return false;
    if (!Check(amount > 0, "number > 0")) return false;
    l->nodes[static_cast<size_t>(node)].item = item;
    l->nodes[static_cast<size_t>(node)].number = amount;
    return true;
}

AiBuildProgram* AIBuild_ProgramNew() { return new AiBuildProgram; }

bool AIBuild_ProgramPut(AiBuildProgram* program, int slot, AiBuildAccount* account) {
    if (!Check(program != nullptr, "construction_program")) return false;
    if (!Check(slot >= 0 && slot < kAiBuildMaxAccounts, "(account_number >=0) && (account_number < AIBUILD_MAX_ACCOUNTS)"))
        return false;
    // A null account is allowed. It frees whatever the slot held and leaves the slot empty. Build
    // types 0 and 3 leave counters as they were.
    if (account) {
        for (AiBuildLevel& level : account->levels) {
            for (AiBuildNode& n : level.nodes) {
                if (level.buildType == 1) n.counter = n.number;
                if (level.buildType == 2) n.counter = 0;
            }
        }
    }
    // Re-putting the account already in the slot must not free it, or the slot would keep a
    // pointer to freed memory.
    if (program->accounts[slot] != account) AIBuild_AccountFree(program->accounts[slot]);
    program->accounts[slot] = account;
    return true;
}

void AIBuild_AccountFree(AiBuildAccount* account) { delete account; }

void AIBuild_ProgramFree(AiBuildProgram* program) {
    if (!program) return;
    // Empty slots hold null, and deleting null does nothing.
    for (AiBuildAccount*& account : program->accounts) {
        AIBuild_AccountFree(account);
        account = nullptr;
    }
    delete program;
}

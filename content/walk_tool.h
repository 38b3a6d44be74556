// gvtool walk: plays a map headless along a walkthrough file and prints the walk's log.
#pragma once

namespace content {

constexpr int kWalkUsage = -1;  // the arguments are wrong: the caller prints the usage

// gvtool walk DATA MAP WALKFILE [-save] [-play] [-limit SECONDS] [-seed N] [-delay SECONDS]
// [-nofire] (-play: a play walk, refused when it holds a step no player takes; -seed: the game's
// random seed; -delay: the game runs that long with no input before the first step after "play";
// -nofire: every fire input of the walk dropped). Exit 0 when the walk ran to a result
// (won, lost, exit, running), 1 when it stuck or the map never played, 2 for an unusable
// walkthrough file.
int WalkTool(int argc, char** argv);

}  // namespace content

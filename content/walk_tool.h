// gvtool walk: plays a map headless along a walkthrough file and prints the walk's log.
#pragma once

namespace content {

constexpr int kWalkUsage = -1;  // the arguments are wrong: the caller prints the usage

// gvtool walk DATA MAP WALKFILE [-save] [-play] [-limit SECONDS] (-play: a play walk, refused when
// it holds a step no player takes). Exit 0 when the walk ran to a result
// (won, lost, exit, running), 1 when it stuck or the map never played, 2 for an unusable
// walkthrough file.
int WalkTool(int argc, char** argv);

}  // namespace content

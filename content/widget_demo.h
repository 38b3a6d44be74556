// The shell widgets' demonstration screen: one 640 x 480 dialog over the shell backdrop with a
// highlighted hot zone, a pressed captioned button, a right-aligned label, an option box, a
// slider, a scrolled text panel and an animated button's first frame, drawn on the headless
// backend from a generated data directory (`gvtool widgets DATA OUT.ppm`).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace content {

constexpr int kWidgetDemoWidth = 640;
constexpr int kWidgetDemoHeight = 480;

// Draws the screen from the data in dataDir; pixels are 0x00BBGGRR words, row by row.
bool DrawWidgetDemo(const std::string& dataDir, std::vector<uint32_t>* pixels, std::string* error);
// The pixels as a binary PPM.
std::string WidgetDemoPpm(const std::vector<uint32_t>& pixels);
bool WriteWidgetDemo(const std::string& dataDir, const std::string& outPath, std::string* error);
// The same screen in a window (on the display when there is one) for a maintainer to try with
// the mouse: buttons highlight and press, the arrow beside the box cycles it, the slider's
// arrows step it, the panel's arrows scroll it, the clip loops under the pointer; BACK or
// Escape ends it. 0 when it ran.
int RunWidgetDemoWindow(const std::string& dataDir, std::string* error);

}  // namespace content

#include "core/seams/tools.h"

#include "core/seams/registry.h"

namespace {

ToolsSeam MakeDefault() {
    ToolsSeam s{};
    // No editor is on until an editor installs itself; the terrain editor asks these after
    // itself. PENDING(13.120) the mission editor's half of both answers.
    s.editorIsOn = [] { return false; };
    s.editorLeave = [] {};
    return s;
}

}  // namespace

ToolsSeam& Seam_Tools() { return SeamTableInstance<ToolsSeam, MakeDefault>(); }

namespace {
const SeamRegistration<ToolsSeam, MakeDefault> kRegistration("ToolsSeam");
}  // namespace

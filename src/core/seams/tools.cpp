#include "core/seams/tools.h"

#include "core/seams/registry.h"

namespace {

ToolsSeam MakeDefault() {
    ToolsSeam s{};
    // No editor is on until the developer tools install theirs.
    s.editorIsOn = [] { return false; };
    s.editorLeave = [] {};
    return s;
}

}  // namespace

ToolsSeam& Seam_Tools() { return SeamTableInstance<ToolsSeam, MakeDefault>(); }

namespace {
const SeamRegistration<ToolsSeam, MakeDefault> kRegistration("ToolsSeam");
}  // namespace

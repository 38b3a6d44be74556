#pragma once

// Both developer editors answer the tools seam together: whether any editor is on, and leaving
// them all (the end of a mission). Each editor's installer calls this, so the answer does not
// depend on which of them was installed last.
void Editors_InstallToolsSeam();

#pragma once

// Both developer editors together: whether any editor is on, and leaving them all (the end of a
// mission).
bool Editors_IsOn();
void Editors_Leave();

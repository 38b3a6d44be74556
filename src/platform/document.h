// The desktop's opener for a document or address a player handed us (another player's e-mail
// address or web page): only "mailto:" with an address of plain characters, or an http or https
// address without blanks or control characters, is handed on, as the one argument of
// "xdg-open" started without a shell. The headless backend opens nothing: it records the
// address (and writes a trace line when GRAVENHOLT_TRACE is set).
#pragma once
#include <string>
#include <vector>

// Whether the target is one the opener may be given.
bool Plat_DocumentAllowed(const std::string& target);
// Opens the target; false when it is refused or the opener cannot be started.
bool Plat_OpenDocument(const std::string& target);
// What was handed to the opener (or, headless, would have been), oldest first.
const std::vector<std::string>& Plat_OpenedDocuments();
void Plat_ClearOpenedDocuments();

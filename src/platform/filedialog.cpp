/*
 * Answers file dialogs without showing one. An answer set by Plat_SetFileDialogAnswer wins;
 * otherwise, unless headless, the GRAVENHOLT_FILE_DIALOG environment variable is used. A missing
 * or empty answer cancels. Each request is kept so that Plat_LastFileDialog can hand it back, and
 * Plat_ResetFileDialog clears both the answer and the kept request.
 */
#include "platform/filedialog.h"

#include <cstdlib>

#include "platform/paths.h"
#include "platform/system.h"
#include "platform/statereset.h"

namespace {

// Set even when the answer is an empty optional, so a set cancellation still takes precedence over
// the environment variable.
bool g_answerSet = false;
std::optional<std::string> g_answer;
std::optional<FileDialogRequest> g_last;

}  // namespace

FileDialogResult Plat_FileDialog(const FileDialogRequest& request, std::string* path, uint32_t* errorCode) {
    g_last = request;
    if (errorCode) *errorCode = 0;
    std::optional<std::string> answer;
    if (g_answerSet) {
        answer = g_answer;
    } else if (!Plat_IsHeadless()) {
        if (const char* env = std::getenv("GRAVENHOLT_FILE_DIALOG"); env && *env) answer = std::string(env);
    }
    if (!answer || answer->empty()) return FileDialogResult::Cancelled;
    std::string chosen = *answer;
    const size_t slash = chosen.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
    // A bare name is chosen in the initial directory, as a dialog shows it.
    if (slash == std::string::npos && !request.initialDirectory.empty()) chosen = request.initialDirectory + "/" + chosen;
    // The dot test looks only at the last path part. With defaultExtension "sav", "dir.v1/save"
    // becomes "dir.v1/save.sav", while "save.old" is kept as it is.
    if (name.find('.') == std::string::npos && !request.defaultExtension.empty()) chosen += "." + request.defaultExtension;
    if ((request.flags & kFileDialogFileMustExist) && !Plat_FileExists(Plat_ProfilePath(chosen)))
        return FileDialogResult::Cancelled;
    if (path) *path = chosen;
    return FileDialogResult::Chosen;
}

void Plat_SetFileDialogAnswer(std::optional<std::string> answer) {
    g_answerSet = true;
    g_answer = std::move(answer);
}

void Plat_ResetFileDialog() {
    g_answerSet = false;
    g_answer.reset();
    g_last.reset();
}
GV_STATE_RESET(State, Plat_ResetFileDialog);

bool Plat_LastFileDialog(FileDialogRequest* out) {
    if (!g_last) return false;
    if (out) *out = *g_last;
    return true;
}

// The save and load screens (both on template 273): ten slot buttons over the slot files.
#include <cstring>
#include <string>

#include "core/app.h"
#include "core/savegame.h"
#include "interface/inputmap.h"
#include "platform/dialog.h"
#include "shell/hubmenus.h"
#include "shell/loading.h"
#include "shell/shelldriver.h"
#include "shell/shellservices.h"

namespace {

// The slot buttons' shared style, with x, y, width and height in its last four numbers. Slot i
// takes y 80 + 30 * i, and LoadScreen's hover test rebuilds the same rectangles from these fields,
// so changing the place or size here moves both.
const ShellButtonStyle kSlot{2053, 2054, 2054, 60, 80, 156, 26, {}};

// Base of both screens: one button per save slot, hidden Ok and Cancel buttons, and the template's
// edit control. Subclasses must supply Back and Slot; Ok and Cancel do nothing unless a subclass
// overrides them.
class SlotScreen : public ShellScreen {
public:
    SlotScreen(WindowHandle d, int okX, int cancelX, const char* shownAs)
        : ShellScreen(d, "bitmap\\saveload.bmp", "missions", shownAs) {
        AddButton(kBackButton, "back", "BACK", [this] { Back(); });
        emptyCaption = TextIn("multi_error", "Empty", "Empty");
        // A save a kill cut short left its temporary file: the list is of whole saves only.
        SaveSlot_ClearStaleTemporaries();
        for (int i = 0; i < kSaveSlotCount; ++i) {
            ShellButtonStyle style = kSlot;
            // Slots stack 30 pixels apart on 26-pixel buttons, leaving a 4-pixel gap: slot 0 is at
            // y 80, slot 1 at 110, slot 2 at 140.
            style.y = 80 + 30 * i;
            // The handlers receive 1-based slot numbers, while slots and used are 0-based, so
            // every handler subtracts one before indexing.
            slots[i] = AddButton(style, nullptr, emptyCaption.c_str(), [this, i] { Slot(i + 1); });
            char description[kSaveDescriptionSize];
            // A slot counts as used only when its description can be read. Only then does its
            // caption change from the empty text to that description.
            used[i] = SaveSlot_ReadDescription(i + 1, description);
            if (used[i]) slots[i]->SetCaption(description);
        }
        ok = AddButton({2067, 2066, 2066, okX, 260, 82, 26, {}}, nullptr, TextIn("multi_popup", "ok_button", "Ok").c_str(),
                       [this] { Ok(); });
        cancel = AddButton({2067, 2066, 2066, cancelX, 260, 82, 26, {}}, nullptr,
                           TextIn("multi_popup", "cancel_button", "Cancel").c_str(), [this] { Cancel(); });
        // Ok, Cancel and the edit box start hidden. Only SaveScreen::Slot shows them; the load
        // screen never does.
        ok->visible = false;
        cancel->visible = false;
        // The edit box comes from the dialog template, not from AddButton. Each subclass moves it
        // to its own place.
        edit = Plat_GetDlgItem(dialog, kControlSaveEdit);
        Plat_ShowWindow(edit, SW_HIDE);
    }
    ~SlotScreen() override { Shell_DrawBackground(); }

    virtual void Back() = 0;
    virtual void Slot(int slot) = 0;
    virtual void Ok() {}
    virtual void Cancel() {}
    // Turning a button off paints the background back over it instead of only clearing its flag.
    void Show(ShellButton* b, bool on) {
        if (on) b->Show(true);
        else b->RestoreBackground(true);
    }

    std::string emptyCaption;
    ShellButton* slots[kSaveSlotCount] = {};
    bool used[kSaveSlotCount] = {};
    ShellButton* ok = nullptr;
    ShellButton* cancel = nullptr;
    WindowHandle edit = 0;
};

// ---- save -------------------------------------------------------------------------------------

class SaveScreen : public SlotScreen {
public:
    SaveScreen(WindowHandle d, LParam kind) : SlotScreen(d, 400, 492, "the save screen"), saveKind(int32_t(kind)) {
        label = AddLabel("game_desc", "Enter the game description", 378, 164, 217, 40);
        label->visible = false;
        // Text reads from the current section. It is switched to save_load for this one lookup,
        // then set back to the section the base constructor gave.
        section = "save_load";
        label->SetText(Text("game_desc", "Enter the game description").c_str());
        section = "missions";
        Plat_MoveWindow(edit, 420, 210, 130, 20);
    }

    void Back() override { Shell_DestroyDialog(dialog, 0); }
    // Remembers the slot and prefills the edit box with the slot's current description, or empty
    // for an unused slot, so the player edits rather than retypes.
    void Slot(int slot) override {
        chosen = slot;
        label->Show(true);
        Plat_SetWindowText(edit, used[slot - 1] ? slots[slot - 1]->caption : "");
        Plat_ShowWindow(edit, SW_SHOW);
        // The player types the description at once.
        Plat_SetFocus(edit);
        Show(ok, true);
        Show(cancel, true);
    }
    void Ok() override {
        // Enter reaches Ok through Handle even while the buttons are hidden. This guard ignores it
        // then, and also before any slot is chosen (chosen 0).
        if (!ok->visible || chosen == 0) return;
        // The description is capped at kSaveDescriptionSize - 1 characters, the same size the
        // constructor reads descriptions into, leaving room for the terminator.
        const std::string text = Plat_GetWindowText(edit).substr(0, kSaveDescriptionSize - 1);
        // Overwriting takes two presses. The first on a used slot swaps the prompt for the
        // question and hides the edit box without clearing it, so the second press rereads the
        // same text and saves.
        if (!questionPending && used[chosen - 1]) {
            label->SetText(TextIn("save_load", "overwrite", "Overwrite existing game?").c_str());
            label->Draw(nullptr, false);
            Plat_ShowWindow(edit, SW_HIDE);
            questionPending = true;
            return;
        }
        questionPending = false;
        Save(text);
    }
    // The old save stays whole until the new one is complete (the writer renames over it), so
    // it is never deleted first; a failed save gives the slot its old caption back.
    void Save(const std::string& text) {
        ShellButton* slot = slots[chosen - 1];
        // The old caption is kept so a failed save can put it back. The new caption shows before
        // the write starts.
        const std::string old = slot->caption;
        slot->SetCaption(text.c_str());
        if (SaveSlot_Save(saveKind, chosen, text.c_str())) used[chosen - 1] = true;
        else slot->SetCaption(old.c_str());
        slot->Draw();
        // Runs after success and failure alike, so the question and the edit box always close.
        CloseQuestion();
    }
    void Cancel() override {
        // Clearing the pending flag makes the next Ok on a used slot ask again.
        questionPending = false;
        CloseQuestion();
    }
    void CloseQuestion() {
        label->Hide(true);
        // The label may still hold the overwrite question, so the prompt is restored for the next
        // slot picked.
        label->SetText(TextIn("save_load", "game_desc", "Enter the game description").c_str());
        Plat_SetWindowText(edit, "");
        Plat_ShowWindow(edit, SW_HIDE);
        Show(ok, false);
        Show(cancel, false);
        // Focus returns to the dialog and the whole dialog is repainted, since the hidden controls
        // leave their area to be redrawn.
        Plat_SetFocus(dialog);
        Plat_InvalidateRect(dialog, nullptr, false);
    }
    bool Handle(uint32_t message, WParam wParam, LParam lParam) override {
        // Enter (IDOK from the runner) is Ok while Ok shows.
        if (message == WM_COMMAND && (wParam & 0xFFFF) == WParam(IDOK) && (wParam >> 16) == 0) {
            Ok();
            return true;
        }
        return ShellScreen::Handle(message, wParam, lParam);
    }

    // Passed through unchanged to SaveSlot_Save.
    int32_t saveKind = 0;
    int chosen = 0;
    bool questionPending = false;
    ShellText* label = nullptr;
};

// ---- load -------------------------------------------------------------------------------------

class LoadScreen : public SlotScreen {
public:
    LoadScreen(WindowHandle d, LParam returnTo) : SlotScreen(d, 430, 520, "the load screen"), returnScreen(uint32_t(returnTo)) {
        Plat_MoveWindow(edit, 400, 220, 220, 20);
        // The panel beside the slots shows the saved game the mouse rests on.
        preview = AddLabel("preview", "", 380, 160, 210, 60);
        preview->visible = false;
    }
    // Hover test: only used slots are hit, with left and top edges inside and right and bottom
    // edges outside. For example, (100, 115) lies in slot 1's band 110..136, so the preview reads
    // "SLOT 2: " plus that caption; y 107 falls in a gap and hides it.
    void MouseMove(int x, int y) override {
        SlotScreen::MouseMove(x, y);
        int over = -1;
        for (int i = 0; i < kSaveSlotCount; ++i)
            if (used[i] && x >= kSlot.x && x < kSlot.x + kSlot.width && y >= kSlot.y + 30 * i &&
                y < kSlot.y + 30 * i + kSlot.height)
                over = i;
        // The label is redrawn only when the hovered slot changes, not on every mouse move.
        if (over == shown) return;
        shown = over;
        if (over < 0) {
            preview->Hide(true);
            return;
        }
        const std::string text = "SLOT " + std::to_string(over + 1) + ": " + slots[over]->caption;
        preview->SetText(text.c_str());
        preview->Show(true);
    }
    // Leaving without loading sends the shell to the screen given at start and ends the dialog
    // with result 0.
    void Back() override {
        ShellState& s = Shell_State();
        s.nextScreen = returnScreen;
        s.loadingSavedGame = false;
        Shell_DestroyDialog(dialog, 0);
    }
    void Slot(int slot) override {
        // Clicking an empty slot does nothing.
        if (!used[slot - 1]) return;
        ShellState& s = Shell_State();
        // The flag is set before the load. The dialog then ends with result 1 and no next screen.
        s.loadingSavedGame = true;
        SaveSlot_Load(slot);
        s.nextScreen = kScreenNone;
        Shell_DestroyDialog(dialog, 1);
    }

    uint32_t returnScreen = kScreenMain;
    ShellText* preview = nullptr;
    int shown = -1;  // the slot the preview shows, -1 for none
};

}  // namespace

int32_t Shell_RunSaveGame(LParam kind) {
    // Both screens run on the same template under the main window. The LParam reaches the screen's
    // constructor as the save kind or the screen to return to.
    return Shell_RunDialog(nullptr, kTemplateSaveLoad, App_Globals().mainWindow, Shell_ScreenProc<SaveScreen>, kind);
}

int32_t Shell_RunLoadGame(LParam returnScreen) {
    return Shell_RunDialog(nullptr, kTemplateSaveLoad, App_Globals().mainWindow, Shell_ScreenProc<LoadScreen>,
                           returnScreen);
}

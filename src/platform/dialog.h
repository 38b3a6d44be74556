// Dialogs and controls for the front end, the lobby and the developer tools.
//
// The game registers dialog templates by id; a dialog is made from one as a child of a top-level
// window (normally covering its client area, 640 x 480 dialog pixels) and draws into that
// window's dialog canvas (platform/draw.h), which is presented scaled to the window. Controls are
// child windows of the dialog: static texts, push and radio buttons, single-line edits and list
// boxes (plain or owner-drawn). Input that reaches the top-level window while a dialog is up goes to
// the focused dialog or control (keys) or to the topmost visible, enabled dialog or control under
// the pointer, in its client pixels (mouse), for native events and scripted ones alike.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/draw.h"
#include "platform/msgbox.h"
#include "platform/window.h"

// Messages (values the game code is written against).
constexpr uint32_t WM_SETTEXT = 0x000C;
constexpr uint32_t WM_GETTEXT = 0x000D;
constexpr uint32_t WM_GETTEXTLENGTH = 0x000E;
constexpr uint32_t WM_ERASEBKGND = 0x0014;
constexpr uint32_t WM_DRAWITEM = 0x002B;
constexpr uint32_t WM_MEASUREITEM = 0x002C;
constexpr uint32_t WM_SETFONT = 0x0030;
constexpr uint32_t WM_GETFONT = 0x0031;
constexpr uint32_t WM_INITDIALOG = 0x0110;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_CTLCOLOREDIT = 0x0133;
constexpr uint32_t WM_CTLCOLORLISTBOX = 0x0134;
constexpr uint32_t WM_CTLCOLORBTN = 0x0135;
constexpr uint32_t WM_CTLCOLORDLG = 0x0136;
constexpr uint32_t WM_CTLCOLORSTATIC = 0x0138;

// Window styles.
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_GROUP = 0x00020000;  // a radio button that starts a new group
constexpr uint32_t SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2;
constexpr uint32_t BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_OWNERDRAW = 0xB;
// Radio buttons are buttons of these styles. Neighbouring radio buttons form a group (a radio
// button with WS_GROUP, or any other control between them, starts a new one); a click on an
// automatic one checks it and clears the rest of its group, and on either kind tells the dialog
// (BN_CLICKED).
constexpr uint32_t BS_RADIOBUTTON = 0x4, BS_AUTORADIOBUTTON = 0x9;
constexpr uint32_t ES_LEFT = 0x0, ES_CENTER = 0x1, ES_RIGHT = 0x2, ES_AUTOHSCROLL = 0x80;
// A multi-line edit keeps "\r\n" (or "\n") line breaks and wraps longer lines at blanks to its
// width; it scrolls by whole lines (the first visible line). A read-only edit takes no typing
// but still its text, selection and replacement from the program.
constexpr uint32_t ES_MULTILINE = 0x4, ES_AUTOVSCROLL = 0x40, ES_READONLY = 0x800;
// A single-line edit that shows a star for each character it holds (its text reads as typed).
constexpr uint32_t ES_PASSWORD = 0x20;
constexpr uint32_t LBS_NOTIFY = 0x1, LBS_OWNERDRAWFIXED = 0x10, LBS_HASSTRINGS = 0x40;

// Notifications (the high word of WM_COMMAND's wParam; the low word is the control id and
// lParam the control).
constexpr uint32_t BN_CLICKED = 0;
constexpr uint32_t EN_SETFOCUS = 0x0100;
constexpr uint32_t EN_KILLFOCUS = 0x0200;
constexpr uint32_t EN_CHANGE = 0x0300;
constexpr uint32_t EN_MAXTEXT = 0x0501;
constexpr uint32_t LBN_SELCHANGE = 1;
constexpr uint32_t LBN_DBLCLK = 2;

// Button messages and check states.
constexpr uint32_t BM_GETCHECK = 0x00F0;
constexpr uint32_t BM_SETCHECK = 0x00F1;
constexpr uint32_t BST_UNCHECKED = 0, BST_CHECKED = 1;

// Edit messages.
constexpr uint32_t EM_GETSEL = 0x00B0;
constexpr uint32_t EM_SETSEL = 0x00B1;
constexpr uint32_t EM_LIMITTEXT = 0x00C5;
// EM_SETSEL: wParam the anchor, lParam the caret end (-1 for the end of the text; an anchor of
// -1 leaves no selection, the caret at lParam). EM_GETSEL: the low word the selection's start,
// the high word its end.
constexpr uint32_t EM_SCROLL = 0x00B5;        // wParam SB_LINEUP or SB_LINEDOWN
constexpr uint32_t EM_LINESCROLL = 0x00B6;    // lParam lines down (negative: up)
constexpr uint32_t EM_SCROLLCARET = 0x00B7;   // the caret's line into view
constexpr uint32_t EM_GETLINECOUNT = 0x00BA;  // wrapped lines
constexpr uint32_t EM_REPLACESEL = 0x00C2;    // lParam the text that replaces the selection
constexpr uint32_t EM_GETFIRSTVISIBLELINE = 0x00CE;
constexpr uint32_t SB_LINEUP = 0, SB_LINEDOWN = 1;
// List box messages.
constexpr uint32_t LB_ADDSTRING = 0x0180;
constexpr uint32_t LB_INSERTSTRING = 0x0181;
constexpr uint32_t LB_DELETESTRING = 0x0182;
constexpr uint32_t LB_RESETCONTENT = 0x0184;
constexpr uint32_t LB_SETCURSEL = 0x0186;
constexpr uint32_t LB_GETCURSEL = 0x0188;
constexpr uint32_t LB_GETTEXT = 0x0189;
constexpr uint32_t LB_GETTEXTLEN = 0x018A;
constexpr uint32_t LB_GETCOUNT = 0x018B;
constexpr uint32_t LB_GETTOPINDEX = 0x018E;
constexpr uint32_t LB_FINDSTRINGEXACT = 0x01A2;
constexpr uint32_t LB_SETTOPINDEX = 0x0197;
constexpr uint32_t LB_GETITEMDATA = 0x0199;
constexpr uint32_t LB_SETITEMDATA = 0x019A;
constexpr uint32_t LB_SETITEMHEIGHT = 0x01A0;
constexpr uint32_t LB_GETITEMHEIGHT = 0x01A1;
constexpr LResult LB_ERR = -1;

// Owner drawing.
constexpr uint32_t ODT_LISTBOX = 2;
constexpr uint32_t ODT_BUTTON = 4;
constexpr uint32_t ODA_DRAWENTIRE = 1;
constexpr uint32_t ODA_SELECT = 2;
constexpr uint32_t ODA_FOCUS = 4;
constexpr uint32_t ODS_SELECTED = 0x01;
constexpr uint32_t ODS_DISABLED = 0x04;
constexpr uint32_t ODS_FOCUS = 0x10;

// WM_DRAWITEM's lParam points at one; the dialog draws the item into dc within rect.
struct PlatDrawItem {
    uint32_t ctlType = 0;
    uint32_t ctlId = 0;
    int itemId = -1;
    uint32_t itemAction = 0;
    uint32_t itemState = 0;
    WindowHandle item = 0;
    PlatDC dc = 0;
    PlatRect rect;
    intptr_t itemData = 0;
};
// WM_MEASUREITEM's lParam (once, when an owner-drawn list box is made): set itemHeight.
struct PlatMeasureItem {
    uint32_t ctlType = 0;
    uint32_t ctlId = 0;
    int itemId = 0;
    int itemWidth = 0;
    int itemHeight = 0;
};

// ---- templates ----------------------------------------------------------------------------
enum class PlatControlKind { Static, Button, Edit, ListBox };
struct PlatControlTemplate {
    int id = 0;
    PlatControlKind kind = PlatControlKind::Static;
    PlatRect rect;  // in the dialog's client pixels
    std::string text;
    uint32_t style = WS_VISIBLE;
};
struct PlatDialogTemplate {
    PlatRect rect{0, 0, kPlatCanvasWidth, kPlatCanvasHeight};
    uint32_t style = 0;  // WS_VISIBLE shows it at once
    std::string fontFace;  // with a face, WM_SETFONT goes to the dialog and its controls
    int fontHeight = 0;
    std::vector<PlatControlTemplate> controls;
};
// A template registered again replaces the earlier one.
bool Plat_RegisterDialogTemplate(int id, const PlatDialogTemplate& dialog);
bool Plat_HasDialogTemplate(int id);

// A dialog procedure returns non-zero when it handled the message; for the WM_CTLCOLOR*
// messages it returns the brush to paint with (0: the default colours).
using PlatDialogProc = LResult (*)(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam);

// ---- dialogs ------------------------------------------------------------------------------
// Makes the dialog, hidden unless its template says visible, as a child of the owner's
// top-level window; its controls exist with their ids before WM_INITDIALOG (wParam the first
// control, lParam the parameter). 0 when the template or the owner does not exist.
WindowHandle Plat_CreateDialogParam(int templateId, WindowHandle owner, PlatDialogProc proc, LParam param);
// Runs the dialog modally: shows and focuses it, disables an owner dialog, waits
// (Plat_DialogWait) and hands out messages until Plat_EndDialog or the dialog goes; then destroys
// it, gives the owner back its enabled state and the focus its place, and returns the result.
// A typed Enter is WM_COMMAND IDOK to the dialog, Escape IDCANCEL (neither reaches a control).
// -1 when the dialog cannot be made.
LResult Plat_DialogBoxParam(int templateId, WindowHandle owner, PlatDialogProc proc, LParam param);
bool Plat_EndDialog(WindowHandle dialog, LResult result);
bool Plat_IsDialog(WindowHandle window);
// "Is this a dialog message": a message for the dialog or one of its controls is translated
// (keys post their characters) and dispatched here, and the answer is true; anything else is
// left to the caller. Enter arrives as WM_CHAR 13 for the caller to act on.
bool Plat_IsDialogMessage(WindowHandle dialog, PlatMsg* msg);

WindowHandle Plat_GetDlgItem(WindowHandle dialog, int id);
int Plat_GetDlgCtrlID(WindowHandle control);
LResult Plat_SendDlgItemMessage(WindowHandle dialog, int id, uint32_t message, WParam wParam, LParam lParam);
// A window's text (a control's text, a dialog's caption); setting it redraws the window.
bool Plat_SetWindowText(WindowHandle window, const char* text);
std::string Plat_GetWindowText(WindowHandle window);
bool Plat_SetDlgItemText(WindowHandle dialog, int id, const char* text);
std::string Plat_GetDlgItemText(WindowHandle dialog, int id);
// Checks the button `check` and clears every other button whose id lies in first..last.
bool Plat_CheckRadioButton(WindowHandle dialog, int first, int last, int check);
bool Plat_CheckDlgButton(WindowHandle dialog, int id, uint32_t state);
// BST_CHECKED or BST_UNCHECKED (also for a control that is not there).
uint32_t Plat_IsDlgButtonChecked(WindowHandle dialog, int id);

// ---- painting -----------------------------------------------------------------------------
// Marks the window (its rectangle in client pixels, or all of it) for repainting; with erase,
// WM_ERASEBKGND comes first. Invalidating a dialog invalidates its controls.
bool Plat_InvalidateRect(WindowHandle window, const PlatRect* rect, bool erase);
// Paints what is invalid now (WM_PAINT to the dialogs, bottom first, then their controls).
bool Plat_UpdateWindow(WindowHandle window);
struct PlatPaint {
    PlatDC dc = 0;
    bool erase = false;
    PlatRect paint;
};
// Within WM_PAINT: a context clipped to the invalid part (WM_ERASEBKGND sent first when asked).
PlatDC Plat_BeginPaint(WindowHandle window, PlatPaint* paint);
bool Plat_EndPaint(WindowHandle window, const PlatPaint* paint);

// ---- waiting --------------------------------------------------------------------------------
// The modal wait of every front-end screen: paints what is invalid, presents the canvases that
// changed, then returns true with the next message (removed from the queue), or false at the next
// 1/30 s frame tick when none came first. Each tick is a frame (Plat_FrameTick), so headless
// frame limits and event scripts count front-end frames as game frames; and each tick commits the
// sound (PlatSound_Commit), so what plays under a screen is heard headless too.
bool Plat_DialogWait(PlatMsg* msg);
constexpr uint32_t kPlatDialogTicksPerSecond = 30;
// Paints and presents what changed on every top-level window that shows a dialog.
void Plat_DialogFlush();

// Everything back to nothing (tests).
void Plat_DialogReset();

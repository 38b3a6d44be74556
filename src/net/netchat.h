// The in-game chat: the chat window (a message window), the entry field with its recipient
// list and slash commands, and the ally prompt. Incoming chat, system notices and kill texts
// are shown in the window, coloured by who sent them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

struct MessageWindow;
struct TextField;

constexpr int kChatRecipientsMax = 30;
constexpr int kChatPrefixChars = 26;

// Colours of the window's lines (0x00BBGGRR) by who sent them.
constexpr uint32_t kChatColourDefault = 0x00FFFFFFu;
constexpr uint32_t kChatColourLocal = 0x0000FF00u;
constexpr uint32_t kChatColourAlly = 0x00FF8000u;
constexpr uint32_t kChatColourEnemy = 0x000000FFu;
constexpr uint32_t kChatColourNeutral = 0x00A0A0A0u;
constexpr uint32_t kChatColourUnknown = 0x0000FFFFu;

struct ChatRecipient {
    char prefix[kChatPrefixChars + 1] = {};
    uint16_t player = 0;  // 0: everybody
};

void Chat_Create();
void Chat_Destroy();
// Both fields and the window gone, the switches and the mute list as at start-up.
void Chat_Reset();
void Chat_CreateAllyPrompt();
void Chat_DestroyAllyPrompt();

void Chat_Open();
void Chat_OpenToAll();
void Chat_Toggle();  // the game key: opens the entry, or closes it when open
void Chat_CycleRecipient(int up);
int Chat_RecipientCount();
const ChatRecipient& Chat_Recipient(int index);
int Chat_Selected();
void Chat_Select(int index);

void Chat_AddLine(uint16_t sender, const char* text);
// Told of every line the window shows from a player (tools watch the chat); the previous hook.
using ChatLineHook = void (*)(const char* text);
ChatLineHook Chat_SetLineHook(ChatLineHook hook);
// The game's chat lines, oldest first (the last kChatHistoryMax): those the chat window showed and
// those shown in the in-game dialog's chat instead, so the dialog opens on what was said in play.
// Kept without their line breaks; a new session starts it empty.
constexpr size_t kChatHistoryMax = 64;
const std::deque<std::string>& Chat_History();
void Chat_Remember(const std::string& line);
void Chat_PrintLocal(const char* format, ...) __attribute__((format(printf, 1, 2)));
uint32_t Chat_ColourOf(uint16_t sender);

bool Chat_IsVisible();

void Chat_OpenAllyPrompt(int mode);  // 1 ally, 0 end the alliance
void Chat_AllyEntered(const char* text);
int Chat_Entered(const char* text);

// A received "PC" or "pS", terminated within its size.
void Chat_Message(uint16_t sender, const uint8_t* data, int size);
// A peer's chat text of at most length bytes, up to its first zero, as it may be shown or logged:
// control characters (line breaks, escapes, tabs) become blanks, so that a text cannot start a
// forged line of its own or drive a terminal.
std::string Chat_Printable(const char* text, size_t length);

MessageWindow* Chat_Window();

// The chat window is one of the shell's message windows, and the shell sits above the game's
// network: the window is reached through this table, which the network's installer fills with
// the shell's message windows. Until then no window is made.
struct ChatWindowDesc {
    int32_t x = 0, y = 0, width = 0, height = 0;
    const char* font = "";
    uint32_t colour = 0;
    float lifetime = 0.0f;  // seconds a line shows while the window is timed
    uint32_t flags = 0;     // the message window's flags (1: timed)
};
struct ChatWindowCalls {
    MessageWindow* (*create)(const ChatWindowDesc& desc);
    void (*setFlags)(MessageWindow* window, uint32_t mask, uint32_t bits);
    void (*setVisible)(MessageWindow* window, bool on);
    void (*addColoredLine)(MessageWindow* window, const char* text, uint32_t colour);
    void (*destroy)(MessageWindow* window);
    bool (*isListed)(const MessageWindow* window);  // not yet freed with every window
};
ChatWindowCalls& Chat_WindowCalls();
void Chat_ResetWindowCalls();  // back to the stand-ins
TextField* Chat_EntryField();
TextField* Chat_AllyField();


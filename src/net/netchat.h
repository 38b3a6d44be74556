// The in-game chat: the chat window (a message window), the entry field with its recipient
// list and slash commands, and the ally prompt. Incoming chat, system notices and kill texts
// are shown in the window, coloured by who sent them.
#pragma once
#include <cstdint>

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
void Chat_AddSystemLine(const char* text);
void Chat_PrintLocal(const char* format, ...) __attribute__((format(printf, 1, 2)));
uint32_t Chat_ColourOf(uint16_t sender);

void Chat_SetVisible(bool on);
void Chat_ToggleVisible();
bool Chat_IsVisible();
bool Chat_SystemMessagesShown();

void Chat_OpenAllyPrompt(int mode);  // 1 ally, 0 end the alliance
void Chat_AllyEntered(const char* text);
int Chat_Entered(const char* text);

// A received "PC" or "pS", terminated within its size.
void Chat_Message(uint16_t sender, const uint8_t* data, int size);

MessageWindow* Chat_Window();
TextField* Chat_EntryField();
TextField* Chat_AllyField();

// The joined game's mute flags, kept in the lobby's staging list (lobbycommands.cpp): the
// game's players are listed there first.
bool Net_IsMuted(uint16_t player);
void Net_Mute(uint16_t player);
void Net_Unmute(uint16_t player);
void Net_UnmuteAll();

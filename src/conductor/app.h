// Program entry, start-up and shutdown, and the main window's procedure: the conductor starts
// every subsystem, runs the outer loop and closes them again.
#pragma once
#include <cstdint>

#include "core/app.h"
#include "platform/window.h"

// Runs the program: start-up, the outer game-state loop, shutdown. Returns the exit code.
// commandLine null means no command line at all.
int App_Main(const char* commandLine);
LResult App_WindowProc(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);
// The closing movies the shell asks for at a campaign's end.
void App_PlayCredits();
void App_PlayOutro();

// Hands the core seam what lower floors reach of the conductor (start-up).
void Conductor_InstallSeam();

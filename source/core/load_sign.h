// The load sign: a small picture shown while files are read. Every physical read of a
// FileClass (and every open, counted as 4,096 bytes) and every read of the file manager reports
// its size here.
//
// Each frame starts with a budget of LOAD_SIGN_FRAME_BUDGET bytes (the tick meter's Draw
// restarts it). Show_Load_Sign subtracts every amount; once the budget is below 0 the sign is
// drawn, at most once per frame, straight into the frame being built: the drawer hook, which
// the render device installs, draws the picture at the settings' Read_Sign_Position_X /
// Read_Sign_Position_Y. No drawer (or a drawer without a picture) draws nothing; the suppress
// flag, set by the texture code while it fills a texture surface, holds drawing back.
//
// An observer hook sees every amount first (tests count reads with it). Main thread only.
#pragma once

constexpr int LOAD_SIGN_FRAME_BUDGET = 4096;

// Receives the byte count of one read (or 4,096 for an open).
typedef void (*Load_Sign_Hook)(int amount);

// Installs the observer hook (null removes it); returns the previous one.
Load_Sign_Hook Set_Load_Sign_Hook(Load_Sign_Hook hook);
Load_Sign_Hook Get_Load_Sign_Hook();

// Draws the sign's picture; returns true when it drew (false when it has no picture).
typedef bool (*Load_Sign_Drawer)();
// Installs the drawer (null removes it); returns the previous one.
Load_Sign_Drawer Set_Load_Sign_Drawer(Load_Sign_Drawer drawer);

// Starts a frame: budget LOAD_SIGN_FRAME_BUDGET, not drawn in this frame.
void Restart_Load_Sign();
void Suppress_Load_Sign(bool on);
bool Load_Sign_Suppressed();
int Load_Sign_Budget();
bool Load_Sign_Drawn_This_Frame();

void Show_Load_Sign(int amount);

// The load sign: a small picture shown while files are read. Every physical read of a
// FileClass (and every open, counted as 4,096 bytes) reports its size here.
//
// This module only forwards the amounts to a hook; the tick meter installs the hook that
// draws the sign. With no hook installed the amounts are dropped. Main thread only.
#pragma once

// Receives the byte count of one read (or 4,096 for an open).
typedef void (*Load_Sign_Hook)(int amount);

// Installs the hook (null removes it); returns the previous one.
Load_Sign_Hook Set_Load_Sign_Hook(Load_Sign_Hook hook);
Load_Sign_Hook Get_Load_Sign_Hook();

void Show_Load_Sign(int amount);

// The speech synthesizer's ROM image, "spchrom.bin", looked up as the
// program's other data files are (FindFile, "roms").
#pragma once

class cTMS5220;

// Hands the chip the image that is found; without one (or when it cannot be
// read) the chip keeps what it has.
void LoadSpeechRom(cTMS5220& speech);

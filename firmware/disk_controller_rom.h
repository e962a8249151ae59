// The disk controller card's ROM (firmware/disk/disk_dsr.a99), assembled and
// built in at build time: 8 KiB at most, from >4000.
#pragma once

extern const unsigned char kDiskControllerRom[];
extern const unsigned long kDiskControllerRomSize;

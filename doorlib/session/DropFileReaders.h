// Readers of the BBS drop-file formats; each fills SessionInfo or halts.
#pragma once

void ReadDoorSys();      // GAP: DOOR.SYS
void ReadDorinfoDef();   // RBBS: DORINFO1.DEF
void ReadCallinfoBbs();  // WC: CALLINFO.BBS
void ReadSfdoorsDat();   // SF: SFDOORS.DAT
void ReadChainTxt();     // WWIV: CHAIN.TXT
void ReadTribbsSys();    // TRIBBS: TRIBBS.SYS
void ReadPcboardSys();   // PCB: PCBOARD.SYS with USERS
void ReadDoor32Sys();    // DOOR32: DOOR32.SYS

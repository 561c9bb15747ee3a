// Which drop file a normal start reads when the command line has a say: the file or folder
// of -D, the BBS type of a drop file's own name, a node's DORINFOn.DEF.
#pragma once

#include <cstdint>

#include "platform/Text.h"

// -D PATH: DropPath becomes the folder of PATH, or PATH itself when it names a folder (it
// ends in a separator, or it is no file and no drop file's name). Returns the file's name,
// or empty for a folder.
Text TakeDropPathOption(const Text& path);

// The BBS type keyword a drop file's own name stands for ("DOOR32.SYS" is DOOR32,
// "dorinfo3.def" RBBS); empty when it stands for none.
Text TypeOfDropFileName(const Text& name);

// -D named a folder and line 1 of the configuration names no type: the one drop file in
// DropPath (DORINFOn.DEF for node n, or DORINFO1.DEF), whose name then says the type.
// Halts, naming -D and what it found, when there is none or more than one.
Text FindDropFileInFolder(int16_t node);

// With node n the RBBS reader reads DORINFOn.DEF from DropPath, as a BBS writes it per
// node; DORINFO1.DEF when that is all there is.
void NameNodeDorinfo(int16_t node);

// The page-status door: tells the caller whether the sysop can be paged for chat.
#pragma once

// The whole program after the back ends are in place; ends by halting.
[[noreturn]] void BeckonMain();

// The page-status door: tells the caller whether the sysop can be paged for chat.
#pragma once

// The session, once the kit's Start has brought the door up; ends by halting.
[[noreturn]] void BeckonSession();
// The whole program after the back ends are in place (the simulated PC's): the library's
// start-up as Start does it, then the session.
[[noreturn]] void BeckonMain();

// The exit chain: each handler is taken out of force before it runs, chains back to the
// one it saved, and a halt inside a handler changes the code and carries on.
#include <gtest/gtest.h>

#include <string>

#include "platform/Dos.h"
#include "platform/sim/Sim.h"

namespace {

// Each test runs a lambda under sim::Run that installs handlers and ends with pc::DosHalt. The
// handlers add a mark to order, put back a saved handler or null, and report the string, which the
// test then reads from sim::Result. A handler has to be saved before the next one is installed,
// since the saved pointers are the only links of the chain.
std::string order;
pc::ExitHandler savedByFirst = nullptr;
pc::ExitHandler savedBySecond = nullptr;

void FirstInstalled() {
    // The mark is a bare digit only when no handler is in force here; otherwise "1!" makes the
    // comparison fail.
    order += pc::DosGetExitHandler() == nullptr ? "1" : "1!";
    pc::DosSetExitHandler(savedByFirst);
    sim::Report("order", order);
}

void SecondInstalled() {
    order += pc::DosGetExitHandler() == nullptr ? "2" : "2!";
    pc::DosSetExitHandler(savedBySecond);
    sim::Report("order", order);
}

void EndsTheChain() {
    order += "E";
    pc::DosSetExitHandler(nullptr);
    sim::Report("order", order);
}

void HaltsAgain() {
    order += "H";
    sim::Report("order", order);
    // The earlier handler goes back in before the halt, so that the chain has somewhere to go on.
    pc::DosSetExitHandler(savedBySecond);
    pc::DosHalt(4);
}

TEST(ExitChain, LastInstalledRunsFirstAndChainsBack) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        savedByFirst = pc::DosGetExitHandler();
        pc::DosSetExitHandler(&FirstInstalled);
        // This saves FirstInstalled, so the chain runs SecondInstalled, FirstInstalled, then null,
        // and order grows from "2" to "21".
        savedBySecond = pc::DosGetExitHandler();
        pc::DosSetExitHandler(&SecondInstalled);
        pc::DosHalt(0);
    });
    EXPECT_TRUE(r.halted);
    EXPECT_EQ(r.Value("order"), "21") << "each ran once, out of force while it ran";
    EXPECT_EQ(r.exitCode, 0);
}

TEST(ExitChain, HandlerThatTakesEveryHandlerOutEndsTheChain) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        pc::DosSetExitHandler(&FirstInstalled);
        // FirstInstalled is saved here but EndsTheChain never puts it back, so no "1" follows the
        // "E".
        savedBySecond = pc::DosGetExitHandler();
        pc::DosSetExitHandler(&EndsTheChain);
        pc::DosHalt(2);
    });
    EXPECT_EQ(r.Value("order"), "E");
    EXPECT_EQ(r.exitCode, 2);
}

TEST(ExitChain, HaltInsideAHandlerChangesTheCodeAndGoesOn) {
    sim::Result r = sim::Run(sim::Setup{}, [] {
        savedByFirst = nullptr;
        pc::DosSetExitHandler(&FirstInstalled);
        savedBySecond = pc::DosGetExitHandler();
        pc::DosSetExitHandler(&HaltsAgain);
        pc::DosHalt(0);
    });
    // HaltsAgain adds "H", restores FirstInstalled and halts with 4; FirstInstalled adds "1", and
    // 4 replaces the first code, 0.
    EXPECT_EQ(r.Value("order"), "H1");
    EXPECT_EQ(r.exitCode, 4);
}

TEST(ExitChain, HaltWithoutHandlersJustEnds) {
    sim::Result r = sim::Run(sim::Setup{}, [] { pc::DosHalt(7); });
    EXPECT_TRUE(r.halted);
    EXPECT_EQ(r.exitCode, 7);
}

}  // namespace

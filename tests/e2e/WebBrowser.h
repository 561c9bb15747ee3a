// Debian's Chromium, headless, for the web view's tests: started by the test (its own
// process group, its own profile folder, both gone at the end) and driven through
// playwright-core by tests/e2e/browser/drive.js, a command at a time. Every wait is the
// caller's: Start a command, then wait for Answered() while pumping whatever else the test
// must read meanwhile.
//
//   WebBrowser browser;
//   if (!browser.Available()) GTEST_SKIP() << browser.Missing();
//   ASSERT_TRUE(browser.Launch(kTimeoutMs)) << browser.Describe();
//   browser.Start(WebBrowser::Open(url));
//   ASSERT_TRUE(WaitAll(door, [&] { return browser.Answered(); })) << browser.Describe();
//   EXPECT_EQ(browser.Status(), 200);
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/EndToEnd.h"

namespace e2e {

class WebBrowser {
  public:
    WebBrowser();
    ~WebBrowser();
    WebBrowser(const WebBrowser&) = delete;
    WebBrowser& operator=(const WebBrowser&) = delete;

    // Chromium, node and the driver's modules are there; else what is missing.
    bool Available() const { return missing_.empty(); }
    const std::string& Missing() const { return missing_; }

    // Starts the browser and the driver, and connects them (waits up to timeoutMs).
    bool Launch(int timeoutMs);

    // The commands (JSON lines of drive.js).
    static std::string Open(const std::string& url);
    static std::string WaitText(const std::string& selector, const std::string& text,
                                int timeoutMs);
    // Some row of the page's terminal shows text (or, gone, none does).
    static std::string WaitScreen(const std::string& text, int timeoutMs, bool gone = false);
    static std::string Screen();
    static std::string Text(const std::string& selector);
    // How many elements match, as the answer's Status().
    static std::string Count(const std::string& selector);
    // The first match's colours as the browser computed them, "rgb(...) on rgb(...)", as
    // the answer's AnswerText().
    static std::string Colour(const std::string& selector);
    static std::string Click(const std::string& selector);
    static std::string Press(const std::string& key);
    static std::string Type(const std::string& text);

    // Sends a command; its answer comes later.
    void Start(const std::string& command);
    // Reads the driver for up to timeoutMs; true once the last command has its answer.
    bool Answered(int timeoutMs = 0);
    // Starts a command and waits for its answer, reading nothing else meanwhile.
    bool Run(const std::string& command, int timeoutMs);

    // Of the last answer: whether it succeeded, its status, text and screen rows.
    bool Ok() const;
    int Status() const;
    std::string AnswerText() const;
    std::vector<std::string> Rows() const;
    const std::string& Answer() const { return answer_; }

    std::string Describe() const;

  private:
    std::string missing_;
    std::unique_ptr<testsupport::TempDir> profile_;
    std::unique_ptr<testsupport::ChildProcess> chromium_;
    std::unique_ptr<testsupport::ChildProcess> driver_;
    int toDriver_ = -1;
    int fromDriver_ = -1;
    std::string pending_;  // what the driver said after the last whole line
    std::string answer_;
    bool waiting_ = false;
    std::string stderrPath_;
};

// A JSON string, quotes and all.
std::string JsonQuoted(const std::string& utf8);

}  // namespace e2e

// Drives a running Chromium for the web view's end-to-end tests: a command a line on
// standard input (JSON), its answer a line on standard output ({"ok":true,...} or
// {"ok":false,"error":...}). Ends at the end of its input, leaving the browser to the test
// that started it.
"use strict";
const { chromium } = require("playwright-core");
const readline = require("readline");

let browser = null;
let page = null;

// The text of each row of the page's terminal, as xterm.js shows it.
function screenRows() {
  return Array.from(document.querySelectorAll("#screen .xterm-rows > div"),
                    (row) => row.textContent.replace(/\u00a0/g, " ").replace(/\s+$/, ""));
}

function textOf(selector) {
  const element = document.querySelector(selector);
  return element ? element.textContent.replace(/\u00a0/g, " ") : null;
}

async function run(c) {
  switch (c.cmd) {
    case "connect": {
      browser = await chromium.connectOverCDP(c.endpoint);
      const context = browser.contexts()[0] || (await browser.newContext());
      page = await context.newPage();
      return {};
    }
    case "open": {
      const response = await page.goto(c.url);
      return { status: response ? response.status() : 0 };
    }
    case "waitText":
      await page.waitForFunction(([selector, text]) => {
        const element = document.querySelector(selector);
        return element !== null && element.textContent.replace(/\u00a0/g, " ").includes(text);
      }, [c.selector, c.text], { timeout: c.timeoutMs });
      return {};
    case "waitScreen":
      await page.waitForFunction(([text, gone]) => {
        const rows = Array.from(document.querySelectorAll("#screen .xterm-rows > div"),
                                (row) => row.textContent.replace(/\u00a0/g, " "));
        const shown = rows.some((row) => row.includes(text));
        return gone ? !shown && rows.length > 0 : shown;
      }, [c.text, !!c.gone], { timeout: c.timeoutMs });
      return {};
    case "screen": return { rows: await page.evaluate(screenRows) };
    case "text": return { text: await page.evaluate(textOf, c.selector) };
    case "colour":
      return { text: await page.evaluate((s) => {
        const element = document.querySelector(s);
        return element ? getComputedStyle(element).color + " on " + getComputedStyle(element).backgroundColor : null;
      }, c.selector) };
    case "count":
      return { status: await page.evaluate((s) => document.querySelectorAll(s).length, c.selector) };
    case "click": await page.click(c.selector); return {};
    case "press": await page.keyboard.press(c.key); return {};
    case "type": await page.keyboard.type(c.text); return {};
    default: throw new Error("unknown command " + c.cmd);
  }
}

const lines = readline.createInterface({ input: process.stdin });
let queue = Promise.resolve();
lines.on("line", (line) => {
  queue = queue.then(async () => {
    let answer;
    try {
      answer = Object.assign({ ok: true }, await run(JSON.parse(line)));
    } catch (e) {
      answer = { ok: false, error: String(e && e.message ? e.message : e) };
    }
    process.stdout.write(JSON.stringify(answer) + "\n");
  });
});
lines.on("close", () => {
  queue.then(async () => {
    // Only the connection goes; the test ends the browser it started.
    if (browser !== null) await browser.close().catch(() => {});
    process.exit(0);
  });
});

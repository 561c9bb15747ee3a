// doorwatch's node page: the door's screen in xterm.js, fed by the view's WebSocket, and
// the keys typed in it sent back as a terminal's bytes.
"use strict";
(function () {
  const params = new URLSearchParams(location.search);
  const token = params.get("token") || "";
  const name = params.get("name") || "";
  const status = document.getElementById("status");
  document.getElementById("title").textContent = "node " + name;
  document.title = "doorwatch: node " + name;

  // The PC's sixteen colours, in the order of ANSI's.
  const theme = {
    background: "#000000", foreground: "#aaaaaa", cursor: "#aaaaaa",
    black: "#000000", red: "#aa0000", green: "#00aa00", yellow: "#aa5500",
    blue: "#0000aa", magenta: "#aa00aa", cyan: "#00aaaa", white: "#aaaaaa",
    brightBlack: "#555555", brightRed: "#ff5555", brightGreen: "#55ff55", brightYellow: "#ffff55",
    brightBlue: "#5555ff", brightMagenta: "#ff55ff", brightCyan: "#55ffff", brightWhite: "#ffffff",
  };
  const term = new Terminal({ cols: 80, rows: 25, scrollback: 0, theme: theme,
                              fontFamily: "monospace", allowProposedApi: false });
  term.open(document.getElementById("screen"));

  const scheme = location.protocol === "https:" ? "wss://" : "ws://";
  const base = location.pathname.replace(/[^/]*$/, "");
  const socket = new WebSocket(scheme + location.host + base + "watch?name=" +
                               encodeURIComponent(name) + "&token=" + encodeURIComponent(token));
  let open = false;
  let everOpen = false;

  function say(text, ended) {
    status.textContent = text;
    status.className = ended ? "ended" : "";
  }

  socket.onopen = () => { open = everOpen = true; term.focus(); };
  socket.onmessage = (event) => {
    const text = event.data;
    const kind = text.charAt(0);
    const rest = text.slice(1);
    if (kind === "s") {
      term.write(rest);
    } else if (kind === "h") {
      const holder = rest.slice(1);
      say(rest.charAt(0) === "1" ? "You have the keys." :
          "Watching only: " + (holder || "another sysop") + " has the keys.", false);
    } else if (kind === "b") {
      term.write("\x07");
    } else if (kind === "e") {
      open = false;
      say(rest, true);
    }
  };
  socket.onclose = () => {
    if (open) {
      say("The connection to doorwatch was lost.", true);
    } else if (!everOpen) {
      // Refused: most often a page reached by another name than the view's own.
      say("doorwatch refused this page's connection: open the address it printed, or start " +
          "it with --origin " + location.origin + ".", true);
    }
    open = false;
  };

  function send(data) {
    if (open) socket.send("k" + data);
  }
  term.onData(send);

  // xterm's own sequences for the keys a browser may keep for itself.
  const keys = { F6: "\x1b[17~", F7: "\x1b[18~", F9: "\x1b[20~", F10: "\x1b[21~",
                 HOME: "\x1b[H", ESC: "\x1b" };
  for (const button of document.querySelectorAll("#keys button")) {
    button.addEventListener("click", () => { send(keys[button.dataset.key]); term.focus(); });
  }
})();

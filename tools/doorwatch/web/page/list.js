// doorwatch's node list: asks the view for the doors every two seconds while shown.
"use strict";
(function () {
  const token = new URLSearchParams(location.search).get("token") || "";
  const body = document.querySelector("#nodes tbody");
  const status = document.getElementById("status");
  const refused = document.getElementById("refused");

  function cell(row, text, className) {
    const td = document.createElement("td");
    td.textContent = text;
    if (className) td.className = className;
    row.appendChild(td);
    return td;
  }

  function show(list) {
    body.replaceChildren();
    for (const n of list.nodes) {
      const row = document.createElement("tr");
      row.dataset.node = n.name;
      const first = cell(row, "");
      const link = document.createElement("a");
      link.href = "node?name=" + encodeURIComponent(n.name) + "&token=" + encodeURIComponent(token);
      link.textContent = n.name;
      first.appendChild(link);
      cell(row, n.user);
      if (n.state === "answered") {
        cell(row, n.caller);
        cell(row, n.door);
        cell(row, String(n.minutes), "minutes");
        cell(row, n.keys || "-");
      } else {
        const td = cell(row, n.state === "busy" ? "(not answering: the door is busy, in a shell perhaps)"
                                                : "(another user's door)");
        td.colSpan = 4;
      }
      body.appendChild(row);
    }
    refused.replaceChildren();
    for (const line of list.refused) {
      const li = document.createElement("li");
      li.textContent = "Refused, never attached: " + line;
      refused.appendChild(li);
    }
    status.textContent = list.nodes.length === 0 ? "No door is running." :
      list.nodes.length + (list.nodes.length === 1 ? " door runs" : " doors run") + " now.";
  }

  async function refresh() {
    try {
      const answer = await fetch("nodes?token=" + encodeURIComponent(token), { cache: "no-store" });
      if (!answer.ok) throw new Error("the view answered " + answer.status);
      show(await answer.json());
    } catch (e) {
      status.textContent = "doorwatch does not answer (" + e.message + ").";
    }
    setTimeout(refresh, 2000);
  }
  refresh();
})();

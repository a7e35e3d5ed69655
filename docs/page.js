// docs/index.html's script; tools/origins_page --html inlines it. It only moves, marks and clones
// what the page already holds: no markup is ever made from a string.
(function () {
  "use strict";
  var root = document.documentElement;
  var lib = "libstdc++";
  var strip = document.getElementById("switch");
  var panel = document.getElementById("explain");
  var selection = null; // {section, kind: "line" | "statement", n | id}
  var MARKS = ["sel", "statement", "writer", "both", "produced", "in-step", "own", "active"];

  root.classList.add("js");
  root.setAttribute("data-lib", lib);
  strip.hidden = false;
  panel.hidden = false;

  function libSlug(name) { return name.replace(/\+/g, "x"); }
  function listboxOf(section) { return section.querySelector('.lib.output[data-lib="' + lib + '"] .lines'); }
  function stepsOf(section) { return section.querySelector('.lib.steps[data-lib="' + lib + '"] .steplist'); }
  function options(listbox) { return Array.prototype.slice.call(listbox.querySelectorAll('[role="option"]')); }

  // Without the script each output line is a link to its statement; with it, the list is one Tab stop.
  document.querySelectorAll(".lines a.go").forEach(function (a) { a.removeAttribute("href"); });
  // A step's link to its statement stays for the pointer, but is no Tab stop: the step list as a
  // whole is one, and the statements are reached in the source.
  document.querySelectorAll(".steplist a").forEach(function (a) { a.tabIndex = -1; });

  function clearMarks() {
    MARKS.forEach(function (mark) {
      document.querySelectorAll("main ." + mark).forEach(function (el) {
        if (mark !== "active") { el.classList.remove(mark); }
      });
    });
    document.querySelectorAll('[aria-selected="true"]').forEach(function (el) {
      el.setAttribute("aria-selected", "false");
    });
  }

  function setActive(listbox, option) {
    options(listbox).forEach(function (o) { o.classList.remove("active"); });
    if (option) {
      option.classList.add("active");
      listbox.setAttribute("aria-activedescendant", option.id);
    } else {
      listbox.removeAttribute("aria-activedescendant");
    }
  }

  function closeButton() {
    var button = document.createElement("button");
    button.type = "button";
    button.className = "close";
    button.textContent = "Close";
    button.setAttribute("aria-label", "Close the explanation (Escape)");
    button.addEventListener("click", function () { clear(true); });
    return button;
  }

  function showPanel(templateId) {
    var template = document.getElementById(templateId);
    var inner = document.createElement("div");
    inner.className = "inner";
    inner.appendChild(closeButton());
    if (template) { inner.appendChild(template.content.cloneNode(true)); }
    panel.replaceChildren(inner);
    panel.classList.remove("empty");
  }

  function scrollStepInto(steps, step) {
    if (!steps || !step) { return; }
    steps.scrollTop = Math.max(0, step.offsetTop - 8);
  }

  // A line of a source that scrolls on its own is brought into the upper part of its box, where
  // the panel does not reach; the page itself does not move for it.
  function revealInBox(el) {
    var box = el && el.closest(".sources");
    if (!box || box.scrollHeight <= box.clientHeight) { return; }
    var b = box.getBoundingClientRect(), r = el.getBoundingClientRect();
    var room = Math.min(b.bottom, panel.classList.contains("empty") ? b.bottom : panel.getBoundingClientRect().top);
    if (r.top < b.top + 4 || r.bottom > room - 4) { box.scrollTop += r.top - b.top - Math.max(8, (room - b.top) / 4); }
  }

  // The selected thing and the panel both in sight; the statement too when that keeps them so.
  function reveal(el, extra) {
    revealInBox(extra);
    revealInBox(el);
    var top = strip.getBoundingClientRect().bottom + 4;
    var bottom = (panel.classList.contains("empty") ? window.innerHeight : panel.getBoundingClientRect().top) - 4;
    var r = el.getBoundingClientRect();
    if (r.top < top) { window.scrollBy(0, r.top - top); }
    else if (r.bottom > bottom) { window.scrollBy(0, Math.min(r.bottom - bottom, r.top - top)); }
    if (!extra) { return; }
    var s = extra.getBoundingClientRect();
    var d = s.top < top ? s.top - top : s.bottom > bottom ? s.bottom - bottom : 0;
    r = el.getBoundingClientRect();
    if (d && r.top - d >= top && r.bottom - d <= bottom) { window.scrollBy(0, d); }
  }

  function selectLine(option, scroll) {
    var section = option.closest("section");
    var listbox = option.closest('[role="listbox"]');
    clearMarks();
    option.classList.add("sel");
    option.setAttribute("aria-selected", "true");
    setActive(listbox, option);
    var n = option.getAttribute("data-n");
    selection = {section: section, kind: "line", n: n};
    var statement = document.getElementById(option.getAttribute("data-statement") || "-");
    var writer = document.getElementById(option.getAttribute("data-writer") || "-");
    if (statement && option.hasAttribute("data-both")) {
      statement.classList.add("both");
    } else if (statement) {
      statement.classList.add("statement");
    }
    if (writer) { writer.classList.add("writer"); }
    var step = document.getElementById(option.getAttribute("data-step") || "-");
    if (step) {
      step.classList.add("in-step");
      step.querySelectorAll('[data-own="' + n + '"], [data-line="' + n + '"]').forEach(function (ev) {
        ev.classList.add("own");
      });
      scrollStepInto(step.closest(".steplist"), step);
    }
    showPanel(option.id + "-why");
    if (scroll !== false) { reveal(option, statement || writer); }
  }

  function selectStatement(line, scroll) {
    var section = line.closest("section");
    clearMarks();
    line.classList.add("statement");
    selection = {section: section, kind: "statement", id: line.id};
    var steps = stepsOf(section);
    var listbox = listboxOf(section);
    var first = null;
    steps.querySelectorAll('.step[data-statement="' + line.id + '"]').forEach(function (step) {
      step.classList.add("in-step");
      first = first || step;
      step.querySelectorAll("[data-line]").forEach(function (ev) {
        ev.classList.add("own");
        var option = listbox.querySelector('[data-n="' + ev.getAttribute("data-line") + '"]');
        if (option) { option.classList.add("produced"); }
      });
    });
    scrollStepInto(steps, first);
    showPanel(line.id + "-" + libSlug(lib) + "-stmt");
    if (scroll !== false) { reveal(line); }
  }

  function clear(refocus) {
    var section = selection && selection.section;
    clearMarks();
    selection = null;
    panel.replaceChildren();
    panel.classList.add("empty");
    if (refocus && section) { listboxOf(section).focus({preventScroll: true}); }
  }

  document.querySelectorAll('[role="listbox"]').forEach(function (listbox) {
    listbox.addEventListener("click", function (event) {
      var option = event.target.closest('[role="option"]');
      if (!option) { return; }
      listbox.focus({preventScroll: true});
      selectLine(option);
    });
    listbox.addEventListener("focus", function () {
      if (!listbox.getAttribute("aria-activedescendant")) { setActive(listbox, options(listbox)[0]); }
    });
    listbox.addEventListener("keydown", function (event) {
      var all = options(listbox);
      var current = document.getElementById(listbox.getAttribute("aria-activedescendant") || "-");
      var at = all.indexOf(current);
      var selected = current && current.getAttribute("aria-selected") === "true";
      var next = null;
      switch (event.key) {
        case "ArrowDown": next = all[!selected && at >= 0 ? at : Math.min(at + 1, all.length - 1)]; break;
        case "ArrowUp": next = all[!selected && at >= 0 ? at : Math.max(at - 1, 0)]; break;
        case "Home": next = all[0]; break;
        case "End": next = all[all.length - 1]; break;
        case "Enter": case " ": next = current || all[0]; break;
        case "Escape": clear(false); event.preventDefault(); return;
        default: return;
      }
      event.preventDefault();
      if (next) { selectLine(next); }
    });
  });

  // A statement that ran is a button: it marks the output lines and events it produced.
  document.querySelectorAll(".src[data-ran]").forEach(function (line) {
    line.setAttribute("tabindex", "0");
    line.setAttribute("role", "button");
    line.setAttribute("aria-label", "Line " + line.getAttribute("data-line") + ": " +
      line.querySelector(".code").textContent.trim() + ". Show what it produced");
    line.addEventListener("click", function () { selectStatement(line); });
    line.addEventListener("keydown", function (event) {
      if (event.key === "Enter" || event.key === " ") { event.preventDefault(); selectStatement(line); }
    });
  });

  // In the steps list a statement's line number selects the statement instead of jumping away.
  document.querySelectorAll(".step .head a").forEach(function (a) {
    a.addEventListener("click", function (event) {
      var line = document.getElementById(a.getAttribute("href").slice(1));
      if (line) { event.preventDefault(); selectStatement(line); line.focus({preventScroll: true}); }
    });
  });

  document.addEventListener("keydown", function (event) {
    if (event.key === "Escape" && selection) { clear(true); }
  });

  document.getElementById("library").addEventListener("change", function (event) {
    lib = event.target.value;
    root.setAttribute("data-lib", lib);
    var kept = selection;
    if (!kept) { return; }
    if (kept.kind === "line") {
      var option = listboxOf(kept.section).querySelector('[data-n="' + kept.n + '"]');
      if (option) { selectLine(option, false); } else { clear(false); }
    } else {
      selectStatement(document.getElementById(kept.id), false);
    }
  });
})();

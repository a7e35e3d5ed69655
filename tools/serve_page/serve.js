// The editor page of tools/serve: the source in CodeMirror (or a plain text box with line numbers
// when the server has no CodeMirror to give), "Trace" sends it to POST /trace, and the traced page
// the server draws is shown below, in a frame. Every request carries the token in X-Serve-Token.
// The script builds no markup from strings: it sets text and attributes only.
(function () {
  "use strict";
  var token = document.querySelector('meta[name="serve-token"]').content;
  var KEPT = "tools-serve:v1";
  var $ = function (id) { return document.getElementById(id); };
  var menu = $("program"), lib = $("lib"), traceButton = $("trace"), cancelButton = $("cancel");
  var status = $("status"), save = $("save"), frame = $("result"), messages = $("messages");
  var infileBox = $("infile-box"), infile = $("infile");
  var programs = {}, empty = "int main()\n{\n}\n";
  var running = null;   // the answer awaited, while a trace runs
  var polling = null;

  function ask(method, path, body) {
    var options = {method: method, headers: {"X-Serve-Token": token}};
    if (body !== undefined) {
      options.headers["Content-Type"] = "application/json";
      options.body = JSON.stringify(body);
    }
    return fetch(path, options).then(function (response) {
      return response.json().then(function (answer) { return {status: response.status, answer: answer}; });
    });
  }

  function plural(count, word) { return count + " " + word + (count === 1 ? "" : "s"); }
  var LAST_STEPS = 12;  // the steps before a limit that the messages list
  var LIMITS = {steps: "step", time: "time", memory: "memory", output: "output"};  // a limit as it is named

  // ---- the editor: CodeMirror, or a text box with a column of line numbers ----
  var editor = (function () {
    var area = $("source");
    if (window.CodeMirror) {
      var cm = window.CodeMirror.fromTextArea(area, {
        lineNumbers: true, mode: "text/x-c++src", indentUnit: 4, matchBrackets: true,
        gutters: ["errors", "CodeMirror-linenumbers"],
        // A long line wraps: on a phone's screen most lines are wider than the editor, and the
        // text would slide sideways under the line numbers at each End, or each word typed at
        // the edge, out of sight of the lines around it.
        lineWrapping: true,
        // Tab and Shift+Tab move on through the page, as everywhere else in it, so that the
        // keyboard alone reaches the trace; Ctrl+] and Ctrl+[ indent.
        extraKeys: {"Ctrl-Enter": function () { trace(); }, "Cmd-Enter": function () { trace(); },
                    "Tab": false, "Shift-Tab": false}
      });
      cm.getInputField().setAttribute("aria-label", "Source");
      var marked = [];
      return {
        get: function () { return cm.getValue(); },
        set: function (text) { cm.setValue(text); },
        changed: function (f) { cm.on("changes", f); },
        clear: function () {
          marked.forEach(function (n) { cm.removeLineClass(n, "background", "error-line"); });
          marked = [];
          cm.clearGutter("errors");
        },
        mark: function (line, text) {
          var n = line - 1;
          if (n < 0 || n >= cm.lineCount()) { return; }
          cm.addLineClass(n, "background", "error-line");
          marked.push(n);
          var sign = document.createElement("span");
          sign.className = "error-mark";
          sign.textContent = "\u25cf";
          sign.title = text;
          cm.setGutterMarker(n, "errors", sign);
        },
        go: function (line) { cm.focus(); cm.setCursor({line: line - 1, ch: 0}); cm.scrollIntoView(null, 80); }
      };
    }
    // The text box wraps its long lines, as CodeMirror does. Behind it, a copy of its lines, each
    // in a row of its own, the text unseen and its number in the margin: the rows wrap as the text
    // box does, having its width, font and padding, so each number stands at the top of its line.
    var box = document.createElement("div");
    box.className = "plain";
    var numbers = document.createElement("div");
    numbers.className = "numbers";
    numbers.setAttribute("aria-hidden", "true");
    area.parentNode.replaceChild(box, area);
    box.appendChild(numbers);
    box.appendChild(area);
    area.setAttribute("wrap", "soft");
    var bad = {};
    function number() {
      var lines = area.value.split("\n");
      while (numbers.childNodes.length > lines.length) { numbers.removeChild(numbers.lastChild); }
      while (numbers.childNodes.length < lines.length) {
        var row = document.createElement("div");
        var n = document.createElement("span");
        n.className = "n";
        n.textContent = String(numbers.childNodes.length + 1);
        row.appendChild(n);
        row.appendChild(document.createElement("span")).className = "text";
        numbers.appendChild(row);
      }
      Array.prototype.forEach.call(numbers.childNodes, function (row, i) {
        if (row.lastChild.textContent !== lines[i]) { row.lastChild.textContent = lines[i]; }
        row.className = bad[i + 1] ? "error-line" : "";
        row.title = bad[i + 1] || "";
      });
      numbers.scrollTop = area.scrollTop;
    }
    area.addEventListener("input", number);
    area.addEventListener("scroll", function () { numbers.scrollTop = area.scrollTop; });
    area.addEventListener("keydown", function (event) {
      if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) { event.preventDefault(); trace(); }
    });
    return {
      get: function () { return area.value; },
      set: function (text) { area.value = text; number(); },
      changed: function (f) { area.addEventListener("input", f); },
      clear: function () { bad = {}; number(); },
      mark: function (line, text) { bad[line] = text; number(); },
      go: function (line) {
        var at = area.value.split("\n").slice(0, line - 1).join("\n").length + (line > 1 ? 1 : 0);
        area.focus();
        area.setSelectionRange(at, at);
      }
    };
  }());

  // ---- what survives a reload ----
  var own = "";  // the text of one's own, kept while one of the ten is shown, and given back for "(your own)"
  // The program the text in the editor was edited from, if it was one of the ten, for the traced
  // page's title and its comparison; and the same for one's own text, kept with it.
  var origin = null, ownOrigin = null;
  function keep() {
    if (menu.value === "") { own = editor.get(); ownOrigin = origin; }
    try {
      localStorage.setItem(KEPT, JSON.stringify({source: editor.get(), program: menu.value, lib: lib.value,
                                                 infile: infile.value, own: own, origin: origin,
                                                 ownOrigin: ownOrigin}));
    } catch (e) { /* a browser that keeps nothing only loses the text on a reload */ }
  }
  function kept() {
    try { return JSON.parse(localStorage.getItem(KEPT) || "null"); } catch (e) { return null; }
  }

  // On a phone's screen the words on how the page works fold, so that the editor gets the room;
  // the learner opens them by their summary. Wider, they stand open.
  var intro = $("intro"), narrow = window.matchMedia("(max-width: 600px)");
  function fold() { intro.open = !narrow.matches; }
  fold();
  if (narrow.addEventListener) { narrow.addEventListener("change", fold); }

  function reads(source) { return /\binFile\b/.test(source); }
  function showInfile() { infileBox.hidden = !(menu.value === "word_count" || reads(editor.get())); }

  function say(text, bad) {
    status.textContent = text;
    status.className = bad ? "status bad" : "status";
  }

  function showMessages(title, said, lines) {
    messages.hidden = false;
    $("messages-title").textContent = title;
    var list = $("marks");
    while (list.firstChild) { list.removeChild(list.firstChild); }
    (lines || []).forEach(function (mark) {
      var item = document.createElement("li");
      var go = document.createElement("button");
      go.type = "button";
      go.textContent = "line " + mark.line + (mark.column ? ":" + mark.column : "") + ": " + mark.severity + ": " +
        mark.text;
      go.addEventListener("click", function () { editor.go(mark.line); });
      item.appendChild(go);
      list.appendChild(item);
      // An error, and the line of the source an error inside a library's template comes from.
      if (!mark.note && (mark.severity !== "note" || /^required from here/.test(mark.text))) {
        editor.mark(mark.line, mark.text);
      }
    });
    $("said").textContent = said;
  }

  // What the edit changed in the output, against the program as it stands: the runs of lines
  // that differ, under each library traced, as the server matched them, each with the statement
  // that produced it in its own program (the unedited one for lines gone, the edited text for lines
  // new or changed), as the traces recorded it; and the steps each ran.
  var SHOWN = 3;  // lines, statements or places shown before the rest fold
  function element(tag, text) {
    var made = document.createElement(tag);
    if (text !== undefined) { made.textContent = text; }
    return made;
  }
  function add(where) {
    Array.prototype.slice.call(arguments, 1).forEach(function (part) {
      where.appendChild(typeof part === "string" ? document.createTextNode(part) : part);
    });
    return where;
  }
  // A list that shows its first items and folds the rest: fill(where, item) puts an item into where.
  function folded(where, items, fill, what) {
    items.slice(0, SHOWN + (items.length === SHOWN + 1 ? 1 : 0)).forEach(function (item, i) { fill(where, item, i); });
    if (items.length > SHOWN + 1) {
      var more = element("details"), rest = where.tagName === "UL" ? element("ul") : element("span");
      more.setAttribute("data-folds", what + "s");
      more.appendChild(element("summary", "and " + plural(items.length - SHOWN, "more " + what)));
      items.slice(SHOWN).forEach(function (item, i) { fill(rest, item, SHOWN + i); });
      more.appendChild(rest);
      where.appendChild(where.tagName === "UL" ? add(element("li"), more) : add(document.createDocumentFragment(), ", ", more));
    }
  }
  function lineList(where, lines) {
    folded(where, lines, function (into, line, i) {
      if (i > 0) { into.appendChild(document.createTextNode(", ")); }
      into.appendChild(element("code", line.text === "" ? "(empty line)" : line.text));
      if (!line.newline) { into.appendChild(document.createTextNode(" (no newline)")); }
    }, "line");
  }
  function numbers(lines) {
    var first = lines[0].n, last = lines[lines.length - 1].n;
    return first === last ? "line " + first : "lines " + first + " to " + last;
  }
  // The lines of a run cut where the statement that produced them, or the function that wrote them,
  // changes; old: they are the unedited program's, and so are the statements' line numbers.
  function byStatement(lines, old) {
    var groups = [];
    lines.forEach(function (line) {
      var key = JSON.stringify([line.statement, line.writer ? line.writer.function : null]);
      if (!groups.length || groups[groups.length - 1].key !== key) { groups.push({key: key, lines: [], old: old}); }
      groups[groups.length - 1].lines.push(line);
    });
    return groups;
  }
  function source(group) {
    var line = group.lines[0];
    return JSON.stringify([line.statement && line.statement.source, line.writer ? line.writer.function : null]);
  }
  // "from line 20 v.push_back(third);, written by X::~X", the line being the edited text's, as the
  // editor numbers it; a statement of the unedited program, or the same one before the edit at
  // another line, says its line before the edit apart: "from v.push_back(third); (line 19 before the edit)".
  function producedBy(where, group, before) {
    var line = group.lines[0], then = group.old ? line.statement : before && before.lines[0].statement;
    if (line.statement) {
      add(where, "from " + (group.old ? "" : "line " + line.statement.line + " "),
          element("code", line.statement.source));
    } else {
      add(where, "after main returned");
    }
    if (then && (group.old || (line.statement && then.line !== line.statement.line))) {
      add(where, " (line " + then.line + " before the edit)");
    }
    if (line.writer) { add(where, ", written by ", element("code", line.writer.function)); }
  }
  // Lines and where they came from. A group of a changed run holds the lines of both sides, before
  // the edit (was) and now, when the same statements produced them; any group may say which side
  // it is of (label) and what follows its numbers (after).
  function described(where, group) {
    if (group.was) {
      add(where, numbers(group.was.lines) + " read ");
      lineList(where, group.was.lines);
      add(where, "; now " + (numbers(group.lines) === numbers(group.was.lines) ? "" : numbers(group.lines) + " read "));
    } else {
      add(where, (group.label || "") + numbers(group.lines) + (group.after || " "));
    }
    lineList(where, group.lines);
    add(where, ": ");
    producedBy(where, group, group.was);
    return where;
  }
  // Inline when one statement produced all the lines of a run, else under head an item per statement.
  function showGroups(item, head, groups) {
    if (groups.length === 1) {
      described(item, groups[0]);
      return;
    }
    add(item, head + ":");
    folded(item.appendChild(element("ul")), groups, function (into, group) {
      into.appendChild(described(element("li"), group));
    }, "statement");
  }
  function showRun(into, run) {
    var item = element("li"), was = byStatement(run.was, true), now = byStatement(run.now, false);
    if (run.was.length && run.now.length) {
      // Changed: paired when the same statements (moved or not) produced the lines before the
      // edit and now; else those of before the edit, then those of now.
      add(item, element("b", "Changed: "));
      var same = was.length === now.length &&
        was.every(function (group, i) { return source(group) === source(now[i]); });
      if (same) {
        now.forEach(function (group, i) { group.was = was[i]; });
        showGroups(item, numbers(run.was) + " before the edit, " + numbers(run.now) + " now", now);
      } else {
        was.forEach(function (group) { group.label = "before the edit, "; });
        now.forEach(function (group) { group.label = "now, "; });
        showGroups(item, numbers(run.was) + " before the edit, " + numbers(run.now) + " now", was.concat(now));
      }
    } else if (run.now.length) {
      add(item, element("b", "New: "));
      showGroups(item, numbers(run.now) + " now", now);
    } else {
      add(item, element("b", "Gone: "));
      if (was.length === 1) { was[0].after = " before the edit, "; }
      showGroups(item, numbers(run.was) + " before the edit", was);
    }
    into.appendChild(item);
  }
  function stepsSaid(one) {
    if (one.steps_was === one.steps_now) {
      return "The unedited program and this one each ran " + plural(one.steps_now, "step") + ".";
    }
    return "The unedited program ran " + plural(one.steps_was, "step") + ", this one " + one.steps_now + ".";
  }
  function showCompared(compared) {
    var box = $("compared"), body = $("compared-body");
    while (body.firstChild) { body.removeChild(body.firstChild); }
    if (!compared) { box.hidden = true; return; }
    $("compared-title").textContent = "The output, compared with " + compared.from + " as it stands";
    var libs = compared.libs;
    var bare = function (one) { var copy = Object.assign({}, one); delete copy.lib; return JSON.stringify(copy); };
    // The same answer under both libraries is said once.
    var both = libs.length > 1 && libs.every(function (one) { return bare(one) === bare(libs[0]); });
    (both ? [libs[0]] : libs).forEach(function (one) {
      var head = both ? "Under both libraries: " : libs.length > 1 ? one.lib + ": " : "Under " + one.lib + ": ";
      if (!one.differ.length) {
        body.appendChild(element("p", head + "the same " + plural(one.lines_now, "line") +
                                      ": the edit changed nothing in what the program prints. " + stepsSaid(one)));
        return;
      }
      body.appendChild(element("p", head + plural(one.lines_was, "line") + " before the edit, " + one.lines_now +
                                    " now; " + plural(one.differ.length, "place") + " where they differ. " +
                                    stepsSaid(one)));
      folded(body.appendChild(element("ul")), one.differ, showRun, "place");
    });
    box.hidden = false;
  }

  function clearMessages() {
    messages.hidden = true;
    editor.clear();
  }

  function poll() {
    ask("GET", "/progress").then(function (got) {
      var p = got.answer;
      if (!running || !p.running) { return; }
      var parts = Object.keys(p.libs || {}).map(function (name) {
        return name + ": " + plural(p.libs[name].steps, "step") + ", " + plural(p.libs[name].lines, "output line");
      });
      // While it traces, where it will be stopped: a loop that never ends runs until a limit.
      var limits = p.phase === "tracing" && p.limits ? "; it is stopped at " + p.limits.seconds + " s or " +
        p.limits.steps.toLocaleString("en") + " steps" : "";
      say((p.phase === "building" ? "Building" : p.phase === "drawing" ? "Drawing the page" : "Tracing") +
          " (" + p.seconds + " s" + limits + ")" + (parts.length ? ": " + parts.join("; ") : "") + "\u2026");
    }).catch(function () {});
  }

  function showPage(answer, chosen, named, number) {
    if (!answer.page) {
      frame.hidden = true;
      save.hidden = true;
      if (answer.page_message) { showMessages("No page", answer.page_message, []); }
      return;
    }
    var address = answer.page + "?token=" + encodeURIComponent(token);
    frame.onload = function () {
      if (number !== latest) { return; }
      var page = frame.contentDocument;
      var section = page && page.querySelector("main > section");
      // The program's part of the traced page at the top of its frame, and the comparison with the
      // program as it stands, when there is one, in sight above it.
      if (section) { page.defaultView.scrollTo(0, section.getBoundingClientRect().top + page.defaultView.scrollY); }
      // Brought into sight, unless the learner works in the menu or the editor: then the window
      // scrolls no further than keeps what has the focus in it. A crash's message stays in sight
      // above the steps up to it.
      var shownFirst = !messages.hidden ? messages : $("compared").hidden ? frame : $("compared");
      var target = shownFirst.getBoundingClientRect().top;
      var active = document.activeElement;
      var working = active && (active === menu || $("editor-box").contains(active));
      var by = working ? Math.min(target, Math.max(0, active.getBoundingClientRect().top - 8)) : target;
      if (by > 0 || !working) { window.scrollBy(0, by); }
      // The traced page scrolls itself to keep what is chosen and its explanation in sight, as a
      // docs page does in its window: so, once the learner works in it, it fills this window.
      var fill = function () {
        var r = frame.getBoundingClientRect();
        if (Math.abs(r.top) > 1 || r.bottom > window.innerHeight + 1) { frame.scrollIntoView({block: "start"}); }
      };
      if (page) {
        page.addEventListener("pointerdown", fill, true);
        page.addEventListener("focusin", fill, true);
        page.addEventListener("keydown", fill, true);
      }
      if (chosen !== "both" && page) {
        var radio = page.querySelector('input[type="radio"][value="' + chosen + '"]');
        if (radio && !radio.checked) { radio.click(); }
      }
    };
    frame.hidden = false;
    frame.src = address;
    save.href = address;
    save.hidden = false;
  }

  // The trace the page below shows: the text it is of, named as the learner knows it, and its
  // counts; the status says so while the editor holds that text, and that the text has changed
  // since once it does not.
  var shown = null;
  function tracedName(a, named) {
    if (programs[a.program]) { return a.program; }  // one of the ten, as it stands
    if (a.compared) { return a.compared.from + " as you edited it"; }
    // The server's copy of any other text is a path of its own, which means nothing to the learner.
    return named === "empty" ? "an empty main" : "your own program";
  }
  // The program runs with its standard input empty (the server gives it none): a text that reads
  // it is told so, since what it reads there is nothing, and never what one would type.
  var READS_INPUT = /\b(cin|scanf|getchar|stdin)\b/;
  var NO_INPUT = " It reads standard input, which is empty here: std::cin is at its end from the start, so every " +
    "read from it fails.";
  function sayShown() {
    if (editor.get() === shown.source) {
      say("Traced " + shown.name + " (" + shown.counts + "). The viewer below steps through it." +
          (READS_INPUT.test(shown.source) ? NO_INPUT : ""));
    } else {
      say("The text has changed since the trace below, of " + shown.name + " (" + shown.counts +
          "): press Trace (or Ctrl+Enter) to trace it as it is now.");
    }
  }

  function answered(got, chosen, source, named, number) {
    var a = got.answer;
    if (got.status === 200) {
      var counts = a.traces.map(function (t) {
        var lines = 0;
        t.steps.forEach(function (s) { s.events.forEach(function (e) { if (e.event === "output") { lines += 1; } }); });
        return t.lib + ": " + plural(t.steps.length, "step") + ", " + plural(lines, "output line");
      });
      shown = {source: source, name: tracedName(a, named), counts: counts.join("; ")};
      sayShown();
      showCompared(a.compared);
      showPage(a, chosen, named, number);
      return;
    }
    if (a.error === "cancelled") {
      // Not by this page's Cancel: by a trace asked for elsewhere, as one trace runs at a time.
      say(cancelled === number ? "Cancelled: no trace was made." : "Cancelled: a trace was asked for in another " +
          "tab or window while this one ran, and one trace runs at a time. Press Trace to trace it again.",
          cancelled !== number);
      return;
    }
    if (a.error === "compile") {
      say("It does not compile under " + a.lib + ": the lines are marked in the editor.", true);
      showMessages("The compiler's messages", a.message, a.lines);
      return;
    }
    if (a.error === "limit") {
      var limit = (LIMITS[a.limit] || a.limit) + " limit";
      say("Stopped at the " + limit + " under " + a.lib + (a.line ? ", at line " + a.line : "") + ".", true);
      var marks = a.line ? [{line: a.line, severity: "here", text: limit}] : [];
      // The last steps it took before the limit, each a link to its line.
      var steps = a.traces && a.traces[0] ? a.traces[0].steps.filter(function (t) { return t.statement; }) : [];
      steps.slice(-LAST_STEPS).forEach(function (t) {
        marks.push({line: t.statement.line, severity: "step " + t.step, text: t.statement.source, note: true});
      });
      var listed = steps.length > LAST_STEPS ? "the last " + LAST_STEPS + " of the " + plural(steps.length, "step")
        : steps.length === 1 ? "the step" : "the " + plural(steps.length, "step");
      showMessages("A limit was reached" + (steps.length ? ": " + listed + " before it" : ""), a.message, marks);
      return;
    }
    if (a.error === "crash") {
      say("It crashed under " + a.lib + " in step " + a.step + ": the steps up to there are below.", true);
      showMessages("A crash", a.message, a.line ? [{line: a.line, severity: "here", text: "it crashed here"}] : []);
      showPage(a, chosen, named, number);
      return;
    }
    say((a.error === "busy" ? "Busy: " : "It failed: ") + a.message, true);
    if (source !== undefined && a.message) { showMessages("What went wrong", a.message, []); }
  }

  function idle() {
    return new Promise(function (done) {
      (function wait() {
        ask("GET", "/progress").then(function (got) {
          if (got.answer.running) { setTimeout(wait, 100); } else { done(); }
        }, done);
      }());
    });
  }

  // Each trace is numbered when asked for; an answer, a retry or a page that loads is used only
  // while its number is the latest, so a late answer for an earlier choice never replaces a later one.
  var latest = 0;
  function trace() {
    clearTimeout(menuTrace);  // a trace asked for now stands in for one the menu would start
    var number = ++latest;
    var current = function () { return number === latest; };
    var before = running ? ask("POST", "/cancel", {}).then(function () { return null; }, function () { return null; })
      : Promise.resolve();
    var source = editor.get(), chosen = lib.value, named = menu.value;
    var body = {source: source, lib: chosen};
    if (!infileBox.hidden) { body.infile = infile.value; }
    if (origin && programs[origin]) { body.from = origin; }
    clearMessages();
    showCompared(null);
    frame.hidden = true;
    frame.onload = null;
    shown = null;
    save.hidden = true;
    say("Building\u2026");
    cancelButton.hidden = false;
    polling = polling || setInterval(poll, 400);
    var mine = before.then(function () {
      if (!current()) { return null; }
      return ask("POST", "/trace", body).then(function (got) {
        // Busy with a trace this page no longer waits for (one sent before a reload, or from
        // another window): tracing again cancels it, as it cancels this page's own.
        if (got.status === 409 && got.answer.error === "busy" && current()) {
          return ask("POST", "/cancel", {}).then(idle).then(function () {
            return current() ? ask("POST", "/trace", body) : null;
          });
        }
        return got;
      });
    }).then(function (got) {
      if (got && current()) { answered(got, chosen, source, named, number); }
    }, function (error) {
      if (current()) { say("The server did not answer: " + error.message + ". Is tools/serve running?", true); }
    }).then(function () {
      if (current()) {
        running = null;
        cancelButton.hidden = true;
        clearInterval(polling);
        polling = null;
      }
    });
    running = mine;
    return mine;
  }

  traceButton.addEventListener("click", function () { trace(); });
  var cancelled = 0;  // the trace this page's Cancel was pressed for
  cancelButton.addEventListener("click", function () {
    cancelled = latest;
    ask("POST", "/cancel", {}).then(function () { say("Cancelling\u2026"); });
  });
  var menuTrace = null, MENU_WAIT = 400;  // ms
  menu.addEventListener("change", function () {
    var name = menu.value;
    origin = name === "" ? ownOrigin : programs[name] ? name : null;
    editor.set(name === "" ? own : name === "empty" ? empty : programs[name].source);
    if (programs[name] && programs[name].infile !== undefined) { infile.value = programs[name].infile; }
    clearMessages();
    showInfile();
    keep();
    // The trace below follows the menu: a trace of another text is no longer shown, and one of
    // the ten (recorded, so quick) or the empty main is traced as chosen.
    // Through the menu by the arrow keys, each program passed is chosen: only the one the learner
    // stays on is traced.
    clearTimeout(menuTrace);
    if (name !== "") { menuTrace = setTimeout(trace, MENU_WAIT); } else {
      latest += 1;
      frame.hidden = true;
      shown = null;
      save.hidden = true;
      showCompared(null);
      say("Your own text: press Trace.");
    }
  });
  lib.addEventListener("change", keep);
  infile.addEventListener("input", keep);
  editor.changed(function () {
    // Once the text is no longer the program chosen, the menu says it is one's own.
    var chosen = menu.value === "empty" ? empty : programs[menu.value] && programs[menu.value].source;
    if (chosen !== undefined && editor.get() !== chosen) { menu.value = ""; }
    // An edit while a trace is shown: the status says whether it is still of the text in the editor.
    if (shown && menu.value === "" && !running) { sayShown(); }
    showInfile();
    keep();
  });

  ask("GET", "/programs").then(function (got) {
    empty = got.answer.empty;
    var blank = document.createElement("option");
    blank.value = "empty";
    blank.textContent = "an empty main";
    menu.appendChild(blank);
    got.answer.programs.forEach(function (p) {
      programs[p.name] = p;
      var option = document.createElement("option");
      option.value = p.name;
      option.textContent = p.name;
      menu.appendChild(option);
    });
    var was = kept();
    if (was && typeof was.source === "string") {
      own = typeof was.own === "string" ? was.own : "";
      origin = programs[was.origin] ? was.origin : null;
      ownOrigin = programs[was.ownOrigin] ? was.ownOrigin : null;
      menu.value = programs[was.program] || was.program === "empty" ? was.program : "";
      lib.value = was.lib || "libstdc++";
      infile.value = was.infile || "";
      editor.set(was.source);
    } else {
      menu.value = "lifetime_copy";
      origin = "lifetime_copy";
      editor.set(programs.lifetime_copy ? programs.lifetime_copy.source : empty);
    }
    showInfile();
    say("Ready: edit the program and press Trace (or Ctrl+Enter).");
    // A trace this page did not ask for may be running (sent before a reload, or from another
    // tab): one runs at a time, so the learner is told that tracing here ends it.
    ask("GET", "/progress").then(function (got) {
      if (got.answer.running && !running && !shown && status.textContent.indexOf("Ready") === 0) {
        say("Ready: edit the program and press Trace (or Ctrl+Enter). A trace asked for elsewhere (before a " +
            "reload, or in another tab) is still running: tracing here cancels it.");
      }
    }).catch(function () {});
  }, function () { say("The server did not answer. Is tools/serve running?", true); });
}());

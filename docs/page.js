// docs/index.html's script; tools/origins_page --html inlines it. It only moves, marks and clones
// what the page already holds (the steps, their pictures and the explanations, all made when the
// page was generated): no markup is ever made from a string; a picture is built from its tree.
(function () {
  "use strict";
  var root = document.documentElement;
  var lib = "libstdc++";
  var MARKS = ["sel", "statement", "writer", "both", "produced", "this-step", "printed", "own", "word", "active"];
  var state = new Map(); // section -> {step, selection: null | {kind: "line", n} | {kind: "source", id}}

  root.classList.add("js");
  root.setAttribute("data-lib", lib);
  document.getElementById("switch").hidden = false;

  function libSlug(name) { return name.replace(/\+/g, "x"); }
  function all(el, selector) { return Array.prototype.slice.call(el.querySelectorAll(selector)); }
  function listboxOf(section) { return section.querySelector('.lib.output[data-lib="' + lib + '"] .lines'); }
  function stepsOf(section) { return all(section, '.lib.steps[data-lib="' + lib + '"] .step'); }
  function viewerOf(section) { return section.querySelector(".viewer"); }
  function slot(section, name) { return viewerOf(section).querySelector('[data-slot="' + name + '"]'); }
  function options(listbox) { return all(listbox, '[role="option"]'); }
  function byId(id) { return id ? document.getElementById(id) : null; }
  function numbers(text) { return (text || "").split(" ").filter(Boolean).map(Number); }
  function wide() { return window.matchMedia("(min-width: 1000px)").matches; }

  // Without the script each output line is a link to its statement; with it, the list is one Tab stop.
  all(document, ".lines a.go").forEach(function (a) { a.removeAttribute("href"); });

  // Each step's number and statement, which its place in its list and its link to the source give.
  all(document, ".steplist").forEach(function (list) {
    Array.prototype.forEach.call(list.children, function (item, i) {
      var to = item.querySelector(".head a.to-source");
      item.setAttribute("data-number", String(i + 1));
      item.setAttribute("data-statement", to ? to.getAttribute("href").slice(1) : "");
    });
  });

  function clearMarks(section) {
    MARKS.forEach(function (mark) {
      all(section, "." + mark).forEach(function (el) { el.classList.remove(mark); });
    });
    all(section, '[aria-selected="true"]').forEach(function (el) { el.setAttribute("aria-selected", "false"); });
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

  function fill(target, template) {
    target.replaceChildren(template ? template.content.cloneNode(true) : document.createDocumentFragment());
  }

  // ---- the pictures: unpacked once per section, each step's built from its tree -----------------

  // Each section keeps its pictures packed (tools/tracelib/page.py, picture_data): JSON, deflated,
  // in base64. A picture is a tree, [tag, {attribute: value}, child, ...], a child being a tree or
  // a text; a <g data-shared="N N@X,Y"> in it stands for shared parts by number, the second moved
  // by X, Y from where it is kept.
  var SVG = "http://www.w3.org/2000/svg";
  var pictures = new Map(); // section -> {parts, steps: {library: [tree of step k at k - 1]}, narrow}

  function unpack(script) {
    var text = atob(script.textContent.trim()), bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; i++) { bytes[i] = text.charCodeAt(i); }
    var stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream("deflate"));
    return new Response(stream).json();
  }

  function build(node, parts) {
    if (typeof node === "string") { return document.createTextNode(node); }
    var attrs = node[1];
    if (attrs["data-shared"] !== undefined) {
      var shared = document.createDocumentFragment();
      attrs["data-shared"].split(" ").forEach(function (token) {
        var at = token.split("@"), into = shared;
        if (at[1]) {
          into = document.createElementNS(SVG, "g");
          into.setAttribute("transform", "translate(" + at[1] + ")");
          shared.appendChild(into);
        }
        into.appendChild(build(parts[Number(at[0]) - 1], parts));
      });
      return shared;
    }
    var el = document.createElementNS(SVG, node[0]);
    Object.keys(attrs).forEach(function (name) { el.setAttribute(name, attrs[name]); });
    for (var i = 2; i < node.length; i++) { el.appendChild(build(node[i], parts)); }
    return el;
  }

  function showPicture(section, k) {
    var data = pictures.get(section);
    if (!data) { return; }  // not unpacked yet, or never: loadPictures fills the box then
    var steps = data.steps[lib];
    slot(section, "picture").replaceChildren(steps[k - 1] ? build(steps[k - 1], data.parts) : document.createDocumentFragment());
    slot(section, "picture").setAttribute("data-drawn", "wide");
    showKey(section);
  }

  // The key to the picture's marks stands under its box, outside what scrolls: of its entries,
  // those the picture names in its data-key, in the key's order.
  function showKey(section) {
    var key = slot(section, "picture-key"), svg = slot(section, "picture").querySelector("svg");
    if (!key) { return; }
    var used = ((svg && svg.getAttribute("data-key")) || "").split(" ").filter(Boolean);
    all(key, "li[data-tone]").forEach(function (li) { li.hidden = used.indexOf(li.getAttribute("data-tone")) < 0; });
    key.hidden = !used.length;
  }

  // Unpacking takes a few milliseconds after the page loads; each viewer then draws the step it
  // is at. <html data-pictures> says "ready" once every section's are in (or "none", where this
  // browser cannot unpack them: the viewer then says so in the picture's place).
  function loadPictures() {
    var scripts = all(document, "main > section script.pictures");
    var unpacking = typeof DecompressionStream === "function" ? scripts.map(function (script) {
      var section = script.closest("section");
      return unpack(script).then(function (data) {
        pictures.set(section, data);
        if (state.has(section)) { showPicture(section, state.get(section).step); fitPicture(section); }
      });
    }) : null;
    if (!unpacking) {
      scripts.forEach(function (script) {
        var note = document.createElement("p");
        note.textContent = "This browser cannot unpack the pictures (it has no DecompressionStream).";
        slot(script.closest("section"), "picture").replaceChildren(note);
      });
      root.setAttribute("data-pictures", "none");
      return;
    }
    Promise.all(unpacking).then(function () {
      root.setAttribute("data-pictures", "ready");
      if (performance.mark) { performance.mark("pictures"); }
    });
  }

  // The picture fits its box: scaled down to the box's width, but never so far that its words get
  // hard to read (they are drawn at 12 px or more: READABLE_PX on screen at the least, a phone's
  // smallest text). One still wider keeps that scale and its box scrolls, on its own, to what the
  // step changed (CHANGED): see openingScroll. Two buttons leave that: the whole picture scaled to
  // the box, however small, and the picture at 100%; pressed again, each goes back.
  // A picture that fits with its words a hair under that (NEARLY_PX), to a pixel, is shrunk to fit
  // all the same: a scroll of a few pixels would cost more than it keeps.
  var READABLE_PX = 11, NEARLY_PX = 10.75, WORDS_PX = 12;
  var CHANGED = ".md-construct, .md-assign, .md-change, .md-bit, .md-destroy, .md-new, .md-freed, .md-move, .md-copy, .md-swap";

  // A step whose changes a phone's box could not show together has a second picture, drawn for
  // a narrow box (its rows of slots going on in lines, a deque's blocks one under another): read
  // at its own scale, the picture drawn for a wide box is shown where its changes fit the box
  // together, the narrow one where they do not.
  function scaleOf(mode, w, room) {
    var fit = Math.min(1, room / w), readable = Math.min(1, READABLE_PX / WORDS_PX);
    if (w * NEARLY_PX / WORDS_PX <= room + 1) { readable = Math.min(readable, fit); }
    return {fit: fit, readable: readable, scale: mode === "full" ? 1 : mode === "whole" ? fit : Math.max(fit, readable)};
  }

  function changesWidth(svg) {
    var origin = svg.getBoundingClientRect(), k = origin.width / Number(svg.getAttribute("width"));
    var spans = all(svg, CHANGED).map(function (el) { return el.getBoundingClientRect(); })
      .filter(function (r) { return r.width || r.height; });
    if (!spans.length || !k) { return 0; }
    return (Math.max.apply(null, spans.map(function (r) { return r.right; })) -
            Math.min.apply(null, spans.map(function (r) { return r.left; }))) / k;
  }

  // (Where the wide one's changes fit but every opening that shows them cuts a word at the box's
  // edge, blocks standing side by side, the narrow one is shown too: cut says so.)
  function narrowOf(section) {
    var data = pictures.get(section), at = state.get(section);
    return data && data.narrow && data.narrow[lib] && data.narrow[lib][at.step - 1];
  }

  function choosePicture(section, frame, room, cut) {
    var data = pictures.get(section), at = state.get(section), narrow = narrowOf(section);
    if (!narrow) { return; }
    if (frame.getAttribute("data-drawn") === "narrow") {
      frame.replaceChildren(build(data.steps[lib][at.step - 1], data.parts));
    }
    frame.setAttribute("data-drawn", "wide");
    var svg = frame.querySelector("svg"), w = Number(svg.getAttribute("width"));
    var scale = scaleOf(at.zoom, w, room).scale;
    if (at.zoom === "readable" && w * scale > room + 1 && (cut || changesWidth(svg) * scale > room + 1)) {
      frame.replaceChildren(build(narrow, data.parts));
      frame.setAttribute("data-drawn", "narrow");
      showKey(section);
    }
  }

  function fitPicture(section, cut) {
    var frame = slot(section, "picture");
    var viewer = viewerOf(section);
    var whole = viewer.querySelector("button.whole"), zoom = viewer.querySelector("button.zoom");
    if (!frame.querySelector("svg")) { return; }
    frame.style.paddingRight = "";
    var room = frame.clientWidth - 2 * parseFloat(getComputedStyle(frame).paddingLeft || "0");
    choosePicture(section, frame, room, cut);
    var svg = frame.querySelector("svg");
    var w = Number(svg.getAttribute("width")), h = Number(svg.getAttribute("height"));
    var mode = state.get(section).zoom;
    var scales = scaleOf(mode, w, room), fit = scales.fit, readable = scales.readable, scale = scales.scale;
    svg.style.width = (w * scale) + "px";
    svg.style.height = (h * scale) + "px";
    frame.setAttribute("data-scale", scale.toFixed(3));
    frame.setAttribute("data-zoom", mode);
    if (whole) {
      whole.hidden = fit >= readable && mode !== "whole";
      whole.setAttribute("aria-pressed", mode === "whole" ? "true" : "false");
    }
    if (zoom) {
      zoom.hidden = fit >= 1 && mode !== "full";
      zoom.setAttribute("aria-pressed", mode === "full" ? "true" : "false");
    }
    frame.scrollLeft = 0;
    if (w * scale <= room + 1) { return; }
    var opening = mode === "readable" ? openingScroll(frame, svg, scale) : {scale: scale, scroll: 0, beyond: 0};
    if (opening.cost >= 1000 && !cut && frame.getAttribute("data-drawn") === "wide" && narrowOf(section)) {
      fitPicture(section, true);
      return;
    }
    frame.style.paddingRight = opening.beyond ? opening.beyond + "px" : "";
    if (opening.scale !== scale) {
      svg.style.width = (w * opening.scale) + "px";
      svg.style.height = (h * opening.scale) + "px";
      frame.setAttribute("data-scale", opening.scale.toFixed(3));
    }
    frame.scrollLeft = opening.scroll;
  }

  // Where a picture wider than its box opens. From its left end, main's frame in sight, when all
  // the step changed lies within the box from there (or the step changed nothing); else with the
  // leftmost part that holds a change (a block, a frame, the step's temporaries) EDGE_PX in from
  // the box's left, every change in sight when they fit in the box together, the first of them
  // when they do not (a tree's changed nodes in the middle). Of the scrolls that keep that, the
  // box's edges fall where they cut no words (a caption, a value, an index), then no frame at the
  // left, then fewest slots, then nearest that place. Where every such scroll cuts words (evenly
  // spaced slots or nodes can put words under both edges at once), the picture is drawn a little
  // larger, by SNAP steps up to SNAP_MOST; where that fails too, the first change may stand up to
  // a third of the box in, and a step that changed nothing opens wherever no word is cut.
  var EDGE_PX = 8, SNAP = 0.01, SNAP_MOST = 0.3, OUTLINE_PX = 2;
  var SLOTS = "rect.md-slot, rect.md-node, rect.md-gap, rect.md-cell, rect.md-row, rect.md-heapnode";

  function openingScroll(frame, svg, scale) {
    var origin = svg.getBoundingClientRect().left, room = frame.clientWidth, w = Number(svg.getAttribute("width"));
    // Each part's left and right in the picture's own units, at any scale the same.
    function span(el) {
      var r = el.getBoundingClientRect();
      return (r.width || r.height) ? [(r.left - origin) / scale, (r.right - origin) / scale] : null;
    }
    function spans(els) { return els.map(span).filter(Boolean); }
    var marked = all(svg, CHANGED), changed = spans(marked);
    var tree = marked.every(function (el) { var block = el.closest("g.md-block"); return block && block.querySelector(".md-node"); });
    var holders = spans(marked.map(function (el) { return el.closest("g.md-block, g.md-frame, g.md-temporaries") || el; }));
    var words = spans(all(svg, "text").filter(function (t) { return t.textContent.trim(); }));
    var slots = spans(all(svg, SLOTS)), frames = spans(all(svg, "rect.md-frame"));
    var left = Math.min.apply(null, changed.map(function (c) { return c[0]; }));
    var firsts = changed.filter(function (c) { return c[0] <= left + 0.5; });
    var right = Math.max.apply(null, changed.map(function (c) { return c[1]; }));
    var from = Math.min.apply(null, holders.map(function (c) { return c[0]; }));
    // What the box's edges cut through with its left edge at s: at the left, where the reader
    // starts, by far the worst; then at the right, where a cut says there is more to scroll to.
    function cuts(list, s, k, atLeft, atRight) {
      var n = 0;
      list.forEach(function (c) {
        var a = c[0] * k, b = c[1] * k;
        if (a < s - 0.5 && b > s + 0.5) { n += atLeft; }
        if (a < s + room - 0.5 && b > s + room + 0.5) { n += atRight; }
      });
      return n;
    }
    // A scale at which the changes would no longer fit the box together, where they fit it as
    // drawn, is none to take: a word spared at the edge is not worth a change out of sight.
    var together = !changed.length || (right - left) * scale <= room + 1;
    function best(k, beyond, wide) {
      var most = Math.max(0, w * k - room) + beyond, lo = 0, want = 0;
      // Where they fit with room to spare, the outlines of the first and the last in sight too.
      var pad = changed.length && (right - left) * k + 2 * OUTLINE_PX <= room ? OUTLINE_PX : 0;
      var hi = changed.length ? left * k - pad : wide ? most : 0;
      if (together && changed.length && (right - left) * k > room + 1) {
        return {scale: k, scroll: 0, cost: Infinity, beyond: beyond};
      }
      if (changed.length && right * k > room) {
        // All the changes in sight; else the first of them whole, or its left end at least.
        var whole = firsts.filter(function (c) { return c[1] - c[0] <= room / k; }).map(function (c) { return c[1]; });
        // (Within a pixel of the box's width they fit: all of them are wanted in sight.)
        lo = (right - left) * k <= room + 1 ? right * k - room + pad : Math.max.apply(null, [left * k - room / (wide ? 3 : 4)].concat(
          whole.map(function (end) { return end * k - room; })));
        want = from * k - EDGE_PX;
        if (tree) { want = (left + right) / 2 * k - room / 2; }
      }
      lo = Math.max(0, Math.min(lo, most));
      hi = Math.max(lo, Math.min(hi, most));
      want = Math.max(lo, Math.min(want, hi));
      var tries = [want, lo, hi];
      words.concat(slots, frames).forEach(function (c) {
        tries.push(Math.floor(c[0] * k), Math.ceil(c[1] * k), Math.floor(c[0] * k - room), Math.ceil(c[1] * k - room));
      });
      var got = {scale: k, scroll: want, cost: Infinity, beyond: beyond};
      tries.forEach(function (s) {
        if (s < lo || s > hi) { return; }
        var c = cuts(words, s, k, 1e6, 1000) + cuts(frames, s, k, 10, 0) + cuts(slots, s, k, 1, 1) +
          Math.abs(s - want) / (room + 1);
        if (c < got.cost) { got.scroll = s; got.cost = c; }
      });
      return got;
    }
    // Of those, the first that cuts fewest words, then fewest frames: as drawn; else, for a picture
    // barely wider than its box, whose every scroll cuts main's frame (or a word), scrolled on past
    // its right end, over blank paper; else a little larger, then so scrolled; all again, widened,
    // where each cuts a word.
    var tries = [best(scale, 0)];
    [false, true].forEach(function (wide) {
      if (tries.some(function (t) { return t.cost < (wide ? 1000 : 10); })) { return; }
      tries.push(best(scale, 0, wide), best(scale, room / 2, wide));
      [0, room / 2].forEach(function (beyond) {
        for (var i = 1; i * SNAP <= SNAP_MOST + 1e-9; i++) { tries.push(best(scale * (1 + i * SNAP), beyond, wide)); }
      });
    });
    function rank(t) { return Math.floor(t.cost / 10); }
    return tries.reduce(function (a, b) { return rank(b) < rank(a) ? b : a; });
  }

  function cloneChildren(target, from) {
    var copy = document.createDocumentFragment();
    if (from) { Array.prototype.forEach.call(from.childNodes, function (n) { copy.appendChild(n.cloneNode(true)); }); }
    target.replaceChildren(copy);
  }

  // ---- scrolling: what was chosen, and what explains it, in sight ------------------------------

  // A line in a box that scrolls on its own (the source beside, a long output) is brought into
  // the box, with the other lines given when they fit too; the page itself does not move for it.
  function revealInBox(els) {
    els = els.filter(Boolean);
    if (!els.length) { return; }
    intoBox(els[0].closest(".sources, .lines"), els);
  }

  // The first of the elements brought into the box, then each that still fits with those before
  // it. Only the part of the box inside the window counts (a sticky box not stuck yet runs below
  // it), above the note that stands over its bottom.
  function intoBox(box, els) {
    if (!box || box.scrollHeight <= box.clientHeight + 1) { return; }
    els = els.filter(function (el) { return el && box.contains(el) && el.getClientRects().length; });
    if (!els.length) { return; }
    var b = partInSight(box);
    var rects = els.map(function (el) { return el.getBoundingClientRect(); });
    var top = rects[0].top, bottom = rects[0].bottom;
    rects.slice(1).forEach(function (r) {
      var t = Math.min(top, r.top), u = Math.max(bottom, r.bottom);
      if (u - t <= b.height - 16) { top = t; bottom = u; }
    });
    if (top < b.top + 4) { box.scrollTop += top - b.top - 8; }
    else if (bottom > b.bottom - 4) { box.scrollTop += bottom - b.bottom + 8; }
  }

  // (inFile's own box, under a narrow window, is brought into the window after its words.)
  function partInSight(box) {
    var whole = box.getBoundingClientRect(), own = box.matches(".input pre");
    var b = {top: own ? whole.top : Math.max(whole.top, 0), bottom: own ? whole.bottom : Math.min(whole.bottom, window.innerHeight)};
    var note = box.querySelector(".marks:not([hidden])");
    if (note && getComputedStyle(note).position === "sticky") { b.bottom = Math.min(b.bottom, note.getBoundingClientRect().top); }
    b.height = b.bottom - b.top;
    return b;
  }

  // Beside the output, the source is a sticky box as tall as the window: until the page has
  // scrolled it to the top, part of it is below the window. When a line of it cannot be brought
  // into the part in sight, the page scrolls the box up (as far as keeps `keep` in sight), then
  // the box brings the line in.
  function revealSource(els, keep) {
    els = els.filter(Boolean);
    if (!els.length) { return; }
    revealInBox(els);
    var box = els[0].closest(".sources");
    if (!box) { return; }
    var whole = box.getBoundingClientRect(), r = els[0].getBoundingClientRect();
    var bottom = Math.min(whole.bottom, window.innerHeight);
    // Near the end of its section the box is pushed up with the section's end, its top above the
    // window: a line at its top, which the box cannot scroll lower, comes in as the page scrolls
    // back (no further than the box's push, nor than keeps `keep` in sight).
    if (whole.top < 0 && r.top < 0) {
      var back = Math.max(r.top - 8, whole.top);
      if (keep) { back = Math.max(back, keep.getBoundingClientRect().bottom + 8 - window.innerHeight); }
      if (back < 0) { window.scrollBy(0, back); revealInBox(els); }
      return;
    }
    if (whole.top <= 0 || (r.top >= Math.max(whole.top, 0) && r.bottom <= bottom)) { return; }
    var by = whole.top;
    if (keep) { by = Math.min(by, Math.max(0, keep.getBoundingClientRect().top - 8)); }
    if (by > 0) { window.scrollBy(0, by); revealInBox(els); }
  }

  // The page scrolls as little as it can to show the elements given, in their order: the first one
  // at least, then each that still fits with those before it (one that does not is left out, and
  // those after it are still tried; then the first goes to the window's top, to show as much as can
  // of what follows). A paragraph left out below those shown is not left cut across by the window's
  // bottom edge: the page stops short of it, those shown ending at that edge (a part of the viewer,
  // such as the note that the libraries differ, may run past it).
  function reveal(els) {
    els = els.filter(function (el) { return el && el.getClientRects().length; });
    if (!els.length) { return; }
    var height = window.innerHeight, margin = 8, room = height - 2 * margin;
    var rects = els.map(function (el) { return el.getBoundingClientRect(); });
    var top = rects[0].top, bottom = rects[0].bottom, left = [], skipped = false;
    rects.slice(1).forEach(function (r, i) {
      var t = Math.min(top, r.top), b = Math.max(bottom, r.bottom);
      if (b - t <= room) { top = t; bottom = b; return; }
      skipped = true;
      if (!els[i + 1].hasAttribute("data-slot")) { left.push(r); }
    });
    if (bottom - top > room) { bottom = top + room; }
    var by = top < margin ? top - margin : bottom > height - margin ? bottom - height + margin : 0;
    // With some left out, the first goes to the top, so that as much as can of what follows shows.
    if (skipped) { by = top - margin; }
    var cut = left.filter(function (r) { return r.top >= bottom && r.top - by < height && r.bottom - by > height; })[0];
    if (cut) { by = Math.max(Math.min(by, cut.top - height + 4), bottom - height); }
    if (by) { window.scrollBy(0, by); }
  }

  // The step's picture as far as a reader needs it with its statement: from the key above it
  // through its first lines (PICTURE_TOP px), with `changed` down to the lowest mark of what the
  // step changed. It stands in for an element in reveal and fits; null when the step has none.
  var PICTURE_TOP = 96;

  function pictureNeeded(section, changed) {
    var frame = slot(section, "picture"), key = slot(section, "picture-key");
    var svg = frame.querySelector("svg");
    if (!svg) { return null; }
    return {
      getClientRects: function () { return frame.getClientRects(); },
      hasAttribute: function () { return true; },  // not a paragraph: may be left cut
      getBoundingClientRect: function () {
        var f = frame.getBoundingClientRect();
        var top = key && !key.hidden ? Math.min(f.top, key.getBoundingClientRect().top) : f.top;
        var bottom = Math.min(f.bottom, f.top + PICTURE_TOP);
        (changed ? all(svg, CHANGED) : []).forEach(function (el) {
          var r = el.getBoundingClientRect();
          if (r.width || r.height) { bottom = Math.max(bottom, Math.min(r.bottom, f.bottom)); }
        });
        return {top: top, bottom: bottom};
      }
    };
  }

  // Whether the elements, one above another, fit in the window together.
  function fits(els) {
    var rects = els.filter(function (el) { return el && el.getClientRects().length; })
      .map(function (el) { return el.getBoundingClientRect(); });
    if (!rects.length) { return true; }
    var top = Math.min.apply(null, rects.map(function (r) { return r.top; }));
    var bottom = Math.max.apply(null, rects.map(function (r) { return r.bottom; }));
    return bottom - top <= window.innerHeight - 16;
  }

  function explainParts(section) {
    var explain = slot(section, "explain");
    // The statement, the title and the first paragraphs, where what the line prints is said.
    return [slot(section, "now"), explain.firstElementChild, explain.children[1], explain.children[2],
            explain.children[3], slot(section, "differs-note")];
  }

  // ---- the viewer ----------------------------------------------------------------------------

  function goTo(section, k, how) {
    how = how || {};
    var steps = stepsOf(section);
    k = Math.max(1, Math.min(steps.length, k));
    var st = state.get(section);
    st.step = k;
    st.back = null;
    var item = steps[k - 1];
    var viewer = viewerOf(section);
    viewer.setAttribute("data-step", String(k));
    viewer.querySelector("[data-step-now]").textContent = String(k);
    all(viewer, ".move").forEach(function (button) {
      var move = button.getAttribute("data-move");
      var end = (move === "first" || move === "previous") ? k === 1 : k === steps.length;
      button.setAttribute("aria-disabled", end ? "true" : "false");
    });
    var head = item.querySelector(".head");
    var now = slot(section, "now");
    cloneChildren(now, head);
    // In the viewer the statement's line number is no jump: its line is marked in the source.
    all(now, "a.to-source").forEach(function (a) { a.removeAttribute("href"); });
    noteDiffers(section, item);
    showPicture(section, k);
    fitPicture(section);
    slot(section, "lib").textContent = lib;
    var events = slot(section, "events");
    events.replaceChildren();
    var list = item.querySelector(".events");
    if (list) { events.appendChild(list.cloneNode(true)); }
    if (!how.keep) {
      clearMarks(section);
      st.selection = null;
    }
    // The step's statement in the source; the lines printed so far and by this step in the output.
    var statement = byId(item.getAttribute("data-statement"));
    if (statement) { statement.classList.add("statement"); stopAt(statement); }
    var listbox = listboxOf(section);
    steps.slice(0, k).forEach(function (step, i) {
      numbers(step.getAttribute("data-lines")).forEach(function (n) {
        var option = listbox.querySelector('[data-n="' + n + '"]');
        if (option) { option.classList.add(i === k - 1 ? "this-step" : "printed"); if (i === k - 1) { option.classList.add("printed"); } }
      });
    });
    var word = byId(item.getAttribute("data-read"));
    if (word) { word.classList.add("word"); }
    // The page opens with each source at its top: only a step the reader moves to is brought in,
    // and again once the explanation is in: a shorter one can end the section higher, and the
    // source's box, pushed up with the section's end, takes the statement with it.
    var bring = wide() && !how.opening;
    if (bring) { revealSource([statement, word]); }
    sayMarks(section);
    if (how.select) {
      var first = numbers(item.getAttribute("data-lines"))[0];
      var option = first && listbox.querySelector('[data-n="' + first + '"]');
      if (option) { selectLine(option, {scroll: false}); return; }
      setActive(listbox, null);
      // A step reached through a link in an explanation is told by its statement's explanation.
      var told = how.statement && statement && byId(statement.id + "-" + libSlug(lib) + "-stmt");
      var quiet = item.hasAttribute("data-wrote") ? "template.quiet-wrote" : "template.quiet";
      fill(slot(section, "explain"), told || viewer.querySelector(quiet));
    } else if (how.cleared) {
      // Nothing selected, the viewer still at its step: the step is told by its statement.
      setActive(listbox, null);
      var own = statement && byId(statement.id + "-" + libSlug(lib) + "-stmt");
      fill(slot(section, "explain"), own || viewer.querySelector(item.hasAttribute("data-wrote") ? "template.quiet-wrote"
                                                                                                 : "template.hint"));
    } else if (how.explain) {
      fill(slot(section, "explain"), viewer.querySelector("template." + how.explain));
    }
    if (bring) { revealSource([statement, word]); }
  }

  // Where the libraries differ in a step, a line above the picture says so, with a button that
  // opens the comparison under the step's statement, where the two share the window: this
  // library's lines that differ (the lines marked in what the step did), then the box of the other
  // library's lines. Closed, that box comes after the step's own events. Once opened, it stays open
  // from step to step until closed.
  var MINE_AT_ONCE = 4, MINE_FOLDED_AT_LEAST = 3;

  function noteDiffers(section, item) {
    var note = slot(section, "differs-note"), box = slot(section, "differs"), st = state.get(section);
    var differs = item.querySelector(".differs");
    cloneChildren(box, null);
    if (differs) { box.appendChild(differs.cloneNode(true)); }
    note.hidden = !differs;
    note.replaceChildren();
    var open = !!differs && !!st.compare;
    placeDiffers(section, open);
    if (!differs) { return; }
    var marked = all(item, ".events li.only");
    if (open) { box.insertBefore(mineOf(marked), box.firstChild); box.insertBefore(movesOf(section), box.firstChild); }
    var go = document.createElement("button");
    go.type = "button";
    go.className = "to-differs";
    go.textContent = open ? "Hide what differs" : "Show what differs";
    go.setAttribute("aria-expanded", open ? "true" : "false");
    go.setAttribute("aria-controls", box.id);
    go.addEventListener("click", function () {
      st.compare = !open;
      noteDiffers(section, item);
      if (!st.compare) {
        slot(section, "differs-note").querySelector("button").focus({preventScroll: true});
        reveal([slot(section, "differs-note")]);
        return;
      }
      showCompared(section);
    });
    // Each library by its name: "this library" would leave a reader to work out which it is.
    var said = differs.querySelector("p b").textContent, other = lib === "libstdc++" ? "libc++" : "libstdc++";
    note.append(said + (open ? " under its statement, above, " + lib + "'s lines that differ, then " + other + "'s. "
      : marked.length ? " " + lib + "'s lines that differ are marked in What the step did, " + other + "'s listed after them. "
        : " " + lib + " did nothing " + other + " did not; " + other + "'s lines that differ are listed after What the step did. "), go);
  }

  // The comparison opened: the focus on it, in sight with the statement above it.
  function showCompared(section) {
    var shown = slot(section, "differs"), mine = shown.querySelector(".mine"), theirs = shown.querySelector(".differs");
    if (!mine || !theirs) { return; }
    shown.setAttribute("tabindex", "-1");
    shown.focus({preventScroll: true});
    reveal([slot(section, "now"), mine.firstElementChild, mine.querySelector("li"),
            theirs.querySelector("p.under"), theirs.querySelector("li")]);
    keepStatement(section, slot(section, "now"));
  }

  // The comparison's place: under the statement when open, else after the step's own events.
  function placeDiffers(section, open) {
    var box = slot(section, "differs");
    var after = slot(section, open ? "now" : "events");
    if (after.nextElementSibling !== box) { after.after(box); }
    box.classList.toggle("open", open);
    if (!open) { box.removeAttribute("tabindex"); }
  }

  // Over the comparison, buttons to the previous and the next step where the libraries differ,
  // the comparison kept open there.
  function movesOf(section) {
    var k = state.get(section).step, where = document.createElement("p");
    var differing = stepsOf(section).map(function (s, i) { return s.hasAttribute("data-differs") ? i + 1 : 0; })
      .filter(Boolean);
    where.className = "moves";
    [["\u2039 Previous", "Previous step that differs", differing.filter(function (d) { return d < k; }).pop()],
     ["Next \u203a", "Next step that differs", differing.filter(function (d) { return d > k; })[0]]].forEach(function (move) {
      var button = document.createElement("button");
      button.type = "button";
      button.textContent = move[0];
      button.setAttribute("aria-label", move[1]);
      move = [move[0], move[2]];
      if (!move[1]) { button.setAttribute("aria-disabled", "true"); }
      button.addEventListener("click", function () {
        if (!move[1]) { return; }
        goTo(section, move[1], {select: true});
        showCompared(section);
      });
      where.append(button, " ");
    });
    where.append("step that differs: " + (differing.indexOf(k) + 1) + " of " + differing.length);
    return where;
  }

  // This library's lines that differ, as what the step did marks them: the first few, the rest a
  // click away where they are many.
  function mineOf(marked) {
    var mine = document.createElement("div"), head = document.createElement("p"), b = document.createElement("b");
    mine.className = "mine";
    b.textContent = "Under " + lib + ", " + (marked.length === 1 ? "1 line that differs" : marked.length
      ? marked.length + " lines that differ" : "no line that the other has not");
    head.appendChild(b);
    head.append(marked.length ? (marked.length === 1 ? ", marked so in what the step did:" : ", each marked so in what the step did:")
      : ": this library did nothing here that the other did not; the other did more.");
    mine.appendChild(head);
    if (!marked.length) { return mine; }
    function listOf(lines) {
      var ul = document.createElement("ul");
      ul.className = "events";
      lines.forEach(function (li) {
        var copy = document.createElement("li");
        copy.className = "only";
        Array.prototype.forEach.call(li.childNodes, function (n) { copy.appendChild(n.cloneNode(true)); });
        ul.appendChild(copy);
      });
      return ul;
    }
    var atOnce = marked.length < MINE_AT_ONCE + MINE_FOLDED_AT_LEAST ? marked.length : MINE_AT_ONCE;
    mine.appendChild(listOf(marked.slice(0, atOnce)));
    if (atOnce < marked.length) {
      var more = document.createElement("details"), summary = document.createElement("summary");
      more.className = "more";
      var rest = marked.length - atOnce;
      summary.textContent = rest + (rest === 1 ? " more line" : " more lines") + " under " + lib;
      more.append(summary, listOf(marked.slice(atOnce)));
      mine.appendChild(more);
    }
    return mine;
  }

  // A step link of an explanation: the viewer goes to that step, and the explanation follows it
  // (the line the step printed, else the step's statement), taking the focus from the link it
  // replaces, with the statement and its first words in sight.
  // The line or source line the link was followed from (or, after links followed one from
  // another, the first of them) stays a button away, and Escape in the explanation: see offerBack.
  function follow(section, k) {
    var st = state.get(section), from = st.back || st.selection;
    goTo(section, k, {select: true, statement: true});
    var explain = slot(section, "explain");
    explain.setAttribute("tabindex", "-1");
    explain.focus({preventScroll: true});
    offerBack(section, from);
    reveal(explainParts(section));
    keepStatement(section, slot(section, "now"));
  }

  // Under the title of an explanation a step link led to: a button back to the output line (or
  // the source line) whose explanation held the link, which selects it again with the focus on it.
  function offerBack(section, from) {
    var st = state.get(section), now = st.selection, to = null, words = "";
    if (from && from.kind === "line") {
      to = listboxOf(section).querySelector('[data-n="' + from.n + '"]');
      words = "Back to output line " + from.n;
      if (now && now.kind === "line" && now.n === from.n) { to = null; }
    } else if (from && from.kind === "source") {
      to = byId(from.id);
      words = to ? "Back to line " + to.getAttribute("data-line") + " of the source" : "";
      // Another step of the same statement is told by the same explanation: no way back is needed.
      if (to && to.classList.contains("statement")) { to = null; }
    }
    if (!to) { return; }
    st.back = from;
    var p = document.createElement("p"), button = document.createElement("button");
    p.className = "back";
    button.type = "button";
    button.className = "back";
    button.textContent = "\u2039 " + words;
    button.title = "Escape in this explanation does the same";
    button.addEventListener("click", function () { goBack(section); });
    p.appendChild(button);
    var explain = slot(section, "explain"), title = explain.querySelector(".title");
    if (title) { title.after(p); } else { explain.prepend(p); }
  }

  function goBack(section) {
    var back = state.get(section).back;
    if (!back) { return false; }
    if (back.kind === "line") {
      var listbox = listboxOf(section), option = listbox.querySelector('[data-n="' + back.n + '"]');
      if (!option) { return false; }
      listbox.focus({preventScroll: true});
      selectLine(option);
    } else {
      var line = byId(back.id);
      if (!line) { return false; }
      rove(all(line.closest(".work"), ".src[data-ran], .src[data-fn]"), line);
      line.focus({preventScroll: true});
      selectSource(line);
    }
    return true;
  }

  // Beside the output, the statement marked stays whole in the source's box once the page has
  // scrolled to the answer: that scroll moves the box (sticky, as tall as the window) up or down.
  function keepStatement(section, keep) {
    if (!wide()) { return; }
    var marked = section.querySelector(".sources .src.statement, .sources .src.both");
    if (marked && !seenIn(marked, partInSight(marked.closest(".sources")))) { revealSource([marked], keep); }
  }

  // "step N" of an explanation, where N is the step the viewer shows (the line's own): what the
  // step did brought in, its picture (the focus on it) and then its events; the selection stays.
  function showStep(section) {
    var frame = slot(section, "picture");
    frame.focus({preventScroll: true});
    reveal([pictureNeeded(section, false), pictureNeeded(section, true), viewerOf(section).querySelector("h4.did"),
            slot(section, "events").querySelector("li")].filter(Boolean));
  }

  function step(section, move) {
    var k = state.get(section).step, count = stepsOf(section).length;
    var to = {first: 1, previous: k - 1, next: k + 1, last: count}[move];
    if (to < 1 || to > count || to === k) { return; }
    goTo(section, to, {select: true});
    // A step link the keyboard stood on goes with the explanation it was in: the focus stays in
    // the viewer, on the explanation that took its place, not on the page as a whole.
    if (!document.activeElement || document.activeElement === document.body) {
      var explain = slot(section, "explain");
      explain.setAttribute("tabindex", "-1");
      explain.focus({preventScroll: true});
    }
  }

  function selectLine(option, how) {
    how = how || {};
    var section = option.closest("section");
    var listbox = option.closest('[role="listbox"]');
    var k = Number(option.getAttribute("data-step-n"));
    if (k) { goTo(section, k, {}); } else { clearMarks(section); }
    var n = option.getAttribute("data-n");
    state.get(section).selection = {kind: "line", n: n};
    option.classList.add("sel");
    option.setAttribute("aria-selected", "true");
    setActive(listbox, option);
    var statement = byId(option.getAttribute("data-statement"));
    var writer = byId(option.getAttribute("data-writer"));
    all(section, ".src.statement").forEach(function (el) { el.classList.remove("statement"); });
    if (statement) { statement.classList.add(option.hasAttribute("data-both") ? "both" : "statement"); stopAt(statement); }
    if (writer) { writer.classList.add("writer"); }
    all(slot(section, "events"), '[data-own="' + n + '"], [data-line="' + n + '"]').forEach(function (ev) {
      ev.classList.add("own");
    });
    var words = (option.getAttribute("data-words") || "").split(" ").map(byId).filter(Boolean);
    words.forEach(function (word) { word.classList.add("word"); });
    fill(slot(section, "explain"), byId(option.id + "-why"));
    revealInBox([option]);
    // The input words the line counts: as many as fit, from the first, brought into the input's
    // own box; on a narrow window that box stands between the output and the viewer, so the page
    // shows it with the line and its explanation when they fit together.
    if (!wide()) {
      if (words.length) { intoBox(marksBox(words[0]), words); }
      sayMarks(section);
    }
    if (how.scroll !== false) {
      var parts = explainParts(section);
      reveal([option].concat(parts.slice(0, 3), wide() ? [] : words.slice(0, 1), parts.slice(3)));
    }
    if (wide()) { revealSource([writer, statement], option); revealSource([statement, writer], option); }
    // Beside the output, the words are brought into the source's box (with the statement, when
    // there is room for it too).
    if (words.length && wide()) { revealMarksBeside(section, words, [statement, writer], option); }
  }

  // ---- the input's marked words: as many in sight as its box holds, and a way to the others ----

  function marksOf(section) { return all(section, "figure.input .word.word"); }

  // The box that scrolls the input: its own under a narrow window, the source's beside the output.
  function marksBox(word) {
    var pre = word.closest("pre");
    return getComputedStyle(pre).overflowY !== "visible" ? pre : word.closest(".sources");
  }

  function seenIn(el, b) {
    var r = el.getBoundingClientRect();
    return r.height > 0 && r.top >= b.top - 1 && r.bottom <= b.bottom + 1;
  }

  // The words in the source's box together, as many from the first as its part in sight holds;
  // the page scrolls the box up (as far as keeps `keep` in sight) when that lets more of them in.
  function revealMarksBeside(section, words, others, keep) {
    var box = words[0].closest(".sources");
    intoBox(box, words.concat(others));
    var whole = box.getBoundingClientRect();
    if (whole.top > 0 && words.some(function (w) { return !seenIn(w, partInSight(box)); })) {
      var by = Math.min(whole.top, Math.max(0, keep.getBoundingClientRect().top - 8));
      if (by > 0) { window.scrollBy(0, by); intoBox(box, words.concat(others)); }
    }
    sayMarks(section);
  }

  // Under inFile's box (over the bottom of the source's, beside the output), when some marked words
  // are out of its sight: how many are marked, which are in sight, and buttons to the next and the
  // previous (n and Shift+N in the output do the same). `keep` leaves it shown or hidden, as the
  // reader's own scrolling of the box does.
  function sayMarks(section, keep) {
    var note = section.querySelector("figure.input .marks");
    if (!note) { return; }
    var words = marksOf(section);
    if (!keep) {
      var was = note.hidden;
      note.hidden = true;
      if (!words.length) { return; }
      var box = marksBox(words[0]), out = words.some(function (w) { return !seenIn(w, partInSight(box)); });
      note.hidden = !out;
      // Standing over the box's bottom, it may hide a word it had in sight: the box brings them in again.
      if (out && was && getComputedStyle(note).position === "sticky") { intoBox(box, words); }
    }
    if (note.hidden || !words.length) { return; }
    var part = partInSight(marksBox(words[0]));
    var shown = words.map(function (w, i) { return seenIn(w, part) ? i + 1 : 0; }).filter(Boolean);
    var said = words.length + (words.length === 1 ? " word" : " words") + " marked, " +
      (shown.length ? shown.length + " in sight (" + (shown.length === 1 ? "the " + nth(shown[0]) :
        nth(shown[0]) + " to " + nth(shown[shown.length - 1])) + ")" : "none in sight") +
      "; n, Shift+N in the output: ";
    note.querySelector(".said").textContent = said;
    note.querySelector(".previous").setAttribute("aria-disabled", shown[0] > 1 || !shown.length ? "false" : "true");
    note.querySelector(".next").setAttribute("aria-disabled",
      !shown.length || shown[shown.length - 1] < words.length ? "false" : "true");
  }

  function nth(n) {
    var tens = n % 100, last = n % 10;
    return n + (tens > 10 && tens < 14 ? "th" : last === 1 ? "st" : last === 2 ? "nd" : last === 3 ? "rd" : "th");
  }

  // The next marked word below the box's sight brought to its top, with those after it that fit;
  // or the previous one above brought to its bottom. Says whether there was one.
  function stepMarks(section, dir) {
    var words = marksOf(section);
    if (!words.length) { return false; }
    var box = marksBox(words[0]), b = partInSight(box);
    var rects = words.map(function (w) { return w.getBoundingClientRect(); });
    var to = dir > 0 ? rects.filter(function (r) { return r.bottom > b.bottom + 1; })[0]
      : rects.filter(function (r) { return r.top < b.top - 1; }).pop();
    if (!to) { return false; }
    box.scrollTop += dir > 0 ? to.top - b.top - 8 : to.bottom - b.bottom + 8;
    sayMarks(section, true);
    return true;
  }

  all(document, "main > section figure.input").forEach(function (figure) {
    var section = figure.closest("section");
    var note = document.createElement("p");
    note.className = "marks";
    note.hidden = true;
    note.setAttribute("aria-live", "polite");
    var said = document.createElement("span");
    said.className = "said";
    note.appendChild(said);
    [["previous", "\u2039 Previous", -1], ["next", "Next \u203a", 1]].forEach(function (which) {
      var button = document.createElement("button");
      button.type = "button";
      button.className = which[0];
      button.textContent = which[1];
      button.setAttribute("aria-label", which[0] === "next" ? "Next marked word" : "Previous marked word");
      button.addEventListener("click", function () {
        if (button.getAttribute("aria-disabled") !== "true") { stepMarks(section, which[2]); }
      });
      note.append(button, " ");
    });
    figure.appendChild(note);
    // Scrolled by hand, the box's note keeps count of the words in its sight.
    [figure.querySelector("pre"), figure.closest(".sources")].forEach(function (box) {
      box.addEventListener("scroll", function () { sayMarks(section, true); }, {passive: true});
    });
  });

  function selectSource(line, how) {
    how = how || {};
    var section = line.closest("section");
    var own = line.hasAttribute("data-ran");
    var steps = stepsOf(section);
    var ran = own ? steps.filter(function (s) { return s.getAttribute("data-statement") === line.id; })
      : numbers(line.getAttribute("data-steps-" + libSlug(lib))).map(function (k) { return steps[k - 1]; });
    if (ran.length) { goTo(section, Number(ran[0].getAttribute("data-number")), {}); } else { clearMarks(section); }
    all(section, ".src.statement").forEach(function (el) { el.classList.remove("statement"); });
    line.classList.add("statement");
    state.get(section).selection = {kind: "source", id: line.id};
    var listbox = listboxOf(section);
    var lines = own ? [] : numbers(line.getAttribute("data-lines-" + libSlug(lib)));
    ran.forEach(function (s) { if (own) { lines = lines.concat(numbers(s.getAttribute("data-lines"))); } });
    lines.forEach(function (n) {
      var option = listbox.querySelector('[data-n="' + n + '"]');
      if (option) { option.classList.add("produced"); }
    });
    fill(slot(section, "explain"), byId(line.id + "-" + libSlug(lib) + "-stmt"));
    if (how.scroll !== false) {
      // The answer: the viewer's copy of the statement, the explanation's title and first
      // paragraph, and the step's picture down to what the step changed; then the rest, as fits.
      var parts = explainParts(section);
      // (On a phone the explanation and a tall picture's changes may not fit together: its top then.)
      var answer = parts.slice(0, 3).concat(ran.length ? [pictureNeeded(section, false), pictureNeeded(section, true)] : []);
      // Beside the output the source keeps in its own box, in sight with the viewer.
      if (wide()) { revealInBox([line]); reveal(answer.concat(parts.slice(3))); revealSource([line], line); }
      else if (fits([line].concat(answer))) { reveal([line].concat(answer, parts.slice(3))); }
      else {
        // The statement and its answer are too far apart to share the screen: the focus goes
        // with the explanation (clicked or keyed, it never stays on a line scrolled away), and
        // Escape brings it back to the statement.
        var explain = slot(section, "explain");
        explain.setAttribute("tabindex", "-1");
        explain.setAttribute("data-back", line.id);
        explain.focus({preventScroll: true});
        reveal(answer.concat(parts.slice(3)));
      }
    }
  }

  function clear(section) {
    var st = state.get(section);
    if (!st) { return; }
    goTo(section, st.step, {cleared: true});
  }

  // ---- the outputs: one listbox each ----------------------------------------------------------

  all(document, '[role="listbox"]').forEach(function (listbox) {
    listbox.addEventListener("click", function (event) {
      var option = event.target.closest('[role="option"]');
      if (!option) { return; }
      listbox.focus({preventScroll: true});
      selectLine(option);
    });
    listbox.addEventListener("focus", function () {
      if (!byId(listbox.getAttribute("aria-activedescendant"))) { setActive(listbox, options(listbox)[0]); }
    });
    listbox.addEventListener("keydown", function (event) {
      var opts = options(listbox);
      var current = byId(listbox.getAttribute("aria-activedescendant"));
      var at = opts.indexOf(current);
      // The ring shows the line the keys act on: while it is not selected yet, Down and Up select it.
      var chosen = !!current && current.getAttribute("aria-selected") === "true";
      var next = null;
      switch (event.key) {
        case "ArrowDown": next = chosen ? opts[Math.min(at + 1, opts.length - 1)] : current || opts[0]; break;
        case "ArrowUp": next = chosen ? opts[Math.max(at - 1, 0)] : current || opts[0]; break;
        case "Home": next = opts[0]; break;
        case "End": next = opts[opts.length - 1]; break;
        case "Enter": case " ": next = current || opts[0]; break;
        case "Escape": clear(listbox.closest("section")); setActive(listbox, current); event.preventDefault(); return;
        case "n": case "N":
          if (event.ctrlKey || event.altKey || event.metaKey) { return; }
          event.preventDefault();
          stepMarks(listbox.closest("section"), event.key === "N" ? -1 : 1);
          return;
        default: return;
      }
      event.preventDefault();
      event.stopPropagation();
      if (next) { selectLine(next); }
    });
  });

  // ---- the source: one Tab stop per section, the arrow keys between the lines that did something

  all(document, "section .work").forEach(function (work) {
    var lines = all(work, ".src[data-ran], .src[data-fn]");
    lines.forEach(function (line, i) {
      line.setAttribute("tabindex", i === 0 ? "0" : "-1");
      line.setAttribute("role", "button");
      line.setAttribute("aria-label", "Line " + line.getAttribute("data-line") + ": " +
        line.querySelector(".code").textContent.trim() + ". Show what it did");
      line.addEventListener("click", function () { rove(lines, line); selectSource(line); });
      line.addEventListener("keydown", function (event) {
        var to = null;
        switch (event.key) {
          case "Enter": case " ": event.preventDefault(); selectSource(line); return;
          case "ArrowDown": to = lines[Math.min(i + 1, lines.length - 1)]; break;
          case "ArrowUp": to = lines[Math.max(i - 1, 0)]; break;
          case "Home": to = lines[0]; break;
          case "End": to = lines[lines.length - 1]; break;
          case "Escape": clear(line.closest("section")); event.preventDefault(); return;
          default: return;
        }
        event.preventDefault();
        rove(lines, to);
        to.focus();
      });
    });
  });

  function rove(lines, line) {
    lines.forEach(function (l) { l.setAttribute("tabindex", l === line ? "0" : "-1"); });
  }

  // A statement marked from outside the source (a line of the output, a step) becomes the source's
  // Tab stop: Tab brings the focus there, and the box, scrolling to the focus, keeps what is marked
  // in sight instead of going back to the line last left. Within the source the stop stays where
  // the keys left it.
  function stopAt(line) {
    var box = line.closest(".sources");
    if (!box || !line.hasAttribute("tabindex") || box.contains(document.activeElement)) { return; }
    all(box, '.src[tabindex="0"]').forEach(function (l) { l.setAttribute("tabindex", "-1"); });
    line.setAttribute("tabindex", "0");
  }

  // ---- the viewers ----------------------------------------------------------------------------

  all(document, "main > section .viewer").forEach(function (viewer) {
    var section = viewer.closest("section");
    state.set(section, {step: 1, selection: null, zoom: "readable"});
    viewer.hidden = false;
    all(viewer, ".move").forEach(function (button) {
      button.addEventListener("click", function () {
        if (button.getAttribute("aria-disabled") !== "true") { step(section, button.getAttribute("data-move")); }
      });
    });
    viewer.addEventListener("keydown", function (event) {
      if (event.target.matches("input, .frame") || event.altKey || event.ctrlKey || event.metaKey) { return; }
      var move = {ArrowLeft: "previous", ArrowRight: "next", Home: "first", End: "last"}[event.key];
      if (event.key === "Escape") { clear(section); return; }
      if (!move) { return; }
      event.preventDefault();
      step(section, move);
    });
    all(viewer, "button.zoom, button.whole").forEach(function (button) {
      var mode = button.classList.contains("zoom") ? "full" : "whole";
      button.addEventListener("click", function () {
        var st = state.get(section);
        st.zoom = st.zoom === mode ? "readable" : mode;
        fitPicture(section);
      });
    });
    viewer.addEventListener("click", function (event) {
      var go = event.target.closest("button.go");
      if (go) { follow(section, Number(go.getAttribute("data-go"))); return; }
      if (event.target.closest("button.at")) { showStep(section); return; }
      var term = event.target.closest("a.term");
      if (term) {
        var dt = byId(term.getAttribute("href").slice(1));
        if (!dt) { return; }
        event.preventDefault();
        define(section, dt, term);
      }
    });
    all(viewer, 'input[type="radio"]').forEach(function (radio) {
      radio.addEventListener("change", function () { setLibrary(radio.value); });
    });
    goTo(section, 1, {explain: "hint", opening: true});
  });
  loadPictures();

  // A word of the glossary, shown in the viewer beside what uses it, with a way back.
  function define(section, dt, from) {
    var box = slot(section, "define");
    var copy = document.createDocumentFragment();
    var term = document.createElement("p");
    term.className = "title";
    term.textContent = dt.textContent;
    copy.appendChild(term);
    copy.appendChild(dt.nextElementSibling.cloneNode(true));
    var close = document.createElement("button");
    close.type = "button";
    close.className = "close";
    close.textContent = "Close";
    close.addEventListener("click", function () { box.hidden = true; from.focus(); });
    copy.appendChild(close);
    box.replaceChildren(copy);
    box.hidden = false;
    reveal([box]);
  }

  // ---- the library --------------------------------------------------------------------------

  function setLibrary(value) {
    if (value === lib) { return; }
    lib = value;
    root.setAttribute("data-lib", lib);
    all(document, 'input[type="radio"][value="' + lib + '"]').forEach(function (r) { r.checked = true; });
    state.forEach(function (st, section) {
      var kept = st.selection;
      if (kept && kept.kind === "line") {
        var option = listboxOf(section).querySelector('[data-n="' + kept.n + '"]');
        if (option) { selectLine(option, {scroll: false}); return; }
      } else if (kept && kept.kind === "source") {
        selectSource(byId(kept.id), {scroll: false});
        return;
      }
      goTo(section, st.step, {select: true});
    });
  }

  var resized = null;
  window.addEventListener("resize", function () {
    clearTimeout(resized);
    // A box as tall as the window keeps its scroll when the window changes: the statement marked in
    // it (and the first word a selected count line counts) brought back into the part in sight.
    resized = setTimeout(function () {
      state.forEach(function (st, section) {
        fitPicture(section);
        var words = st.selection && st.selection.kind === "line" ? marksOf(section) : [];
        if (!wide()) {
          if (words.length) { intoBox(marksBox(words[0]), words); sayMarks(section); }
          return;
        }
        var marked = section.querySelector(".sources .src.statement, .sources .src.both");
        revealInBox(words.concat([marked]));
        revealInBox([marked].concat(words));
        sayMarks(section);
      });
    }, 100);
  });

  document.getElementById("library").addEventListener("change", function (event) { setLibrary(event.target.value); });

  // The steps named at the top of a page as those where the libraries differ: each takes the
  // viewer to its step, with what differs shown under its statement and the focus on it.
  all(document, "main > section .libraries a.to-step").forEach(function (a) {
    a.addEventListener("click", function (event) {
      var section = a.closest("section");
      event.preventDefault();
      state.get(section).compare = true;
      goTo(section, Number(a.getAttribute("data-go")), {select: true});
      showCompared(section);
    });
  });

  // The skip links at the top: the output's and the source's put the focus on that one Tab stop
  // (the output of the library shown; the source's line that is its stop), in sight with its heading;
  // that to the steps that differ on the link to the first of them, in its sentence.
  all(document, "a.skip[data-to]").forEach(function (a) {
    a.addEventListener("click", function (event) {
      var box = byId(a.getAttribute("href").slice(1)), section = box && box.closest("section");
      if (!section) { return; }
      var kind = a.getAttribute("data-to");
      var to = kind === "output" ? listboxOf(section) : kind === "differs" ? box : box.querySelector('.src[tabindex="0"]');
      if (!to) { return; }
      event.preventDefault();
      to.focus({preventScroll: true});
      if (kind === "differs") { reveal([to.closest("p"), section.querySelector("h2")]); return; }
      revealInBox([to]);
      reveal([to, box.querySelector("h3")]);
    });
  });

  // In an explanation the focus went to from a statement, Escape goes back to the statement, and
  // the arrow keys, Home and End go on through the source from it.
  all(document, '[data-slot="explain"]').forEach(function (explain) {
    explain.addEventListener("keydown", function (event) {
      // After a step link, Escape goes back to the line the link was followed from.
      if (event.key === "Escape" && goBack(explain.closest("section"))) {
        event.preventDefault();
        event.stopPropagation();
        return;
      }
      var back = explain.getAttribute("data-back") && byId(explain.getAttribute("data-back"));
      var keys = ["Escape", "ArrowDown", "ArrowUp", "Home", "End"];
      if (keys.indexOf(event.key) < 0 || !back || document.activeElement !== explain) { return; }
      event.preventDefault();
      event.stopPropagation();
      explain.removeAttribute("data-back");
      back.focus({preventScroll: true});
      if (event.key === "Escape") { reveal([back]); return; }
      back.dispatchEvent(new KeyboardEvent("keydown", {key: event.key, bubbles: true}));
    });
  });

  document.addEventListener("keydown", function (event) {
    if (event.key !== "Escape") { return; }
    var section = event.target.closest && event.target.closest("main > section");
    if (section) { clear(section); }
  });
})();

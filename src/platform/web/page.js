// The page around the program: it hands the URL's parameters to the
// program, puts each picture the program shows on the canvas, queues the
// keys typed, hands the pause and the speed to the program's controls, and
// says when the program has ended; the screen's text is there as text too.
//
//   program: page.show(heap, pointer, width, left, top, right, bottom) ->
//            the rectangle that changed into an ImageData (320 or 640 x
//            200) -> enlarged at a whole factor into the canvas ->
//            stretched smoothly by the browser to the exact 4:3 size
//   keydown -> keys -> page.takeKey() -> the program's keyboard queue
//   Pause, the speed keys and box -> controls -> page.takeControl() -> the
//            program's pause and speed; page.controlsAre(paused, speed)
//            -> what the button and the box show
//   on a phone: a tap at the prompt -> the text field, whose text is
//            handed over as the keys that make the prompt's line the same
"use strict";

(function () {
  const picture = document.getElementById("picture");
  const screenArea = document.getElementById("screen");
  const status = document.getElementById("status");
  const report = document.getElementById("report");
  const again = document.getElementById("again");
  const pauseButton = document.getElementById("pause");
  const speedSelect = document.getElementById("speed");
  const player = document.getElementById("player");
  const said = document.getElementById("said");
  const typing = document.getElementById("typing");
  const query = new URLSearchParams(location.search);
  // Embedded in another page: the picture alone; the page's own parameter,
  // not the program's.
  const embedded = query.get("embed") === "1";
  query.delete("embed");
  if (embedded) document.documentElement.classList.add("embed");

  // What a key without a character is handed over as: this plus its number
  // among the program's key codes.
  const keyCodeBase = 0x110000;
  const keyCodeLeft = 1;
  const dotRows = 200;

  // What the state of the page looks like to a test: the time from loading to
  // the first prompt, the pauses begun, whether the program has ended.
  const state = { promptMs: null, pauses: 0, prompts: 0, ended: false, waiting: false };
  window.ormitPage = state;

  // The picture at one pixel a dot, and the program's pixels as last shown.
  const dots = document.createElement("canvas");
  dots.width = 320;
  dots.height = dotRows;
  const dotsContext = dots.getContext("2d");
  let image = dotsContext.createImageData(320, dotRows);
  let shown = null; // { heap, pointer, width } of the last show
  // The rectangle to draw again, from its left and top to one before its
  // right and bottom; empty when none.
  const wholeWidth = 640;
  const all = () => ({ left: 0, top: 0, right: wholeWidth, bottom: dotRows });
  const none = () => ({ left: wholeWidth, top: dotRows, right: 0, bottom: 0 });
  let due = all();
  let drawPending = false;

  function pictureRect() {
    const width = screenArea.clientWidth;
    const height = screenArea.clientHeight;
    const fitted = Math.max(1, Math.min(width, Math.floor((height * 4) / 3)));
    return { width: fitted, height: Math.max(1, Math.floor((fitted * 3) / 4)) };
  }

  // The dots enlarged by whole factors to at most the canvas's size in
  // device pixels; the browser stretches that smoothly to the exact size, so
  // only the edges of the dots are blended.
  // Only the rectangle that changed is copied and drawn.
  function draw() {
    drawPending = false;
    if (shown !== null && image.width !== shown.width) {
      dots.width = shown.width;
      image = dotsContext.createImageData(shown.width, dotRows);
      due = all();
    }
    const rect = pictureRect();
    const ratio = window.devicePixelRatio || 1;
    const across = Math.max(1, Math.floor((rect.width * ratio) / dots.width));
    const down = Math.max(1, Math.floor((rect.height * ratio) / dots.height));
    if (picture.width !== dots.width * across || picture.height !== dots.height * down) {
      picture.width = dots.width * across;
      picture.height = dots.height * down;
      due = all();
    }
    const left = Math.min(due.left, dots.width);
    const right = Math.min(due.right, dots.width);
    const changed = left < right && due.top < due.bottom;
    if (shown !== null && changed) {
      const rowBytes = shown.width * 4;
      for (let y = due.top; y < due.bottom; ++y) {
        const from = shown.pointer + y * rowBytes;
        image.data.set(shown.heap.subarray(from + left * 4, from + right * 4), y * rowBytes + left * 4);
      }
      dotsContext.putImageData(image, 0, 0, left, due.top, right - left, due.bottom - due.top);
    }
    // The 80 columns of text on fewer device pixels than two a dot: their
    // dots stay whole across, and only the height is stretched.
    const wholeAcross = dots.width === 640 && picture.width < rect.width * ratio;
    picture.style.width = (wholeAcross ? picture.width / ratio : rect.width) + "px";
    picture.style.height = rect.height + "px";
    if (changed) {
      const context = picture.getContext("2d");
      context.imageSmoothingEnabled = false;
      const width = right - left;
      const rows = due.bottom - due.top;
      context.drawImage(dots, left, due.top, width, rows, left * across, due.top * down, width * across, rows * down);
    }
    if (crt) drawCrt(rect, ratio, changed);
    due = none();
  }

  // With ?crt (or crt=on), the picture tube's look of crt.js in place of the
  // sharp picture, where the browser has WebGL; the sharp picture without.
  const crt = query.has("crt") && query.get("crt") !== "off" && window.ormitCrt ? window.ormitCrt.create() : null;
  if (crt) {
    crt.canvas.setAttribute("role", "img");
    crt.canvas.setAttribute("aria-label", picture.getAttribute("aria-label"));
    picture.after(crt.canvas);
    picture.style.display = "none";
  }
  function drawCrt(rect, ratio, changed) {
    const width = Math.round(rect.width * ratio);
    const height = Math.round(rect.height * ratio);
    if (changed || crt.canvas.width !== width || crt.canvas.height !== height) crt.draw(dots, width, height);
    crt.canvas.style.width = rect.width + "px";
    crt.canvas.style.height = rect.height + "px";
  }

  function redrawAll() {
    due = all();
    drawSoon();
  }

  function drawSoon() {
    if (!drawPending) {
      drawPending = true;
      requestAnimationFrame(draw);
    }
  }
  new ResizeObserver(redrawAll).observe(screenArea);

  // The program's waits: each ends at its time or as soon as anything
  // happens (a key, a pause, a new speed). A wait of 0 only lets the page
  // run, through a message rather than a timer, which the browser delays.
  let wake = null;
  const yielder = new MessageChannel();
  let yielded = null;
  yielder.port1.onmessage = () => {
    const resume = yielded;
    yielded = null;
    if (resume) resume();
  };
  function wakeProgram() {
    const resume = wake;
    wake = null;
    if (resume) resume();
  }

  let keys = [];
  // What the program is asked to do to its run, one number each: the
  // speed to go to (0 for max), or one of these.
  const controlPause = -2;
  const controlFaster = -3;
  const controlSlower = -4;
  let controls = [];
  // The pause and the speed as the program last said, or as chosen since.
  let paused = false;
  let speed = 1;
  function control(what) {
    controls.push(what);
    wakeProgram();
  }

  function keyOf(event) {
    if ((event.ctrlKey || event.metaKey || event.altKey) && !event.getModifierState("AltGraph")) return null;
    switch (event.key) {
      case "Enter": return 13;
      case "Backspace": return 8;
      case "Escape": return 27;
      case "ArrowLeft": return keyCodeBase + keyCodeLeft;
    }
    const characters = Array.from(event.key);
    return characters.length === 1 ? characters[0].codePointAt(0) : null;
  }

  function type(...typed) {
    keys.push(...typed);
    wakeProgram();
  }

  // The keys of the player, as the program's window has them: Pause or
  // Ctrl+P halts and resumes, Ctrl with + (or =) is faster and Ctrl with -
  // slower, F11 toggles full screen. Wherever the focus is.
  function hotKey(event) {
    const ctrl = event.ctrlKey && !event.altKey && !event.metaKey;
    if (event.key === "Pause" || (ctrl && (event.key === "p" || event.key === "P"))) return () => setPaused(!paused);
    if (ctrl && (event.key === "+" || event.key === "=")) return () => stepSpeed(1);
    if (ctrl && (event.key === "-" || event.key === "_")) return () => stepSpeed(-1);
    if (event.key === "F11" && !event.ctrlKey && !event.altKey && !event.metaKey) return toggleFullScreen;
    return null;
  }

  document.addEventListener("keydown", (event) => {
    const hot = hotKey(event);
    if (hot !== null) {
      event.preventDefault();
      if (!event.repeat || event.key !== "F11") hot();
      return;
    }
    // Keys aimed at a control of the page (a button, a box, a field, an
    // editable part) are the control's.
    const target = event.target;
    if (target instanceof Element && (target.closest("button, select, input, textarea") || target.isContentEditable))
      return;
    const key = keyOf(event);
    if (key === null) return;
    event.preventDefault();
    type(key);
  });

  // The on-screen keyboard types into a real text field, whose text is the
  // prompt's line as far as the page has handed it over: each change of it
  // (a key, a composition, a word put right) becomes the Backspaces and the
  // characters that turn the line handed over into the field's text.
  let handedOver = [];
  function handOver() {
    const now = Array.from(typing.value);
    let same = 0;
    while (same < now.length && same < handedOver.length && now[same] === handedOver[same]) same += 1;
    const typed = [];
    for (let i = handedOver.length; i > same; --i) typed.push(8);
    for (const character of now.slice(same)) typed.push(character.codePointAt(0));
    handedOver = now;
    if (typed.length > 0) type(...typed);
  }
  function clearTyping() {
    typing.value = "";
    handedOver = [];
  }
  typing.addEventListener("input", handOver);
  typing.addEventListener("compositionend", handOver);
  function typeReturn() {
    handOver();
    clearTyping();
    type(13);
    typing.blur();
  }
  typing.addEventListener("keydown", (event) => {
    if (event.key === "Enter") {
      event.preventDefault();
      typeReturn();
    }
  });
  document.getElementById("typing-form").addEventListener("submit", (event) => {
    event.preventDefault();
    typeReturn();
  });

  // A tap on the picture at a prompt brings up the on-screen keyboard; a
  // click of a mouse leaves the keyboard as it is. Embedded, a click or a
  // tap at a prompt starts the demonstration.
  let pointerKind = "mouse";
  screenArea.addEventListener("pointerdown", (event) => (pointerKind = event.pointerType));
  screenArea.addEventListener("touchstart", () => {
    pointerKind = "touch";
    document.documentElement.classList.add("touch");
  }, { passive: true });
  screenArea.addEventListener("click", () => {
    if (!state.waiting) return;
    if (embedded) type(13);
    else if (pointerKind !== "mouse") {
      document.documentElement.classList.add("touch");
      typing.focus({ preventScroll: true });
    }
  });
  if (window.matchMedia && window.matchMedia("(pointer: coarse)").matches)
    document.documentElement.classList.add("touch");
  document.getElementById("answer-return").addEventListener("click", () => typeReturn());
  // Esc empties the line, so that N alone is answered.
  document.getElementById("answer-no").addEventListener("click", () => {
    clearTyping();
    typing.blur();
    type(27, "n".codePointAt(0), 13);
  });
  function setWaiting(value) {
    if (value === state.waiting) return;
    state.waiting = value;
    document.documentElement.classList.toggle("waiting", value);
    if (value) clearTyping();
  }

  // What the screen says, for those who cannot see it: its text when a
  // prompt appears, and the ticker's text once for each pass of it, read
  // off the ticker's window as it steps one character a frame.
  const readable = (text) => text.replace(/[\u2580-\u259f]+/g, " ").replace(/\.{2,}/g, " ").replace(/\s+/g, " ").trim();
  const tickerRow = 10;
  const tickerColumn = 10;
  const tickerWidth = 14;
  let tickerWindow = null;
  let tickerText = "";
  function say(text) {
    if (text !== "") said.textContent = text;
  }
  function sayPrompt(text) {
    tickerWindow = null;
    tickerText = "";
    say(readable(text));
  }
  function followTicker(rows) {
    const row = Array.from((rows[tickerRow] ?? "").padEnd(tickerColumn + tickerWidth));
    const visible = row.slice(tickerColumn, tickerColumn + tickerWidth).join("");
    if (visible === tickerWindow) {
      // The window stood still: the ticker's text has run out, and grows.
      if (readable(tickerText) !== "") say("Ticker: " + readable(tickerText));
      tickerText = "";
    } else {
      let overlap = Math.min(visible.length, tickerText.length);
      while (overlap > 0 && !tickerText.endsWith(visible.slice(0, overlap))) overlap -= 1;
      tickerText += visible.slice(overlap);
    }
    tickerWindow = visible;
  }

  // The text screen's rows as text, to be read at the reader's own pace: a
  // row is set again only when its text has changed (while the ticker runs,
  // its row alone), as the data of the one text node its line holds. Not
  // live: the live region above says what happens.
  const rowsArea = document.getElementById("rows");
  const textRows = 25;
  // The screen's rows as the program last gave them, row by row as they
  // changed; and as last set, before they were made readable.
  let screenRows = Array(textRows).fill("");
  let rowsKept = [];
  function showRows(rows) {
    while (rowsArea.childElementCount > rows.length) rowsArea.lastElementChild.remove();
    rowsKept.length = Math.min(rowsKept.length, rows.length);
    while (rowsArea.childElementCount < rows.length) {
      const line = document.createElement("div");
      line.append(document.createTextNode(""));
      rowsArea.append(line);
    }
    rows.forEach((row, i) => {
      if (rowsKept[i] === row) return;
      rowsKept[i] = row;
      const node = rowsArea.children[i].firstChild;
      const line = readable(row);
      if (node.data !== line) node.data = line;
    });
  }
  // While the picture moves the rows are set at most once a second: the
  // ticker's row changes with every picture, and each change lays the page
  // out again. At a prompt and at the end they are set at once.
  const rowsEveryMs = 1000;
  let rowsTimer = null;
  let rowsSetMs = -Infinity;
  function showRowsNow() {
    clearTimeout(rowsTimer);
    rowsTimer = null;
    rowsSetMs = performance.now();
    showRows(screenRows);
  }
  function showRowsSoon() {
    if (rowsTimer !== null) return;
    const waitMs = rowsSetMs + rowsEveryMs - performance.now();
    if (waitMs <= 0) showRowsNow();
    else rowsTimer = setTimeout(showRowsNow, waitMs);
  }

  function stepSpeed(steps) {
    const factors = speeds.filter((factor) => factor > 0).sort((a, b) => a - b);
    let next = speed;
    if (steps > 0 && speed > 0) next = factors.find((factor) => factor > speed) ?? 0;
    else if (steps < 0 && speed === 0) next = factors[factors.length - 1];
    else if (steps < 0) next = [...factors].reverse().find((factor) => factor < speed) ?? speed;
    speed = next;
    speedSelect.value = String(next);
    control(steps > 0 ? controlFaster : controlSlower);
  }

  function showPaused(value) {
    paused = value;
    pauseButton.textContent = paused ? "Go on" : "Pause";
  }
  function setPaused(value) {
    if (value === paused) return;
    showPaused(value);
    control(controlPause);
  }
  pauseButton.addEventListener("click", () => {
    setPaused(!paused);
    pauseButton.blur();
  });
  speedSelect.addEventListener("change", () => {
    speed = Number(speedSelect.value);
    speedSelect.blur();
    control(speed);
  });
  // Full screen holds the whole player, the controls over the picture's
  // foot, fading once the pointer and the keys have rested a while.
  function toggleFullScreen() {
    // A refusal of the browser is no failure of the program.
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (player.requestFullscreen) player.requestFullscreen().catch(() => {});
  }
  document.getElementById("fullscreen").addEventListener("click", (event) => {
    event.currentTarget.blur();
    toggleFullScreen();
  });
  let idleTimer = null;
  function stirred() {
    player.classList.remove("idle");
    clearTimeout(idleTimer);
    idleTimer = setTimeout(() => player.classList.add("idle"), 2500);
  }
  for (const name of ["pointermove", "pointerdown", "keydown", "focusin"]) player.addEventListener(name, stirred);
  document.addEventListener("fullscreenchange", () => {
    document.getElementById("fullscreen").textContent = document.fullscreenElement ? "Leave full screen" : "Full screen";
    stirred();
  });

  function saveBlob(blob, name) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }
  function download(canvas, name) {
    canvas.toBlob((blob) => saveBlob(blob, name), "image/png");
  }
  document.getElementById("shot").addEventListener("click", (event) => {
    event.currentTarget.blur();
    download(dots, "ormit-demo.png");
  });
  // 640 x 480 as the program's own 4:3 shot: each dot as wide as 640 pixels
  // allow, dot row r on pixel rows ceil(r * 480 / 200) up to those of row
  // r + 1, in a PNG of the picture's own colours.
  document.getElementById("shot43").addEventListener("click", (event) => {
    event.currentTarget.blur();
    fourThreePng().then((blob) => saveBlob(blob, "ormit-demo-4x3.png"));
  });

  function fourThreePng() {
    const width = 640;
    const height = 480;
    const { data } = dotsContext.getImageData(0, 0, dots.width, dotRows);
    const across = width / dots.width;
    const colours = new Map();
    const palette = [];
    const row = new Uint8Array(width);
    const raw = new Uint8Array((width + 1) * height);
    const firstRow = (r) => Math.floor((r * height + dotRows - 1) / dotRows);
    for (let r = 0; r < dotRows; ++r) {
      for (let x = 0; x < dots.width; ++x) {
        const at = (r * dots.width + x) * 4;
        const rgb = (data[at] << 16) | (data[at + 1] << 8) | data[at + 2];
        if (!colours.has(rgb)) {
          colours.set(rgb, palette.length / 3);
          palette.push(data[at], data[at + 1], data[at + 2]);
        }
        row.fill(colours.get(rgb), x * across, (x + 1) * across);
      }
      for (let y = firstRow(r); y < firstRow(r + 1); ++y) raw.set(row, y * (width + 1) + 1);
    }
    return pngOf(width, height, palette, raw);
  }

  // An 8-bit indexed PNG of filtered rows (each led by its filter byte 0).
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  function chunk(kind, body) {
    const out = new Uint8Array(12 + body.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, body.length);
    for (let i = 0; i < 4; ++i) out[4 + i] = kind.charCodeAt(i);
    out.set(body, 8);
    let crc = 0xffffffff;
    for (let i = 4; i < 8 + body.length; ++i) crc = crcTable[(crc ^ out[i]) & 0xff] ^ (crc >>> 8);
    view.setUint32(8 + body.length, (crc ^ 0xffffffff) >>> 0);
    return out;
  }
  async function pngOf(width, height, palette, raw) {
    const header = new Uint8Array(13);
    const view = new DataView(header.buffer);
    view.setUint32(0, width);
    view.setUint32(4, height);
    header[8] = 8; // bits a pixel
    header[9] = 3; // indexed
    const packed = await new Response(new Blob([raw]).stream().pipeThrough(new CompressionStream("deflate"))).arrayBuffer();
    const signature = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    return new Blob([signature, chunk("IHDR", header), chunk("PLTE", new Uint8Array(palette)),
      chunk("IDAT", new Uint8Array(packed)), chunk("IEND", new Uint8Array(0))], { type: "image/png" });
  }

  const speeds = Array.from(speedSelect.options, (option) => Number(option.value));

  function page() {
    return {
      takeKey: () => (keys.length > 0 ? keys.shift() : -1),
      takeControl: () => (controls.length > 0 ? controls.shift() : -1),
      controlsAre: (pausedNow, factor) => {
        showPaused(pausedNow);
        speed = factor;
        speedSelect.value = String(factor);
      },
      wait: (ms) =>
        new Promise((resolve) => {
          if (ms === 0) {
            yielded = resolve;
            yielder.port2.postMessage(0);
            return;
          }
          wake = resolve;
          if (ms > 0) setTimeout(() => { if (wake === resolve) wakeProgram(); }, ms);
        }),
      show: (heap, pointer, width, left, top, right, bottom) => {
        if (shown !== null && shown.width !== width) due = all();
        shown = { heap, pointer, width };
        due = {
          left: Math.min(due.left, left),
          top: Math.min(due.top, top),
          right: Math.max(due.right, right),
          bottom: Math.max(due.bottom, bottom),
        };
        drawSoon();
      },
      rowIs: (row, text) => {
        screenRows[row - 1] = text;
      },
      keyAwaited: () => {
        if (state.promptMs === null) state.promptMs = performance.now();
        state.prompts += 1;
        if (!state.waiting) sayPrompt(screenRows.join("\n"));
        showRowsNow();
        setWaiting(true);
        status.textContent = document.documentElement.classList.contains("touch")
          ? "Tap the picture to type; Return starts the demonstration, No ends it."
          : "Return starts the demonstration, N and Return end it.";
      },
      pauseBegins: () => {
        state.pauses += 1;
        setWaiting(false);
        followTicker(screenRows);
        showRowsSoon();
        if (state.pauses === 1) status.textContent = "Typed keys wait for the next prompt.";
      },
      setSpeed: (factor) => {
        if (!speeds.includes(factor)) speedSelect.add(new Option(String(factor), String(factor)));
        speedSelect.value = String(factor);
        speed = factor;
      },
      screenLeft: () => showRowsNow(),
      ended: () => finish("The program has ended."),
      failed: (message) => finish("The program could not run: " + message),
    };
  }

  let lines = [];
  // offer: whether starting again may help; words: whether the report shows
  // what the module wrote.
  let reported = true;
  function finish(text, { offer = true, words = true } = {}) {
    state.ended = true;
    setWaiting(false);
    reported = words;
    status.textContent = text;
    report.textContent = words ? lines.join("\n") : "";
    again.hidden = !offer;
  }

  // A module that aborts (out of memory, a trap, a failed start) or lets an
  // exception out runs no further: the page says so in one sentence, the
  // module's own words go to the report, and it may start again.
  let loaded = false;
  // said: the module has written its own words about it (an abort does).
  function stopped(what, said = false) {
    // The program's own end passes through here as an ExitStatus.
    if (state.ended || (what && what.name === "ExitStatus")) return;
    if (what !== undefined && !said) lines.push(String(what));
    // A module that never came to run says nothing a visitor can use.
    if (!loaded && location.protocol === "file:")
      finish("Opened as a file the page cannot load its program: serve the site over HTTP, for example with " +
        "python3 -m http.server -d build-web/site.", { offer: false, words: false });
    else if (!loaded)
      finish("The site is incomplete, its program missing or damaged: build it again with scripts/build-web.sh.",
        { words: false });
    else if (/OOM|memory/.test(String(what))) finish("The program ran out of memory and has stopped.");
    else finish("The program has stopped on a failure of its own.");
  }
  window.addEventListener("error", (event) => stopped(event.error ?? event.message));
  window.addEventListener("unhandledrejection", (event) => stopped(event.reason));

  function start(parameters) {
    keys = [];
    controls = [];
    // A new run gives its rows from blank ones.
    screenRows = Array(textRows).fill("");
    showPaused(false);
    lines = [];
    loaded = false;
    state.ended = false;
    report.textContent = "";
    again.hidden = true;
    if (typeof WebAssembly !== "object") {
      finish("This browser has no WebAssembly, which the demonstration needs: open the page in a current " +
        "Firefox, Chrome, Edge or Safari.", { offer: false });
      return;
    }
    if (typeof createOrmitDemo !== "function") {
      stopped();
      return;
    }
    createOrmitDemo({
      arguments: parameters,
      page: page(),
      print: (line) => lines.push(line),
      // The error report line, when the program ends on a failure.
      printErr: (line) => {
        lines.push(line);
        if (state.ended && reported) report.textContent = lines.join("\n");
      },
      onRuntimeInitialized: () => (loaded = true),
      onAbort: (what) => stopped(what, true),
      // Also what escapes main before its first wait, which the module
      // would otherwise keep to itself.
      quit: (status, toThrow) => {
        stopped(toThrow);
        throw toThrow;
      },
    }).catch(stopped);
  }

  // A new run has the settings the page shows: the address's, with the speed
  // as now chosen. The address's keys were typed for the first run: the new
  // one waits for the visitor's.
  function parametersShown() {
    const parameters = [];
    for (const [name, value] of query) if (name !== "speed" && name !== "keys") parameters.push(name + "=" + value);
    parameters.push("speed=" + (speed === 0 ? "max" : String(speed)));
    return parameters;
  }
  again.addEventListener("click", () => {
    again.blur();
    start(parametersShown());
  });

  // The monitor, the unattended mode and the picture tube are chosen when the program starts:
  // a change starts the page again with them in its address.
  const monitorSelect = document.getElementById("monitor");
  const attractBox = document.getElementById("attract");
  if (query.has("monitor")) monitorSelect.value = query.get("monitor");
  attractBox.checked = query.has("attract");
  const restartWith = (name, value) => {
    if (value === null) query.delete(name);
    else query.set(name, value);
    if (embedded) query.set("embed", "1");
    location.search = query.toString();
  };
  monitorSelect.addEventListener("change", () => restartWith("monitor", monitorSelect.value));
  attractBox.addEventListener("change", () => restartWith("attract", attractBox.checked ? "5" : null));
  const crtBox = document.getElementById("crt");
  crtBox.checked = crt !== null;
  crtBox.addEventListener("change", () => restartWith("crt", crtBox.checked ? "on" : null));

  const parameters = [];
  for (const [name, value] of query) parameters.push(name + "=" + value);
  start(parameters);

  // The site's files kept for the visits without a network.
  if ("serviceWorker" in navigator && location.protocol !== "file:")
    navigator.serviceWorker.register("service-worker.js").catch(() => {});
})();

// The page around the program: it hands the URL's parameters to the
// program, puts each picture the program shows on the canvas, queues the
// keys typed, keeps the speed and the pause the program's clock reads, and
// says when the program has ended.
//
//   program: page.show(heap, pointer, width, first, last) -> the rows that
//            changed into an ImageData (320 or 640 x 200) -> enlarged at a
//            whole factor into the canvas -> stretched smoothly by the
//            browser to the exact 4:3 size
//   keydown -> keys -> page.takeKey() -> the program's keyboard queue
"use strict";

(function () {
  const picture = document.getElementById("picture");
  const screenArea = document.getElementById("screen");
  const status = document.getElementById("status");
  const report = document.getElementById("report");
  const again = document.getElementById("again");
  const pauseButton = document.getElementById("pause");
  const speedSelect = document.getElementById("speed");

  // What a key without a character is handed over as: this plus its number
  // among the program's key codes.
  const keyCodeBase = 0x110000;
  const keyCodeLeft = 1;
  const dotRows = 200;

  // What the state of the page looks like to a test: the time from loading to
  // the first prompt, the pauses begun, whether the program has ended.
  const state = { promptMs: null, pauses: 0, prompts: 0, ended: false };
  window.ormitPage = state;

  // The picture at one pixel a dot, and the program's pixels as last shown.
  const dots = document.createElement("canvas");
  dots.width = 320;
  dots.height = dotRows;
  const dotsContext = dots.getContext("2d");
  let image = dotsContext.createImageData(320, dotRows);
  let shown = null; // { heap, pointer, width } of the last show
  // The rows to draw again, first > last when none.
  let firstRow = 0;
  let lastRow = dotRows - 1;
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
  // Only the rows that changed are copied and drawn.
  function draw() {
    drawPending = false;
    if (shown !== null && firstRow <= lastRow) {
      if (image.width !== shown.width) {
        dots.width = shown.width;
        image = dotsContext.createImageData(shown.width, dotRows);
        firstRow = 0;
        lastRow = dotRows - 1;
      }
      const rowBytes = shown.width * 4;
      image.data.set(
        shown.heap.subarray(shown.pointer + firstRow * rowBytes, shown.pointer + (lastRow + 1) * rowBytes),
        firstRow * rowBytes);
      dotsContext.putImageData(image, 0, 0, 0, firstRow, shown.width, lastRow + 1 - firstRow);
    }
    const rect = pictureRect();
    const ratio = window.devicePixelRatio || 1;
    const across = Math.max(1, Math.floor((rect.width * ratio) / dots.width));
    const down = Math.max(1, Math.floor((rect.height * ratio) / dots.height));
    if (picture.width !== dots.width * across || picture.height !== dots.height * down) {
      picture.width = dots.width * across;
      picture.height = dots.height * down;
      firstRow = 0;
      lastRow = dotRows - 1;
    }
    picture.style.width = rect.width + "px";
    picture.style.height = rect.height + "px";
    if (firstRow <= lastRow) {
      const context = picture.getContext("2d");
      context.imageSmoothingEnabled = false;
      const rows = lastRow + 1 - firstRow;
      context.drawImage(dots, 0, firstRow, dots.width, rows, 0, firstRow * down, picture.width, rows * down);
    }
    firstRow = dotRows;
    lastRow = -1;
  }

  function redrawAll() {
    firstRow = 0;
    lastRow = dotRows - 1;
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
  let paused = false;
  let speed = 1;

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

  document.addEventListener("keydown", (event) => {
    // Keys aimed at a control of the page (a button, a box, a field, an
    // editable part) are the control's.
    const target = event.target;
    if (target instanceof Element && (target.closest("button, select, input, textarea") || target.isContentEditable))
      return;
    const key = keyOf(event);
    if (key === null) return;
    event.preventDefault();
    keys.push(key);
    wakeProgram();
  });

  function setPaused(value) {
    paused = value;
    pauseButton.textContent = paused ? "Go on" : "Pause";
    wakeProgram();
  }
  pauseButton.addEventListener("click", () => {
    setPaused(!paused);
    pauseButton.blur();
  });
  speedSelect.addEventListener("change", () => {
    speed = Number(speedSelect.value);
    speedSelect.blur();
    wakeProgram();
  });
  document.getElementById("fullscreen").addEventListener("click", (event) => {
    event.currentTarget.blur();
    // A refusal of the browser is no failure of the program.
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else screenArea.requestFullscreen().catch(() => {});
  });

  function download(canvas, name) {
    canvas.toBlob((blob) => {
      const link = document.createElement("a");
      link.href = URL.createObjectURL(blob);
      link.download = name;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    }, "image/png");
  }
  document.getElementById("shot").addEventListener("click", (event) => {
    event.currentTarget.blur();
    download(dots, "ormit-demo.png");
  });
  // 640 x 480: the dots enlarged by whole factors, then stretched smoothly.
  document.getElementById("shot43").addEventListener("click", (event) => {
    event.currentTarget.blur();
    const enlarged = document.createElement("canvas");
    enlarged.width = dots.width * Math.max(1, Math.floor(640 / dots.width));
    enlarged.height = dots.height * Math.floor(480 / dots.height);
    const enlargedContext = enlarged.getContext("2d");
    enlargedContext.imageSmoothingEnabled = false;
    enlargedContext.drawImage(dots, 0, 0, enlarged.width, enlarged.height);
    const shot = document.createElement("canvas");
    shot.width = 640;
    shot.height = 480;
    const shotContext = shot.getContext("2d");
    shotContext.imageSmoothingQuality = "high";
    shotContext.drawImage(enlarged, 0, 0, shot.width, shot.height);
    download(shot, "ormit-demo-4x3.png");
  });

  const speeds = Array.from(speedSelect.options, (option) => Number(option.value));

  function page() {
    return {
      speed: () => speed,
      paused: () => paused,
      takeKey: () => (keys.length > 0 ? keys.shift() : -1),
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
      show: (heap, pointer, width, first, last) => {
        if (shown !== null && shown.width !== width) {
          first = 0;
          last = dotRows - 1;
        }
        shown = { heap, pointer, width };
        firstRow = Math.min(firstRow, first);
        lastRow = Math.max(lastRow, last);
        drawSoon();
      },
      keyAwaited: () => {
        if (state.promptMs === null) state.promptMs = performance.now();
        state.prompts += 1;
        status.textContent = "Return starts the demonstration, N and Return end it.";
      },
      pauseBegins: () => {
        state.pauses += 1;
        if (state.pauses === 1) status.textContent = "Typed keys wait for the next prompt.";
      },
      setSpeed: (factor) => {
        if (!speeds.includes(factor)) speedSelect.add(new Option(String(factor), String(factor)));
        speedSelect.value = String(factor);
        speed = factor;
      },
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
    setPaused(false);
    start(parametersShown());
  });

  // The monitor and the unattended mode are chosen when the program starts:
  // a change starts the page again with them in its address.
  const query = new URLSearchParams(location.search);
  const monitorSelect = document.getElementById("monitor");
  const attractBox = document.getElementById("attract");
  if (query.has("monitor")) monitorSelect.value = query.get("monitor");
  attractBox.checked = query.has("attract");
  const restartWith = (name, value) => {
    if (value === null) query.delete(name);
    else query.set(name, value);
    location.search = query.toString();
  };
  monitorSelect.addEventListener("change", () => restartWith("monitor", monitorSelect.value));
  attractBox.addEventListener("change", () => restartWith("attract", attractBox.checked ? "5" : null));

  const parameters = [];
  for (const [name, value] of query) parameters.push(name + "=" + value);
  start(parameters);
})();

// The page inside the player's web view: it creates the Ruffle player, loads
// the movie the host names and carries the movie's calls to the host and
// back. Everything the host sends arrives as JSON or XML data; nothing of it
// is ever run as script.
"use strict";

// Ruffle draws every movie frame again, even when nothing moved, and WebKit
// paints each drawing and hands it to the window: a movie at rest kept the
// web process and the window busy. Each tick's drawing on a visible canvas is
// held back until the tick ends; a frame identical to the one on screen, with
// nothing else changed since, is dropped, and any other is drawn as it came.
const plumetFrames = (() => {
  const contextPrototype = CanvasRenderingContext2D.prototype;
  // Calls that only draw or set state; anything else on a visible canvas
  // (reading pixels, measuring, asking for the transform) sees it drawn first.
  const drawingCalls = [
    "save", "restore", "reset", "scale", "rotate", "translate", "transform", "setTransform", "resetTransform",
    "clearRect", "fillRect", "strokeRect", "beginPath", "closePath", "moveTo", "lineTo", "bezierCurveTo",
    "quadraticCurveTo", "arc", "arcTo", "ellipse", "rect", "roundRect", "fill", "stroke", "clip", "fillText",
    "strokeText", "drawImage", "putImageData", "setLineDash",
  ];
  // Objects a frame may name whose content only changes through calls
  // watched here (or never); any other object makes the frame count as new.
  const knownKinds = [Path2D, CanvasGradient, CanvasPattern, HTMLCanvasElement, ImageBitmap];

  let recording = false;
  let calls = [];
  let shown = [];
  // Bumped by whatever can change what a frame shows without a call on a
  // visible canvas: drawing on hidden canvases, changing paths, gradients,
  // patterns or canvas sizes, the document changing.
  let changes = 0;
  let shownChanges = -1;
  let framesDrawn = 0;
  const observer = new MutationObserver(() => {});
  observer.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });

  function held(context) {
    return recording && context.canvas.isConnected;
  }

  function replay(list) {
    for (let i = 0; i < list.length; i += 3 + list[i + 2]) {
      list[i + 1].apply(list[i], list.slice(i + 3, i + 3 + list[i + 2]));
    }
  }

  // Draws what the tick held back; the rest of the tick draws directly.
  function release() {
    if (!recording) return;
    recording = false;
    replay(calls);
    calls = [];
    changes++;
  }

  function known(value) {
    return typeof value !== "object" || value === null || knownKinds.some((kind) => value instanceof kind);
  }

  function holding(action) {
    return function (...args) {
      if (!held(this)) {
        changes++;
        return action.apply(this, args);
      }
      if (!args.every(known)) changes++;
      calls.push(this, action, args.length, ...args);
      return undefined;
    };
  }

  function releasing(action) {
    return function (...args) {
      if (held(this)) release();
      return action.apply(this, args);
    };
  }

  function counting(action) {
    return function (...args) {
      changes++;
      return action.apply(this, args);
    };
  }

  function wrapMethods(prototype, names, wrap) {
    for (const name of names) {
      const action = prototype[name];
      if (typeof action === "function") prototype[name] = wrap(action);
    }
  }

  function wrapContext() {
    const drawing = new Set(drawingCalls);
    const factories = new Set(["createLinearGradient", "createRadialGradient", "createConicGradient", "createPattern"]);
    for (const [name, property] of Object.entries(Object.getOwnPropertyDescriptors(contextPrototype))) {
      if (typeof property.value === "function" && name !== "constructor" && !factories.has(name)) {
        contextPrototype[name] = (drawing.has(name) ? holding : releasing)(property.value);
      } else if (property.set) {
        Object.defineProperty(contextPrototype, name, {
          ...property,
          get: releasing(property.get),
          set: holding(property.set),
        });
      }
    }
  }

  function wrapSizes() {
    for (const name of ["width", "height"]) {
      const property = Object.getOwnPropertyDescriptor(HTMLCanvasElement.prototype, name);
      Object.defineProperty(HTMLCanvasElement.prototype, name, { ...property, set: counting(property.set) });
    }
  }

  function sameCalls(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) {
      if (a[i] !== b[i]) return false;
    }
    return true;
  }

  function endTick() {
    recording = false;
    if (observer.takeRecords().length) changes++;
    // A tick without a frame leaves the canvas as it was.
    if (calls.length === 0) return;
    if (changes === shownChanges && sameCalls(calls, shown)) {
      calls = [];
      return;
    }
    replay(calls);
    shown = calls;
    calls = [];
    shownChanges = changes;
    framesDrawn++;
  }

  // Runs a tick of the player with its drawing held back.
  function tick(callback, time) {
    recording = true;
    try {
      callback(time);
    } finally {
      endTick();
    }
  }

  // Shadow trees (where the player keeps its canvas) report to their own
  // observers only.
  function watch(root) {
    observer.observe(root, { subtree: true, childList: true, attributes: true, characterData: true });
  }

  wrapContext();
  wrapSizes();
  wrapMethods(
    Path2D.prototype,
    Object.getOwnPropertyNames(Path2D.prototype).filter((name) => name !== "constructor"),
    counting,
  );
  wrapMethods(CanvasGradient.prototype, ["addColorStop"], counting);
  wrapMethods(CanvasPattern.prototype, ["setTransform"], counting);
  return {
    tick,
    watch,
    get framesDrawn() {
      return framesDrawn;
    },
  };
})();

// The player's ticks come from a timer, not from animation frames: WebKit
// drives those from the display's refresh in both processes, which cost a
// movie at rest a tenth of a core.
(() => {
  const tickPeriod = 1000 / 60;
  let nextTick = performance.now();
  window.requestAnimationFrame = (callback) => {
    const now = performance.now();
    nextTick = Math.max(nextTick + tickPeriod, now);
    return window.setTimeout(() => plumetFrames.tick(callback, performance.now()), nextTick - now);
  };
  window.cancelAnimationFrame = (id) => window.clearTimeout(id);
})();

// Ruffle mixes its sounds into short buffers that it queues on a Web Audio
// context one after another, silence included, so WebKit's audio threads
// never rested (a twentieth of a core). After a second of silent buffers the
// context is suspended; the buffers that follow still end on time, by a
// timer, and the first one that carries sound resumes the context and plays.
// The player's clock runs on throughout.
(() => {
  const NativeContext = window.AudioContext;
  if (!NativeContext) return;
  const quietAfter = 1;
  const contextPrototype = BaseAudioContext.prototype;
  const nativeTime = Object.getOwnPropertyDescriptor(contextPrototype, "currentTime").get;
  const nativeState = Object.getOwnPropertyDescriptor(contextPrototype, "state").get;
  const nativeSuspend = NativeContext.prototype.suspend;
  const nativeResume = NativeContext.prototype.resume;
  const nativeStart = AudioBufferSourceNode.prototype.start;
  const nativeStop = AudioScheduledSourceNode.prototype.stop;

  function silent(buffer) {
    if (!buffer) return true;
    for (let channel = 0; channel < buffer.numberOfChannels; channel++) {
      if (buffer.getChannelData(channel).some((sample) => sample !== 0)) return false;
    }
    return true;
  }

  function finish(source) {
    if (typeof source.onended === "function") source.onended.call(source, new Event("ended"));
  }

  class QuietAudioContext extends NativeContext {
    #quiet = false; // suspended here, while only silence came
    #held = false; // suspended by the player
    #offset = 0; // the player's clock minus the context's
    #quietClock = 0; // the player's clock when the quiet began or was held
    #quietSince = 0; // performance.now() from when it runs on
    #silence = 0; // seconds of silence queued in a row
    #sounding = new Map(); // source -> end, for sources on the context
    #timed = new Map(); // source -> { end, timer }, for sources ended by timer

    get currentTime() {
      if (!this.#quiet) return nativeTime.call(this) + this.#offset;
      if (this.#held) return this.#quietClock;
      return this.#quietClock + (performance.now() - this.#quietSince) / 1000;
    }

    get state() {
      return this.#quiet && !this.#held ? "running" : nativeState.call(this);
    }

    suspend() {
      if (this.#held) return Promise.resolve();
      this.#quietClock = this.currentTime;
      this.#held = true;
      for (const entry of this.#timed.values()) clearTimeout(entry.timer);
      return this.#quiet ? Promise.resolve() : nativeSuspend.call(this);
    }

    resume() {
      if (!this.#held) return this.#quiet ? Promise.resolve() : nativeResume.call(this);
      this.#held = false;
      this.#quietSince = performance.now();
      for (const [source, entry] of this.#timed) this.#arm(source, entry);
      return this.#quiet ? Promise.resolve() : nativeResume.call(this);
    }

    close() {
      for (const entry of this.#timed.values()) clearTimeout(entry.timer);
      this.#timed.clear();
      return super.close();
    }

    createBufferSource() {
      const source = super.createBufferSource();
      // The player's handler runs once, whether the context or a timer ends it.
      let handler = null;
      Object.defineProperty(source, "onended", {
        get: () => handler,
        set: (value) => {
          handler = value;
        },
      });
      source.addEventListener("ended", () => {
        if (this.#sounding.delete(source)) finish(source);
      });
      source.start = (when = 0, ...rest) => this.#start(source, when, rest);
      source.stop = (...rest) => this.#stop(source, rest);
      return source;
    }

    #start(source, when, rest) {
      const duration = source.buffer ? source.buffer.duration : 0;
      this.#silence = silent(source.buffer) ? this.#silence + duration : 0;
      if (this.#quiet && this.#silence === 0) this.#wake();
      else if (!this.#quiet && !this.#held && this.#silence >= quietAfter && nativeState.call(this) === "running") {
        this.#sleep();
      }
      const end = Math.max(when, this.currentTime) + duration;
      if (this.#quiet) {
        this.#time(source, end);
        return;
      }
      this.#sounding.set(source, end);
      nativeStart.call(source, Math.max(0, when - this.#offset), ...rest);
    }

    #stop(source, rest) {
      const entry = this.#timed.get(source);
      if (!entry) return nativeStop.call(source, ...rest);
      clearTimeout(entry.timer);
      this.#timed.delete(source);
      setTimeout(() => finish(source), 0);
      return undefined;
    }

    #sleep() {
      this.#quietClock = this.currentTime;
      this.#quietSince = performance.now();
      this.#quiet = true;
      nativeSuspend.call(this);
      // What still plays is silence; it ends by timer instead.
      for (const [source, end] of this.#sounding) {
        this.#time(source, end);
        nativeStop.call(source);
      }
      this.#sounding.clear();
    }

    #wake() {
      this.#offset = this.currentTime - nativeTime.call(this);
      this.#quiet = false;
      if (!this.#held) nativeResume.call(this);
    }

    #time(source, end) {
      const entry = { end, timer: 0 };
      this.#timed.set(source, entry);
      if (!this.#held) this.#arm(source, entry);
    }

    #arm(source, entry) {
      entry.timer = setTimeout(
        () => {
          this.#timed.delete(source);
          finish(source);
        },
        Math.max(0, (entry.end - this.currentTime) * 1000),
      );
    }
  }

  window.AudioContext = QuietAudioContext;
})();

const plumetPage = (() => {
  // Messages that need no answer (events) go through the script message
  // handler; calls that do are synchronous requests the host answers.
  function tell(message) {
    window.webkit.messageHandlers.plumetPlayer.postMessage(JSON.stringify(message));
  }

  function post(path, body) {
    const request = new XMLHttpRequest();
    request.open("POST", path, false);
    request.send(JSON.stringify(body));
    if (request.status !== 200) return { result: "<undefined/>" };
    return JSON.parse(request.responseText);
  }

  // The external interface's XML values.
  function escapeXml(text) {
    return text
      .replace(/&/g, "&amp;")
      .replace(/</g, "&lt;")
      .replace(/>/g, "&gt;")
      .replace(/"/g, "&quot;")
      .replace(/'/g, "&apos;");
  }

  function property(id, value) {
    return `<property id="${escapeXml(String(id))}">${toXml(value)}</property>`;
  }

  function toXml(value) {
    if (value === undefined) return "<undefined/>";
    if (value === null) return "<null/>";
    if (value === true) return "<true/>";
    if (value === false) return "<false/>";
    if (typeof value === "number") return `<number>${value}</number>`;
    if (typeof value === "string") return `<string>${escapeXml(value)}</string>`;
    if (Array.isArray(value)) {
      const elements = [];
      value.forEach((element, index) => elements.push(property(index, element)));
      return `<array>${elements.join("")}</array>`;
    }
    if (typeof value === "object") {
      const members = Object.entries(value).map(([name, member]) => property(name, member));
      return `<object>${members.join("")}</object>`;
    }
    return toXml(String(value));
  }

  function invokeXml(name, args) {
    return `<invoke name="${escapeXml(name)}" returntype="xml"><arguments>${args.map(toXml).join("")}</arguments></invoke>`;
  }

  function properties(element) {
    return Array.from(element.children).filter((child) => child.tagName === "property");
  }

  function fromElement(element) {
    if (!element) return undefined;
    switch (element.tagName.toLowerCase()) {
      case "null":
        return null;
      case "true":
        return true;
      case "false":
        return false;
      case "number":
        return Number(element.textContent);
      case "string":
        return element.textContent;
      case "array": {
        const array = [];
        for (const child of properties(element)) {
          const index = Number(child.getAttribute("id"));
          if (Number.isInteger(index) && index >= 0) array[index] = fromElement(child.firstElementChild);
        }
        return array;
      }
      case "object": {
        // defineProperty, so that an id such as "__proto__" stays a member.
        const object = {};
        for (const child of properties(element)) {
          Object.defineProperty(object, child.getAttribute("id"), {
            value: fromElement(child.firstElementChild),
            enumerable: true,
            writable: true,
            configurable: true,
          });
        }
        return object;
      }
      default:
        return undefined;
    }
  }

  function parseXml(text) {
    return new DOMParser().parseFromString(text, "application/xml").documentElement;
  }

  let player = null;

  // A call from the host into a function the movie registered; its XML
  // answer, or null when the movie has no such function or it failed.
  function callMovie(request) {
    try {
      const invoke = parseXml(request);
      const name = invoke.getAttribute("name");
      // Ruffle defines each registered callback on the element itself.
      if (!player || invoke.tagName !== "invoke" || !name || !Object.prototype.hasOwnProperty.call(player, name)) {
        return null;
      }
      const argumentList = invoke.getElementsByTagName("arguments")[0];
      const args = argumentList ? Array.from(argumentList.children).map(fromElement) : [];
      return toXml(player.ruffle().callExternalInterface(name, ...args));
    } catch (error) {
      return null;
    }
  }

  // A movie's ExternalInterface.call. While it is open the host cannot run
  // script in the page, so a host call into the movie comes back as the
  // answer ("call") and its result goes out with the next request.
  function callHost(name, args) {
    let answer = post("bridge/call", { request: invokeXml(name, args) });
    while (typeof answer.call === "string") answer = post("bridge/reply", { result: callMovie(answer.call) });
    return fromElement(parseXml(answer.result));
  }

  // Ruffle runs ExternalInterface.call(name) as
  // `new Function("return (" + name + ")(...arguments);")`, which makes the
  // movie's name page code and reaches only names that are expressions.
  // Every such name goes to the host instead, and none is ever run.
  function routeExternalCallsToHost() {
    const externalCall = /^return \(([\s\S]*)\)\(\.\.\.arguments\);$/;
    const NativeFunction = window.Function;
    function HostFunction(...parts) {
      const match = parts.length === 1 && typeof parts[0] === "string" && externalCall.exec(parts[0]);
      if (match) return (...args) => callHost(match[1], args);
      return NativeFunction(...parts);
    }
    HostFunction.prototype = NativeFunction.prototype;
    window.Function = HostFunction;
  }

  // The player shows nothing of its own: no splash, menus or overlays.
  const quietConfig = {
    splashScreen: false,
    preloader: false,
    unmuteOverlay: "hidden",
    contextMenu: "off",
    menu: false,
    // A movie opens no pages and runs no script through URLs.
    openUrlMode: "deny",
    logLevel: "error",
  };

  // The renderer the host chose (null: Ruffle's own choice); every load,
  // the warm-up's too, uses it.
  let renderer = null;

  function playerConfig(session) {
    return {
      ...quietConfig,
      preferredRenderer: renderer,
      url: session.movie,
      autoplay: session.autoplay ? "on" : "off",
      quality: session.quality,
      scale: session.scale,
      backgroundColor: session.backgroundColor,
      wmode: session.transparent ? "transparent" : "window",
      // The Flash control shows what lies beyond the stage in every scale
      // mode; Ruffle's letterbox would hide it.
      letterbox: "off",
      allowScriptAccess: true,
    };
  }

  function fail(message) {
    tell({ kind: "failed", message });
  }

  function failWith(error) {
    fail(String(error && error.message ? error.message : error));
  }

  // A movie of one frame and one pixel, without code: loading it gets
  // Ruffle's core fetched and compiled (once per page) before the host names
  // its movie.
  const warmUpMovie = new Uint8Array([
    0x46, 0x57, 0x53, 0x0a, 0x14, 0x00, 0x00, 0x00, 0x30, 0x0a, 0x00, 0x50, 0x00, 0x0c, 0x01, 0x00, 0x40, 0x00, 0x00,
    0x00,
  ]);
  let movieOpened = false;

  function createPlayer() {
    player = window.RufflePlayer.newest().createPlayer();
    player.id = "player";
    document.body.appendChild(player);
    if (player.shadowRoot) plumetFrames.watch(player.shadowRoot);
    player.onFSCommand = (command, args) => tell({ kind: "fscommand", command: String(command), args: String(args) });
    player.addEventListener("loadedmetadata", () => {
      if (movieOpened) tell({ kind: "ready", metadata: player.ruffle().metadata });
    });
  }

  // Loads the movie the host names in its session; false when it names none.
  async function open() {
    const session = await (await fetch("session.json")).json();
    renderer = session.renderer;
    if (!session.movie) return false;
    movieOpened = true;
    player.style.visibility = "";
    await player.ruffle().load(playerConfig(session));
    hidePlayButton();
    return true;
  }

  async function warmUp() {
    player.style.visibility = "hidden";
    await player.ruffle().load({ ...quietConfig, preferredRenderer: renderer, data: warmUpMovie, autoplay: "off" });
  }

  async function start() {
    if (!window.RufflePlayer) {
      fail("the player files hold no usable ruffle.js");
      return;
    }
    createPlayer();
    if (await open()) return;
    await warmUp();
    tell({ kind: "prepared" });
  }

  routeExternalCallsToHost();
  // Only a file that fails to load (an element's error, caught on its way
  // down) is fatal; Ruffle reports its own troubles through load().
  window.addEventListener(
    "error",
    (event) => {
      if (event.target !== window) fail(`${event.target.src || "a player file"} could not be loaded`);
    },
    true,
  );
  window.addEventListener("load", () => start().catch(failWith));

  // Ruffle shows a play button over a paused movie; the host starts and
  // stops the movie itself, as the projector's own menu does.
  function hidePlayButton() {
    const button = player.shadowRoot && player.shadowRoot.getElementById("play-button");
    if (button) button.style.display = "none";
  }

  function play(playing) {
    if (!player) return;
    if (playing) player.ruffle().resume();
    else player.ruffle().suspend();
    hidePlayButton();
  }

  // The host's word that a session names the movie now.
  function openSession() {
    open().catch(failWith);
  }

  return { callMovie, play, openSession };
})();

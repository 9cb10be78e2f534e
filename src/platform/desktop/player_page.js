// The page inside the player's web view: it creates the Ruffle player, loads
// the movie the host names and carries the movie's calls to the host and
// back. Everything the host sends arrives as JSON or XML data; nothing of it
// is ever run as script.
"use strict";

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

// The board in a browser: a WebSocket to /live, a snapshot, then changes;
// or, in a page exported for a broker, the same messages over MQTT.
// Every element is a box placed in pixels from the feed's twips, scaled to
// fit the browser window and letterboxed; texts go in as text, never markup.
'use strict';

(function () {
  const WAITING_TEXT = 'Verbindung unterbrochen – warte auf das Programm …';
  const STALE_AFTER_MS = 10000;
  const RETRY_FIRST_MS = 500;
  const RETRY_MAX_MS = 8000;
  const QUIET_AFTER_MS = 5000;
  const TRIAL_TIMEOUT_MS = 5000;
  const COLOUR = /^#[0-9a-f]{6}$/;

  const body = document.body;
  const screen = document.getElementById('screen');
  const status = document.getElementById('status');
  const stale = document.getElementById('stale');
  const overlay = body.classList.contains('overlay');

  // Options in the address (for a stream's browser source above all):
  // lines=1,3 shows only those lines with their captions, captions=off and
  // footer=off hide those, status=off never shows the status box (the
  // overlay's default: a stream's audience should never read that the
  // connection is lost).
  const params = new URLSearchParams(location.search);
  function option(name, fallback) {
    const value = params.get(name);
    return value === null ? fallback : !/^(0|off|no|false|aus)$/i.test(value);
  }
  const shownLines = (params.get('lines') || '').split(',').map(Number).filter((n) => n >= 1 && n <= 4);
  const showCaptions = option('captions', true);
  const showFooter = option('footer', true);
  if (!option('status', !overlay))
    body.classList.add('nostatus');

  // The line each caption label (LabC0..3) stands over, by layout; 0 for
  // the titles of layouts 3 and 5, which belong to no line.
  const CAPTION_LINES = { 0: [1], 1: [1, 2], 2: [1, 2, 3], 3: [0, 1, 2], 4: [1, 2, 3, 4], 5: [0] };

  function hiddenByOption(e) {
    if (e.kind === 'caption') {
      if (!showCaptions)
        return true;
      const line = (CAPTION_LINES[body.dataset.layout] || [])[Number(String(e.id).slice(4))] || 0;
      return line > 0 && shownLines.length > 0 && !shownLines.includes(line);
    }
    if (e.kind === 'footer')
      return !showFooter;
    if (e.kind === 'panel' && shownLines.length > 0 && typeof e.id === 'string')
      return !shownLines.includes(Number(e.id.slice(4)) + 1);
    return false;
  }

  // id -> { data: the element's last object from the feed, node: its box }
  const elements = new Map();
  let win = null;
  let scale = 0;
  let socket = null; // the connection whose messages are shown
  let trial = null; // a new connection, until its snapshot arrives
  let trialTimer = 0;
  let lastMessageAt = 0;
  let retryMs = RETRY_FIRST_MS;
  let retryTimer = 0;
  let live = false;
  let lastFrameWall = null;
  let frameSeenAt = 0;
  // How the display draws: its typeface, which kinds lie over which and
  // which clip what they hold (the snapshot's "look").
  let stack = [];
  let clip = [];

  function setState(state) {
    body.dataset.state = state;
    live = state === 'live';
    body.classList.toggle('waiting', !live);
    if (state === 'waiting')
      status.textContent = WAITING_TEXT;
    updateStale();
  }

  function colourOr(value, fallback) {
    return typeof value === 'string' && COLOUR.test(value) ? value : fallback;
  }

  function twips(value) {
    return Math.round((Number(value) || 0) * scale);
  }

  function nodeFor(id) {
    let entry = elements.get(id);
    if (!entry) {
      const node = document.createElement('div');
      node.dataset.id = id;
      entry = { data: null, node: node };
      elements.set(id, entry);
    }
    return entry;
  }

  // Places one element; cells sit inside their panel, which clips them.
  function place(entry) {
    const e = entry.data;
    const node = entry.node;
    if (!e)
      return;
    let originX = 0;
    let originY = 0;
    let container = screen;
    if (typeof e.parent === 'string') {
      const parent = nodeFor(e.parent);
      container = parent.node;
      if (parent.data) {
        originX = twips(parent.data.x);
        originY = twips(parent.data.y);
      }
    }
    if (node.parentNode !== container)
      container.appendChild(node);

    const left = twips(e.x);
    const top = twips(e.y);
    const style = node.style;
    style.left = (left - originX) + 'px';
    style.top = (top - originY) + 'px';
    style.width = Math.max(0, twips(Number(e.x) + Number(e.w)) - left) + 'px';
    style.height = Math.max(0, twips(Number(e.y) + Number(e.h)) - top) + 'px';
    // Whole pixels, as the display window's fonts are drawn.
    style.fontSize = Math.round((Number(e.font) || 0) * 20 * scale) + 'px';
  }

  function paint(entry) {
    const e = entry.data;
    const node = entry.node;
    const kind = typeof e.kind === 'string' ? e.kind : 'cell';
    const hidden = e.visible === false || hiddenByOption(e);
    node.className = 'el ' + kind + (e.align === 'centre' ? ' centre' : '') + (hidden ? ' hidden' : '');
    node.style.zIndex = String(stack.indexOf(kind) + 1);
    node.style.overflow = clip.includes(kind) ? 'hidden' : 'visible';
    node.style.color = colourOr(e.fore, '');
    node.style.backgroundColor = colourOr(e.back, 'transparent');
    if (kind !== 'panel') {
      const text = typeof e.text === 'string' ? e.text : '';
      if (node.textContent !== text)
        node.textContent = text;
    }
    place(entry);
  }

  function applyLook(look) {
    if (!look || typeof look !== 'object')
      return;
    const font = look.font || {};
    if (Array.isArray(font.families)) {
      const quoted = font.families.filter((f) => typeof f === 'string').map((f) => JSON.stringify(f));
      body.style.fontFamily = quoted.concat('sans-serif').join(', ');
    }
    if (typeof font.weight === 'number')
      screen.style.fontWeight = String(font.weight);
    stack = Array.isArray(look.stack) ? look.stack : [];
    clip = Array.isArray(look.clip) ? look.clip : [];
  }

  function applyWindow(w) {
    if (!w)
      return;
    win = w;
    const back = colourOr(w.back, '#800000');
    body.dataset.back = back;
    if (!overlay) {
      body.style.backgroundColor = back;
      screen.style.backgroundColor = back;
    }
    layoutScreen();
  }

  // The display's proportions, as large as the browser window allows.
  function layoutScreen() {
    if (!win || !(win.width > 0) || !(win.height > 0))
      return;
    const vw = window.innerWidth;
    const vh = window.innerHeight;
    scale = Math.min(vw / win.width, vh / win.height);
    const width = Math.round(win.width * scale);
    const height = Math.round(win.height * scale);
    screen.style.width = width + 'px';
    screen.style.height = height + 'px';
    screen.style.left = Math.floor((vw - width) / 2) + 'px';
    screen.style.top = Math.floor((vh - height) / 2) + 'px';
    // Panels first: their cells are placed relative to them.
    for (const entry of elements.values()) {
      if (entry.data && typeof entry.data.parent !== 'string')
        place(entry);
    }
    for (const entry of elements.values()) {
      if (entry.data && typeof entry.data.parent === 'string')
        place(entry);
    }
  }

  function applyElements(list) {
    if (!Array.isArray(list))
      return;
    for (const e of list) {
      if (!e || typeof e.id !== 'string')
        continue;
      const entry = nodeFor(e.id);
      const moved = entry.data && (entry.data.x !== e.x || entry.data.y !== e.y);
      entry.data = e;
      paint(entry);
      // A panel that moves takes its cells along.
      if (moved && e.kind === 'panel') {
        for (const other of elements.values()) {
          if (other.data && other.data.parent === e.id)
            place(other);
        }
      }
    }
  }

  // Between races the display shows something else (the feed's "screen"):
  // black, the message, or the time of day; the slides stay on the
  // display, the page shows the time of day for them. The board beneath
  // goes on changing, so it is current the moment "board" comes back.
  let shown = 'board';
  let coverText = '';
  let cover = null;
  let coverTimer = null;

  function digitsColour() {
    for (const entry of elements.values()) {
      if (entry.data && entry.data.kind === 'cell' && COLOUR.test(entry.data.fore))
        return entry.data.fore;
    }
    return '#ffff00';
  }

  function paintCover() {
    if (shown === 'board') {
      if (cover)
        cover.hidden = true;
      window.clearInterval(coverTimer);
      coverTimer = null;
      return;
    }
    if (!cover) {
      cover = document.createElement('div');
      cover.id = 'cover';
      screen.appendChild(cover);
    }
    cover.hidden = false;
    const black = shown === 'black';
    cover.style.backgroundColor = overlay ? 'transparent' : black ? '#000000' : colourOr(body.dataset.back, '#000000');
    cover.style.color = digitsColour();
    const text = black ? '' : shown === 'text' ? coverText : clock(Date.now());
    const lines = text.split('\n');
    const longest = Math.max(1, ...lines.map((l) => l.length));
    const width = screen.clientWidth || window.innerWidth;
    const height = screen.clientHeight || window.innerHeight;
    // About the display's fitting: as large as the screen allows.
    cover.style.fontSize = Math.floor(Math.min(height * 0.9 / (lines.length * 1.25), width * 0.9 / (longest * 0.72))) + 'px';
    if (cover.textContent !== text)
      cover.textContent = text;
    const ticking = shown === 'clock' || shown === 'pause';
    if (ticking && !coverTimer)
      coverTimer = window.setInterval(paintCover, 1000);
    else if (!ticking && coverTimer) {
      window.clearInterval(coverTimer);
      coverTimer = null;
    }
  }

  function applyShown(m) {
    if (typeof m.screen === 'string')
      shown = m.screen;
    if (typeof m.text === 'string')
      coverText = m.text;
    if ('screen' in m || 'text' in m) {
      body.dataset.screen = shown;
      paintCover();
    }
  }

  function applyCounters(message) {
    if ('frames' in message) {
      const frames = Number(message.frames) || 0;
      if (String(frames) !== body.dataset.frames) {
        frameSeenAt = performance.now();
        if (!stale.hidden)
          updateStale();
      }
      body.dataset.frames = String(frames);
    }
    if ('lastFrame' in message)
      lastFrameWall = typeof message.lastFrame === 'number' ? message.lastFrame : null;
    if ('layout' in message)
      body.dataset.layout = String(message.layout);
  }

  function applySnapshot(message) {
    for (const entry of elements.values())
      entry.node.remove();
    elements.clear();
    applyCounters(message);
    applyLook(message.look);
    applyWindow(message.window);
    applyElements(message.elements);
    applyShown(message);
    retryMs = RETRY_FIRST_MS;
    setState('live');
  }

  function applyChange(message) {
    applyCounters(message);
    if (message.window)
      applyWindow(message.window);
    applyElements(message.elements);
    applyShown(message);
  }

  function onMessage(event) {
    let message;
    try {
      message = JSON.parse(event.data);
    } catch (error) {
      return;
    }
    if (!message || typeof message !== 'object')
      return;
    lastMessageAt = performance.now();
    if (message.type === 'snapshot')
      applySnapshot(message);
    else if (message.type === 'change' && live)
      applyChange(message);
  }

  // A wait in milliseconds; the body's data-NAME can shorten it.
  function wait(name, fallback) {
    return Number(body.dataset[name]) || fallback;
  }

  // Every connection starts as a trial: it takes over once its snapshot
  // arrives, so a check of a quiet connection never blanks the board.
  function connect() {
    retryTimer = 0;
    if (trial)
      return;
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    let ws;
    try {
      ws = new WebSocket(scheme + '//' + location.host + '/live');
    } catch (error) {
      lost();
      return;
    }
    trial = ws;
    trialTimer = window.setTimeout(function () {
      if (trial === ws)
        trialFailed();
    }, wait('trialTimeout', TRIAL_TIMEOUT_MS));
    ws.onmessage = function (event) {
      if (ws === trial)
        takeOver(ws);
      if (ws === socket)
        onMessage(event);
    };
    ws.onclose = function () {
      if (ws === trial)
        trialFailed();
      else if (ws === socket)
        lost();
    };
  }

  function forget(ws) {
    if (!ws)
      return;
    ws.onmessage = null;
    ws.onclose = null;
    try {
      ws.close();
    } catch (error) {
      // closed already
    }
  }

  function takeOver(ws) {
    window.clearTimeout(trialTimer);
    trial = null;
    forget(socket);
    socket = ws;
  }

  // No answer on a new connection: the old one, open or not, leads nowhere
  // either (a network that dropped without closing anything).
  function trialFailed() {
    window.clearTimeout(trialTimer);
    forget(trial);
    trial = null;
    lost();
  }

  function lost() {
    forget(socket);
    socket = null;
    setState('waiting');
    if (!trial)
      scheduleRetry();
  }

  // Tries again sooner after a short outage, less often after a long one.
  function scheduleRetry() {
    if (retryTimer)
      return;
    const delay = retryMs * (0.8 + 0.4 * Math.random());
    retryMs = Math.min(retryMs * 2, RETRY_MAX_MS);
    retryTimer = window.setTimeout(connect, delay);
  }

  function retryNow() {
    if (socket || trial || !retryTimer)
      return;
    window.clearTimeout(retryTimer);
    retryMs = RETRY_FIRST_MS;
    connect();
  }

  // A live connection that has said nothing for a while is checked with a
  // new one: the server sends at every frame and a heartbeat every two
  // seconds while nothing changes; a dead network sends nothing.
  function watch() {
    if (socket && !trial && performance.now() - lastMessageAt > wait('quietAfter', QUIET_AFTER_MS))
      connect();
    updateStale();
  }

  function clock(ms) {
    const d = new Date(ms);
    const two = (n) => String(n).padStart(2, '0');
    return two(d.getHours()) + ':' + two(d.getMinutes()) + ':' + two(d.getSeconds());
  }

  // A connection that is open but quiet: say since when the device is silent.
  function updateStale() {
    const quiet = live && !overlay && performance.now() - frameSeenAt > wait('staleAfter', STALE_AFTER_MS);
    if (quiet) {
      stale.textContent = lastFrameWall === null ? 'Noch keine Daten vom Gerät'
                                                 : 'Keine neuen Daten vom Gerät seit ' + clock(lastFrameWall);
    }
    stale.hidden = !quiet;
  }

  function metaContent(name) {
    const node = document.querySelector('meta[name="' + name + '"]');
    return node ? node.getAttribute('content') || '' : '';
  }

  // A page exported for a broker (oxel-display --export-viewer) takes the
  // snapshot from <topic>/board, retained there, puts the cells retained
  // under <topic>/cells/ over it (the board follows the cells only about
  // once a second), and then follows the changes on <topic>/changes;
  // <topic>/status says when the program has gone. The client reconnects
  // by itself and starts again from the board.
  function connectBroker(url, topic) {
    const boardTopic = topic + '/board';
    const cellsPrefix = topic + '/cells/';
    const cellsTopic = cellsPrefix + '+';
    const changesTopic = topic + '/changes';
    const statusTopic = topic + '/status';
    const decoder = new TextDecoder();
    let haveBoard = false;
    // The cells' subscription is answered; its retained cells come before
    // any change that follows the answer.
    let cellsAnswered = false;
    let cellsOpen = false;
    const client = window.mqtt.connect(url, {
      clean: true,
      resubscribe: false,
      reconnectPeriod: RETRY_MAX_MS / 4,
      connectTimeout: TRIAL_TIMEOUT_MS,
    });
    client.on('connect', function () {
      haveBoard = false;
      cellsAnswered = false;
      cellsOpen = false;
      // The changes first, so none falls between the board and them; the
      // cells after the board, so they lie over it.
      client.subscribe([changesTopic, statusTopic], { qos: 0 }, function () {
        client.subscribe(boardTopic, { qos: 0 }, function () {
          cellsOpen = true;
          client.subscribe(cellsTopic, { qos: 0 }, function () {
            cellsAnswered = true;
          });
        });
      });
    });
    client.on('message', function (messageTopic, payload, packet) {
      const data = decoder.decode(payload);
      if (messageTopic === statusTopic) {
        if (data === 'offline')
          setState('waiting');
        return;
      }
      if (messageTopic.startsWith(cellsPrefix)) {
        // Only the retained ones: the live ones repeat the changes.
        if (!haveBoard || !live || !(packet && packet.retain))
          return;
        let cell;
        try {
          cell = JSON.parse(data);
        } catch (error) {
          return;
        }
        lastMessageAt = performance.now();
        applyElements([cell]);
        return;
      }
      if (messageTopic === boardTopic) {
        // One board is enough: every change after it comes on its own topic.
        if (haveBoard)
          return;
        haveBoard = true;
        client.unsubscribe(boardTopic);
      } else if (!haveBoard) {
        return;
      } else if (cellsOpen && cellsAnswered) {
        // Every retained cell is in: the changes say the rest.
        cellsOpen = false;
        client.unsubscribe(cellsTopic);
      }
      onMessage({ data: data });
    });
    client.on('close', function () {
      if (live)
        setState('waiting');
    });
  }

  window.addEventListener('resize', layoutScreen);
  body.dataset.state = 'connecting';
  body.classList.add('waiting');
  const broker = metaContent('oxel-broker');
  if (broker && window.mqtt) {
    window.setInterval(updateStale, 250);
    connectBroker(broker, metaContent('oxel-topic'));
  } else {
    window.addEventListener('online', retryNow);
    window.setInterval(watch, 250);
    connect();
  }
})();

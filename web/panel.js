// The instrument's panel on a canvas, composed from the pictures that the tool's web-assets command
// draws with the plug-in's own artwork code: the background without controls, and a sheet of frames
// for every control. The controls answer the mouse as the plug-in's editor does.

/** Where a parameter's value sits along its control's travel, as the editor's sliders map it. */
export function proportionOf(spec, value) {
  const p = Math.min(1, Math.max(0, (value - spec.minimum) / (spec.maximum - spec.minimum)));
  return spec.skew === 1 ? p : Math.pow(p, spec.skew);
}

/** The value at a place along the travel, the inverse of proportionOf. */
export function valueAt(spec, proportion) {
  const p = Math.min(1, Math.max(0, proportion));
  const q = spec.skew === 1 || p <= 0 ? p : Math.exp(Math.log(p) / spec.skew);
  return spec.minimum + (spec.maximum - spec.minimum) * q;
}

function loadImage(url) {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error(`the panel's picture ${url} did not load`));
    image.src = url;
  });
}

/** Pictures at the scale that suits the display: 2 from a pixel ratio of 1.5 on. */
function scaleFor(layout, ratio) {
  const wanted = ratio >= 1.5 ? 2 : 1;
  return layout.scales.includes(wanted) ? wanted : layout.scales[0];
}

/**
 * Builds the panel in `host` (an element it fills with a canvas and the program list).
 * sound: { values(), program(), setParameter(index, value), selectProgram(program) }.
 */
export async function createPanel(host, folder, sound) {
  const layout = await (await fetch(`${folder}/panel.json`)).json();
  const canvas = document.createElement('canvas');
  canvas.id = 'panel-canvas';
  canvas.style.width = `${layout.width}px`;
  canvas.style.height = `${layout.height}px`;
  canvas.style.touchAction = 'none';
  canvas.setAttribute('role', 'img');
  canvas.setAttribute('aria-label', 'The instrument\'s panel: drag knobs and faders, click switches and the program box');
  const list = document.createElement('ul');
  list.id = 'program-list';
  list.hidden = true;
  list.setAttribute('role', 'listbox');
  host.append(canvas, list);

  const context = canvas.getContext('2d');
  const pictures = new Map();
  let scale = 0;
  let ratio = 0;

  // Drawn in the editor's order of its children: sliders, each switch then its lamp, the rest. Where
  // two overlap, the later one is on top, for the picture and for the mouse alike.
  const order = { knob: 0, fader: 0, register: 1, slide: 2, program: 2, step: 2 };
  const controls = layout.controls.slice().sort((a, b) => order[a.kind] - order[b.kind]);
  const pressed = new Set();

  async function loadPictures() {
    ratio = window.devicePixelRatio || 1;
    const wanted = scaleFor(layout, ratio);
    if (wanted !== scale) {
      const names = [layout.background];
      for (const c of controls) {
        names.push(c.image);
        if (c.lamp) names.push(c.lamp.image);
        if (c.slot) names.push(c.slot);
      }
      const loaded = await Promise.all(names.map((n) => loadImage(`${folder}/${wanted}x/${n}`)));
      pictures.clear();
      names.forEach((n, i) => pictures.set(n, loaded[i]));
      scale = wanted;
    }
    canvas.width = Math.round(layout.width * ratio);
    canvas.height = Math.round(layout.height * ratio);
  }

  function lampLevel(c) {
    if (sound.values()[c.parameter] <= 0.5) return 0;
    return c.lampFloor !== undefined ? c.lampFloor : 1;
  }

  /** The frame a control shows for the current sound. */
  function frameOf(c) {
    const value = sound.values()[c.parameter];
    switch (c.kind) {
      case 'knob':
      case 'fader':
        return Math.round(proportionOf(layout.parameters[c.parameter], value) * (c.frames - 1));
      case 'register':
        return value > 0.5 ? 1 : pressed.has(c) ? 2 : 0;
      case 'slide':
        return value > 0.5 ? 1 : 0;
      case 'step':
        return pressed.has(c) ? 1 : 0;
      case 'program': {
        const program = sound.program();
        return program >= 0 && program < layout.programs.length ? program + 1 : 0;
      }
      default:
        return 0;
    }
  }

  function drawFrame(image, columns, bounds, frame, left = 0, width = bounds.width) {
    const w = width * scale;
    const h = bounds.height * scale;
    context.drawImage(image, (frame % columns) * w, Math.floor(frame / columns) * h, w, h,
      (bounds.x + left) * scale, bounds.y * scale, w, h);
  }

  function draw() {
    if (!scale) return;
    const f = canvas.width / (layout.width * scale);
    context.setTransform(f, 0, 0, f, 0, 0);
    context.clearRect(0, 0, layout.width * scale, layout.height * scale);
    context.drawImage(pictures.get(layout.background), 0, 0);
    for (const c of controls) {
      if (c.slot) {
        // A fader: its slot either side of the window round its cap, then the window.
        const frame = frameOf(c);
        const slot = pictures.get(c.slot);
        const left = c.offsets[frame] * scale;
        const right = left + c.window * scale;
        const x = c.bounds.x * scale;
        const y = c.bounds.y * scale;
        if (left > 0) context.drawImage(slot, 0, 0, left, slot.height, x, y, left, slot.height);
        if (right < slot.width)
          context.drawImage(slot, right, 0, slot.width - right, slot.height, x + right, y, slot.width - right, slot.height);
        drawFrame(pictures.get(c.image), c.columns, c.bounds, frame, c.offsets[frame], c.window);
        continue;
      }
      drawFrame(pictures.get(c.image), c.columns, c.bounds, frameOf(c));
      if (c.lamp) {
        const level = Math.round(lampLevel(c) * (c.lamp.frames - 1));
        drawFrame(pictures.get(c.lamp.image), c.lamp.columns, c.lamp.bounds, level);
      }
    }
  }

  // ---- the program list, as the box's pop-up menu

  layout.programs.forEach((name, i) => {
    const item = document.createElement('li');
    item.textContent = name;
    item.dataset.program = String(i);
    item.setAttribute('role', 'option');
    list.append(item);
  });

  function openList(box) {
    list.style.left = `${box.bounds.x}px`;
    list.style.top = `${box.bounds.y + box.bounds.height}px`;
    list.style.minWidth = `${box.bounds.width}px`;
    for (const item of list.children)
      item.setAttribute('aria-selected', String(Number(item.dataset.program) === sound.program()));
    list.hidden = false;
    const current = list.children[sound.program()];
    if (current) current.scrollIntoView({ block: 'nearest' });
  }

  function closeList() {
    list.hidden = true;
  }

  list.addEventListener('click', (event) => {
    const item = event.target.closest('li');
    if (!item) return;
    closeList();
    sound.selectProgram(Number(item.dataset.program));
  });
  document.addEventListener('pointerdown', (event) => {
    if (!list.hidden && !list.contains(event.target) && event.target !== canvas) closeList();
  });

  // ---- the mouse

  function inside(bounds, x, y) {
    return x >= bounds.x && y >= bounds.y && x < bounds.x + bounds.width && y < bounds.y + bounds.height;
  }

  /** The topmost control under a point of the panel; a switch takes only its cap. */
  function controlAt(x, y) {
    for (let i = controls.length - 1; i >= 0; i--) {
      const c = controls[i];
      if (c.lamp && inside(c.lamp.bounds, x, y)) return null; // lamps take clicks and do nothing
      if (!inside(c.bounds, x, y)) continue;
      if (c.hit) {
        const [l, t, r, b] = c.hit;
        const lx = x - c.bounds.x;
        const ly = y - c.bounds.y;
        if (!(lx >= l && lx < r && ly >= t && ly < b)) continue;
      }
      return c;
    }
    return null;
  }

  function point(event) {
    const box = canvas.getBoundingClientRect();
    return { x: (event.clientX - box.left) * (layout.width / box.width),
      y: (event.clientY - box.top) * (layout.height / box.height) };
  }

  let drag = null;

  canvas.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    const { x, y } = point(event);
    const c = controlAt(x, y);
    if (!c) return;
    event.preventDefault();
    canvas.setPointerCapture(event.pointerId);
    const values = sound.values();
    switch (c.kind) {
      case 'knob':
      case 'fader':
        drag = { c, x, y, from: proportionOf(layout.parameters[c.parameter], values[c.parameter]) };
        break;
      case 'register': {
        pressed.add(c);
        const nowOn = !(values[c.parameter] > 0.5);
        sound.setParameter(c.parameter, nowOn ? 1 : 0);
        if (nowOn && c.turnsOff !== undefined && sound.values()[c.turnsOff] > 0.5) sound.setParameter(c.turnsOff, 0);
        drag = { c };
        break;
      }
      case 'slide':
        sound.setParameter(c.parameter, values[c.parameter] > 0.5 ? 0 : 1);
        break;
      case 'step':
        pressed.add(c);
        drag = { c };
        break;
      case 'program':
        if (list.hidden) openList(c);
        else closeList();
        break;
      default:
        break;
    }
    draw();
  });

  canvas.addEventListener('dblclick', (event) => {
    const { x, y } = point(event);
    const c = controlAt(x, y);
    // Only the knobs the editor gives a value to return to go back on a double-click.
    if (c && (c.kind === 'knob' || c.kind === 'fader') && c.doubleClick !== null && c.doubleClick !== undefined) {
      sound.setParameter(c.parameter, c.doubleClick);
      draw();
    }
  });

  canvas.addEventListener('pointermove', (event) => {
    if (!drag || drag.from === undefined) return;
    const { x, y } = point(event);
    const c = drag.c;
    // A knob follows right and up together, a fader only right; both cover their range in dragPixels.
    const moved = c.kind === 'knob' ? (x - drag.x) + (drag.y - y) : x - drag.x;
    const spec = layout.parameters[c.parameter];
    sound.setParameter(c.parameter, valueAt(spec, drag.from + moved / c.dragPixels));
    draw();
  });

  function release(event) {
    if (!drag) return;
    const c = drag.c;
    drag = null;
    pressed.delete(c);
    if (c.kind === 'step' && event.type === 'pointerup') {
      const { x, y } = point(event);
      // A press dragged off the button and released there is abandoned.
      if (inside(c.bounds, x, y)) {
        const count = layout.programs.length;
        sound.selectProgram((((sound.program() + c.step) % count) + count) % count);
      }
    }
    draw();
  }
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());

  await loadPictures();
  draw();
  // A window moved to a display of another pixel ratio gets pictures for it.
  const watchRatio = () => {
    matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', async () => {
      await loadPictures();
      draw();
      watchRatio();
    }, { once: true });
  };
  watchRatio();

  return {
    layout,
    canvas,
    draw,
    /** The frame each control shows, by name, for the tests. */
    frames: () => Object.fromEntries(controls.map((c) => [c.name, frameOf(c)])),
    control: (name) => controls.find((c) => c.name === name),
  };
}

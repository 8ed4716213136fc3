// The instrument's panel on a canvas, composed from the pictures that the tool's web-assets command
// draws with the plug-in's own artwork code: the background without controls, and a sheet of frames
// for every control. What the mouse does to the controls, and which frame each shows, is the panel
// model's, in the engine's module: the plug-in's editor and the Windows view follow the same model.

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
 * sound: { values(), program(), setParameter(index, value), selectProgram(program) };
 * engine: the exports of the page's instance of the engine's module.
 */
export async function createPanel(host, folder, sound, engine) {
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

  // The pictures come in the model's order of its controls, which is also the order they are drawn
  // in: where two overlap, the later one is on top.
  const controls = layout.controls;
  const names = Array.from({ length: engine.qs_panel_num_controls() }, (_, i) => cString(engine.qs_panel_control_name(i)));
  if (controls.length !== names.length || controls.some((c, i) => c.name !== names[i]))
    throw new Error('the panel\'s pictures do not match its model; run the tool\'s web-assets again');

  /** Hands the model the sound as it is now, before a gesture. */
  function share() {
    new Float32Array(engine.memory.buffer, engine.qs_panel_values(), sound.values().length).set(sound.values());
    engine.qs_panel_set_program(sound.program());
  }

  /** Takes what the gesture changed: a program with its values, or single values. */
  function take() {
    const program = engine.qs_panel_program();
    if (program !== sound.program()) {
      sound.selectProgram(program);
      return;
    }
    // A copy: taking a value draws the panel, which hands the model the sound again.
    const values = new Float32Array(engine.memory.buffer, engine.qs_panel_values(), sound.values().length).slice();
    const now = sound.values().slice();
    for (let i = 0; i < values.length; i++) if (values[i] !== now[i]) sound.setParameter(i, values[i]);
  }

  function cString(pointer) {
    const bytes = new Uint8Array(engine.memory.buffer, pointer);
    let end = 0;
    while (bytes[end] !== 0) end++;
    return new TextDecoder().decode(bytes.subarray(0, end));
  }

  async function loadPictures() {
    ratio = window.devicePixelRatio || 1;
    const wanted = scaleFor(layout, ratio);
    if (wanted !== scale) {
      // Controls that look alike share a picture, which is loaded once.
      const names = new Set([layout.background]);
      for (const c of controls) {
        names.add(c.image);
        if (c.slot) names.add(c.slot);
      }
      const files = [...names];
      const loaded = await Promise.all(files.map((n) => loadImage(`${folder}/${wanted}x/${n}`)));
      pictures.clear();
      files.forEach((n, i) => pictures.set(n, loaded[i]));
      scale = wanted;
    }
    canvas.width = Math.round(layout.width * ratio);
    canvas.height = Math.round(layout.height * ratio);
  }

  /** The frame a control shows for the current sound, as the model picks it. */
  function frameOf(index) {
    share();
    return engine.qs_panel_frame(index, 0);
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
    controls.forEach((c, index) => {
      const frame = frameOf(index);
      if (c.slot) {
        // A fader: its slot either side of the window round its cap, then the window.
        const slot = pictures.get(c.slot);
        const left = c.offsets[frame] * scale;
        const right = left + c.window * scale;
        const x = c.bounds.x * scale;
        const y = c.bounds.y * scale;
        if (left > 0) context.drawImage(slot, 0, 0, left, slot.height, x, y, left, slot.height);
        if (right < slot.width)
          context.drawImage(slot, right, 0, slot.width - right, slot.height, x + right, y, slot.width - right, slot.height);
        drawFrame(pictures.get(c.image), c.columns, c.bounds, frame, c.offsets[frame], c.window);
        return;
      }
      drawFrame(pictures.get(c.image), c.columns, c.bounds, frame);
    });
  }

  // ---- the program list, as the box's pop-up menu

  for (let i = 0; i < engine.qs_num_programs(); i++) {
    const item = document.createElement('li');
    item.textContent = cString(engine.qs_panel_program_text(i));
    item.dataset.program = String(i);
    item.setAttribute('role', 'option');
    list.append(item);
  }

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
    share();
    engine.qs_panel_choose_program(Number(item.dataset.program));
    take();
    draw();
  });
  document.addEventListener('pointerdown', (event) => {
    if (!list.hidden && !list.contains(event.target) && event.target !== canvas) closeList();
  });

  // ---- the mouse

  function point(event) {
    const box = canvas.getBoundingClientRect();
    return { x: (event.clientX - box.left) * (layout.width / box.width),
      y: (event.clientY - box.top) * (layout.height / box.height) };
  }

  let pressing = false;

  canvas.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    const { x, y } = point(event);
    if (engine.qs_panel_control_at(x, y) < 0) return;
    event.preventDefault();
    canvas.setPointerCapture(event.pointerId);
    pressing = true;
    share();
    const altAlone = event.altKey && !event.shiftKey && !event.ctrlKey && !event.metaKey;
    const opensList = engine.qs_panel_press(x, y, altAlone ? 1 : 0) === 1;
    take();
    if (opensList) {
      const box = controls[engine.qs_panel_control_at(x, y)];
      if (list.hidden) openList(box);
      else closeList();
    }
    draw();
  });

  canvas.addEventListener('dblclick', (event) => {
    const { x, y } = point(event);
    share();
    engine.qs_panel_double_click(x, y);
    take();
    draw();
  });

  canvas.addEventListener('pointermove', (event) => {
    if (!pressing) return;
    const { x, y } = point(event);
    share();
    engine.qs_panel_drag(x, y);
    take();
    draw();
  });

  function release(event) {
    if (!pressing) return;
    pressing = false;
    share();
    if (event.type === 'pointerup') {
      const { x, y } = point(event);
      engine.qs_panel_release(x, y);
    } else {
      engine.qs_panel_cancel();
    }
    take();
    draw();
  }
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());

  // The wheel in notches, away from the user positive: browsers count a notch as 100 pixels or 3 lines.
  const pixelsPerNotch = { 0: 100, 1: 3, 2: 1 / 3 };
  canvas.addEventListener('wheel', (event) => {
    const { x, y } = point(event);
    const perNotch = pixelsPerNotch[event.deltaMode] || 100;
    share();
    if (engine.qs_panel_wheel(x, y, -event.deltaX / perNotch, -event.deltaY / perNotch) === 1) {
      event.preventDefault();
      take();
      draw();
    }
  }, { passive: false });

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
    frames: () => Object.fromEntries(controls.map((c, i) => [c.name, frameOf(i)])),
    control: (name) => controls.find((c) => c.name === name),
  };
}

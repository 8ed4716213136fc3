// The page's main thread: loads the engine's module, holds the sound's parameter values, starts the
// audio on the first click and turns Web MIDI, the computer keyboard and the on-screen keys into MIDI
// for the worklet.

import { createPanel } from './panel.js';

const moduleUrl = 'quorvel-strings.wasm';
const workletUrl = 'worklet.js';

/** Answers a module's system imports with nothing; it needs none of them while it plays. */
function stubImports(module) {
  const imports = {};
  for (const entry of WebAssembly.Module.imports(module)) {
    if (entry.kind !== 'function') continue;
    imports[entry.module] = imports[entry.module] || {};
    imports[entry.module][entry.name] = () => 0;
  }
  return imports;
}

function readString(memory, pointer) {
  const bytes = new Uint8Array(memory.buffer, pointer);
  let end = 0;
  while (bytes[end] !== 0) end++;
  return new TextDecoder().decode(bytes.subarray(0, end));
}

/** The parameter table and the factory programs, read from the engine's own module. */
function readTables(instance) {
  const e = instance.exports;
  if (e._initialize) e._initialize();
  const parameters = [];
  for (let i = 0; i < e.qs_num_parameters(); i++) {
    parameters.push({
      id: readString(e.memory, e.qs_parameter_id(i)),
      minimum: e.qs_parameter_minimum(i),
      maximum: e.qs_parameter_maximum(i),
    });
  }
  const programs = [];
  for (let p = 0; p < e.qs_num_programs(); p++) {
    const values = parameters.map((_, i) => e.qs_program_value(p, i));
    programs.push({ values });
  }
  return { parameters, programs };
}

const state = {
  module: null,
  instance: null,
  tables: null,
  values: [],
  program: 0,
  tuning: null,
  dividerName: '',
  context: null,
  node: null,
  analyser: null,
  octave: 3,
};

function send(message) {
  if (state.node) state.node.port.postMessage(message);
}

/** MIDI for the engine: note on and off and the controllers it reads (120, 123), on any channel. */
function sendMidi(data) {
  const status = data[0] & 0xf0;
  const wanted = status === 0x80 || status === 0x90 || (status === 0xb0 && (data[1] === 120 || data[1] === 123));
  if (wanted && data.length >= 3) send({ type: 'midi', data: [data[0], data[1], data[2]] });
}

function noteOn(note) {
  if (note >= 0 && note <= 127) sendMidi([0x90, note, 100]);
  setKeyShown(note, true);
}

function noteOff(note) {
  if (note >= 0 && note <= 127) sendMidi([0x80, note, 0]);
  setKeyShown(note, false);
}

// ---- the sound kept across reloads

// Kept as the state file the plug-ins would save for it, values, program and tuning, and read back
// with their rules: the page has no reader of its own.
const storageKey = 'quorvel-strings-81.state';

/** Writes the current sound as a state file into the browser's storage (where it may: a private
    window or a full quota keeps nothing, and the page plays on). */
function keepSound() {
  try {
    const bytes = exportState();
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    localStorage.setItem(storageKey, btoa(text));
  } catch (error) {
    // Nothing kept; nothing else depends on it.
  }
}

/** Restores the kept state file as an imported one is restored. False when none is kept or the
    plug-ins would refuse it. */
function restoreSound() {
  let bytes;
  try {
    const text = localStorage.getItem(storageKey);
    if (text === null) return false;
    bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  } catch (error) {
    return false;
  }
  return importState(bytes) === '';
}

// ---- state files and tunings, read and written by the plug-ins' own code in the module

function moduleBytes(pointer, length) {
  return new Uint8Array(state.instance.exports.memory.buffer, pointer, length);
}

/** The sound's values where the module reads them for a save or a restore. */
function moduleValues() {
  const e = state.instance.exports;
  return new Float32Array(e.memory.buffer, e.qs_state_values(), state.tables.parameters.length);
}

/** The current sound as a state file that the plug-ins, the standalone application and the tool load:
    the bytes the plug-ins save for the same values, program and tuning. */
function exportState() {
  const e = state.instance.exports;
  moduleValues().set(state.values);
  const size = e.qs_state_save(state.program);
  return moduleBytes(e.qs_state_saved(), size).slice();
}

function stateStatus(text, problem) {
  const line = document.getElementById('state-status');
  line.textContent = text;
  line.classList.toggle('problem', Boolean(problem));
}

/** Imports a state file's bytes as the plug-ins restore one (their checks, values, program and
    tuning); returns the reason it is refused, or an empty string when the sound is taken. */
function importState(bytes) {
  const e = state.instance.exports;
  const capacity = e.qs_state_capacity();
  if (bytes.length > capacity) return `it is larger than the ${capacity} bytes such a file may have`;
  moduleBytes(e.qs_state_buffer(), bytes.length).set(bytes);
  moduleValues().set(state.values);
  const problem = readString(e.memory, e.qs_state_restore(bytes.length));
  if (problem) return problem;
  takeSound(e.qs_state_program(), Array.from(moduleValues()));
  takeTuning();
  const tuningProblem = readString(e.memory, e.qs_state_tuning_problem());
  if (tuningProblem) tuningStatus(`The state's tuning cannot be played, so the divider tuning plays: ${tuningProblem}`, true);
  return '';
}

/** The tuning in force in the module: its name and the twelve top-octave frequencies the engine plays. */
function moduleTuning() {
  const e = state.instance.exports;
  return {
    name: readString(e.memory, e.qs_tuning_name()),
    divider: e.qs_tuning_is_divider() === 1,
    frequencies: Array.from(new Float64Array(e.memory.buffer, e.qs_tuning_frequencies(), 12)),
    mapped: e.qs_tuning_mapped(),
  };
}

/** Plays the module's tuning from the worklet's next quantum on, shows its name and keeps it with
    the sound. */
function takeTuning() {
  state.tuning = moduleTuning();
  send({ type: 'tuning', frequencies: state.tuning.frequencies, mapped: state.tuning.mapped });
  document.getElementById('tuning-name').textContent = state.tuning.name;
  keepSound();
}

function tuningStatus(text, problem) {
  const line = document.getElementById('tuning-status');
  line.textContent = text;
  line.classList.toggle('problem', Boolean(problem));
}

/** Loads a scale (kind 'scale') or a keyboard mapping for the scale in force, as the plug-ins' tuning
    menu does; returns the reason it is refused, or an empty string. */
async function loadTuningFile(file, kind) {
  const e = state.instance.exports;
  let text;
  try {
    // One byte more than a tuning file may have, so that an outsized one is refused by its size.
    text = new Uint8Array(await file.slice(0, e.qs_tuning_file_capacity()).arrayBuffer());
  } catch (error) {
    return `${file.name}: cannot be read (${error.message})`;
  }
  const name = new TextEncoder().encode(file.name).subarray(0, e.qs_tuning_file_name_capacity());
  moduleBytes(e.qs_tuning_file_name(), name.length).set(name);
  moduleBytes(e.qs_tuning_file_text(), text.length).set(text);
  const load = kind === 'scale' ? e.qs_tuning_load_scale : e.qs_tuning_load_mapping;
  const problem = readString(e.memory, load(name.length, text.length));
  if (!problem) takeTuning();
  return problem;
}

async function chooseTuningFile(file, kind) {
  if (!file) return;
  const problem = await loadTuningFile(file, kind);
  if (problem) tuningStatus(`Tuning not loaded: ${problem}`, true);
  else tuningStatus(`Loaded "${file.name}".`);
}

function chooseDividerTuning() {
  state.instance.exports.qs_tuning_reset();
  takeTuning();
  tuningStatus('');
}

// The panel's right-click menu, as the plug-in's editor has it: load a scale, load a mapping for it,
// the divider tuning, and the tuning in force.
function showTuningMenu(event) {
  event.preventDefault();
  const menu = document.getElementById('tuning-menu');
  menu.textContent = '';
  const item = (text, action, { enabled = true, ticked = false } = {}) => {
    const entry = document.createElement('li');
    entry.textContent = text;
    entry.setAttribute('role', 'menuitem');
    if (ticked) entry.setAttribute('aria-checked', 'true');
    if (!enabled) entry.setAttribute('aria-disabled', 'true');
    else entry.addEventListener('click', () => { hideTuningMenu(); action(); });
    menu.append(entry);
  };
  item('Load Scale (.scl)...', () => document.getElementById('scale-file').click());
  item('Load Keyboard Mapping (.kbm)...', () => document.getElementById('mapping-file').click(),
    { enabled: !state.tuning.divider });
  menu.append(document.createElement('hr'));
  item(state.dividerName, chooseDividerTuning, { ticked: state.tuning.divider });
  if (!state.tuning.divider) item(state.tuning.name, () => {}, { ticked: true });
  const host = document.getElementById('controls').getBoundingClientRect();
  menu.style.left = `${event.clientX - host.left}px`;
  menu.style.top = `${event.clientY - host.top}px`;
  menu.hidden = false;
}

function hideTuningMenu() {
  document.getElementById('tuning-menu').hidden = true;
}

async function importFile(file) {
  if (!file) return;
  const capacity = state.instance.exports.qs_state_capacity();
  // A file beyond the limit is refused by its size, unread.
  const problem = file.size > capacity ? `it is larger than the ${capacity} bytes such a file may have`
    : importState(new Uint8Array(await file.arrayBuffer()));
  if (problem) stateStatus(`"${file.name}" was not imported: ${problem}.`, true);
  else stateStatus(`Imported "${file.name}".`);
}

function downloadState() {
  const blob = new Blob([exportState()], { type: 'application/octet-stream' });
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = 'Quorvel Strings 81.state';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  stateStatus('Exported the sound as a state file.');
}

// ---- parameters and programs

/** A value held inside its parameter's range. */
function clamp(spec, value) {
  return Math.min(spec.maximum, Math.max(spec.minimum, value));
}

/** Plays a whole sound: a program number and every parameter's value, shown and kept. */
function takeSound(program, values) {
  state.program = program;
  state.values = values;
  send({ type: 'parameters', values: state.values });
  showValues();
  keepSound();
}

/** Sets one parameter's plain value, clamped into its range; a value that is no number (a NaN or an
    infinity) leaves the parameter as it was, so what the page shows, keeps and exports is what plays. */
function setParameter(index, value) {
  if (!Number.isFinite(value) || !state.tables.parameters[index]) return;
  const clamped = clamp(state.tables.parameters[index], value);
  state.values[index] = clamped;
  send({ type: 'parameter', index, value: clamped });
  showValues();
  keepSound();
}

function selectProgram(program) {
  if (!(program >= 0 && program < state.tables.programs.length)) return;
  takeSound(program, state.tables.programs[program].values.slice());
}

let panel = null;

function showValues() {
  if (panel) panel.draw();
}

// ---- audio

async function startAudio() {
  if (state.context || !state.module) return;
  const overlay = document.getElementById('start');
  document.getElementById('start-text').textContent = 'Starting…';
  const context = new AudioContext({ latencyHint: 'interactive' });
  state.context = context;
  await context.audioWorklet.addModule(workletUrl);
  const node = new AudioWorkletNode(context, 'quorvel-strings', {
    numberOfInputs: 0,
    numberOfOutputs: 1,
    outputChannelCount: [2],
    processorOptions: { module: state.module, parameters: state.values, tuning: state.tuning },
  });
  const analyser = context.createAnalyser();
  analyser.fftSize = 2048;
  node.connect(analyser);
  analyser.connect(context.destination);
  state.node = node;
  state.analyser = analyser;
  await context.resume();
  overlay.classList.add('hidden');
  startMidi();
}

/** The largest magnitude in the output's latest 2048 samples. */
function outputLevel() {
  if (!state.analyser) return 0;
  const samples = new Float32Array(state.analyser.fftSize);
  state.analyser.getFloatTimeDomainData(samples);
  let peak = 0;
  for (const s of samples) peak = Math.max(peak, Math.abs(s));
  return peak;
}

/** Renders a timed sequence through the worklet offline: the same quanta the live page plays. */
async function renderOffline({ rate, length, parameters, midi, changes, tuning }) {
  const context = new OfflineAudioContext(2, length, rate);
  await context.audioWorklet.addModule(workletUrl);
  const node = new AudioWorkletNode(context, 'quorvel-strings', {
    numberOfInputs: 0,
    numberOfOutputs: 1,
    outputChannelCount: [2],
    processorOptions: {
      module: state.module,
      parameters: parameters || state.values,
      tuning: tuning || state.tuning,
      schedule: { midi: midi || [], parameters: changes || [] },
    },
  });
  node.connect(context.destination);
  const buffer = await context.startRendering();
  return [buffer.getChannelData(0), buffer.getChannelData(1)];
}

// ---- Web MIDI

function midiStatus(text, problem) {
  const line = document.getElementById('midi-status');
  line.textContent = text;
  line.classList.toggle('problem', Boolean(problem));
}

async function startMidi() {
  if (!navigator.requestMIDIAccess) {
    midiStatus('MIDI: this browser has no Web MIDI. Play with the computer keyboard or the keys above, ' +
      'or open the page in a browser that has it (Chrome, Edge, Opera or Firefox).', true);
    return;
  }
  let access;
  try {
    access = await navigator.requestMIDIAccess();
  } catch (error) {
    midiStatus('MIDI: access was refused. Allow MIDI devices for this site in the browser\'s site ' +
      'settings (the icon beside the address) and reload the page; the computer keyboard and the keys ' +
      'above play meanwhile.', true);
    return;
  }
  // Every input, and every one plugged in later: onstatechange comes with each change.
  const attach = () => {
    const names = [];
    for (const input of access.inputs.values()) {
      input.onmidimessage = (event) => sendMidi(event.data);
      if (input.state !== 'disconnected') names.push(input.name || 'MIDI input');
    }
    midiStatus(names.length ? `MIDI: playing from ${names.join(', ')}.`
      : 'MIDI: no input connected; plug one in and it plays at once.');
  };
  access.onstatechange = attach;
  attach();
}

// ---- computer keyboard

// Two rows laid out as piano keys: the lower from Z (white) and S (black), the upper an octave up
// from Q (white) and 2 (black). Codes name the keys' places, whatever the layout prints on them.
const keyOffsets = {
  KeyZ: 0, KeyS: 1, KeyX: 2, KeyD: 3, KeyC: 4, KeyV: 5, KeyG: 6, KeyB: 7, KeyH: 8, KeyN: 9, KeyJ: 10, KeyM: 11,
  Comma: 12, KeyL: 13, Period: 14, Semicolon: 15, Slash: 16,
  KeyQ: 12, Digit2: 13, KeyW: 14, Digit3: 15, KeyE: 16, KeyR: 17, Digit5: 18, KeyT: 19, Digit6: 20, KeyY: 21,
  Digit7: 22, KeyU: 23, KeyI: 24, Digit9: 25, KeyO: 26, Digit0: 27, KeyP: 28,
};
const heldKeys = new Map();
const minOctave = 0;
const maxOctave = 8;

function lowestNote() {
  return 12 * (state.octave + 1);
}

function showOctave() {
  document.getElementById('octave').textContent = `C${state.octave}`;
  buildKeyboard();
}

function onKeyDown(event) {
  if (event.ctrlKey || event.metaKey || event.altKey) return;
  if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) return;
  if (event.code === 'Minus' || event.code === 'Equal') {
    state.octave = Math.min(maxOctave, Math.max(minOctave, state.octave + (event.code === 'Equal' ? 1 : -1)));
    showOctave();
    event.preventDefault();
    return;
  }
  const offset = keyOffsets[event.code];
  if (offset === undefined) return;
  event.preventDefault();
  if (event.repeat || heldKeys.has(event.code)) return;
  startAudio();
  const note = lowestNote() + offset;
  heldKeys.set(event.code, note);
  noteOn(note);
}

function onKeyUp(event) {
  const note = heldKeys.get(event.code);
  if (note === undefined) return;
  heldKeys.delete(event.code);
  noteOff(note);
}

function releaseAllKeys() {
  for (const note of heldKeys.values()) noteOff(note);
  heldKeys.clear();
  for (const note of pointerNotes.values()) noteOff(note);
  pointerNotes.clear();
}

// ---- on-screen keyboard

const pointerNotes = new Map();
const shownKeys = new Map();
const screenOctaves = 3;

function isBlack(note) {
  return [1, 3, 6, 8, 10].includes(note % 12);
}

function buildKeyboard() {
  const box = document.getElementById('keyboard');
  box.textContent = '';
  shownKeys.clear();
  const first = lowestNote();
  const last = first + 12 * screenOctaves;
  let whites = 0;
  for (let note = first; note <= last; note++) if (!isBlack(note)) whites++;
  const width = 100 / whites;
  let white = 0;
  for (let note = first; note <= last; note++) {
    const key = document.createElement('div');
    key.className = `key ${isBlack(note) ? 'black' : 'white'}`;
    key.dataset.note = String(note);
    if (isBlack(note)) {
      key.style.left = `${(white - 0.3) * width}%`;
      key.style.width = `${0.6 * width}%`;
    } else {
      key.style.left = `${white * width}%`;
      key.style.width = `${width}%`;
      white++;
    }
    if (note % 12 === 0) {
      const label = document.createElement('span');
      label.className = 'label';
      label.textContent = `C${note / 12 - 1}`;
      key.append(label);
    }
    box.append(key);
    shownKeys.set(note, key);
  }
}

function setKeyShown(note, down) {
  const key = shownKeys.get(note);
  if (key) key.classList.toggle('down', down);
}

function noteAt(x, y) {
  const element = document.elementFromPoint(x, y);
  const key = element && element.closest ? element.closest('.key') : null;
  return key ? Number(key.dataset.note) : undefined;
}

// Each pointer (a mouse, each finger of a touch) plays its own key while its buttons are held, and
// moves to the key under it as it slides.
function onPointer(event) {
  const held = event.buttons !== 0 && event.type !== 'pointerup' && event.type !== 'pointercancel';
  const note = held ? noteAt(event.clientX, event.clientY) : undefined;
  const current = pointerNotes.get(event.pointerId);
  if (note === current) return;
  if (current !== undefined) noteOff(current);
  if (note === undefined) {
    pointerNotes.delete(event.pointerId);
    return;
  }
  pointerNotes.set(event.pointerId, note);
  noteOn(note);
}

// ---- start-up

async function load() {
  const startText = document.getElementById('start-text');
  try {
    state.module = await WebAssembly.compileStreaming(fetch(moduleUrl));
  } catch (error) {
    startText.textContent = 'The instrument could not load: this browser needs WebAssembly with SIMD.';
    throw error;
  }
  const instance = await WebAssembly.instantiate(state.module, stubImports(state.module));
  state.instance = instance;
  state.tables = readTables(instance);
  state.tuning = moduleTuning();
  state.dividerName = state.tuning.name;
  document.getElementById('tuning-name').textContent = state.tuning.name;
  // Program 0 until the kept sound says otherwise; a kept state mentions every parameter, and one
  // that does not keeps these values, as a plug-in keeps its own.
  state.values = state.tables.programs[0].values.slice();
  if (!restoreSound()) selectProgram(0);
  panel = await createPanel(document.getElementById('controls'), 'panel', {
    values: () => state.values,
    program: () => state.program,
    setParameter,
    selectProgram,
  }, instance.exports);
  showOctave();
  startText.textContent = 'Click to start';
}

const overlay = document.getElementById('start');
overlay.addEventListener('click', () => startAudio());
overlay.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' || event.key === ' ') startAudio();
});
document.getElementById('export').addEventListener('click', downloadState);
const importInput = document.getElementById('import');
importInput.addEventListener('change', () => {
  importFile(importInput.files[0]);
  importInput.value = '';
});
for (const [id, kind] of [['scale-file', 'scale'], ['mapping-file', 'mapping']]) {
  const input = document.getElementById(id);
  input.addEventListener('change', () => {
    chooseTuningFile(input.files[0], kind);
    input.value = '';
  });
}
document.getElementById('controls').addEventListener('contextmenu', showTuningMenu);
window.addEventListener('pointerdown', (event) => {
  if (!event.target.closest || !event.target.closest('#tuning-menu')) hideTuningMenu();
});
window.addEventListener('keydown', onKeyDown);
window.addEventListener('keyup', onKeyUp);
window.addEventListener('blur', releaseAllKeys);
const keyboard = document.getElementById('keyboard');
keyboard.addEventListener('pointerdown', (event) => {
  // A touch captures its pointer to the key it began on; released, it reaches the keys it slides to.
  if (keyboard.hasPointerCapture(event.pointerId)) keyboard.releasePointerCapture(event.pointerId);
  if (event.target.hasPointerCapture?.(event.pointerId)) event.target.releasePointerCapture(event.pointerId);
  startAudio();
  onPointer(event);
  event.preventDefault();
});
keyboard.addEventListener('pointermove', onPointer);
// A pointer lifted or lost anywhere ends its key, on the keyboard or off it.
window.addEventListener('pointerup', onPointer);
window.addEventListener('pointercancel', onPointer);
keyboard.addEventListener('pointerleave', (event) => {
  const current = pointerNotes.get(event.pointerId);
  if (current === undefined) return;
  pointerNotes.delete(event.pointerId);
  noteOff(current);
});

// What the browser tests read and drive.
window.quorvel = {
  ready: load(),
  state,
  outputLevel,
  renderOffline,
  setParameter,
  selectProgram,
  noteOn,
  noteOff,
  exportState,
  importState,
  loadTuningFile,
  chooseDividerTuning,
  panel: () => panel,
};

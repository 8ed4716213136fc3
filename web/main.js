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

const storageKey = 'quorvel-strings-81.sound';

/** Writes the current program and values into the browser's storage (where it may: a private window
    or a full quota keeps nothing, and the page plays on). */
function keepSound() {
  try {
    const values = {};
    state.tables.parameters.forEach((spec, i) => { values[spec.id] = state.values[i]; });
    localStorage.setItem(storageKey, JSON.stringify({ program: state.program, values }));
  } catch (error) {
    // Nothing kept; nothing else depends on it.
  }
}

/** The kept sound, read as anything from outside is: a parameter it does not name keeps its program
    value, values are clamped into their ranges and anything else is ignored. False when none is kept. */
function restoreSound() {
  let kept;
  try {
    const text = localStorage.getItem(storageKey);
    if (text === null || text.length > 65536) return false;
    kept = JSON.parse(text);
  } catch (error) {
    return false;
  }
  if (typeof kept !== 'object' || kept === null) return false;
  const program = Number.isInteger(kept.program) && kept.program >= 0 && kept.program < state.tables.programs.length
    ? kept.program : 0;
  state.program = program;
  state.values = state.tables.programs[program].values.slice();
  const values = typeof kept.values === 'object' && kept.values !== null ? kept.values : {};
  state.tables.parameters.forEach((spec, i) => {
    const value = values[spec.id];
    if (typeof value === 'number' && Number.isFinite(value))
      state.values[i] = clamp(spec, value);
  });
  send({ type: 'parameters', values: state.values });
  showValues();
  return true;
}

// ---- state files, to and from the plug-ins

// The root of the plug-ins' saved state, and the wrapping every state file has: a magic number and
// the text's length (with its zero byte), both little-endian, the text and a zero byte.
const stateRoot = 'QuorvelStrings81';
const stateMagic = 0x21324356;

/** The current sound as a state file that the plug-ins, the standalone application and the tool load. */
function exportState() {
  const lines = [`<?xml version="1.0" encoding="UTF-8"?>`, '', `<${stateRoot} program="${state.program}">`];
  state.tables.parameters.forEach((spec, i) => lines.push(`  <PARAM id="${spec.id}" value="${state.values[i]}"/>`));
  lines.push(`</${stateRoot}>`, '');
  const text = new TextEncoder().encode(lines.join('\n'));
  const bytes = new Uint8Array(8 + text.length + 1);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, stateMagic, true);
  view.setUint32(4, text.length + 1, true);
  bytes.set(text, 8);
  return bytes;
}

function stateStatus(text, problem) {
  const line = document.getElementById('state-status');
  line.textContent = text;
  line.classList.toggle('problem', Boolean(problem));
}

/** Reads an attribute's text with the plug-ins' own reader of numbers (or, integer, of programs). */
function readAttribute(exports, text, integer) {
  const utf8 = new TextEncoder().encode(text);
  const length = Math.min(utf8.length, exports.qs_state_capacity());
  new Uint8Array(exports.memory.buffer, exports.qs_state_buffer(), length).set(utf8.subarray(0, length));
  return integer ? exports.qs_read_integer(length) : exports.qs_read_number(length);
}

/** Imports a state file's bytes with the plug-ins' limits and checks (compiled into the module);
    returns the reason it is refused, or an empty string when the sound is taken. */
function importState(bytes) {
  const e = state.instance.exports;
  const capacity = e.qs_state_capacity();
  if (bytes.length > capacity) return `it is larger than the ${capacity} bytes such a file may have`;
  new Uint8Array(e.memory.buffer, e.qs_state_buffer(), bytes.length).set(bytes);
  const problem = readString(e.memory, e.qs_check_state(bytes.length));
  if (problem) return problem;
  const text = new TextDecoder().decode(bytes.subarray(8, 8 + e.qs_state_text_length()));
  const documentRead = new DOMParser().parseFromString(text, 'application/xml');
  if (documentRead.getElementsByTagName('parsererror').length > 0) return 'not an XML document';
  const root = documentRead.documentElement;
  if (root.tagName.toLowerCase() !== stateRoot.toLowerCase())
    return `document is <${root.tagName}>, not <${stateRoot}>`;
  // As the plug-ins restore: every named parameter's value read as a number (no number is 0) and
  // kept in its range; a parameter the document does not name keeps its value.
  const values = state.values.slice();
  for (const child of root.children) {
    const index = state.tables.parameters.findIndex((spec) => spec.id === child.getAttribute('id'));
    if (index < 0 || !child.hasAttribute('value')) continue;
    const spec = state.tables.parameters[index];
    const value = readAttribute(e, child.getAttribute('value'), false);
    values[index] = Number.isNaN(value) ? 0 : clamp(spec, value);
  }
  const program = readAttribute(e, root.hasAttribute('program') ? root.getAttribute('program') : '0', true);
  takeSound(program >= 0 && program < state.tables.programs.length ? program : 0, values);
  return '';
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
    processorOptions: { module: state.module, parameters: state.values },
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
async function renderOffline({ rate, length, parameters, midi, changes }) {
  const context = new OfflineAudioContext(2, length, rate);
  await context.audioWorklet.addModule(workletUrl);
  const node = new AudioWorkletNode(context, 'quorvel-strings', {
    numberOfInputs: 0,
    numberOfOutputs: 1,
    outputChannelCount: [2],
    processorOptions: {
      module: state.module,
      parameters: parameters || state.values,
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
  if (!restoreSound()) selectProgram(0);
  panel = await createPanel(document.getElementById('controls'), 'panel', {
    values: () => state.values,
    program: () => state.program,
    setParameter,
    selectProgram,
  });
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
  panel: () => panel,
};

// The instrument's audio worklet: runs the engine's WebAssembly module on the browser's audio
// thread, one 128-sample quantum at a time. The module arrives compiled, once, with the node's
// options; every buffer lives in the module's memory, sized when it starts, so that playing
// allocates nothing.

/** Live MIDI messages that may wait for a quantum: a burst of this many is played whole, spread
    over quanta of the module's own number of events. */
const liveCapacity = 16384;

class QuorvelStringsProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { module, parameters, schedule, tuning } = options.processorOptions;
    // The module is built to need nothing from outside while it plays; its few system imports (an
    // exit, a write to a console) are answered with nothing.
    const imports = {};
    for (const entry of WebAssembly.Module.imports(module)) {
      if (entry.kind !== 'function') continue;
      imports[entry.module] = imports[entry.module] || {};
      imports[entry.module][entry.name] = () => 0;
    }
    const instance = new WebAssembly.Instance(module, imports);
    const e = instance.exports;
    if (e._initialize) e._initialize();
    e.qs_create(sampleRate);
    this.exports = e;
    const memory = e.memory.buffer;
    this.maxEvents = e.qs_max_events();
    this.parameters = new Float32Array(memory, e.qs_parameters(), e.qs_num_parameters());
    if (parameters) for (let i = 0; i < parameters.length; i++) this.setParameter(i, parameters[i]);
    this.queuePositions = new Int32Array(memory, e.qs_queue(), this.maxEvents * 2);
    this.queueBytes = new Uint8Array(memory, e.qs_queue(), this.maxEvents * 8);
    this.left = new Float32Array(memory, e.qs_left(), 128);
    this.right = new Float32Array(memory, e.qs_right(), 128);
    this.tuningSlot = new Float64Array(memory, e.qs_tuning_slot(), 12);
    if (tuning) this.tune(tuning);

    // Messages from the main thread wait here, in a ring, until a quantum plays them at its start. A
    // quantum takes up to maxEvents; the rest wait for the next ones. A burst beyond the ring's room
    // loses its note-ons, but not its releases: those are marked per key (and all notes off once)
    // and played when the ring has emptied, so no note is ever left sounding. Until then everything
    // else goes the same way, so that nothing overtakes what arrived before it.
    this.pending = new Uint8Array(liveCapacity * 3);
    this.pendingFirst = 0;
    this.pendingCount = 0;
    this.overflowing = false;
    this.releasesDue = new Uint8Array(128);
    this.allReleaseDue = false;

    // A timed sequence (for renders that must match the native tool's): MIDI at sample frames, and
    // parameter values applied before the first quantum that starts at or after their frame.
    this.schedule = schedule || { midi: [], parameters: [] };
    this.nextMidi = 0;
    this.nextParameter = 0;

    this.port.onmessage = (event) => this.receive(event.data);
  }

  receive(message) {
    if (message.type === 'midi') {
      this.take(message.data[0], message.data[1] || 0, message.data[2] || 0);
    } else if (message.type === 'parameter') {
      this.setParameter(message.index, message.value);
    } else if (message.type === 'tuning') {
      this.tune(message);
    } else if (message.type === 'parameters') {
      for (let i = 0; i < message.values.length; i++) this.setParameter(i, message.values[i]);
    }
  }

  /** Plays a tuning's twelve top-octave frequencies (the page's module reads the files) from the next quantum. */
  tune({ frequencies, mapped }) {
    if (!Array.isArray(frequencies) || frequencies.length !== 12 || !frequencies.every(Number.isFinite)) return;
    this.tuningSlot.set(frequencies);
    this.exports.qs_apply_tuning(mapped);
  }

  /** The one way a value reaches the engine: a value that is no number leaves the parameter as it
      was, as the plug-ins' parameters do. */
  setParameter(index, value) {
    if (index >= 0 && index < this.parameters.length && Number.isFinite(value)) this.parameters[index] = value;
  }

  /** A live message: into the ring while it has room, past that as a release marked for later. */
  take(b0, b1, b2) {
    if (!this.overflowing && this.pendingCount < liveCapacity) {
      const at = ((this.pendingFirst + this.pendingCount) % liveCapacity) * 3;
      this.pending[at] = b0;
      this.pending[at + 1] = b1;
      this.pending[at + 2] = b2;
      this.pendingCount++;
      return;
    }
    this.overflowing = true;
    const status = b0 & 0xf0;
    if (status === 0x80 || (status === 0x90 && b2 === 0)) this.releasesDue[b1 & 0x7f] = 1;
    else if (status === 0xb0 && (b1 === 120 || b1 === 123)) this.allReleaseDue = true;
  }

  /** Moves waiting messages into the engine's queue from place count on; returns the new count. */
  queueWaiting(count) {
    while (this.pendingCount > 0 && count < this.maxEvents) {
      const at = this.pendingFirst * 3;
      this.queue(count++, 0, this.pending[at], this.pending[at + 1], this.pending[at + 2]);
      this.pendingFirst = (this.pendingFirst + 1) % liveCapacity;
      this.pendingCount--;
    }
    if (!this.overflowing || this.pendingCount > 0) return count;
    if (this.allReleaseDue && count < this.maxEvents) {
      this.queue(count++, 0, 0xb0, 123, 0);
      this.allReleaseDue = false;
    }
    for (let key = 0; key < 128 && count < this.maxEvents; key++) {
      if (this.releasesDue[key] === 0) continue;
      this.queue(count++, 0, 0x80, key, 0);
      this.releasesDue[key] = 0;
    }
    this.overflowing = this.allReleaseDue || this.releasesDue.indexOf(1) >= 0;
    return count;
  }

  queue(count, position, b0, b1, b2) {
    const at = count * 8;
    this.queuePositions[count * 2] = position;
    this.queueBytes[at + 4] = b0;
    this.queueBytes[at + 5] = b1;
    this.queueBytes[at + 6] = b2;
  }

  process(inputs, outputs) {
    const output = outputs[0];
    const n = output[0].length;
    const start = currentFrame;

    const timed = this.schedule.parameters;
    while (this.nextParameter < timed.length && timed[this.nextParameter].frame <= start) {
      const change = timed[this.nextParameter++];
      this.setParameter(change.index, change.value);
    }

    let count = this.queueWaiting(0);
    // Timed events that do not fit play at the start of the next quantum.
    const midi = this.schedule.midi;
    while (this.nextMidi < midi.length && midi[this.nextMidi].frame < start + n && count < this.maxEvents) {
      const event = midi[this.nextMidi++];
      this.queue(count++, Math.max(0, event.frame - start), event.data[0], event.data[1], event.data[2]);
    }

    this.exports.qs_process(n, count);
    output[0].set(n === 128 ? this.left : this.left.subarray(0, n));
    if (output.length > 1) output[1].set(n === 128 ? this.right : this.right.subarray(0, n));
    return true;
  }
}

registerProcessor('quorvel-strings', QuorvelStringsProcessor);

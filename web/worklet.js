// The instrument's audio worklet: runs the engine's WebAssembly module on the browser's audio
// thread, one 128-sample quantum at a time. The module arrives compiled, once, with the node's
// options; every buffer lives in the module's memory, sized when it starts, so that playing
// allocates nothing.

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
    if (parameters) this.parameters.set(parameters);
    this.queuePositions = new Int32Array(memory, e.qs_queue(), this.maxEvents * 2);
    this.queueBytes = new Uint8Array(memory, e.qs_queue(), this.maxEvents * 8);
    this.left = new Float32Array(memory, e.qs_left(), 128);
    this.right = new Float32Array(memory, e.qs_right(), 128);
    this.tuningSlot = new Float64Array(memory, e.qs_tuning_slot(), 12);
    if (tuning) this.tune(tuning);

    // Messages from the main thread wait here until the next quantum, which plays them at its start.
    this.live = new Uint8Array(this.maxEvents * 3);
    this.liveCount = 0;

    // A timed sequence (for renders that must match the native tool's): MIDI at sample frames, and
    // parameter values applied before the first quantum that starts at or after their frame.
    this.schedule = schedule || { midi: [], parameters: [] };
    this.nextMidi = 0;
    this.nextParameter = 0;

    this.port.onmessage = (event) => this.receive(event.data);
  }

  receive(message) {
    if (message.type === 'midi') {
      if (this.liveCount < this.maxEvents) {
        const at = this.liveCount * 3;
        this.live[at] = message.data[0];
        this.live[at + 1] = message.data[1] || 0;
        this.live[at + 2] = message.data[2] || 0;
        this.liveCount++;
      }
    } else if (message.type === 'parameter') {
      if (message.index >= 0 && message.index < this.parameters.length && Number.isFinite(message.value))
        this.parameters[message.index] = message.value;
    } else if (message.type === 'tuning') {
      this.tune(message);
    } else if (message.type === 'parameters') {
      for (let i = 0; i < this.parameters.length && i < message.values.length; i++)
        if (Number.isFinite(message.values[i])) this.parameters[i] = message.values[i];
    }
  }

  /** Plays a tuning's twelve top-octave frequencies (the page's module reads the files) from the next quantum. */
  tune({ frequencies, mapped }) {
    if (!Array.isArray(frequencies) || frequencies.length !== 12 || !frequencies.every(Number.isFinite)) return;
    this.tuningSlot.set(frequencies);
    this.exports.qs_apply_tuning(mapped);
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
      this.parameters[change.index] = change.value;
    }

    let count = 0;
    for (let i = 0; i < this.liveCount && count < this.maxEvents; i++, count++)
      this.queue(count, 0, this.live[i * 3], this.live[i * 3 + 1], this.live[i * 3 + 2]);
    this.liveCount = 0;
    const midi = this.schedule.midi;
    while (this.nextMidi < midi.length && midi[this.nextMidi].frame < start + n) {
      const event = midi[this.nextMidi++];
      if (count < this.maxEvents)
        this.queue(count++, Math.max(0, event.frame - start), event.data[0], event.data[1], event.data[2]);
    }

    this.exports.qs_process(n, count);
    output[0].set(n === 128 ? this.left : this.left.subarray(0, n));
    if (output.length > 1) output[1].set(n === 128 ? this.right : this.right.subarray(0, n));
    return true;
  }
}

registerProcessor('quorvel-strings', QuorvelStringsProcessor);

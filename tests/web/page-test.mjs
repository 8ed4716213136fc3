// Browser tests of the instrument's web page, in Debian's Chromium headless through puppeteer-core:
// the page starts cleanly, the worklet's offline render equals the native tool's render of the same
// MIDI and settings, the computer keyboard, the on-screen keys and Web MIDI (stubbed) play notes, the
// panel looks as the tool draws it and answers the pointer as the plug-in's editor does.
// Usage: node page-test.mjs --page FOLDER --tool PATH --work FOLDER --examples FOLDER [--only TEXT]

import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const name of ['page', 'tool', 'work', 'examples']) {
  if (!args[name]) {
    console.error('usage: node page-test.mjs --page FOLDER --tool PATH --work FOLDER --examples FOLDER');
    process.exit(2);
  }
}
fs.mkdirSync(args.work, { recursive: true });

const chromium = process.env.QS_CHROMIUM || '/usr/bin/chromium';
const rate = 48000;
const tolerance = 1e-5;

// ---- a static server for the page, on a local address (where browsers allow audio worklets)

const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.json': 'application/json', '.png': 'image/png' };

function serve(folder) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(folder, name === '/' ? 'index.html' : name);
    if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// ---- MIDI files and WAV files

/** A format-0 MIDI file at 480 ticks per quarter and 120 beats a minute: 960 ticks a second, so a tick
    is 50 samples at 48 kHz and every event falls on a whole sample. */
function midiFile(events) {
  const sorted = [...events].sort((a, b) => a.tick - b.tick);
  const track = [];
  const variable = (value) => {
    const bytes = [value & 0x7f];
    while ((value >>= 7) > 0) bytes.unshift((value & 0x7f) | 0x80);
    return bytes;
  };
  let last = 0;
  for (const event of sorted) {
    track.push(...variable(event.tick - last), ...event.data);
    last = event.tick;
  }
  track.push(0, 0xff, 0x2f, 0);
  const header = [0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0];
  const length = track.length;
  const chunk = [0x4d, 0x54, 0x72, 0x6b, (length >>> 24) & 255, (length >>> 16) & 255, (length >>> 8) & 255,
    length & 255];
  return Buffer.from([...header, ...chunk, ...track]);
}

/** The channels of a 32-bit float WAV file. */
function readWav(file) {
  const bytes = fs.readFileSync(file);
  let at = 12;
  let channels = 0;
  while (at + 8 <= bytes.length) {
    const id = bytes.toString('ascii', at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    if (id === 'fmt ') channels = bytes.readUInt16LE(at + 10);
    if (id === 'data') {
      const frames = size / 4 / channels;
      const out = Array.from({ length: channels }, () => new Float32Array(frames));
      for (let i = 0; i < frames; i++)
        for (let c = 0; c < channels; c++) out[c][i] = bytes.readFloatLE(at + 8 + 4 * (i * channels + c));
      return out;
    }
    at += 8 + size + (size & 1);
  }
  throw new Error(`${file} has no data`);
}

// ---- pictures

/** The share of two PNG pictures' pixels that differ by more than `levels` in any channel, decoded
    in the browser (so no picture library is needed here); or why they cannot be compared. */
async function pictureDifference(page, first, second, levels) {
  return page.evaluate(async (a, b, limit) => {
    const decode = async (base64) => {
      const blob = await (await fetch(`data:image/png;base64,${base64}`)).blob();
      const bitmap = await createImageBitmap(blob, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      return context.getImageData(0, 0, bitmap.width, bitmap.height);
    };
    const [x, y] = await Promise.all([decode(a), decode(b)]);
    if (x.width !== y.width || x.height !== y.height)
      return { problem: `${x.width} x ${x.height} against ${y.width} x ${y.height} pixels` };
    let differing = 0;
    for (let i = 0; i < x.data.length; i += 4) {
      if (Math.abs(x.data[i] - y.data[i]) > limit || Math.abs(x.data[i + 1] - y.data[i + 1]) > limit
        || Math.abs(x.data[i + 2] - y.data[i + 2]) > limit || Math.abs(x.data[i + 3] - y.data[i + 3]) > limit)
        differing++;
    }
    return { share: differing / (x.width * x.height) };
  }, first.toString('base64'), second.toString('base64'), levels);
}

// ---- the checks

const results = [];
async function check(name, body) {
  // --only TEXT runs the checks whose names hold TEXT.
  if (args.only && !name.includes(args.only)) return;
  const started = Date.now();
  try {
    await body();
    results.push({ name, ok: true });
    console.log(`PASS ${name} (${Date.now() - started} ms)`);
  } catch (error) {
    results.push({ name, ok: false });
    console.log(`FAIL ${name}: ${error && error.stack ? error.stack : error}`);
  }
}

function expect(condition, message) {
  if (!condition) throw new Error(message);
}

async function openPage(browser, url, { beforeLoad } = {}) {
  const page = await browser.newPage();
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page: ${error.message}`));
  page.on('requestfailed', (request) => problems.push(`request: ${request.url()}`));
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
  // Wide and tall enough for the whole panel and the keys under it.
  await page.setViewport({ width: 1300, height: 1000 });
  await page.goto(url, { waitUntil: 'load' });
  await page.evaluate(() => window.quorvel.ready);
  return { page, problems };
}

async function start(page) {
  await page.waitForFunction(() => document.getElementById('start-text').textContent === 'Click to start');
  await page.click('#start');
  await page.waitForFunction(() => window.quorvel.state.context && window.quorvel.state.context.state === 'running',
    { timeout: 10000 });
  // The context may run a moment before the page has taken the start screen away; the panel
  // under it takes the pointer only then.
  await page.waitForFunction(() => document.getElementById('start').classList.contains('hidden'), { timeout: 5000 });
}

/** Waits until the output's level rises above (or, with below, falls under) a threshold. */
async function waitForLevel(page, { above, below, timeout = 5000 }) {
  await page.waitForFunction((a, b) => {
    const level = window.quorvel.outputLevel();
    return a !== undefined ? level > a : level < b;
  }, { timeout, polling: 50 }, above, below);
}

// The MIDI stub: inputs the test adds and plays through, as a browser's Web MIDI would give them.
function midiStub() {
  const inputs = new Map();
  const access = { inputs, outputs: new Map(), onstatechange: null, sysexEnabled: false };
  window.midiTest = {
    addInput(id, name) {
      const input = { id, name, state: 'connected', onmidimessage: null };
      inputs.set(id, input);
      if (access.onstatechange) access.onstatechange({ port: input });
    },
    send(id, bytes) {
      const input = inputs.get(id);
      if (input && input.onmidimessage) input.onmidimessage({ data: new Uint8Array(bytes) });
    },
  };
  window.midiTest.addInput('first', 'Test keyboard');
  navigator.requestMIDIAccess = () => Promise.resolve(access);
}

const server = await serve(path.resolve(args.page));
const url = `http://127.0.0.1:${server.address().port}/`;
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'qs-chromium-'));
const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  userDataDir: profile,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run'],
});

try {
  await check('the page loads without errors and starts its audio on a click', async () => {
    const { page, problems } = await openPage(browser, url);
    expect(await page.evaluate(() => window.quorvel.state.context === null), 'audio started before the click');
    await start(page);
    expect(await page.$eval('#start', (e) => e.classList.contains('hidden')), 'the start screen stays');
    expect(problems.length === 0, problems.join('\n'));
    await page.close();
  });

  await check('an offline render through the worklet equals the native render', async () => {
    // Chords, a repeated key, notes in the same tick and all notes off, with a program and parameter
    // moves during the render; events fall inside blocks of 128, not on their edges.
    const notes = [];
    const hold = (tick, length, note) => {
      notes.push({ tick, data: [0x90, note, 100] }, { tick: tick + length, data: [0x80, note, 0] });
    };
    hold(3, 700, 48); hold(3, 700, 55); hold(3, 700, 64);
    hold(250, 300, 72); hold(560, 200, 72);
    hold(900, 500, 36); hold(901, 400, 60); hold(903, 400, 67);
    notes.push({ tick: 1500, data: [0x91, 70, 90] }, { tick: 1700, data: [0xb0, 123, 0] });
    hold(1800, 300, 43);
    const program = 23;
    const changes = [
      { id: 'cutoff', value: 2500, seconds: 0.5 },
      { id: 'resonance', value: 0.6, seconds: 0.9 },
      { id: 'phaser', value: 1, seconds: 1.2 },
      { id: 'trumpet', value: 1, seconds: 1.3 },
      { id: 'volume', value: 0.9, seconds: 1.7 },
    ];
    const seconds = 3;
    const midiPath = path.join(args.work, 'sequence.mid');
    const wavPath = path.join(args.work, 'native.wav');
    fs.writeFileSync(midiPath, midiFile(notes));
    const toolArgs = ['render', midiPath, wavPath, '--program', String(program), '--block', '128',
      '--rate', String(rate), '--length', String(seconds), '--format', 'f32'];
    for (const change of changes) toolArgs.push('--set', `${change.id}=${change.value}@${change.seconds}`);
    const run = spawnSync(args.tool, toolArgs, { encoding: 'utf8' });
    expect(run.status === 0, `the tool failed: ${run.stderr}`);
    const native = readWav(wavPath);

    const { page, problems } = await openPage(browser, url);
    const web = await page.evaluate(async (program, notes, changes, seconds, rate) => {
      const q = window.quorvel;
      const ids = q.state.tables.parameters.map((p) => p.id);
      const [left, right] = await q.renderOffline({
        rate,
        length: Math.round(seconds * rate),
        parameters: q.state.tables.programs[program].values,
        midi: notes.map((n) => ({ frame: n.tick * 50, data: n.data })).sort((a, b) => a.frame - b.frame),
        changes: changes.map((c) => ({ frame: Math.round(c.seconds * rate), index: ids.indexOf(c.id), value: c.value })),
      });
      return [Array.from(left), Array.from(right)];
    }, program, notes, changes, seconds, rate);
    expect(problems.length === 0, problems.join('\n'));
    await page.close();

    expect(web[0].length === native[0].length, `${web[0].length} samples against the tool's ${native[0].length}`);
    let largest = 0;
    let where = 0;
    let peak = 0;
    for (let c = 0; c < 2; c++) {
      for (let i = 0; i < native[c].length; i++) {
        const difference = Math.abs(web[c][i] - native[c][i]);
        if (difference > largest) { largest = difference; where = i; }
        peak = Math.max(peak, Math.abs(native[c][i]));
      }
    }
    console.log(`  offline render: peak ${peak.toFixed(4)}, largest difference ${largest.toExponential(2)} at sample ${where}`);
    expect(peak > 0.05, 'the native render is silent');
    expect(largest <= tolerance, `the renders differ by ${largest} at sample ${where}`);
  });

  await check('the computer keyboard and the on-screen keys play notes', async () => {
    const { page, problems } = await openPage(browser, url);
    await start(page);
    await waitForLevel(page, { below: 1e-6 });
    await page.keyboard.down('z');
    await waitForLevel(page, { above: 0.01 });
    await page.keyboard.up('z');
    await waitForLevel(page, { below: 1e-4, timeout: 10000 });
    // The octave keys move the keyboard: the lowest key shown follows.
    await page.keyboard.press('=');
    expect(await page.$eval('#octave', (e) => e.textContent) === 'C4', 'the octave did not shift up');
    expect(await page.$eval('.key', (e) => e.dataset.note) === '60', 'the on-screen keys did not follow');
    const key = await page.$('.key.white');
    const box = await key.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height - 10);
    await page.mouse.down();
    await waitForLevel(page, { above: 0.01 });
    expect(await page.$eval('.key.white', (e) => e.classList.contains('down')), 'the key is not shown held');
    await page.mouse.up();
    await waitForLevel(page, { below: 1e-4, timeout: 10000 });
    expect(problems.length === 0, problems.join('\n'));
    await page.close();
  });

  await check('Web MIDI plays from every input, hot-plugged ones too', async () => {
    const { page, problems } = await openPage(browser, url, { beforeLoad: midiStub });
    await start(page);
    await page.waitForFunction(() => document.getElementById('midi-status').textContent.includes('Test keyboard'));
    await page.evaluate(() => window.midiTest.send('first', [0x92, 60, 100]));
    await waitForLevel(page, { above: 0.01 });
    await page.evaluate(() => window.midiTest.send('first', [0x82, 60, 0]));
    await waitForLevel(page, { below: 1e-4, timeout: 10000 });
    await page.evaluate(() => window.midiTest.addInput('second', 'Plugged later'));
    await page.waitForFunction(() => document.getElementById('midi-status').textContent.includes('Plugged later'));
    await page.evaluate(() => window.midiTest.send('second', [0x90, 64, 100]));
    await waitForLevel(page, { above: 0.01 });
    // All notes off (controller 123) releases the held key.
    await page.evaluate(() => window.midiTest.send('second', [0xb0, 123, 0]));
    await waitForLevel(page, { below: 1e-4, timeout: 10000 });
    expect(problems.length === 0, problems.join('\n'));
    await page.close();
  });

  await check('bursts of MIDI beyond a quantum\'s room are played whole and leave no note sounding', async () => {
    const { page, problems } = await openPage(browser, url, { beforeLoad: midiStub });
    await start(page);
    await page.waitForFunction(() => document.getElementById('midi-status').textContent.includes('Test keyboard'));
    await waitForLevel(page, { below: 1e-6 });
    // One burst in one task, so it reaches the worklet before its next quantum: a first message, the
    // filling (note-offs of keys that do not sound, which change nothing), a last message.
    const burst = (size, first, last) => page.evaluate((n, a, b) => {
      window.midiTest.send('first', a);
      for (let i = 0; i < n - 2; i++) window.midiTest.send('first', [0x80, 72 + (i % 50), 0]);
      window.midiTest.send('first', b);
    }, size, first, last);
    for (const size of [5000, 40000]) {
      // The note-off at the end of the burst is played, after the note-on at its start.
      await burst(size, [0x90, 60, 100], [0x80, 60, 0]);
      await waitForLevel(page, { above: 0.001 });
      await waitForLevel(page, { below: 1e-4, timeout: 10000 });
    }
    // The note-on at the end of a burst is played: what does not fit waits for the quanta after.
    await burst(5000, [0x80, 64, 0], [0x90, 64, 100]);
    await waitForLevel(page, { above: 0.01 });
    await page.evaluate(() => window.midiTest.send('first', [0x80, 64, 0]));
    await waitForLevel(page, { below: 1e-4, timeout: 10000 });
    expect(problems.length === 0, problems.join('\n'));
    await page.close();
  });

  await check('a value that is no number leaves a parameter as it was, shown, kept, exported and played', async () => {
    const { page, problems } = await openPage(browser, url);
    const outcome = await page.evaluate(async (rate) => {
      const q = window.quorvel;
      q.selectProgram(7);
      const before = q.state.values.slice();
      const exported = Array.from(q.exportState());
      const keptBefore = localStorage.getItem('quorvel-strings-81.state');
      for (let i = 0; i < before.length; i++)
        for (const value of [NaN, Infinity, -Infinity]) q.setParameter(i, value);
      const keptAfter = localStorage.getItem('quorvel-strings-81.state');
      // The worklet refuses such values from a timed sequence too.
      const render = async (changes) => {
        const [left] = await q.renderOffline({ rate, length: rate / 2, parameters: before,
          midi: [{ frame: 0, data: [0x90, 60, 100] }], changes });
        return Array.from(left);
      };
      const volume = q.state.tables.parameters.findIndex((p) => p.id === 'volume');
      const plain = await render([]);
      const poisoned = await render([{ frame: 6000, index: volume, value: NaN },
        { frame: 12000, index: volume, value: Infinity }]);
      return { before, after: q.state.values, exported, exportedAfter: Array.from(q.exportState()),
        keptSame: keptBefore !== null && keptBefore === keptAfter, plain, poisoned };
    }, rate);
    expect(JSON.stringify(outcome.after) === JSON.stringify(outcome.before), 'the values changed');
    expect(outcome.keptSame, 'the kept sound changed');
    expect(JSON.stringify(outcome.exportedAfter) === JSON.stringify(outcome.exported), 'the exported state changed');
    expect(outcome.plain.some((x) => Math.abs(x) > 0.01), 'the render is silent');
    expect(outcome.poisoned.every((x, i) => x === outcome.plain[i]), 'the sound changed');
    expect(problems.length === 0, problems.join('\n'));
    await page.close();
  });

  await check('the panel with program 23 looks as the tool draws it, at pixel ratios 1 and 2', async () => {
    for (const ratio of [1, 2]) {
      const native = path.join(args.work, `snapshot-23-${ratio}x.png`);
      const made = spawnSync(args.tool, ['snapshot', native, '--program', '23', '--scale', String(ratio)],
        { encoding: 'utf8' });
      expect(made.status === 0, `snapshot failed: ${made.stderr}`);
      const page = await browser.newPage();
      await page.setViewport({ width: 1300, height: 800, deviceScaleFactor: ratio });
      await page.goto(url, { waitUntil: 'load' });
      await page.evaluate(() => window.quorvel.ready);
      await start(page);
      await page.evaluate(() => window.quorvel.selectProgram(23));
      const shot = Buffer.from(await (await page.$('#panel-canvas')).screenshot());
      fs.writeFileSync(path.join(args.work, `page-23-${ratio}x.png`), shot);
      const difference = await pictureDifference(page, shot, fs.readFileSync(native), 8);
      expect(!difference.problem, `at ratio ${ratio} the pictures differ in size: ${difference.problem}`);
      console.log(`  ratio ${ratio}: ${(100 * difference.share).toFixed(3)} % of the pixels differ by more than 8`);
      expect(difference.share <= 0.005, `at ratio ${ratio}, ${(100 * difference.share).toFixed(2)} % of the pixels differ`);
      await page.close();
    }
  });

  await check('pointer gestures on the panel set what the editor sets for them', async () => {
    const table = JSON.parse(fs.readFileSync(path.join(path.dirname(fileURLToPath(import.meta.url)), 'gestures.json')));
    const { page, problems } = await openPage(browser, url);
    await start(page);
    for (const g of table.gestures) {
      await page.evaluate((p) => window.quorvel.selectProgram(p), g.program);
      const place = await page.evaluate((name) => {
        const panel = window.quorvel.panel();
        const c = panel.control(name);
        const r = panel.canvas.getBoundingClientRect();
        return { x: r.left + c.bounds.x, y: r.top + c.bounds.y };
      }, g.control);
      const at = (p) => [place.x + p[0], place.y + p[1]];
      if (g.gesture === 'drag') {
        await page.mouse.move(...at(g.at));
        await page.mouse.down();
        await page.mouse.move(...at(g.to), { steps: 5 });
        await page.mouse.up();
      } else if (g.gesture === 'doubleClick') {
        await page.mouse.click(...at(g.at), { count: 2 });
      } else if (g.gesture === 'click') {
        await page.mouse.click(...at(g.at));
      } else if (g.gesture === 'altClick') {
        await page.keyboard.down('Alt');
        await page.mouse.click(...at(g.at));
        await page.keyboard.up('Alt');
      } else if (g.gesture === 'wheel') {
        // A notch is 100 pixels of a browser's wheel; down and right positive.
        const before = await page.evaluate(() => window.quorvel.state.values.slice());
        await page.mouse.move(...at(g.at));
        await page.mouse.wheel({ deltaX: 100 * g.notches[0], deltaY: -100 * g.notches[1] });
        await page.waitForFunction((b) => window.quorvel.state.values.some((v, i) => v !== b[i]), { timeout: 5000 }, before);
      } else if (g.gesture === 'pick') {
        await page.mouse.click(...at([124, 21]));
        await page.waitForSelector('#program-list', { visible: true });
        await page.click(`#program-list li[data-program="${g.item - 1}"]`);
      } else {
        throw new Error(`no such gesture ${g.gesture}`);
      }
      const got = await page.evaluate(() => ({ program: window.quorvel.state.program,
        values: window.quorvel.state.values, parameters: window.quorvel.state.tables.parameters }));
      for (const [name, expected] of Object.entries(g.expect)) {
        if (name === 'program') {
          expect(got.program === expected, `${g.gesture} on ${g.control}: program ${got.program}, the editor's ${expected}`);
          continue;
        }
        const index = got.parameters.findIndex((p) => p.id === name);
        const spec = got.parameters[index];
        const value = got.values[index];
        expect(Math.abs(value - expected) <= 1e-5 * (spec.maximum - spec.minimum),
          `${g.gesture} on ${g.control}: ${name} is ${value}, the editor sets ${expected}`);
      }
    }
    expect(problems.length === 0, problems.join('\n'));
    await page.close();
  });

  const wrapState = (text) => {
    const body = Buffer.from(text, 'utf8');
    const header = Buffer.alloc(8);
    header.writeUInt32LE(0x21324356, 0);
    header.writeUInt32LE(body.length + 1, 4);
    return Buffer.concat([header, body, Buffer.from([0])]);
  };
  await check('the sound is kept across reloads, and a damaged one is read with care', async () => {
    const { page, problems } = await openPage(browser, url);
    await page.evaluate(() => window.quorvel.selectProgram(12));
    // What the plug-ins restore from the state file the page keeps.
    const cutoff = await page.evaluate(() => {
      const q = window.quorvel;
      q.setParameter(q.state.tables.parameters.findIndex((p) => p.id === 'cutoff'), 1234.5);
      q.importState(q.exportState());
      return q.state.values.slice();
    });
    await page.reload({ waitUntil: 'load' });
    await page.evaluate(() => window.quorvel.ready);
    const kept = await page.evaluate(() => ({ program: window.quorvel.state.program, values: window.quorvel.state.values }));
    expect(kept.program === 12, `program ${kept.program} after the reload`);
    // Restored as a plug-in restores a state, through each parameter's normalised value, which may
    // move a value by a rounding step.
    const ranges = await page.evaluate(() => window.quorvel.state.tables.parameters);
    expect(kept.values.every((v, i) => Math.abs(v - cutoff[i]) <= 1e-6 * (ranges[i].maximum - ranges[i].minimum)),
      `the values changed over the reload: ${JSON.stringify(kept.values)}, not ${JSON.stringify(cutoff)}`);
    const cutoffIndex = await page.evaluate(() => window.quorvel.state.tables.parameters.findIndex((p) => p.id === 'cutoff'));
    expect(Math.abs(kept.values[cutoffIndex] - 1234.5) < 0.01, `cutoff is ${kept.values[cutoffIndex]} after the reload`);
    expect(await page.evaluate(() => window.quorvel.panel().frames().program) === 13,
      'the program box does not show it');
    // Kept as the state file the plug-ins save: the same bytes the page exports.
    const keptIsExport = await page.evaluate(() => {
      const bytes = window.quorvel.exportState();
      let text = '';
      for (const b of bytes) text += String.fromCharCode(b);
      return localStorage.getItem('quorvel-strings-81.state') === btoa(text);
    });
    expect(keptIsExport, 'the kept sound is not the state file the page exports');
    // A kept state with a duplicated and a non-finite value reads as the plug-ins read it; one they
    // refuse, or no state at all, leaves the first program.
    const table = JSON.parse(fs.readFileSync(path.join(path.dirname(fileURLToPath(import.meta.url)), 'state-files.json')));
    const duplicated = table.cases.find((c) => c.name.startsWith('a duplicated PARAM'));
    const notNumbers = table.cases.find((c) => c.name.startsWith('value="nan"'));
    for (const c of [duplicated, notNumbers]) {
      const bytes = Array.from(wrapState(`<QuorvelStrings81${c.root}>${c.children}${table.base}</QuorvelStrings81>`));
      await page.evaluate((b) => localStorage.setItem('quorvel-strings-81.state', btoa(String.fromCharCode(...b))), bytes);
      await page.reload({ waitUntil: 'load' });
      await page.evaluate(() => window.quorvel.ready);
      const got = await page.evaluate(() => ({ program: window.quorvel.state.program,
        values: Object.fromEntries(window.quorvel.state.tables.parameters.map((p, i) => [p.id, window.quorvel.state.values[i]])) }));
      expect(got.program === c.expect.program, `${c.name}: program ${got.program}`);
      for (const [id, value] of Object.entries(c.expect.values))
        expect(Math.abs(got.values[id] - value) <= 1e-5 * Math.max(1, Math.abs(value)),
          `${c.name}: ${id} is ${got.values[id]}, the plug-ins read ${value}`);
    }
    for (const damaged of ['{not json', btoa('not a state file')]) {
      await page.evaluate((d) => localStorage.setItem('quorvel-strings-81.state', d), damaged);
      await page.reload({ waitUntil: 'load' });
      await page.evaluate(() => window.quorvel.ready);
      expect(await page.evaluate(() => window.quorvel.state.program) === 0, `a damaged kept sound (${damaged}) was taken`);
    }
    expect(problems.length === 0, problems.join('\n'));
    await page.close();
  });

  await check('state files go both ways between the page and the tool, and hostile ones are refused', async () => {
    const { page, problems } = await openPage(browser, url);
    const tool = (...toolArgs) => {
      const run = spawnSync(args.tool, toolArgs, { encoding: 'utf8' });
      expect(run.status === 0, `quorvel-strings ${toolArgs.join(' ')}: ${run.stderr}`);
      return run.stdout;
    };
    /** The values a state file holds, as the tool shows them. */
    const shown = (file) => {
      const values = {};
      for (const match of tool('state', 'show', file).matchAll(/<PARAM id="(\w+)" value="([^"]*)"/g))
        values[match[1]] = Number(match[2]);
      return values;
    };

    // The page's export, loaded by the tool: the same program and values.
    const exported = await page.evaluate(() => {
      const q = window.quorvel;
      q.selectProgram(31);
      q.setParameter(q.state.tables.parameters.findIndex((p) => p.id === 'cutoff'), 3456.5);
      return { bytes: Array.from(q.exportState()), values: q.state.values, ids: q.state.tables.parameters.map((p) => p.id) };
    });
    const exportPath = path.join(args.work, 'exported.state');
    fs.writeFileSync(exportPath, Buffer.from(exported.bytes));
    const showText = tool('state', 'show', exportPath);
    expect(/program 31:/.test(showText), `the tool shows another program:\n${showText}`);
    const loaded = shown(exportPath);
    exported.ids.forEach((id, i) => expect(Math.abs(loaded[id] - exported.values[i]) <= 1e-6 * Math.max(1, Math.abs(exported.values[i])),
      `${id}: the tool reads ${loaded[id]}, the page wrote ${exported.values[i]}`));

    // The tool's state, imported through the page's file input.
    const madePath = path.join(args.work, 'program-13.state');
    tool('state', 'make', madePath, '--program', '13');
    const made = shown(madePath);
    const input = await page.$('#import');
    await input.uploadFile(madePath);
    await page.waitForFunction(() => document.getElementById('state-status').textContent.startsWith('Imported'));
    const imported = await page.evaluate(() => ({ program: window.quorvel.state.program, values: window.quorvel.state.values,
      ids: window.quorvel.state.tables.parameters.map((p) => p.id) }));
    expect(imported.program === 13, `program ${imported.program} after the import`);
    imported.ids.forEach((id, i) => expect(Math.abs(made[id] - imported.values[i]) <= 1e-6 * Math.max(1, Math.abs(made[id])),
      `${id}: the page took ${imported.values[i]}, the file holds ${made[id]}`));

    // Hostile files: refused with the reason on the page, the sound untouched.
    const wrap = (text) => {
      const body = Buffer.from(text, 'utf8');
      const header = Buffer.alloc(8);
      header.writeUInt32LE(0x21324356, 0);
      header.writeUInt32LE(body.length + 1, 4);
      return Buffer.concat([header, body, Buffer.from([0])]);
    };
    const cases = [
      ['deep.state', wrap('<QuorvelStrings81>' + '<a>'.repeat(40000) + '</a>'.repeat(40000) + '</QuorvelStrings81>'),
        'nested more than 32 levels deep'],
      ['large.state', Buffer.concat([wrap('<QuorvelStrings81/>'), Buffer.alloc(2 * 1024 * 1024 - 40, 32)]),
        'larger than the 1048585 bytes'],
      ['header.state', Buffer.from('not a state at all'), 'no state header'],
      ['doctype.state', wrap('<!DOCTYPE x [<!ENTITY a "b">]><QuorvelStrings81/>'), 'a document type'],
      ['other.state', wrap('<Other program="3"/>'), 'not <QuorvelStrings81>'],
    ];
    for (const [name, bytes, words] of cases) {
      const file = path.join(args.work, name);
      fs.writeFileSync(file, bytes);
      await input.uploadFile(file);
      await page.waitForFunction((n) => document.getElementById('state-status').textContent.includes(n), {}, name);
      const status = await page.$eval('#state-status', (e) => ({ text: e.textContent, problem: e.classList.contains('problem') }));
      expect(status.problem && status.text.includes(words), `${name}: "${status.text}"`);
      // The tool refuses it too, for the same reason.
      const run = spawnSync(args.tool, ['state', 'show', file], { encoding: 'utf8' });
      expect(run.status === 2 && run.stderr.includes(words), `the tool on ${name}: ${run.stderr}`);
    }
    const after = await page.evaluate(() => window.quorvel.state.values);
    expect(JSON.stringify(after) === JSON.stringify(imported.values), 'a refused file changed the sound');
    expect(problems.length === 0, problems.join('\n'));
    await page.close();
  });

  /** What the tool shows of a state file: its program, its tuning and each value as a plug-in restores it. */
  const toolShows = (file) => {
    let run = spawnSync(args.tool, ['state', 'show', file], { encoding: 'utf8' });
    // The tool refuses a state whose tuning cannot be played, which the plug-ins and the page open
    // with the divider tuning: what they play is then the same state without its tuning.
    const refused = /holds a tuning the dividers cannot play \((.*)\)$/m.exec(run.stderr);
    if (run.status === 2 && refused) {
      const state = fs.readFileSync(file);
      const text = state.subarray(8, state.length - 1).toString('utf8').replace(/<TUNING[^>]*\/>/g, '');
      const untuned = `${file}.untuned`;
      fs.writeFileSync(untuned, wrapState(text));
      run = spawnSync(args.tool, ['state', 'show', untuned], { encoding: 'utf8' });
    }
    expect(run.status === 0, `quorvel-strings state show ${file}: ${run.stderr}`);
    const program = Number(/^program (-?\d+):/m.exec(run.stdout)[1]);
    const tuningLine = /^tuning: (.*)$/m.exec(run.stdout)[1];
    const values = {};
    const block = run.stdout.slice(run.stdout.indexOf('restored values:'));
    for (const match of block.matchAll(/^ {2}(\w+) (\S+)$/gm)) values[match[1]] = Number(match[2]);
    return { program, tuning: tuningLine, tuningProblem: refused ? refused[1] : '', values };
  };
  const here = path.dirname(fileURLToPath(import.meta.url));

  await check('a table of state files restores alike on the page, in the tool and in the plug-ins', async () => {
    // The plug-ins' own test (StateDocument.TheTableOfStateFiles) holds the processor to the same table.
    const table = JSON.parse(fs.readFileSync(path.join(here, 'state-files.json')));
    const { page, problems } = await openPage(browser, url);
    for (const [n, c] of table.cases.entries()) {
      const bytes = wrapState(`<QuorvelStrings81${c.root}>${c.children}${table.base}</QuorvelStrings81>`);
      const file = path.join(args.work, `table-${n}.state`);
      fs.writeFileSync(file, bytes);
      const tool = toolShows(file);
      const got = await page.evaluate((b) => {
        const q = window.quorvel;
        const problem = q.importState(new Uint8Array(b));
        return { problem, program: q.state.program, values: Array.from(q.state.values), tuning: q.state.tuning,
          dividerName: q.state.dividerName,
          tuningStatus: document.getElementById('tuning-status').textContent,
          ids: q.state.tables.parameters.map((p) => p.id) };
      }, Array.from(bytes));
      expect(got.problem === '', `${c.name}: the page refused it: ${got.problem}`);
      expect(got.program === tool.program && got.program === c.expect.program,
        `${c.name}: program ${got.program} on the page, ${tool.program} in the tool, ${c.expect.program} expected`);
      got.ids.forEach((id, i) => {
        expect(Math.fround(tool.values[id]) === got.values[i], `${c.name}: ${id} is ${got.values[i]} on the page, ${tool.values[id]} in the tool`);
        const wanted = c.expect.values[id];
        if (wanted !== undefined)
          expect(Math.abs(got.values[i] - wanted) <= 1e-5 * Math.max(1, Math.abs(wanted)), `${c.name}: ${id} is ${got.values[i]}, not ${wanted}`);
      });
      const expectedTuning = c.expect.tuning === undefined ? null : c.expect.tuning;
      const toolTuning = tool.tuning === got.dividerName ? null : tool.tuning;
      expect((got.tuning.divider ? null : got.tuning.name) === expectedTuning && toolTuning === expectedTuning,
        `${c.name}: tuning "${got.tuning.name}" on the page, "${tool.tuning}" in the tool`);
      if (tool.tuningProblem)
        expect(got.tuningStatus.includes(tool.tuningProblem), `${c.name}: the page says "${got.tuningStatus}", the tool "${tool.tuningProblem}"`);
      if (expectedTuning)
        expect(await page.$eval('#tuning-name', (e) => e.textContent) === expectedTuning, `${c.name}: the tuning's name is not shown`);

      // Exported again, the same sound in the tool, with the children the page does not know kept.
      const exported = Buffer.from(await page.evaluate(() => Array.from(window.quorvel.exportState())));
      const again = path.join(args.work, `table-${n}-exported.state`);
      fs.writeFileSync(again, exported);
      const reread = toolShows(again);
      // A tuning that could not be played is exported as none, the divider tuning.
      const rereadTuning = reread.tuning === got.dividerName ? null : reread.tuning;
      expect(JSON.stringify(reread.values) === JSON.stringify(tool.values) && reread.program === tool.program
        && rereadTuning === toolTuning, `${c.name}: the page's export reads back otherwise in the tool`);
      for (const kept of c.kept || [])
        expect(exported.includes(Buffer.from(kept)), `${c.name}: the export lost ${kept}`);
    }
    expect(problems.length === 0, problems.join('\n'));
    await page.close();
  });

  await check('a tuned state plays its tuning through the worklet as the tool renders it', async () => {
    const table = JSON.parse(fs.readFileSync(path.join(here, 'state-files.json')));
    const tuned = table.cases.find((c) => c.expect.tuning);
    const statePath = path.join(args.work, 'tuned.state');
    fs.writeFileSync(statePath, wrapState(`<QuorvelStrings81${tuned.root}>${tuned.children}${table.base}</QuorvelStrings81>`));
    const notes = [{ tick: 2, data: [0x90, 61, 100] }, { tick: 2, data: [0x90, 68, 100] }, { tick: 400, data: [0x80, 61, 0] },
      { tick: 500, data: [0x80, 68, 0] }];
    const midiPath = path.join(args.work, 'tuned.mid');
    const wavPath = path.join(args.work, 'tuned.wav');
    fs.writeFileSync(midiPath, midiFile(notes));
    const run = spawnSync(args.tool, ['render', midiPath, wavPath, '--state', statePath, '--block', '128', '--rate',
      String(rate), '--length', '1', '--format', 'f32'], { encoding: 'utf8' });
    expect(run.status === 0, `the tool failed: ${run.stderr}`);
    const native = readWav(wavPath);

    const { page, problems } = await openPage(browser, url);
    const web = await page.evaluate(async (bytes, notes, rate) => {
      const q = window.quorvel;
      const problem = q.importState(new Uint8Array(bytes));
      if (problem) return { problem };
      const [left] = await q.renderOffline({ rate, length: rate,
        midi: notes.map((n) => ({ frame: n.tick * 50, data: n.data })) });
      // A tuning the worklet does not take leaves it the divider tuning it starts with.
      const divider = await q.renderOffline({ rate, length: rate, tuning: { frequencies: [], mapped: 0 },
        midi: notes.map((n) => ({ frame: n.tick * 50, data: n.data })) });
      return { left: Array.from(left), divider: Array.from(divider[0]) };
    }, Array.from(fs.readFileSync(statePath)), notes, rate);
    expect(!web.problem, web.problem);
    let largest = 0;
    let fromDivider = 0;
    for (let i = 0; i < native[0].length; i++) {
      largest = Math.max(largest, Math.abs(web.left[i] - native[0][i]));
      fromDivider = Math.max(fromDivider, Math.abs(web.divider[i] - native[0][i]));
    }
    console.log(`  tuned render: largest difference ${largest.toExponential(2)}, ${fromDivider.toFixed(3)} from the divider tuning's`);
    expect(largest <= tolerance, `the tuned renders differ by ${largest}`);
    expect(fromDivider > 0.01, 'the tuned render sounds as the divider tuning does');
    // The browser's storage keeps the tuning for the next page: leave the divider tuning there.
    await page.evaluate(() => window.quorvel.chooseDividerTuning());
    expect(problems.length === 0, problems.join('\n'));
    await page.close();
  });

  await check('the panel\'s right-click menu loads scales and mappings as the plug-in\'s menu does', async () => {
    const { page, problems } = await openPage(browser, url);
    await start(page);
    const examples = args.examples;
    const menuItems = async () => {
      const box = await (await page.$('#panel-canvas')).boundingBox();
      await page.mouse.click(box.x + 600, box.y + 300, { button: 'right' });
      await page.waitForSelector('#tuning-menu', { visible: true });
      return page.$$eval('#tuning-menu li', (items) => items.map((i) => ({ text: i.textContent,
        enabled: i.getAttribute('aria-disabled') !== 'true', ticked: i.getAttribute('aria-checked') === 'true' })));
    };
    const pick = async (file, kind) => {
      const items = await menuItems();
      const index = items.findIndex((i) => i.text.startsWith(kind === 'scale' ? 'Load Scale' : 'Load Keyboard'));
      // The menu item opens the file chooser, which the test answers for the user.
      const [chooser] = await Promise.all([page.waitForFileChooser(), page.click(`#tuning-menu li:nth-child(${index + 1})`)]);
      await chooser.accept([file]);
      await page.waitForFunction(() => document.getElementById('tuning-status').textContent !== '');
      const status = await page.$eval('#tuning-status', (e) => ({ text: e.textContent, problem: e.classList.contains('problem') }));
      await page.evaluate(() => { document.getElementById('tuning-status').textContent = ''; });
      return status;
    };

    // With the divider tuning (earlier checks share the browser's storage), no mapping can be loaded.
    await page.evaluate(() => window.quorvel.chooseDividerTuning());
    let items = await menuItems();
    expect(!items[1].enabled && items[2].ticked, `the menu at first: ${JSON.stringify(items)}`);
    await page.mouse.click(5, 5);

    // A scale and then a mapping for it (A4 at 440 Hz), named as the tool names them.
    const scale = path.join(examples, 'just-intonation-5-limit-c.scl');
    const mapping = path.join(args.work, 'a-440.kbm');
    fs.writeFileSync(mapping, '! A4 at 440 Hz\n12\n0\n127\n60\n69\n440.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n');
    let status = await pick(scale, 'scale');
    expect(!status.problem, status.text);
    status = await pick(mapping, 'mapping');
    expect(!status.problem, status.text);
    const made = path.join(args.work, 'just.state');
    const run = spawnSync(args.tool, ['state', 'make', made, '--scale', scale, '--mapping', mapping], { encoding: 'utf8' });
    expect(run.status === 0, run.stderr);
    const name = toolShows(made).tuning;
    expect(await page.$eval('#tuning-name', (e) => e.textContent) === name, `the page does not show "${name}"`);
    const exportedPath = path.join(args.work, 'just-exported.state');
    fs.writeFileSync(exportedPath, Buffer.from(await page.evaluate(() => Array.from(window.quorvel.exportState()))));
    expect(toolShows(exportedPath).tuning === name, 'the page\'s export does not keep the tuning');
    items = await menuItems();
    expect(items[1].enabled && items[3].text === name && items[3].ticked, `the menu with a tuning: ${JSON.stringify(items)}`);

    // Kept across a reload, as the sound's values are.
    await page.reload({ waitUntil: 'load' });
    await page.evaluate(() => window.quorvel.ready);
    expect(await page.$eval('#tuning-name', (e) => e.textContent) === name, 'the tuning was lost over a reload');
    await start(page);

    // Refused with the tool's reasons: the tuning in force stays.
    const refused = path.join(examples, 'bohlen-pierce-refused.scl');
    const toolRun = spawnSync(args.tool, ['tuning', refused], { encoding: 'utf8' });
    expect(toolRun.status === 2, 'the tool took the refused scale');
    const reason = toolRun.stderr.trim().replace(/^quorvel-strings: /, '');
    await page.mouse.click(5, 5);
    status = await pick(refused, 'scale');
    expect(status.problem && status.text.includes(reason.slice(reason.indexOf(':') + 1).trim()),
      `the page says "${status.text}", the tool "${reason}"`);
    expect(await page.$eval('#tuning-name', (e) => e.textContent) === name, 'a refused scale replaced the tuning');

    // The divider tuning again; a mapping then is refused as the plug-in refuses it.
    await page.mouse.click(5, 5);
    await menuItems();
    // The fourth child: the two loading items and the separator come first.
    await page.click('#tuning-menu li:nth-child(4)');
    expect(await page.evaluate(() => window.quorvel.state.tuning.divider), 'the divider tuning was not chosen');
    const mappingProblem = await page.evaluate(async (text) => window.quorvel.loadTuningFile(new File([text], 'keys.kbm'), 'mapping'),
      fs.readFileSync(mapping, 'utf8'));
    expect(mappingProblem.includes('keys.kbm: a keyboard mapping maps keys to a scale\'s notes; load a scale first'), mappingProblem);
    expect(problems.length === 0, problems.join('\n'));
    await page.close();
  });

  await check('the page says what to do without Web MIDI or when it is refused', async () => {
    for (const [stub, words] of [
      [() => { delete Navigator.prototype.requestMIDIAccess; }, 'has no Web MIDI'],
      [() => { navigator.requestMIDIAccess = () => Promise.reject(new DOMException('denied', 'SecurityError')); },
        'access was refused'],
    ]) {
      const { page, problems } = await openPage(browser, url, { beforeLoad: stub });
      await start(page);
      await page.waitForFunction((w) => document.getElementById('midi-status').textContent.includes(w), {}, words);
      expect(await page.$eval('#midi-status', (e) => e.classList.contains('problem')), 'not shown as a problem');
      expect(problems.length === 0, problems.join('\n'));
      await page.close();
    }
  });
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}

const failed = results.filter((r) => !r.ok);
console.log(`${results.length - failed.length} of ${results.length} browser checks passed`);
process.exit(failed.length === 0 ? 0 : 1);

// The page: reads the input from the text box or a file, runs primesplit in
// a worker, shows what it wrote, and compares a student's output with it.
'use strict';

// Filled in from src/status.h, the meanings' one source, when the page is
// assembled (web/assemble.cmake).
const statusMeanings = new Map(STATUS_MEANINGS);

function describeStatus(status) {
  return statusMeanings.get(status) || UNKNOWN_STATUS_MEANING;
}

const element = (id) => document.getElementById(id);
const encoder = new TextEncoder();
const decoder = new TextDecoder();

// --- The worker -----------------------------------------------------------

// Built from a function that primesplit-worker.js defines: a page opened
// from file:// may not start a worker from a file, but it may from a blob.
let worker = null;
let nextJob = 0;
const pendingJobs = new Map();

function startWorker() {
  const source = `(${primesplitWorker.toString()})();`;
  const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  // The URL is never revoked: the worker may load it after this returns.
  const started = new Worker(url);
  started.onmessage = (event) => {
    const job = pendingJobs.get(event.data.id);
    pendingJobs.delete(event.data.id);
    if (event.data.error) job.reject(new Error(event.data.error));
    else job.resolve(event.data);
  };
  started.onerror = (event) => {
    event.preventDefault();
    for (const job of pendingJobs.values()) job.reject(new Error(event.message || 'the worker failed'));
    pendingJobs.clear();
    started.terminate();
    worker = null;
  };
  return started;
}

// Resolves to {stdout, stderr, status, milliseconds}.
function runInWorker(args, input) {
  worker = worker || startWorker();
  const id = nextJob++;
  return new Promise((resolve, reject) => {
    pendingJobs.set(id, { resolve, reject });
    worker.postMessage({ id, args, input });
  });
}

// --- Sources of bytes: a text box, or a file that replaces it ------------

// A file keeps its exact bytes; the text box gives the UTF-8 of its text,
// in which every line ending is a plain newline.
function createByteSource(textId, fileId, sourceId, useTextId, noun) {
  const text = element(textId);
  const fileInput = element(fileId);
  const useText = element(useTextId);
  let file = null;

  function show() {
    element(sourceId).textContent = file
      ? `${noun}: the file ${file.name} (${file.bytes.length} bytes).`
      : `${noun}: the text box.`;
    useText.hidden = !file;
  }

  function useTextBox() {
    file = null;
    fileInput.value = '';
    show();
  }

  fileInput.addEventListener('change', async () => {
    const chosen = fileInput.files[0];
    if (!chosen) return;
    file = { name: chosen.name, bytes: new Uint8Array(await chosen.arrayBuffer()) };
    show();
  });
  text.addEventListener('input', useTextBox);
  useText.addEventListener('click', () => {
    useTextBox();
    text.focus();
  });

  return {
    bytes: () => (file ? file.bytes : encoder.encode(text.value)),
    name: () => (file ? file.name : 'the text box'),
    setText(value) {
      text.value = value;
      useTextBox();
    },
  };
}

const input = createByteSource('input-text', 'input-file', 'input-source', 'use-text', 'Input');
const yours = createByteSource('yours-stdout', 'yours-stdout-file', 'yours-source',
  'yours-use-text', 'Your output');

// --- Running, one job at a time ------------------------------------------

let running = false;

async function runJob(label, job) {
  if (running) return;
  running = true;
  document.body.setAttribute('aria-busy', 'true');
  element('busy').textContent = `Running ${label}…`;
  try {
    element('busy').textContent = await job();
  } catch (error) {
    element('busy').textContent = `primesplit could not run: ${error.message}`;
  } finally {
    running = false;
    document.body.removeAttribute('aria-busy');
  }
}

let downloadUrl = null;

function showResult(command, result) {
  element('command').textContent = command;
  element('status').textContent = String(result.status);
  element('status-meaning').textContent = describeStatus(result.status);
  element('timing').textContent = `Took ${Math.round(result.milliseconds)} ms in your browser.`;
  element('stdout').textContent = decoder.decode(result.stdout);
  element('stderr').textContent = decoder.decode(result.stderr);
  if (downloadUrl) URL.revokeObjectURL(downloadUrl);
  downloadUrl = URL.createObjectURL(new Blob([result.stdout], { type: 'text/plain' }));
  element('stdout-download').href = downloadUrl;
  element('result-body').hidden = false;
  const section = element('result');
  section.dataset.runs = String(Number(section.dataset.runs) + 1);
}

const finished = (result) => `Finished: exit status ${result.status}, ${describeStatus(result.status)}.`;

async function solve() {
  const result = await runInWorker([], input.bytes());
  showResult(`primesplit < ${input.name()}`, result);
  return result;
}

async function generate() {
  const result = await runInWorker(['-generate'], new Uint8Array(0));
  showResult('primesplit -generate', result);
  input.setText(decoder.decode(result.stdout));
  return `${finished(result)} The instance is in the text box.`;
}

// --- Check my output -------------------------------------------------------

// One byte as the page shows it: printable ASCII as itself, the rest as
// escapes, so that nothing that differs looks the same.
function showByte(byte, trailing) {
  if (byte === 0x20) return trailing ? '␣' : ' ';
  if (byte > 0x20 && byte < 0x7f) return String.fromCharCode(byte);
  const escapes = { 0: '\\0', 9: '\\t', 10: '\\n', 13: '\\r' };
  return escapes[byte] || `\\x${byte.toString(16).padStart(2, '0')}`;
}

function firstDifference(expected, actual) {
  const length = Math.min(expected.length, actual.length);
  let offset = 0;
  while (offset < length && expected[offset] === actual[offset]) ++offset;
  return offset === expected.length && offset === actual.length ? -1 : offset;
}

// The line of `bytes` that holds `offset`, each byte shown as a span, the
// one at `offset` (or the end marker) highlighted.
function showLine(bytes, offset) {
  let start = offset;
  while (start > 0 && bytes[start - 1] !== 10) --start;
  let end = start;
  while (end < bytes.length && bytes[end] !== 10) ++end;
  const line = document.createElement('code');
  let content = end;
  while (content > start && (bytes[content - 1] === 0x20 || bytes[content - 1] === 13)) --content;
  const last = end < bytes.length ? end : end - 1;
  for (let i = start; i <= last; ++i) {
    const shown = showByte(bytes[i], i >= content);
    const piece = document.createElement(i === offset ? 'mark' : 'span');
    piece.textContent = shown;
    if (shown.length > 1 || shown === '␣') piece.className = 'invisible';
    line.append(piece);
  }
  if (end === bytes.length) {
    const piece = document.createElement(offset >= bytes.length ? 'mark' : 'span');
    piece.className = 'end';
    piece.textContent = bytes.length === 0 ? '(empty)' : '(end)';
    line.append(piece);
  }
  return line;
}

function lineAndColumn(bytes, offset) {
  let line = 1;
  let column = 1;
  for (let i = 0; i < offset && i < bytes.length; ++i) {
    if (bytes[i] === 10) {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return { line, column };
}

function describeDifference(stream, expected, actual) {
  const offset = firstDifference(expected, actual);
  if (offset < 0) return null;
  // Both agree before the offset, so either gives the same place.
  const where = lineAndColumn(expected, offset);
  const block = document.createElement('div');
  block.className = 'difference';
  const heading = document.createElement('p');
  heading.textContent = `${stream} differs at line ${where.line}, column ${where.column} ` +
    `(byte ${offset + 1}):`;
  const rows = document.createElement('dl');
  for (const [label, bytes] of [['expected (primesplit)', expected], ['yours', actual]]) {
    const term = document.createElement('dt');
    term.textContent = label;
    const value = document.createElement('dd');
    value.append(showLine(bytes, offset));
    rows.append(term, value);
  }
  block.append(heading, rows);
  return block;
}

function readStatus() {
  const text = element('yours-status').value.trim();
  const problem = /^[0-9]{1,3}$/.test(text) && Number(text) <= 255
    ? '' : 'The exit status is a whole number from 0 to 255.';
  element('yours-status-error').textContent = problem;
  return problem ? null : Number(text);
}

async function check() {
  const status = readStatus();
  if (status === null) {
    element('yours-status').focus();
    return;
  }
  const expected = await solve();
  const verdict = element('verdict');
  verdict.replaceChildren();
  const differences = [
    describeDifference('Standard output', expected.stdout, yours.bytes()),
    describeDifference('Standard error', expected.stderr, encoder.encode(element('yours-stderr').value)),
  ].filter(Boolean);
  if (status !== expected.status) {
    const line = document.createElement('p');
    line.textContent = `Exit status differs: expected (primesplit) ${expected.status} ` +
      `(${describeStatus(expected.status)}), yours ${status} (${describeStatus(status)}).`;
    differences.push(line);
  }
  const summary = document.createElement('p');
  summary.className = differences.length ? 'verdict-bad' : 'verdict-good';
  summary.textContent = differences.length
    ? 'Your output differs from primesplit\'s.'
    : `Your output matches primesplit's: standard output (${expected.stdout.length} bytes), ` +
      `standard error and exit status ${status}.`;
  verdict.append(summary, ...differences);
  verdict.dataset.checks = String(Number(verdict.dataset.checks) + 1);
  return '';
}

element('solve').addEventListener('click', () => runJob('primesplit', async () => finished(await solve())));
element('generate').addEventListener('click', () => runJob('primesplit -generate', generate));
element('check').addEventListener('click', () => runJob('primesplit', check));

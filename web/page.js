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
    // Whether the bytes come from the text box, which has lost their line
    // endings (and may have lost a last newline when pasted).
    typed: () => !file,
    setText(value) {
      text.value = value;
      useTextBox();
    },
  };
}

const input = createByteSource('input-text', 'input-file', 'input-source', 'use-text', 'Input');
const yoursStdout = createByteSource('yours-stdout', 'yours-stdout-file', 'yours-source',
  'yours-use-text', 'Your output');
const yoursStderr = createByteSource('yours-stderr', 'yours-stderr-file', 'yours-stderr-source',
  'yours-stderr-use-text', 'Your error output');

// --- Running, one job at a time ------------------------------------------

let running = false;

// Runs `job` with `label` shown in the status line `busyId`, beside the
// button that started it; the job's answer replaces the label.
async function runJob(label, busyId, job) {
  if (running) return;
  running = true;
  const busy = element(busyId);
  document.body.setAttribute('aria-busy', 'true');
  busy.textContent = `Running ${label}…`;
  try {
    busy.textContent = await job();
  } catch (error) {
    busy.textContent = `primesplit could not run: ${error.message}`;
  } finally {
    running = false;
    document.body.removeAttribute('aria-busy');
  }
}

let downloadUrl = null;

// Shows a run in the Result section, which stays hidden until the first.
function showResult(command, result, saveAs) {
  element('command').textContent = command;
  element('status').textContent = String(result.status);
  element('status-meaning').textContent = describeStatus(result.status);
  element('timing').textContent = `Took ${Math.round(result.milliseconds)} ms in your browser.`;
  element('stdout').textContent = decoder.decode(result.stdout);
  element('stderr').textContent = decoder.decode(result.stderr);
  if (downloadUrl) URL.revokeObjectURL(downloadUrl);
  downloadUrl = URL.createObjectURL(new Blob([result.stdout], { type: 'text/plain' }));
  const download = element('stdout-download');
  download.href = downloadUrl;
  download.download = saveAs.file;
  download.textContent = saveAs.label;
  const section = element('result');
  section.hidden = false;
  section.dataset.runs = String(Number(section.dataset.runs) + 1);
}

const finished = (result) => `Finished: exit status ${result.status}, ${describeStatus(result.status)}.`;

async function solve() {
  const result = await runInWorker([], input.bytes());
  showResult(`primesplit < ${input.name()}`, result,
    { file: 'primesplit-stdout.txt', label: 'Save standard output as a file' });
  return result;
}

async function generate() {
  const result = await runInWorker(['-generate'], new Uint8Array(0));
  showResult('primesplit -generate', result, { file: 'instance.txt', label: 'Save the instance as a file' });
  input.setText(decoder.decode(result.stdout));
  return `${finished(result)} The instance is in the text box.`;
}

// --- The input rules, in primesplit-compare's words ------------------------
// A copy: the original is src/compare/grade/input_rules.cpp (with the words
// of src/compare/grade/explain.cpp). tests/web/node_test.mjs runs this
// section alone against tests/input_rule_cases.txt, the table the original
// is held to as well; change both, and the table, together.

const isDigit = (byte) => byte >= 0x30 && byte <= 0x39;
const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;

// Bytes inside double quotes, escaped as primesplit-compare shows them.
function quoted(bytes) {
  const escapes = { 0: '\\0', 9: '\\t', 10: '\\n', 13: '\\r', 0x22: '\\"', 0x5c: '\\\\' };
  let text = '"';
  for (const byte of bytes) {
    if (escapes[byte]) text += escapes[byte];
    else if (byte >= 0x20 && byte < 0x7f) text += String.fromCharCode(byte);
    else text += `\\x${byte.toString(16).padStart(2, '0')}`;
  }
  return `${text}"`;
}

function describeByte(byte) {
  const character = String.fromCharCode(byte);
  if (byte === 0x20) return 'a space';
  if (byte === 13) return 'a carriage return (\\r): a Windows line ending';
  if (byte === 9) return 'a tab (\\t)';
  if (byte === 0) return 'a NUL byte (\\0)';
  if (character === '+' || character === '-') return `the sign '${character}'`;
  if (/^[a-zA-Z]$/.test(character)) return `the letter '${character}'`;
  if (byte > 0x20 && byte < 0x7f) return `the character '${character}'`;
  return `the byte ${quoted([byte]).slice(1, -1)}`;
}

// "(3 digits)", "(2 digits and 1 other character, ends with a space)".
function digitsNote(line) {
  if (line.length === 0) return '(an empty line)';
  const digits = line.filter(isDigit).length;
  let note = `(${plural(digits, 'digit')}`;
  if (digits < line.length) note += ` and ${plural(line.length - digits, 'other character')}`;
  if (line[line.length - 1] === 0x20) note += ', ends with a space';
  return `${note})`;
}

// The lines of `bytes`, each without its newline; a last line without one
// is marked.
function splitLines(bytes) {
  const lines = [];
  let start = 0;
  while (start < bytes.length) {
    const newline = bytes.indexOf(10, start);
    const end = newline < 0 ? bytes.length : newline;
    lines.push({ text: bytes.subarray(start, end), newline: newline >= 0 });
    start = end + 1;
  }
  return lines;
}

function lineRuleBreak({ text, newline }) {
  if (text.length === 0) return 'each line must hold a number; this line is empty';
  const other = text.findIndex((byte) => !isDigit(byte));
  if (other >= 0) {
    return `a line may hold only the digits 0 to 9; column ${other + 1} is ${describeByte(text[other])}`;
  }
  if (text.length > 100) return `a number has at most 100 digits; this one has ${text.length}`;
  if (!newline) return 'every line must end with a newline, the line of zeros too; this one does not';
  return '';
}

// The first line that breaks an input rule, as primesplit reads them, or
// null when the input keeps every rule.
function firstRuleBreak(input) {
  const lines = splitLines(input);
  for (const [index, line] of lines.entries()) {
    const rule = lineRuleBreak(line);
    if (rule) return { line: index + 1, rule };
    if (line.text.every((byte) => byte === 0x30)) return null;
  }
  if (lines.length === 0) return { line: 1, rule: 'the input is empty: it must end with a line of zeros (0)' };
  return { line: lines.length,
    rule: `the input ends after line ${lines.length} without a line of zeros (0) to close it` };
}

function inputLineDetail(input, number) {
  const line = splitLines(input)[number - 1]?.text ?? new Uint8Array(0);
  return `Input line ${number}: ${quoted(line)} ${digitsNote(line)}`;
}

// Which input line the report at output line `line` (from 0) belongs to:
// each number's report starts with a header line.
function concernedInputLine(expectedStdout, line) {
  const lines = splitLines(expectedStdout);
  const header = encoder.encode('Prvociselny rozklad cisla ');
  let headers = 0;
  for (const { text } of lines.slice(0, line + 1)) {
    if (header.every((byte, i) => text[i] === byte)) ++headers;
  }
  if (line >= lines.length) ++headers;  // past primesplit's output: the next number
  return Math.max(headers, 1);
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

const sameBytes = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);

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

function withoutCarriageReturnsBeforeNewlines(bytes) {
  return bytes.filter((byte, i) => !(byte === 13 && bytes[i + 1] === 10));
}

// The difference in a few words when it is one of the small ones that are
// easy to miss by eye: {kind, words}, or null for any other.
function smallDifference(noun, expected, actual, offset, where) {
  if (actual.length + 1 === expected.length && expected[actual.length] === 10 && offset === actual.length) {
    return { kind: 'final newline', words: `your ${noun} does not end with a newline` };
  }
  const stripped = withoutCarriageReturnsBeforeNewlines(actual);
  if (stripped.length < actual.length && sameBytes(stripped, expected)) {
    return { kind: 'crlf',
      words: 'your lines end with \\r\\n (carriage return and newline), primesplit\'s with \\n alone' };
  }
  if (expected[offset] === 10) {
    const end = actual.indexOf(10, offset);
    const extra = actual.subarray(offset, end < 0 ? actual.length : end);
    if (extra.length > 0 && sameBytes(actual.subarray(offset + extra.length), expected.subarray(offset))) {
      const what = extra.length === 1 ? describeByte(extra[0]) : quoted(extra);
      return { kind: 'line end',
        words: `your line ${where.line} has ${plural(extra.length, 'extra character')} at the end: ${what}` };
    }
  }
  return null;
}

function paragraph(text, className) {
  const node = document.createElement('p');
  node.textContent = text;
  if (className) node.className = className;
  return node;
}

// The first difference of one stream, {block, small}, or null when the
// bytes agree.
function describeDifference(stream, expected, actual, typed) {
  const offset = firstDifference(expected, actual);
  if (offset < 0) return null;
  // Both agree before the offset, so either gives the same place.
  const where = lineAndColumn(expected, offset);
  const noun = stream.toLowerCase();
  const small = smallDifference(noun, expected, actual, offset, where);
  const block = document.createElement('div');
  block.className = 'difference';
  block.append(paragraph(`${stream} differs at line ${where.line}, column ${where.column} ` +
    `(byte ${offset + 1})${small ? `: ${small.words}.` : ':'}`));
  if (typed && small?.kind === 'final newline') {
    block.append(paragraph('Pasting or typing often loses the last newline: load the file your ' +
      'program wrote to check it.', 'note'));
  }
  const rows = document.createElement('dl');
  for (const [label, bytes] of [['expected (primesplit)', expected], ['yours', actual]]) {
    const term = document.createElement('dt');
    term.textContent = label;
    const value = document.createElement('dd');
    value.append(showLine(bytes, offset));
    rows.append(term, value);
  }
  block.append(rows);
  return { block, small };
}

// What comes first in a verdict: a difference of status, the one that
// decides whether the input was rejected, before any of bytes.
function headline(expected, status, differences) {
  if (expected.status === 100 && status === 0) return 'Your program should have rejected this input.';
  if (expected.status === 0 && status === 100) return 'Your program rejected a valid input.';
  if (expected.status !== status) return 'Your program ended with the wrong exit status.';
  if (differences.length === 0) return '';
  const only = differences.length === 1 && differences[0].small?.kind === 'crlf';
  return only ? 'Your output has Windows line endings.' : 'Your output differs from primesplit\'s.';
}

// The input line the verdict is about: the rule it breaks, when primesplit
// rejected it, or else the number whose report differs.
function inputDetails(input, expected, stdout) {
  const broken = expected.status === 100 ? firstRuleBreak(input) : null;
  if (broken) return [inputLineDetail(input, broken.line), `Rule: ${broken.rule}.`];
  const offset = firstDifference(expected.stdout, stdout);
  if (offset < 0) return [];
  const line = lineAndColumn(expected.stdout, offset).line - 1;
  return [inputLineDetail(input, concernedInputLine(expected.stdout, line))];
}

// A text box turns every line ending into a newline, so typed output with
// lines cannot show whether its line endings are right.
function lineEndingsNote(streams) {
  const typed = streams.filter((s) => s.source.typed() && s.bytes.includes(10)).map((s) => s.noun);
  if (typed.length === 0) return '';
  return `Line endings were not checked in your ${typed.join(' and ')}, which came from a text box: ` +
    `load the file${typed.length > 1 ? 's' : ''} to check them.`;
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
    return '';
  }
  const inputBytes = input.bytes();
  const expected = await solve();
  const streams = [
    { name: 'Standard output', noun: 'standard output', expected: expected.stdout, source: yoursStdout },
    { name: 'Standard error', noun: 'standard error', expected: expected.stderr, source: yoursStderr },
  ].map((s) => ({ ...s, bytes: s.source.bytes() }));
  const differences = streams.map((s) => describeDifference(s.name, s.expected, s.bytes, s.source.typed()))
    .filter(Boolean);
  const lead = headline(expected, status, differences);
  const note = lineEndingsNote(streams);
  const verdict = element('verdict');
  verdict.replaceChildren();
  if (lead) {
    verdict.append(paragraph(lead, 'verdict-bad'));
    for (const line of inputDetails(inputBytes, expected, streams[0].bytes)) verdict.append(paragraph(line));
    if (status !== expected.status) {
      verdict.append(paragraph(`Exit status differs: expected (primesplit) ${expected.status} ` +
        `(${describeStatus(expected.status)}), yours ${status}.`));
    }
    verdict.append(...differences.map((difference) => difference.block));
    if (note) verdict.append(paragraph(note, 'note'));
  } else {
    // The note in the same paragraph: a typed output never just "matches".
    const summary = paragraph(`Your output matches primesplit's: standard output ` +
      `(${expected.stdout.length} bytes), standard error and exit status ${status}.`, 'verdict-good');
    if (note) summary.append(' ', Object.assign(document.createElement('span'), { className: 'note', textContent: note }));
    verdict.append(summary);
  }
  verdict.dataset.checks = String(Number(verdict.dataset.checks) + 1);
  return '';
}

element('solve').addEventListener('click', () =>
  runJob('primesplit', 'busy', async () => finished(await solve())));
element('generate').addEventListener('click', () => runJob('primesplit -generate', 'busy', generate));
element('check').addEventListener('click', () => runJob('primesplit', 'check-busy', check));

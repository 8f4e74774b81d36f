// The table of inputs that the web page and runPrimesplit must treat
// exactly as the native build does, the native runs that give the expected
// bytes, and the pass/fail count that every part of the web test adds to.
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const sourceDir = fileURLToPath(new URL('../..', import.meta.url));
export const siteDir = `${sourceDir}build/web`;

export const bytes = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));

export const cases = [
  { name: 'README example', input: bytes('12\n007\n2000006\n1000003\n0\n') },
  { name: '100 digits', input: bytes(`${'9'.repeat(100)}\n${'1'.repeat(99)}7\n0\n`) },
  { name: '101 digits', input: bytes(`12\n${'1'.repeat(101)}\n0\n`) },
  { name: 'CRLF', input: bytes('12\r\n0\r\n') },
  { name: 'no final newline', input: bytes('12\n0') },
  { name: 'empty input', input: bytes('') },
  { name: 'leading zeros', input: bytes('0000012\n0001\n000\n') },
  { name: 'non-ASCII byte', input: bytes('12\n3\xe94\n0\n') },
  { name: '1000 numbers', input: new Uint8Array(readFileSync(`${sourceDir}bench/smooth_numbers.txt`)) },
  { name: 'help', args: ['-h'], input: bytes('') },
];

// Whether a case's bytes survive a text box: no carriage return, valid UTF-8.
export function fitsTextBox(input) {
  if (input.includes(13)) return false;
  try {
    new TextDecoder('utf-8', { fatal: true }).decode(input);
    return true;
  } catch {
    return false;
  }
}

// The native program, invoked under the name the web build uses.
export function runNative(binary, args, input) {
  const run = spawnSync(binary, args, { input, argv0: 'primesplit', maxBuffer: 1 << 26 });
  if (run.error) throw run.error;
  return { stdout: new Uint8Array(run.stdout), stderr: new Uint8Array(run.stderr), status: run.status };
}

export const sameBytes = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);

export function createTally() {
  let passed = 0;
  let failed = 0;
  return {
    check(name, ok, detail = '') {
      if (ok) {
        ++passed;
        console.log(`ok ${name}`);
      } else {
        ++failed;
        console.log(`FAIL ${name}${detail ? `: ${detail}` : ''}`);
      }
      return ok;
    },
    get passed() { return passed; },
    get failed() { return failed; },
  };
}

// What differs between two results, for a failure message.
export function resultDifference(expected, actual) {
  const show = (b) => JSON.stringify(new TextDecoder().decode(b.slice(0, 200)));
  const parts = [];
  if (!sameBytes(expected.stdout, actual.stdout)) parts.push(`stdout ${show(actual.stdout)}, expected ${show(expected.stdout)}`);
  if (!sameBytes(expected.stderr, actual.stderr)) parts.push(`stderr ${show(actual.stderr)}, expected ${show(expected.stderr)}`);
  if (expected.status !== actual.status) parts.push(`status ${actual.status}, expected ${expected.status}`);
  return parts.join('; ');
}

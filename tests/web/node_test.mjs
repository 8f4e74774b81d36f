// runPrimesplit under node: the case table byte for byte against the native
// build, the generator, the seed's clock and the size of the page.
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { cases, runNative, resultDifference, sameBytes, siteDir, sourceDir } from './cases.mjs';

const banner = 'Generate a random instance for HW2b\n';
const decode = (b) => new TextDecoder().decode(b);

async function checkCases(tally, runPrimesplit, binary) {
  for (const { name, args = [], input } of cases) {
    const expected = runNative(binary, args, input);
    const actual = await runPrimesplit(args, input);
    tally.check(`node: ${name}`, resultDifference(expected, actual) === '', resultDifference(expected, actual));
  }
  // Every run has its own instance: runs at once do not disturb each other.
  const together = await Promise.all(cases.map(({ args = [], input }) => runPrimesplit(args, input)));
  const disturbed = cases.filter(({ args = [], input }, i) =>
    resultDifference(runNative(binary, args, input), together[i]) !== '');
  tally.check('node: all cases at once', disturbed.length === 0, disturbed.map((c) => c.name).join(', '));
}

// Standard input in the other forms a caller may have it in.
async function checkInputForms(tally, runPrimesplit, binary) {
  const input = cases[0].input;
  const expected = runNative(binary, [], input);
  const padded = Buffer.concat([Buffer.from('99\n'), Buffer.from(input), Buffer.from('x')]);
  const view = padded.subarray(3, 3 + input.length);
  for (const [form, bytes] of [['an ArrayBuffer', input.slice().buffer], ['a Buffer slice', view],
    ['a DataView', new DataView(view.buffer, view.byteOffset, view.byteLength)]]) {
    const difference = resultDifference(expected, await runPrimesplit([], bytes));
    tally.check(`node: standard input as ${form}`, difference === '', difference);
  }
  const refused = await runPrimesplit([], '12\n0\n').then(() => false, (e) => e instanceof TypeError);
  tally.check('node: standard input as a string is refused', refused);
}

async function checkGenerator(tally, runPrimesplit, binary) {
  for (let round = 1; round <= 3; ++round) {
    const generated = await runPrimesplit(['-generate'], new Uint8Array(0));
    const solvedNatively = runNative(binary, [], generated.stdout);
    const solved = await runPrimesplit([], generated.stdout);
    tally.check(`node: generated instance ${round} solves cleanly`,
      generated.status === 0 && decode(generated.stderr).startsWith(banner) &&
        /^([0-9]+\n)+0\n$/.test(decode(generated.stdout)) &&
        solvedNatively.status === 0 && solvedNatively.stderr.length === 0 &&
        resultDifference(solvedNatively, solved) === '',
      `generator status ${generated.status}, stdout ${JSON.stringify(decode(generated.stdout))}`);
  }
}

// The generator under clocks that all read `origin` + `now` milliseconds.
async function generateAt(runPrimesplit, origin, now) {
  const real = Object.getOwnPropertyDescriptor(globalThis, 'performance');
  const realDateNow = Date.now;
  Object.defineProperty(globalThis, 'performance', {
    configurable: true,
    value: { timeOrigin: origin, now: () => now },
  });
  Date.now = () => Math.floor(origin + now);
  try {
    return decode((await runPrimesplit(['-generate'], new Uint8Array(0))).stdout);
  } finally {
    Object.defineProperty(globalThis, 'performance', real);
    Date.now = realDateNow;
  }
}

// Browsers round their clock to 0.1 ms (Chromium) or 1 ms, so the seed must
// use the whole reading: readings 0.1 ms apart and whole seconds apart give
// different instances, and the same reading the same one.
async function checkSeed(tally, runPrimesplit) {
  const origin = 1766382000123.4;
  const readings = [[origin, 5.0], [origin, 5.1], [origin, 5.2], [origin, 1005.0], [origin + 2000, 5.0],
    [origin, 5.0001]];
  const instances = [];
  for (const [o, n] of readings) instances.push(await generateAt(runPrimesplit, o, n));
  tally.check('node: seed differs for clock readings 100 ns to 2 s apart',
    new Set(instances).size === readings.length, JSON.stringify(instances));
  const again = await generateAt(runPrimesplit, ...readings[1]);
  tally.check('node: seed repeats for the same clock reading', again === instances[1],
    `${JSON.stringify(again)} then ${JSON.stringify(instances[1])}`);
}

function checkSize(tally) {
  const total = readdirSync(siteDir).reduce((sum, name) => sum + statSync(`${siteDir}/${name}`).size, 0);
  console.log(`build/web: ${total} bytes`);
  tally.check('build/web is at most 1 MB', total > 0 && total <= 1000000, `${total} bytes`);
}

// page.js's input rules, its section run alone, against the table that the
// original in primesplit-compare is held to: the copy cannot drift.
function pageRuleSection() {
  const page = readFileSync(`${sourceDir}web/page.js`, 'utf8');
  const start = page.indexOf('// --- The input rules');
  const end = page.indexOf('// --- ', start + 1);
  if (start < 0 || end < 0) return null;
  return new Function('encoder', `${page.slice(start, end)}\nreturn firstRuleBreak;`)(new TextEncoder());
}

function unescapedBytes(text) {
  const named = { n: 10, t: 9, r: 13, v: 11, f: 12, 0: 0, '\\': 0x5c };
  const out = [];
  for (let i = 0; i < text.length; ++i) {
    if (text[i] !== '\\' || i + 1 === text.length) out.push(text.charCodeAt(i));
    else if (text[i + 1] === 'x') { out.push(parseInt(text.slice(i + 2, i + 4), 16)); i += 3; }
    else { out.push(named[text[i + 1]] ?? text.charCodeAt(i + 1)); i += 1; }
  }
  return Uint8Array.from(out);
}

function checkRuleCopy(tally) {
  const firstRuleBreak = pageRuleSection();
  tally.check('node: page.js has its input rules section', typeof firstRuleBreak === 'function');
  if (typeof firstRuleBreak !== 'function') return;
  const rows = readFileSync(`${sourceDir}tests/input_rule_cases.txt`, 'latin1').split('\n')
    .filter((line) => line !== '' && !line.startsWith('#')).map((line) => line.split('\t'));
  for (const [input, line, rule] of rows) {
    const found = firstRuleBreak(unescapedBytes(input));
    const ok = Number(line) === 0 ? found === null : found?.line === Number(line) && found?.rule === rule;
    tally.check(`node: page.js's rules on ${JSON.stringify(input).slice(0, 30)}`, ok, JSON.stringify(found));
  }
}

export async function runNodeTests(tally, binary) {
  checkRuleCopy(tally);
  const { runPrimesplit } = await import(`${siteDir}/primesplit-run.mjs`);
  await checkCases(tally, runPrimesplit, binary);
  await checkInputForms(tally, runPrimesplit, binary);
  await checkGenerator(tally, runPrimesplit, binary);
  await checkSeed(tally, runPrimesplit);
  checkSize(tally);
  return runPrimesplit;
}

// The web page in headless Chromium, through its own controls: Solve on
// every case of the table (from a file, and from the text box where the
// bytes survive one), Generate, Check my output, the keyboard alone, a
// phone-sized screen; from file:// and from a static server on 127.0.0.1,
// where runPrimesplit is also run from a page and from a module worker.
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { pathToFileURL } from 'node:url';
import { bytes, cases, fitsTextBox, runNative, resultDifference, sourceDir, siteDir } from './cases.mjs';
import { launchChromium } from './chromium.mjs';

const banner = 'Generate a random instance for HW2b\n';
const decode = (bytes) => new TextDecoder().decode(bytes);
const screenshotDir = `${sourceDir}build/web-test`;
const pageCases = cases.filter((c) => !c.args);

// Expressions evaluated in the page.
const js = (value) => JSON.stringify(value);
const setText = (id, value) =>
  `(() => { const e = document.getElementById(${js(id)}); e.value = ${js(value)};
     e.dispatchEvent(new Event('input', { bubbles: true })); })()`;
const waitUntil = (condition) =>
  `new Promise((resolve, reject) => { const start = Date.now(); (function poll() {
     const value = ${condition}; if (value) resolve(value);
     else if (Date.now() - start > 30000) reject(new Error('timed out: ' + ${js(condition)}));
     else setTimeout(poll, 5); })(); })`;
const readResult = `(() => { const text = (id) => document.getElementById(id).textContent;
  return { stdout: text('stdout'), stderr: text('stderr'), status: text('status'),
           meaning: text('status-meaning'), timing: text('timing'), command: text('command') }; })()`;
const readVerdict = `(() => { const v = document.getElementById('verdict');
  return { good: !!v.querySelector('.verdict-good'), bad: !!v.querySelector('.verdict-bad'),
           text: v.innerText, marks: [...v.querySelectorAll('mark')].map((m) => m.textContent),
           labels: [...v.querySelectorAll('dt')].map((d) => d.textContent) }; })()`;

const meanings = { 0: 'success', 100: 'invalid input' };

function createPageDriver(page, scratch) {
  let files = 0;
  const runs = () => page.evaluate(`Number(document.getElementById('result').dataset.runs)`);
  const checks = () => page.evaluate(`Number(document.getElementById('verdict').dataset.checks)`);
  return {
    async useFile(selector, sourceId, bytes) {
      const path = `${scratch}/input-${++files}.txt`;
      writeFileSync(path, bytes);
      await page.setFile(selector, path);
      await page.evaluate(waitUntil(
        `document.getElementById(${js(sourceId)}).textContent.includes('input-${files}.txt')`));
    },
    async click(id, counter = runs) {
      const before = await counter();
      await page.evaluate(`document.getElementById(${js(id)}).click()`);
      await page.evaluate(waitUntil(
        `Number(document.getElementById(${js(counter === runs ? 'result' : 'verdict')}).dataset.${counter === runs ? 'runs' : 'checks'}) > ${before}`));
      return page.evaluate(counter === runs ? readResult : readVerdict);
    },
    solve() { return this.click('solve'); },
    check() { return this.click('check', checks); },
  };
}

// What the page shows differs from the native run: '' when it agrees.
function pageDifference(expected, shown) {
  const parts = [];
  if (shown.stdout !== decode(expected.stdout)) parts.push(`stdout ${js(shown.stdout.slice(0, 200))}`);
  if (shown.stderr !== decode(expected.stderr)) parts.push(`stderr ${js(shown.stderr)}`);
  if (shown.status !== String(expected.status)) parts.push(`status ${shown.status}`);
  if (shown.meaning !== meanings[expected.status]) parts.push(`meaning ${js(shown.meaning)}`);
  if (!/^Took [0-9]+ ms/.test(shown.timing)) parts.push(`timing ${js(shown.timing)}`);
  return parts.join('; ');
}

async function checkSolve(tally, driver, binary) {
  for (const { name, input } of pageCases) {
    const expected = runNative(binary, [], input);
    await driver.useFile('#input-file', 'input-source', input);
    const fromFile = await driver.solve();
    tally.check(`page: Solve, ${name}, from a file`, pageDifference(expected, fromFile) === '',
      pageDifference(expected, fromFile));
    if (name === '1000 numbers') console.log(`page: 1000 numbers: ${fromFile.timing}`);
    if (!fitsTextBox(input)) continue;
    await driver.page.evaluate(setText('input-text', decode(input)));
    const fromText = await driver.solve();
    tally.check(`page: Solve, ${name}, from the text box`, pageDifference(expected, fromText) === '',
      pageDifference(expected, fromText));
  }
}

// The link under standard output: its file name, label and bytes.
const readDownload = `(async () => { const a = document.getElementById('stdout-download');
  return { name: a.download, label: a.textContent, text: await (await fetch(a.href)).text() }; })()`;

async function checkGenerate(tally, driver, binary) {
  const generated = await driver.click('generate');
  const instance = await driver.page.evaluate(`document.getElementById('input-text').value`);
  tally.check('page: Generate fills the text box with an instance',
    generated.status === '0' && generated.stderr.startsWith(banner) &&
      generated.stdout === instance && /^([0-9]+\n)+0\n$/.test(instance),
    js({ generated, instance }));
  let saved = await driver.page.evaluate(readDownload);
  tally.check('page: a generated instance downloads as instance.txt',
    saved.name === 'instance.txt' && saved.label.includes('instance') && saved.text === instance, js(saved));
  const expected = runNative(binary, [], new TextEncoder().encode(instance));
  const solved = await driver.solve();
  tally.check('page: the generated instance solves cleanly',
    expected.status === 0 && expected.stderr.length === 0 && pageDifference(expected, solved) === '',
    pageDifference(expected, solved));
  saved = await driver.page.evaluate(readDownload);
  tally.check('page: solved output downloads as primesplit-stdout.txt',
    saved.name === 'primesplit-stdout.txt' && saved.text === decode(expected.stdout), js(saved));
}

// Before the first run there is no Result section to show; after it, there is.
const resultShown = `document.getElementById('result-heading').getClientRects().length > 0`;

// Check my output on the README example, with the student's output from a
// file or the text box.
async function checkCheckMyOutput(tally, driver, binary) {
  const page = driver.page;
  const input = cases[0].input;
  const expected = runNative(binary, [], input);
  const stdout = decode(expected.stdout);
  await page.evaluate(setText('input-text', decode(input)));
  await page.evaluate(setText('yours-stderr', ''));
  await page.evaluate(`document.getElementById('yours-status').value = '0'`);
  const withStdout = async (bytes) => {
    await driver.useFile('#yours-stdout-file', 'yours-source', bytes);
    return driver.check();
  };
  const typed = async (text) => {
    await page.evaluate(setText('yours-stdout', text));
    return driver.check();
  };
  const encode = (text) => new TextEncoder().encode(text);
  const labelled = (v) => v.labels.join('|') === 'expected (primesplit)|yours';
  const noted = (v, stream) => v.text.includes(`Line endings were not checked in your ${stream}, ` +
    'which came from a text box: load the file to check them.');

  let v = await withStdout(expected.stdout);
  tally.check('check: identical output from a file is accepted, with no note on line endings',
    v.good && !v.bad && !v.text.includes('Line endings'), v.text);

  v = await withStdout(encode(stdout.replaceAll('\n', '\r\n')));
  tally.check('check: CRLF from a file is named and shows \\r at line 1, column 33',
    v.bad && labelled(v) && v.text.startsWith('Your output has Windows line endings.') && v.text.includes('line 1, column 33') && v.marks.join('|') === '\\n|\\r' &&
      v.text.includes('your lines end with \\r\\n (carriage return and newline)'), js(v));

  // A text box turns CRLF into newlines, so pasted CRLF output cannot fail;
  // the verdict must say that it did not check them.
  v = await typed(stdout.replaceAll('\n', '\r\n'));
  tally.check('check: pasted CRLF output "matches" only with the note that line endings were not checked',
    v.good && v.text.startsWith('Your output matches primesplit\'s') && noted(v, 'standard output'), v.text);

  v = await typed(stdout.replace('\n', ' \n'));
  tally.check('check: a trailing space from the text box is shown and named', v.bad && labelled(v) &&
    v.marks.join('|') === '\\n|␣' && v.text.includes('your line 1 has 1 extra character at the end: a space'),
  js(v));

  const noNewline = 'your standard output does not end with a newline';
  const pastingAdvice = 'Pasting or typing often loses the last newline: load the file';
  v = await typed(stdout.slice(0, -1));
  tally.check('check: a missing final newline in typed output is named, with the advice to load the file',
    v.bad && v.marks.join('|') === '\\n|(end)' && v.text.includes(noNewline) && v.text.includes(pastingAdvice),
    js(v));
  v = await withStdout(expected.stdout.slice(0, -1));
  tally.check('check: a missing final newline in a file is named, without the advice about pasting',
    v.bad && v.text.includes(noNewline) && !v.text.includes(pastingAdvice), js(v));

  v = await withStdout(encode(stdout.replace('2^2 x 3\n', '2^2 x 3\0\n')));
  tally.check('check: a NUL byte is shown', v.bad && v.marks.join('|') === '\\n|\\0' &&
    v.text.includes('line 2, column 8') && v.text.includes('Input line 1: "12" (2 digits)'), js(v));

  v = await withStdout(encode(stdout.replace('7\n', '7 x 1\n')));
  tally.check('check: a wrong report names the input line it belongs to', v.bad &&
    v.text.includes('Input line 2: "007" (3 digits)') && v.text.includes('line 4, column 2'), js(v));

  // The student's status by its number alone; primesplit's with its meaning.
  await withStdout(expected.stdout);
  for (const [status, lead] of [['100', 'Your program rejected a valid input.'],
    ['1', 'Your program ended with the wrong exit status.'], ['7', 'Your program ended with the wrong exit status.']]) {
    await page.evaluate(`document.getElementById('yours-status').value = '${status}'`);
    v = await driver.check();
    tally.check(`check: exit status ${status} for a valid input leads the verdict, by its number alone`,
      v.bad && v.marks.length === 0 && v.text.startsWith(lead) &&
        v.text.includes(`Exit status differs: expected (primesplit) 0 (success), yours ${status}.`), js(v));
  }
  await page.evaluate(`document.getElementById('yours-status').value = '0'`);

  // A program that accepts CRLF input: the rule it missed comes first, then
  // the status, then the bytes.
  const crlf = cases.find((c) => c.name === 'CRLF');
  await driver.useFile('#input-file', 'input-source', crlf.input);
  v = await typed('Prvociselny rozklad cisla 12 je:\n2^2 x 3\n');
  const order = ['Your program should have rejected this input.',
    'Input line 1: "12\\r" (2 digits and 1 other character)',
    'Rule: a line may hold only the digits 0 to 9; column 3 is a carriage return (\\r): a Windows line ending.',
    'Exit status differs: expected (primesplit) 100 (invalid input), yours 0.',
    'Standard output differs at line 1, column 1', 'Standard error differs at line 1, column 1'];
  const at = order.map((part) => v.text.indexOf(part));
  tally.check('check: an input that should have been rejected leads with that, the rule, the status, then the bytes',
    v.bad && at.every((i, k) => i >= 0 && (k === 0 || i > at[k - 1])), `${at} ${js(v.text)}`);

  await page.evaluate(setText('yours-stdout', ''));
  await page.evaluate(setText('yours-stderr', 'Error: Chybny vstup!\n'));
  await page.evaluate(`document.getElementById('yours-status').value = '100'`);
  v = await driver.check();
  tally.check('check: a rejected input with a typed message and status 100 is accepted, with the note',
    v.good && noted(v, 'standard error'), v.text);
  await page.evaluate(setText('yours-stderr', ''));
  v = await driver.check();
  tally.check('check: a missing error message is shown', v.bad &&
    v.text.includes('Standard error differs at line 1, column 1') && v.marks.join('|') === 'E|(empty)', js(v));
  await driver.useFile('#yours-stderr-file', 'yours-stderr-source', encode('Error: Chybny vstup!\n'));
  v = await driver.check();
  tally.check('check: standard error from a file, right and with status 100, is accepted with no note',
    v.good && !v.text.includes('Line endings'), v.text);
  await driver.useFile('#yours-stderr-file', 'yours-stderr-source', encode('Error: Chybny vstup!\r\n'));
  v = await driver.check();
  tally.check('check: CRLF in standard error from a file is named',
    v.bad && v.text.includes('Standard error differs') && v.text.includes('your lines end with \\r\\n'), js(v));
  await page.evaluate(setText('yours-stderr', ''));

  await page.evaluate(`document.getElementById('yours-status').value = 'abc'`);
  await page.evaluate(`document.getElementById('check').click()`);
  const problem = await page.evaluate(
    `[document.getElementById('yours-status-error').textContent, document.activeElement.id]`);
  tally.check('check: an exit status that is not a number is refused',
    problem[0].includes('0 to 255') && problem[1] === 'yours-status', js(problem));
  await page.evaluate(`document.getElementById('yours-status').value = '0'`);
}

// The input rules as the page words them, in primesplit-compare's words.
const ruleCases = [
  ['12 \n0\n', 1, 'a line may hold only the digits 0 to 9; column 3 is a space'],
  ['12\n\t5\n0\n', 2, 'a line may hold only the digits 0 to 9; column 1 is a tab (\\t)'],
  ['-5\n0\n', 1, "a line may hold only the digits 0 to 9; column 1 is the sign '-'"],
  ['1x\n0\n', 1, "a line may hold only the digits 0 to 9; column 2 is the letter 'x'"],
  ['3\xe94\n0\n', 1, 'a line may hold only the digits 0 to 9; column 2 is the byte \\xe9'],
  ['12\n\n0\n', 2, 'each line must hold a number; this line is empty'],
  [`${'1'.repeat(101)}\n0\n`, 1, 'a number has at most 100 digits; this one has 101'],
  ['12\n0', 2, 'every line must end with a newline, the line of zeros too; this one does not'],
  ['', 1, 'the input is empty: it must end with a line of zeros (0)'],
  ['12\n007\n', 2, 'the input ends after line 2 without a line of zeros (0) to close it'],
  ['12\n000\nx\n', 0, ''],
];

async function checkRuleWords(tally, page) {
  for (const [input, line, rule] of ruleCases) {
    const found = await page.evaluate(`typeof firstRuleBreak === 'function' ?
      firstRuleBreak(new Uint8Array(${js([...bytes(input)])})) : 'the page has no firstRuleBreak'`);
    const ok = line === 0 ? found === null : found?.line === line && found?.rule === rule;
    tally.check(`rules: ${js(input).slice(0, 30)} breaks ${line ? `line ${line}: ${rule}` : 'no rule'}`, ok,
      js(found));
  }
}

// Tab from the text box reaches Solve (after the file input), Enter runs it,
// and the focused button shows a focus outline.
async function checkKeyboard(tally, driver, binary) {
  const page = driver.page;
  await page.evaluate(setText('input-text', decode(cases[0].input)));
  await page.evaluate(`document.getElementById('input-text').focus()`);
  const order = [];
  for (let i = 0; i < 2; ++i) {
    await page.key('Tab', 'Tab', 9);
    order.push(await page.evaluate('document.activeElement.id'));
  }
  const outline = await page.evaluate(`getComputedStyle(document.activeElement).outlineStyle`);
  tally.check('keyboard: Tab goes from the text box to the file input and Solve, with a visible focus',
    order.join(',') === 'input-file,solve' && outline !== 'none', `${order} outline ${outline}`);
  const before = await page.evaluate(`Number(document.getElementById('result').dataset.runs)`);
  await page.key('Enter', 'Enter', 13);
  await page.evaluate(waitUntil(`Number(document.getElementById('result').dataset.runs) > ${before}`));
  const shown = await page.evaluate(readResult);
  const expected = runNative(binary, [], cases[0].input);
  tally.check('keyboard: Enter on Solve solves', pageDifference(expected, shown) === '',
    pageDifference(expected, shown));
}

async function checkLayout(tally, page, name) {
  mkdirSync(screenshotDir, { recursive: true });
  writeFileSync(`${screenshotDir}/${name}-desktop.png`, await page.screenshot(1280, false));
  const phone = await page.screenshot(390, true);
  writeFileSync(`${screenshotDir}/${name}-phone.png`, phone);
  const widths = await page.evaluate(`[document.documentElement.scrollWidth, window.innerWidth]`);
  tally.check(`layout: ${name} fits a 390-pixel phone screen without sideways scrolling`,
    widths[0] <= widths[1] && widths[1] === 390, `page ${widths[0]} px wide, window ${widths[1]} px`);
  await page.call('Emulation.clearDeviceMetricsOverride');
}

// No request leaves the page's own origin, and nothing threw.
function checkQuiet(tally, page, name, allowed) {
  const requests = page.events.filter((e) => e.method === 'Network.requestWillBeSent')
    .map((e) => e.params.request.url);
  const foreign = requests.filter((url) => !allowed.some((prefix) => url.startsWith(prefix)));
  tally.check(`${name}: no request beyond ${allowed.join(' ')}`, requests.length > 0 && foreign.length === 0,
    foreign.join(' '));
  const errors = page.events.filter((e) => e.method === 'Runtime.exceptionThrown' ||
    (e.method === 'Runtime.consoleAPICalled' && ['error', 'warning'].includes(e.params.type)));
  tally.check(`${name}: no error or warning on the console`, errors.length === 0,
    js(errors.map((e) => e.params)).slice(0, 500));
}

// The built page, plus two pages of this test that use runPrimesplit
// directly, from a page and from a module worker.
const testFiles = {
  '/test-module.html': `<!doctype html><script type="module">
    import { runPrimesplit } from './primesplit-run.mjs';
    window.runPrimesplit = runPrimesplit;
    window.runInModuleWorker = (args, input) => new Promise((resolve, reject) => {
      const worker = new Worker('./test-module-worker.mjs', { type: 'module' });
      worker.onmessage = (event) => { worker.terminate(); resolve(event.data); };
      worker.onerror = (event) => reject(new Error(event.message));
      worker.postMessage({ args, input });
    });
    window.moduleReady = true;
  </script>`,
  '/test-module-worker.mjs': `import { runPrimesplit } from './primesplit-run.mjs';
    self.onmessage = async (event) => self.postMessage(await runPrimesplit(event.data.args, event.data.input));`,
};
const types = { html: 'text/html', js: 'text/javascript', mjs: 'text/javascript', css: 'text/css' };

function startServer() {
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    const name = path === '/' ? '/index.html' : path;
    let body = testFiles[name];
    try {
      body ??= /^\/[a-z.-]+$/.test(name) ? readFileSync(`${siteDir}${name}`) : undefined;
    } catch {
      body = undefined;
    }
    if (body === undefined) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[name.split('.').pop()] || 'application/octet-stream' });
    response.end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function checkModule(tally, page, binary) {
  await page.evaluate(waitUntil('window.moduleReady'));
  for (const where of ['runPrimesplit', 'runInModuleWorker']) {
    for (const { name, args = [], input } of cases) {
      const result = await page.evaluate(`${where}(${js(args)}, new Uint8Array(${js([...input])}))
        .then((r) => ({ stdout: [...r.stdout], stderr: [...r.stderr], status: r.status }))`);
      const actual = { ...result, stdout: Uint8Array.from(result.stdout), stderr: Uint8Array.from(result.stderr) };
      const difference = resultDifference(runNative(binary, args, input), actual);
      tally.check(`module (${where === 'runPrimesplit' ? 'page' : 'module worker'}): ${name}`,
        difference === '', difference);
    }
  }
}

export async function runBrowserTests(tally, binary) {
  let browser;
  try {
    browser = await launchChromium();
  } catch (error) {
    tally.check('Chromium starts', false, error.message);
    return;
  }
  const scratch = mkdtempSync(`${tmpdir()}/primesplit-web-test-`);
  const server = await startServer();
  try {
    // From file://, as a student opens the page saved on their disk.
    const page = await browser.openPage();
    await page.navigate(pathToFileURL(`${siteDir}/index.html`).href);
    const driver = { ...createPageDriver(page, scratch), page };
    tally.check('page: no Result heading before the first run', !(await page.evaluate(resultShown)));
    await checkRuleWords(tally, page);
    await checkSolve(tally, driver, binary);
    tally.check('page: the Result section shows after a run', await page.evaluate(resultShown));
    await checkGenerate(tally, driver, binary);
    await checkKeyboard(tally, driver, binary);
    await checkCheckMyOutput(tally, driver, binary);
    // The screenshots show a difference: output with CRLF line endings.
    await page.evaluate(setText('input-text', decode(cases[0].input)));
    const crlfOutput = decode(runNative(binary, [], cases[0].input).stdout).replaceAll('\n', '\r\n');
    await driver.useFile('#yours-stdout-file', 'yours-source', new TextEncoder().encode(crlfOutput));
    await driver.check();
    await checkLayout(tally, page, 'file');
    checkQuiet(tally, page, 'file://', ['file:', 'blob:', 'data:']);

    // From a static server, as published.
    const origin = `http://127.0.0.1:${server.address().port}`;
    const served = await browser.openPage();
    await served.navigate(`${origin}/`);
    const servedDriver = { ...createPageDriver(served, scratch), page: served };
    const shown = await servedDriver.solve();
    const expected = runNative(binary, [], cases[0].input);
    tally.check('served page: Solve, README example', pageDifference(expected, shown) === '',
      pageDifference(expected, shown));
    checkQuiet(tally, served, 'served page', [origin, 'blob:', 'data:']);
    const modulePage = await browser.openPage();
    await modulePage.navigate(`${origin}/test-module.html`);
    await checkModule(tally, modulePage, binary);
    checkQuiet(tally, modulePage, 'module page', [origin, 'blob:', 'data:']);
  } catch (error) {
    tally.check('browser tests ran to the end', false, `${error.stack}\n${browser.log().slice(-2000)}`);
  } finally {
    server.close();
    await browser.close();
    rmSync(scratch, { recursive: true, force: true });
  }
}

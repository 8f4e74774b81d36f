// The web page's tests: runPrimesplit under node, then the page in headless
// Chromium, each case against the native build given as the argument.
// Prints one line per check and `N passed, M failed`; exits 1 on a failure.
import { createTally } from './cases.mjs';
import { runBrowserTests } from './browser_test.mjs';
import { runNodeTests } from './node_test.mjs';

const binary = process.argv[2];
if (!binary) {
  console.error('usage: node tests/web/web_test.mjs NATIVE_PRIMESPLIT');
  process.exit(2);
}
const tally = createTally();
// A browser that stops answering must not hold up the whole test run.
setTimeout(() => {
  tally.check('the web tests finish within 5 minutes', false);
  console.log(`${tally.passed} passed, ${tally.failed} failed`);
  process.exit(1);
}, 300000).unref();
await runNodeTests(tally, binary);
await runBrowserTests(tally, binary);
console.log(`${tally.passed} passed, ${tally.failed} failed`);
process.exitCode = tally.failed === 0 ? 0 : 1;

// Headless Chromium driven over its DevTools protocol on a pipe (fds 3 and 4,
// NUL-separated JSON): no npm package, no network port.
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';

// CHROMIUM names the browser; otherwise the first of these names on PATH.
function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      try {
        accessSync(`${dir}/${name}`, constants.X_OK);
        return `${dir}/${name}`;
      } catch {
        // not here
      }
    }
  }
  throw new Error("Chromium not found: install Debian's chromium or set CHROMIUM");
}

export async function launchChromium() {
  const executable = findChromium();
  const profile = mkdtempSync(`${tmpdir()}/primesplit-chromium-`);
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-dev-shm-usage', `--user-data-dir=${profile}`, '--remote-debugging-pipe'];
  // Chromium's sandbox refuses to start as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  args.push('about:blank');
  const child = spawn(executable, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
  let log = '';
  child.stderr.on('data', (chunk) => { log += chunk; });
  const exited = new Promise((resolve) => {
    child.on('exit', resolve);
    child.on('error', (error) => {
      log += `${executable}: ${error.message}\n`;
      resolve(error.code);
    });
  });

  let nextId = 1;
  const pending = new Map();
  const listeners = [];
  let buffer = '';
  child.stdio[4].on('data', (chunk) => {
    buffer += chunk;
    let end;
    while ((end = buffer.indexOf('\0')) >= 0) {
      const message = JSON.parse(buffer.slice(0, end));
      buffer = buffer.slice(end + 1);
      if (message.id !== undefined) {
        const call = pending.get(message.id);
        pending.delete(message.id);
        if (message.error) call.reject(new Error(`${call.method}: ${message.error.message}`));
        else call.resolve(message.result);
      } else {
        for (const listener of listeners) listener(message);
      }
    }
  });
  let gone = null;
  exited.then((code) => {
    gone = new Error(`Chromium exited (${code}): ${log}`);
    for (const call of pending.values()) call.reject(gone);
  });
  // A write to a browser that is gone fails its call, as above.
  child.stdio[3].on('error', () => {});

  // Every call is answered within a minute, or fails.
  function send(method, params = {}, sessionId = undefined) {
    if (gone) return Promise.reject(gone);
    const id = nextId++;
    child.stdio[3].write(`${JSON.stringify({ id, method, params, sessionId })}\0`);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        pending.delete(id);
        reject(new Error(`${method}: no answer from Chromium within 60 s`));
      }, 60000);
      const settle = (then) => (value) => {
        clearTimeout(timer);
        then(value);
      };
      pending.set(id, { resolve: settle(resolve), reject: settle(reject), method });
    });
  }

  // A new tab, with the calls the tests need.
  async function openPage() {
    const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
    const call = (method, params) => send(method, params, sessionId);
    const events = [];
    listeners.push((message) => { if (message.sessionId === sessionId) events.push(message); });
    await call('Page.enable');
    await call('Runtime.enable');
    await call('Network.enable');
    const waitFor = async (method, after) => {
      for (let i = 0; i < 3000; ++i) {
        const found = events.slice(after).find((e) => e.method === method);
        if (found) return found;
        await new Promise((resolve) => setTimeout(resolve, 10));
      }
      throw new Error(`no ${method} within 30 s`);
    };
    return {
      call,
      events,
      async navigate(url) {
        const after = events.length;
        await call('Page.navigate', { url });
        await waitFor('Page.loadEventFired', after);
      },
      async evaluate(expression) {
        const reply = await call('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
        if (reply.exceptionDetails) {
          const { exception, text } = reply.exceptionDetails;
          throw new Error(exception?.description || text);
        }
        return reply.result.value;
      },
      async setFile(selector, path) {
        const { root } = await call('DOM.getDocument', { depth: 0 });
        const { nodeId } = await call('DOM.querySelector', { nodeId: root.nodeId, selector });
        await call('DOM.setFileInputFiles', { nodeId, files: [path] });
      },
      async key(key, code, keyCode) {
        for (const type of ['keyDown', 'keyUp']) {
          await call('Input.dispatchKeyEvent', { type, key, code, windowsVirtualKeyCode: keyCode,
            ...(type === 'keyDown' && key === 'Enter' ? { text: '\r' } : {}) });
        }
      },
      // The whole page at `width` pixels: the viewport grows to its height.
      async screenshot(width, mobile) {
        const metrics = { width, height: 800, deviceScaleFactor: 1, mobile };
        await call('Emulation.setDeviceMetricsOverride', metrics);
        const height = (await call('Runtime.evaluate', {
          expression: 'document.documentElement.scrollHeight', returnByValue: true })).result.value;
        await call('Emulation.setDeviceMetricsOverride', { ...metrics, height });
        // Two frames, so that the resized page is painted before the capture.
        await call('Runtime.evaluate', { awaitPromise: true, expression:
          'new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))' });
        const { data } = await call('Page.captureScreenshot', { format: 'png' });
        return Buffer.from(data, 'base64');
      },
      close: () => send('Target.closeTarget', { targetId }),
    };
  }

  async function close() {
    send('Browser.close').catch(() => {});
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    await exited;
    clearTimeout(timer);
    rmSync(profile, { recursive: true, force: true });
  }

  try {
    await send('Browser.getVersion');
  } catch (error) {
    await close();
    throw error;
  }
  return { openPage, close, log: () => log };
}

// runPrimesplit(args, stdinBytes): runs primesplit once, in a fresh
// WebAssembly instance, on the given arguments and standard input, and
// resolves to {stdout, stderr, status}: the bytes it wrote to each stream
// and its exit status. Rejects only if the runtime itself fails.

// Bytes collected one at a time, as the runtime hands them over.
function createByteSink() {
  let bytes = new Uint8Array(1024);
  let length = 0;
  return {
    push(byte) {
      if (length === bytes.length) {
        const larger = new Uint8Array(bytes.length * 2);
        larger.set(bytes);
        bytes = larger;
      }
      bytes[length++] = byte;
    },
    take: () => bytes.slice(0, length),
  };
}

// Standard input as bytes: a Uint8Array (or a Buffer), another view, an
// ArrayBuffer, or nothing for an empty input.
function toBytes(stdinBytes) {
  if (stdinBytes === undefined || stdinBytes === null) return new Uint8Array(0);
  if (ArrayBuffer.isView(stdinBytes)) {
    return new Uint8Array(stdinBytes.buffer, stdinBytes.byteOffset, stdinBytes.byteLength);
  }
  if (stdinBytes instanceof ArrayBuffer) return new Uint8Array(stdinBytes);
  throw new TypeError('runPrimesplit: standard input must be a Uint8Array or an ArrayBuffer');
}

function runPrimesplit(args, stdinBytes) {
  let input;
  try {
    input = toBytes(stdinBytes);
  } catch (error) {
    return Promise.reject(error);
  }
  const stdout = createByteSink();
  const stderr = createByteSink();
  let position = 0;
  return new Promise((resolve, reject) => {
    createPrimesplit({
      arguments: Array.from(args || [], String),
      // The invocation name: the generator also starts when it holds "gener".
      thisProgram: 'primesplit',
      // Byte devices: no line buffering, no text decoding.
      stdin: () => (position < input.length ? input[position++] : null),
      stdout: stdout.push,
      stderr: stderr.push,
      // exit() and the end of main both come here, after stdio is flushed;
      // so does an exception that escaped main, which is no exit status.
      quit: (status, toThrow) => {
        if (toThrow && toThrow.name === 'ExitStatus') {
          resolve({ stdout: stdout.take(), stderr: stderr.take(), status });
          throw toThrow;
        }
        reject(toThrow);
      },
      onAbort: (what) => reject(new Error(`primesplit aborted: ${what}`)),
    }).catch(reject);
  });
}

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

function runPrimesplit(args, stdinBytes) {
  const input = stdinBytes || new Uint8Array(0);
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
      // exit() and the end of main both come here, after stdio is flushed.
      quit: (status, toThrow) => {
        resolve({ stdout: stdout.take(), stderr: stderr.take(), status });
        throw toThrow;
      },
      onAbort: (what) => reject(new Error(`primesplit aborted: ${what}`)),
    }).catch(reject);
  });
}

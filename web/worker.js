// The page's worker: one message, one run of primesplit, one answer, so
// that the page never waits on the solver.
self.onmessage = async (event) => {
  const { id, args, input } = event.data;
  const start = performance.now();
  try {
    const result = await runPrimesplit(args, input);
    const milliseconds = performance.now() - start;
    self.postMessage({ id, ...result, milliseconds }, [result.stdout.buffer, result.stderr.buffer]);
  } catch (error) {
    self.postMessage({ id, error: String(error) });
  }
};

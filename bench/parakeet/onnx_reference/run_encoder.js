// Times the exported encoder (export_encoder.py, or its int8 form from quantize_encoder.py)
// under ONNX Runtime on the window the export wrote: one call to warm up, then RUNS calls;
// prints each, their median and the process's peak resident memory, in the form of
// bench_parakeet_rtf --encoder-window. The package is found from FOLDER up.
//   node run_encoder.js FOLDER [threads] [runs]
const fs = require('fs');
const path = require('path');
const ort = require(require.resolve('onnxruntime-node', {paths: [path.resolve(process.argv[2])]}));

const folder = process.argv[2];
const threads = Number(process.argv[3] || 4);
const runs = Number(process.argv[4] || 7);

function peakMegabytes() {
  const line = fs.readFileSync('/proc/self/status', 'utf8').match(/VmHWM:\s+(\d+)/);
  return Number(line[1]) / 1024;
}

(async () => {
  const started = Date.now();
  const session = await ort.InferenceSession.create(path.join(folder, 'encoder.onnx'), {
    intraOpNumThreads: threads,
    interOpNumThreads: 1,
    executionMode: 'sequential',
    graphOptimizationLevel: 'all',
  });
  const loadSeconds = (Date.now() - started) / 1000;
  const window = JSON.parse(fs.readFileSync(path.join(folder, 'mel.json'), 'utf8'));
  const bytes = fs.readFileSync(path.join(folder, 'mel.bin'));
  const mel = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
  const feeds = {
    [window.names[0]]: new ort.Tensor('float32', mel, window.shape),
    [window.names[1]]: new ort.Tensor('int32', Int32Array.from([window.length]), [1]),
  };
  const seconds = [];
  for (let call = 0; call <= runs; call++) {
    const start = process.hrtime.bigint();
    await session.run(feeds);
    seconds.push(Number(process.hrtime.bigint() - start) / 1e9);
  }
  const warmUp = seconds.shift();
  const sorted = [...seconds].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  console.log(`ONNX Runtime ${ort.env.versions.common} encoder window: ${threads} threads, median ` +
              `${median.toFixed(4)} s (${sorted[0].toFixed(4)}-${sorted[sorted.length - 1].toFixed(4)}) of ${runs} ` +
              `calls, first calls ${warmUp.toFixed(3)} and ${seconds[0].toFixed(3)} s, load ${loadSeconds.toFixed(1)} s, ` +
              `peak ${peakMegabytes().toFixed(0)} MB`);
})();

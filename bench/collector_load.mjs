// Load for the collector: CONCURRENCY posters send distinct run_end events for SECONDS
// (bounded in time and count), over HTTPS on loopback. Prints one JSON line: events acked per
// second, latency percentiles of the acked posts, answers by status, and the acknowledged
// installIds in ACKED_FILE (for the check that none was lost).
// Usage: node collector_load.mjs URL SECONDS CONCURRENCY [ACKED_FILE]
import { randomUUID } from "node:crypto";
import { writeFileSync } from "node:fs";

const [url, seconds, concurrency, ackedFile] = process.argv.slice(2);
const endAt = Date.now() + Number(seconds) * 1000;
const maxRequests = 200000;
const latencies = [], statuses = {}, acked = [];
let sent = 0;

function body() {
  return JSON.stringify({ schema: 1, event: "run_end", ts: new Date().toISOString(), installId: randomUUID(),
    appVersion: "1.1.0", platform: "windows-x86_64", build: "release",
    run: { score: 1200, bestScore: 3400, elapsedMs: 61234.5, level: 3, comboMultiplier: 2 } });
}

async function poster() {
  while (Date.now() < endAt && sent < maxRequests) {
    sent++;
    const b = body(), t0 = performance.now();
    let status = "error";
    try {
      const res = await fetch(url, { method: "POST", headers: { "Content-Type": "application/json" }, body: b,
        signal: AbortSignal.timeout(5000) });
      await res.arrayBuffer();
      status = res.status;
    } catch {
      await new Promise((r) => setTimeout(r, 50));  // the server is away: no busy loop
    }
    statuses[status] = (statuses[status] ?? 0) + 1;
    if (status === 204) {
      latencies.push(performance.now() - t0);
      acked.push(JSON.parse(b).installId);
    }
  }
}

const t0 = Date.now();
await Promise.all(Array.from({ length: Number(concurrency) }, poster));
const secs = (Date.now() - t0) / 1000;
latencies.sort((a, b) => a - b);
const pct = (p) => (latencies.length ? latencies[Math.min(latencies.length - 1, Math.floor(p * latencies.length))].toFixed(1) : null);
if (ackedFile) writeFileSync(ackedFile, acked.join("\n") + "\n");
console.log(JSON.stringify({ seconds: Number(secs.toFixed(1)), acked: acked.length, perSecond: Math.round(acked.length / secs),
  p50ms: pct(0.5), p99ms: pct(0.99), statuses }));

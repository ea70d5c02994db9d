// Shared by the collector's end-to-end tests: starting the collector on the database under
// test (KORV_TEST_DB: "sqlite" or a postgresql:// URL), posting events, logging in.
import { spawn } from "node:child_process";
import { randomUUID } from "node:crypto";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

export const env = process.env;
export const TOKEN = "test-admin-token-" + randomUUID();
export const EVENTS = "/korvanite/telemetry/v1/events";

export function freshDb() {
  return env.KORV_TEST_DB === "sqlite" ? join(mkdtempSync(join(tmpdir(), "korv-col-")), "events.db") : env.KORV_TEST_DB;
}

/** Starts the collector over TLS on a free port; resolves when it listens. */
export async function startCollector(args = [], db = freshDb()) {
  const proc = spawn(env.KORV_COLLECTOR, ["--db", db, "--listen", "127.0.0.1:0", "--cert", env.KORV_CERT, "--key", env.KORV_KEY, ...args], {
    env: { ...env, KORV_COLLECTOR_ADMIN_TOKEN: TOKEN },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let log = "";
  proc.stderr.on("data", (d) => (log += d));
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("collector did not start: " + log)), 20000);
    proc.on("exit", (code) => reject(new Error(`collector exited with ${code}: ${log}`)));
    createInterface({ input: proc.stdout }).on("line", (line) => {
      const m = /^PORT (\d+)$/.exec(line);
      if (m) clearTimeout(timer), resolve(Number(m[1]));
    });
  });
  const base = `https://127.0.0.1:${port}`;
  return {
    db, base, proc,
    log: () => log,
    stop(signal = "SIGTERM") {
      if (proc.exitCode !== null) return Promise.resolve();
      return new Promise((r) => { proc.once("exit", r); proc.kill(signal); });
    },
  };
}

export function event(kind, over = {}) {
  const e = {
    schema: 1, event: kind, ts: new Date().toISOString(), installId: randomUUID(), friendlyName: "Neo",
    appVersion: "1.1.0", platform: "windows-x86_64", build: "release",
  };
  if (kind === "run_end") e.run = { score: 1200, bestScore: 3400, elapsedMs: 61234.5, level: 3, comboMultiplier: 2 };
  if (kind === "feedback") e.feedback = { text: "great game" };
  return Object.assign(e, over);
}

export function post(base, body, contentType = "application/json") {
  const headers = contentType === null ? {} : { "Content-Type": contentType };
  return fetch(base + EVENTS, { method: "POST", headers, body: typeof body === "string" || Buffer.isBuffer(body) ? body : JSON.stringify(body) });
}

/** The session cookie of a logged-in admin. */
export async function login(base, token = TOKEN) {
  const res = await fetch(base + "/dashboard/login", {
    method: "POST", redirect: "manual",
    headers: { "Content-Type": "application/x-www-form-urlencoded" },
    body: new URLSearchParams({ token }),
  });
  if (res.status !== 303) throw new Error("login refused: " + res.status);
  return res.headers.get("set-cookie").split(";")[0];
}

/** The stored events (of one install, or all), through the JSON export. */
export async function stored(base, cookie, installId = "") {
  const res = await fetch(`${base}/dashboard/export.json?installId=${encodeURIComponent(installId)}`, { headers: { Cookie: cookie } });
  if (res.status !== 200) throw new Error("export: " + res.status);
  return res.json();
}

/** The form token of the logged-in session, from the data page. */
export async function csrf(base, cookie) {
  const html = await (await fetch(base + "/dashboard/data", { headers: { Cookie: cookie } })).text();
  return /name="csrf" value="([0-9a-f]+)"/.exec(html)[1];
}

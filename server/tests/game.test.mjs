// The real game posts to the collector; the events arrive stored with their fields, and the
// dashboard, opened in headless Chromium, shows them.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { chromium } from "playwright-core";
import { EVENTS, login, startCollector, stored, TOKEN } from "./helpers.mjs";

const HOSTILE = "<img src=x onerror=alert(1)> great game & more";
let col, cookie;
const plays = [];

/** One program run of the real game, headless; its last dump (the script's `dump` line). */
function play(dataDir, seed, script) {
  const file = join(dataDir, "script.txt");
  writeFileSync(file, script);
  execFileSync(process.env.KORV_GAME, ["--headless", "--script", file, "--seed", String(seed),
    "--data-dir", dataDir, "--platform", "Win32", "--telemetry-endpoint", col.base + EVENTS,
    "--ca-file", process.env.KORV_CA], { stdio: "ignore", timeout: 240000 });
  return JSON.parse(readFileSync(join(dataDir, "dump.json"), "utf8"));
}

const START_RUN = "frames 40\nkey press Enter\nframes 1\n";

before(async () => {
  col = await startCollector();
  cookie = await login(col.base);
  const dir = mkdtempSync(join(tmpdir(), "korv-game-"));
  // A player with a callsign: title, one run to its end, feedback from the results screen.
  const first = play(dir, 11, "store set korvanite.telemetry.consentAck 1\nstore set korvanite.telemetry.friendlyName Ace\n" +
    "test telemetry game_start\ntest telemetry wait\n" + START_RUN + "ms 30000\nkey press KeyP\n" +
    `prompt answer ${HOSTILE}\nframes 1\ntest telemetry wait\ndump ${join(dir, "dump.json")}\n`);
  // The same install starts the game again and plays another run.
  const second = play(dir, 12, "test telemetry game_start\ntest telemetry wait\n" + START_RUN + "ms 30000\ntest telemetry wait\ndump " + join(dir, "dump.json") + "\n");
  plays.push(first, second);
});
after(() => col.stop());

test("the game's events arrive stored with the right fields", async () => {
  const installId = plays[0].store["korvanite.telemetry.installId"];
  assert.equal(plays[1].store["korvanite.telemetry.installId"], installId);
  const got = await stored(col.base, cookie, installId);
  const kinds = got.map((e) => e.event.event).sort();
  assert.deepEqual(kinds, ["feedback", "game_start", "game_start", "run_end", "run_end"]);
  for (const { event: e } of got) {
    assert.equal(e.platform, "windows-x86_64");
    assert.equal(e.friendlyName, "Ace");
    assert.equal(e.build, "release");
  }
  const runs = got.filter((e) => e.event.event === "run_end").map((e) => e.event.run);
  plays.forEach((dump, i) => {
    assert.ok(dump.play.gameOver, "run " + i + " ended");
    assert.equal(runs[i].score, dump.play.score);
    assert.equal(runs[i].elapsedMs, dump.play.elapsedMs);
    assert.equal(runs[i].level, dump.play.level);
  });
  assert.equal(got.find((e) => e.event.event === "feedback").event.feedback.text, HOSTILE);
});

test("the dashboard shows the runs just played, and only after logging in", async () => {
  const shots = process.env.KORV_SHOTS;
  mkdirSync(shots, { recursive: true });
  const sim = mkdtempSync(join(tmpdir(), "korv-sim-"));
  execFileSync(process.env.KORV_GAME, ["--simulate", "6", "--jobs", "1", "--out", sim], { stdio: "ignore", timeout: 240000 });

  const browser = await chromium.launchPersistentContext(mkdtempSync(join(tmpdir(), "korv-chromium-")), {
    executablePath: "/usr/bin/chromium", headless: true, ignoreHTTPSErrors: true,
    viewport: { width: 1300, height: 1100 },
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
  });
  try {
    const page = browser.pages()[0] ?? (await browser.newPage());
    const refused = await page.goto(col.base + "/dashboard");
    assert.equal(refused.status(), 401);
    assert.equal(await page.locator("canvas").count(), 0);
    await page.screenshot({ path: join(shots, "login.png") });

    await page.fill("input[name=token]", TOKEN);
    await Promise.all([page.waitForURL(col.base + "/dashboard"), page.click("button[type=submit]")]);
    await page.goto(col.base + "/dashboard/data");
    await page.setInputFiles("input[name=runs]", join(sim, "runs.csv"));
    await Promise.all([page.waitForLoadState(), page.click("text=Upload runs.csv")]);
    assert.match(await page.textContent("main"), /Took 6 simulated runs/);
    await page.screenshot({ path: join(shots, "data.png"), fullPage: true });

    await page.goto(col.base + "/dashboard");
    await page.waitForFunction(() => window.korvCharts && window.korvCharts.survival);
    const charts = await page.evaluate(() => {
      const sum = (id) => window.korvCharts[id].data.datasets[0].data.reduce((a, b) => a + b, 0);
      return { runTime: sum("runTime"), score: sum("score"), level: sum("level"),
        curves: window.korvCharts.survival.data.datasets.map((d) => d.data.length),
        platforms: window.korvCharts.platforms.data.labels };
    });
    const runs = (await stored(col.base, cookie)).filter((e) => e.event.event === "run_end").length;
    assert.ok(runs >= 2);
    assert.deepEqual([charts.runTime, charts.score, charts.level], [runs, runs, runs]);
    assert.equal(charts.curves.length, 2, "the players' curve and the simulator's");
    assert.ok(charts.curves.every((n) => n >= 2));
    assert.ok(charts.platforms.includes("windows-x86_64"));
    await page.screenshot({ path: join(shots, "overview.png"), fullPage: true });

    await page.goto(col.base + "/dashboard/feedback?q=" + encodeURIComponent("GREAT GAME &"));
    const quotes = await page.locator("blockquote").allTextContents();
    assert.ok(quotes.includes(HOSTILE), "the text shown as text");
    assert.equal(await page.locator("main img").count(), 0, "no markup from a player");
    await page.screenshot({ path: join(shots, "feedback.png"), fullPage: true });
    await page.goto(col.base + "/dashboard/feedback?q=" + encodeURIComponent("no such text 100%"));
    assert.equal(await page.locator("blockquote").count(), 0);
  } finally {
    await browser.close();
  }
});

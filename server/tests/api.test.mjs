// The events endpoint and the dashboard's data routes, over HTTPS, on the database under test.
import assert from "node:assert/strict";
import { execSync } from "node:child_process";
import { after, before, describe, test } from "node:test";
import { csrf, event, EVENTS, login, post, startCollector, stored } from "./helpers.mjs";

let col, cookie;
before(async () => {
  col = await startCollector();
  cookie = await login(col.base);
});
after(() => col.stop());

describe("events", () => {
  test("each kind is stored once with its fields and the receive time; a retry is a duplicate", async () => {
    for (const kind of ["game_start", "run_end", "feedback"]) {
      const e = event(kind);
      const body = JSON.stringify(e);
      const t0 = Date.now();
      assert.equal((await post(col.base, body)).status, 204, kind);
      const again = await post(col.base, body);
      assert.equal(again.status, 200, kind);
      const got = await stored(col.base, cookie, e.installId);
      assert.equal(got.length, 1, kind + " stored once");
      assert.deepEqual(got[0].event, e, kind);
      const received = Date.parse(got[0].receivedAt);
      assert.ok(received >= t0 - 1000 && received <= Date.now() + 1000, kind + " receive time");
    }
  });

  const bad = (over) => JSON.stringify(event("run_end", over));
  const huge = JSON.stringify(event("feedback", { feedback: { text: "x".repeat(250) }, build: "y".repeat(8200) }));
  const cases = [
    ["wrong content type", JSON.stringify(event("game_start")), 415, "text/plain"],
    ["no content type", JSON.stringify(event("game_start")), 415, null],
    ["form content type", "schema=1", 415, "application/x-www-form-urlencoded"],
    ["not JSON", "{schema: 1", 400],
    ["empty body", "", 400],
    ["bad UTF-8 in the callsign", Buffer.from(bad({ friendlyName: "NZZ" }).replace("ZZ", "\xc3\x28"), "latin1"), 400],
    ["bad UTF-8 in feedback", Buffer.from(JSON.stringify(event("feedback", { feedback: { text: "AB" } })).replace("AB", "\xff\xfe"), "latin1"), 400],
    ["an array", JSON.stringify([event("game_start")]), 400],
    ["schema as text", bad({ schema: "1" }), 400],
    ["schema 2", bad({ schema: 2 }), 400],
    ["unknown event", JSON.stringify(event("game_start", { event: "level_up" })), 400],
    ["missing ts", bad({ ts: undefined }), 400],
    ["ts without ms", bad({ ts: "2025-03-01T18:04:05Z" }), 400],
    ["ts not a date", bad({ ts: "2025-02-30T18:04:05.123Z" }), 400],
    ["ts as number", bad({ ts: 1740852245123 }), 400],
    ["installId not v4", bad({ installId: "6ba7b810-9dad-11d1-80b4-00c04fd430c8" }), 400],
    ["installId missing", bad({ installId: undefined }), 400],
    ["callsign of 9", bad({ friendlyName: "ABCDEFGHI" }), 400],
    ["callsign not ASCII", bad({ friendlyName: "Zoë" }), 400],
    ["callsign empty", bad({ friendlyName: "" }), 400],
    ["feedback of 257", JSON.stringify(event("feedback", { feedback: { text: "é".repeat(257) } })), 400],
    ["feedback text a number", JSON.stringify(event("feedback", { feedback: { text: 5 } })), 400],
    ["feedback missing", JSON.stringify(event("feedback", { feedback: undefined })), 400],
    ["feedback on game_start", JSON.stringify(event("game_start", { feedback: { text: "hi" } })), 400],
    ["score as text", bad({ run: { score: "12", bestScore: 12, elapsedMs: 1, level: 1, comboMultiplier: 1 } }), 400],
    ["score nested", bad({ run: { score: { value: 1 }, bestScore: 12, elapsedMs: 1, level: 1, comboMultiplier: 1 } }), 400],
    ["level missing", bad({ run: { score: 1, bestScore: 12, elapsedMs: 1, comboMultiplier: 1 } }), 400],
    ["run an array", bad({ run: [1, 2, 3, 4, 5] }), 400],
    ["negative time", bad({ run: { score: 1, bestScore: 12, elapsedMs: -5, level: 1, comboMultiplier: 1 } }), 400],
    ["best below score", bad({ run: { score: 100, bestScore: 12, elapsedMs: 5, level: 1, comboMultiplier: 1 } }), 400],
    ["extra field", bad({ ip: "10.0.0.1" }), 400],
    ["field twice", bad({}).replace('"schema":1', '"schema":1,"schema":1'), 400],
    ["deep nesting", bad({}).replace('"build":"release"', '"build":' + "[".repeat(3000) + "]".repeat(3000)), 400],
    ["over 8 KiB", huge, 413],
  ];
  test("every malformed body gets its 4xx with a reason and stores nothing", async () => {
    const before = (await stored(col.base, cookie)).length;
    for (const [name, body, status, type] of cases) {
      const res = await post(col.base, body, type === undefined ? "application/json" : type);
      assert.equal(res.status, status, name);
      assert.ok((await res.text()).trim().length > 0, name + ": a reason");
    }
    assert.equal((await stored(col.base, cookie)).length, before);
  });

  test("only POST reaches the endpoint", async () => {
    assert.equal((await fetch(col.base + EVENTS)).status, 405);
    assert.equal((await fetch(col.base + EVENTS, { method: "PUT", body: "{}" })).status, 405);
  });
});

describe("limits", () => {
  test("too many events from one install, then from one address, and too many logins get 429", async () => {
    const lim = await startCollector(["--rate-install", "3", "--rate-address", "8"]);
    try {
      const installId = event("game_start").installId;
      const codes = [];
      for (let i = 0; i < 4; i++) codes.push((await post(lim.base, event("run_end", { installId }))).status);
      assert.deepEqual(codes, [204, 204, 204, 429]);
      const others = [];
      for (let i = 0; i < 5; i++) others.push((await post(lim.base, event("game_start"))).status);
      assert.deepEqual(others, [204, 204, 204, 204, 429], "8 a minute from 127.0.0.1");
      const logins = [];
      for (let i = 0; i < 11; i++) logins.push(await login(lim.base, "wrong-token-" + i).catch((e) => e.message));
      assert.deepEqual(logins, [...Array(10).fill("login refused: 401"), "login refused: 429"], "10 tries a minute");
    } finally {
      await lim.stop();
    }
  });
});

describe("durability", () => {
  test("an acknowledged event survives SIGKILL of the collector", async () => {
    const db = col.db;
    const victim = await startCollector([], db);
    const e = event("run_end");
    assert.equal((await post(victim.base, e)).status, 204);
    await victim.stop("SIGKILL");
    assert.equal((await stored(col.base, cookie, e.installId)).length, 1);
  });

  test("without PostgreSQL the collector answers 503 and recovers by itself", { skip: !process.env.KORV_PG_CTL }, async () => {
    const pg = (what) => execSync(`${process.env.KORV_PG_CTL} ${what}`, { stdio: "ignore" });
    pg("-m immediate stop");
    let e = event("game_start");
    try {
      assert.equal((await post(col.base, e)).status, 503);
    } finally {
      pg("start");
    }
    assert.equal((await post(col.base, e)).status, 204, "the same event once the server is back");
    assert.equal((await stored(col.base, cookie, e.installId)).length, 1);
  });
});

describe("dashboard data", () => {
  test("nothing is readable without logging in", async () => {
    for (const path of ["/dashboard", "/dashboard/feedback", "/dashboard/data", "/dashboard/export.csv",
      "/dashboard/export.json", "/dashboard/static/chart.umd.js", "/dashboard/static/dashboard.js"]) {
      for (const cookieHeader of [undefined, "korv_session=" + "0".repeat(64)]) {
        const res = await fetch(col.base + path, { headers: cookieHeader ? { Cookie: cookieHeader } : {} });
        assert.equal(res.status, 401, path);
        assert.ok(!(await res.text()).includes("installId"), path);
      }
    }
    const wrong = await fetch(col.base + "/dashboard/login", { method: "POST", redirect: "manual",
      headers: { "Content-Type": "application/x-www-form-urlencoded" }, body: "token=not-the-token-at-all" });
    assert.equal(wrong.status, 401);
    const del = await fetch(col.base + "/dashboard/delete", { method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded" }, body: "installId=x" });
    assert.equal(del.status, 401);
  });

  test("CSV export quotes text and keeps formulas as text", async () => {
    const e = event("feedback", { feedback: { text: '=HYPERLINK("x"), "quoted"\nline' } });
    assert.equal((await post(col.base, e)).status, 204);
    const csv = await (await fetch(`${col.base}/dashboard/export.csv?installId=${e.installId}`, { headers: { Cookie: cookie } })).text();
    assert.ok(csv.startsWith("id,received_ms,client_ts,event,install_id,"));
    assert.ok(csv.includes(`"'=HYPERLINK(""x""), ""quoted""\nline"`), csv);
  });

  test("a player's deletion removes every event of that install and nothing else", async () => {
    const id = event("game_start").installId;
    for (const kind of ["game_start", "run_end", "feedback"]) assert.equal((await post(col.base, event(kind, { installId: id }))).status, 204);
    const keep = event("game_start");
    await post(col.base, keep);
    const form = (token) => fetch(col.base + "/dashboard/delete", { method: "POST", headers: { Cookie: cookie,
      "Content-Type": "application/x-www-form-urlencoded" }, body: new URLSearchParams({ installId: id, csrf: token }) });
    assert.equal((await form("0".repeat(32))).status, 403, "a forged form is refused");
    const res = await form(await csrf(col.base, cookie));
    assert.equal(res.status, 200);
    assert.match(await res.text(), /Deleted 3 events/);
    assert.equal((await stored(col.base, cookie, id)).length, 0);
    assert.equal((await stored(col.base, cookie, keep.installId)).length, 1);
    const again = event("run_end", { installId: id });
    assert.equal((await post(col.base, again)).status, 204, "the install may send again");
  });
});

describe("retention", () => {
  const sql = (db, statement) => db.startsWith("postgres")
    ? execSync(`psql -qtAX -v ON_ERROR_STOP=1 "${db}"`, { input: statement, encoding: "utf8" })
    : execSync(`sqlite3 "${db}"`, { input: statement, encoding: "utf8" });

  test("events older than the kept months are dropped at start, newer ones kept", async () => {
    const db = col.db;
    const old = event("run_end"), recent = event("run_end");
    assert.equal((await post(col.base, recent)).status, 204);
    const jan2020 = Date.UTC(2020, 0, 15), feb2020 = Date.UTC(2020, 1, 1);
    const pg = db.startsWith("postgres");
    // An event stored in January 2020, as the collector would have stored it then.
    sql(db, (pg ? `CREATE TABLE events_202001 PARTITION OF events FOR VALUES FROM (${Date.UTC(2020, 0, 1)}) TO (${feb2020});` : "") +
      "INSERT INTO events (received_ms, day, client_ts, event, install_id, app_version, platform, build, body)" +
      ` VALUES (${jan2020}, '2020-01-15', '${old.ts}', 'run_end', '${old.installId}', '1.1.0', 'windows-x86_64', 'release', '${JSON.stringify(old)}');`);
    assert.equal((await stored(col.base, cookie, old.installId)).length, 1);

    const pruner = await startCollector(["--retention-months", "2"], db);
    try {
      for (let i = 0; i < 50 && (await stored(col.base, cookie, old.installId)).length > 0; i++)
        await new Promise((r) => setTimeout(r, 100));
      assert.equal((await stored(col.base, cookie, old.installId)).length, 0);
      assert.equal((await stored(col.base, cookie, recent.installId)).length, 1);
      if (pg) assert.equal(sql(db, "SELECT to_regclass('events_202001') IS NULL;").trim(), "t", "the month's partition is gone");
    } finally {
      await pruner.stop();
    }
  });
});

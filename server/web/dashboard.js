// Draws the overview's charts from the JSON the collector put in the page (#data).
"use strict";
(function () {
  const data = JSON.parse(document.getElementById("data").textContent);
  const accent = "#36e2c5", second = "#f25f9a", third = "#f2c14e";
  Chart.defaults.color = "#c9d4e0";
  Chart.defaults.borderColor = "#2a3442";
  Chart.defaults.animation = false;

  const charts = {};
  function draw(id, config) {
    charts[id] = new Chart(document.getElementById(id), config);
  }
  function bars(id, labels, values, label, color) {
    draw(id, {
      type: "bar",
      data: { labels, datasets: [{ label, data: values, backgroundColor: color }] },
      options: { plugins: { legend: { display: false } } },
    });
  }

  draw("perDay", {
    type: "line",
    data: {
      labels: data.perDay.map((d) => d.day),
      datasets: [
        { label: "players", data: data.perDay.map((d) => d.players), borderColor: accent, backgroundColor: accent },
        { label: "runs", data: data.perDay.map((d) => d.runs), borderColor: second, backgroundColor: second },
      ],
    },
    options: { scales: { y: { beginAtZero: true, ticks: { precision: 0 } } } },
  });
  bars("versions", data.versions.map((v) => v[0]), data.versions.map((v) => v[1]), "installs", accent);
  bars("platforms", data.platforms.map((p) => p[0]), data.platforms.map((p) => p[1]), "installs", third);
  bars("runTime", data.runTime.labels, data.runTime.counts, "runs", accent);
  bars("score", data.score.labels, data.score.counts, "runs", second);
  bars("level", data.level.labels, data.level.counts, "runs", third);

  const curves = [{ label: "players", data: data.survival, borderColor: accent, backgroundColor: accent, stepped: true, pointRadius: 0 }];
  if (data.simulation.length > 0) {
    curves.push({ label: "simulator: " + data.simulationLabel, data: data.simulation, borderColor: third, backgroundColor: third, stepped: true, pointRadius: 0, borderDash: [6, 4] });
  }
  draw("survival", {
    type: "line",
    data: { datasets: curves },
    options: {
      parsing: false,
      scales: {
        x: { type: "linear", min: 0, title: { display: true, text: "run time (s)" } },
        y: { min: 0, max: 1, title: { display: true, text: "share alive" } },
      },
    },
  });

  document.getElementById("runCount").textContent = data.runCount + " runs shown";
  window.korvCharts = charts;  // for the browser tests
})();

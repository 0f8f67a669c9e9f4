// The Timers page in the real window, on the native schedule arithmetic.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { RunningApp } from "../support/app";
import { waitFor } from "../support/processes";

const LABELS = [
  "Daily Reset",
  "Weekly Reset",
  "Arena 1v1",
  "Trade Week Reset",
  "Trade Price Check",
  "Breaking Army (Guild)",
  "Test Your Skills (Guild)",
  "Fireworks – Festival (Red Envelopes)",
  "Fireworks – Seats (Bidding)",
  "Fireworks – Show (Big Night)",
  "Mirage Boat",
];

function seconds(remaining: string): number {
  const days = remaining.match(/^(\d+)d (\d+)h (\d+)m$/);
  if (days) return ((Number(days[1]) * 24 + Number(days[2])) * 60 + Number(days[3])) * 60;
  const hours = remaining.match(/^(\d+)h (\d+)m (\d+)s$/);
  if (!hours) throw new Error(`not a remaining time: ${remaining}`);
  return (Number(hours[1]) * 60 + Number(hours[2])) * 60 + Number(hours[3]);
}

describe("the Timers page", () => {
  let app: RunningApp;
  beforeAll(async () => {
    app = await RunningApp.launch();
    await app.goto("/timers");
  });
  afterAll(async () => {
    await app?.close();
  });

  const rows = () =>
    app.session.execute<{ label: string; remaining: string; active: boolean }[]>(`
      return [...document.querySelectorAll('[data-testid="remaining"]')].map((el) => {
        const card = el.closest("[data-timer]");
        return { label: card.querySelector("h3, p, span").textContent.trim(), remaining: el.textContent.trim(),
                 active: card.textContent.includes("ACTIVE") };
      });`);

  it("lists the eleven recurring timers counting down to their next boundary", async () => {
    const shown = await waitFor(
      async () => ((await rows()).length === 11 ? rows() : undefined),
      "the timers",
    );
    expect(shown.map((r) => r.label)).toEqual(LABELS);

    // The daily reset is at 21:00 UTC.
    const now = new Date();
    let next = Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), now.getUTCDate(), 21);
    if (next <= now.getTime()) next += 86_400_000;
    const expected = Math.floor((next - now.getTime()) / 1000);
    expect(Math.abs(seconds(shown[0].remaining) - expected)).toBeLessThanOrEqual(3);
    expect(await app.textOf("main")).not.toContain("Calculating timer states…");
  });

  it("ticks every second", async () => {
    const first = (await rows())[0].remaining;
    await waitFor(async () => (await rows())[0].remaining !== first, "the next tick", 3000);
    expect(seconds((await rows())[0].remaining)).toBeLessThan(seconds(first));
  });

  it("shows no event countdown section once every event has ended", async () => {
    const text = await app.session.execute<string>(`return document.querySelector("main").textContent`);
    expect(text).toContain("Recurring Timers");
    expect(text).not.toContain("Event Countdowns");
  });

  it("arms notifications with the switch without a failure toast", async () => {
    const box = await app.find('[data-testid="notify-me"]');
    await app.session.click(box);
    expect(await app.session.property(box, "checked")).toBe(true);
    await new Promise((r) => setTimeout(r, 500));
    await app.session.click(box);
    await new Promise((r) => setTimeout(r, 500));
    expect(await app.textOf("body")).not.toContain("Failed to sync notifications");
  });

  it("is the same page, still counting, after another page was shown", async () => {
    await app.session.execute(`document.querySelector('[data-testid="notify-me"]').dataset.visit = "first"`);
    const before = seconds((await rows())[0].remaining);
    await app.goto("/");
    await app.waitForSection("Dashboard");
    await new Promise((r) => setTimeout(r, 2500));
    await app.goto("/timers");
    await app.waitForSection("timers");
    const box = await app.find('[data-testid="notify-me"]');
    expect(await app.session.attribute(box, "data-visit")).toBe("first");
    expect(seconds((await rows())[0].remaining)).toBeLessThanOrEqual(before - 2);
  });
});

// Closing the window from the title bar ends the program.
import fs from "node:fs";
import { afterAll, beforeAll, expect, it } from "vitest";
import { RunningApp } from "../support/app";
import { waitFor } from "../support/processes";

let app: RunningApp;
beforeAll(async () => {
  app = await RunningApp.launch();
});
afterAll(async () => {
  await app?.close();
});

// The program's own process: the one whose HOME is this test's folder.
function programPids(home: string): number[] {
  return fs
    .readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry))
    .filter((pid) => {
      try {
        const env = fs.readFileSync(`/proc/${pid}/environ`, "utf8");
        return fs.readlinkSync(`/proc/${pid}/exe`).endsWith("/zyphor") && env.split("\0").includes(`HOME=${home}`);
      } catch {
        return false;
      }
    })
    .map(Number);
}

it("ends the program when the title bar's Close is pressed", async () => {
  expect(programPids(app.home)).toHaveLength(1);
  // The window may be gone before WebDriver finishes reporting the click.
  await app.clickLabelled("Close").catch(() => undefined);
  await waitFor(() => programPids(app.home).length === 0, "the program to end");
});

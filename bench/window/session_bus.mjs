// A session bus of the benchmark's own. Without one, GLib starts a bus by
// X11 autolaunch for each window, and that bus and the accessibility bus it
// activates outlive the benchmark.
import { spawn } from "node:child_process";

export async function startSessionBus() {
  const child = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  const address = await new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error("dbus-daemon did not start")), 10_000);
    child.stdout.on("data", (chunk) => {
      text += chunk.toString();
      const found = text.match(/^(unix:\S+)\n/m);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    });
    child.on("exit", () => reject(new Error("dbus-daemon ended early")));
  });
  // Ending the bus ends what it activated (the accessibility bus's launcher).
  const stop = () =>
    new Promise((resolve) => {
      if (child.exitCode !== null || child.signalCode !== null) return resolve();
      child.once("exit", resolve);
      child.kill("SIGTERM");
    });
  return { address, stop };
}

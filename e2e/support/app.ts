// Starts the real program under test: its own WebKitWebDriver with its own
// per-user folders, so every test file begins like a first run.
import { spawn, type ChildProcess } from 'node:child_process'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { inject } from 'vitest'
import { ARTIFACTS, EXECUTABLE } from './paths'
import { freePort, stop, waitFor } from './processes'
import { Session } from './webdriver'

export const ORIGIN = 'zyphor://localhost'
export const IDENTIFIER = 'com.talwick.vexra-face-converter'

export interface LaunchOptions {
  env?: Record<string, string>
  // The folder of an earlier run to start in again, as a restart would.
  home?: string
  executable?: string // another copy of the program, such as the one unpacked from its package
}

export class RunningApp {
  // The window under test, for the screenshot taken when a test fails.
  static current: RunningApp | undefined

  private constructor(
    readonly session: Session,
    readonly home: string,
    private readonly driver: ChildProcess,
  ) {}

  get dataDir() {
    return path.join(this.home, 'data', IDENTIFIER)
  }
  get logFile() {
    return path.join(this.home, 'state', IDENTIFIER, 'logs', 'Zyphor.log')
  }
  // Every address the program handed to the user's browser.
  openedUrls(): string[] {
    const file = path.join(this.home, 'opened-urls')
    return fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split('\n').filter(Boolean) : []
  }

  static async launch(options: LaunchOptions = {}): Promise<RunningApp> {
    const home = options.home ?? fs.mkdtempSync(path.join(os.tmpdir(), 'zyphor-e2e-'))
    const browser = path.join(home, 'record-url')
    fs.writeFileSync(browser, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${home}/opened-urls'\n`, { mode: 0o755 })
    const servicesUrl = inject('servicesUrl')
    const env: Record<string, string> = {
      ...(process.env as Record<string, string>),
      DISPLAY: inject('display'),
      HOME: home,
      XDG_DATA_HOME: path.join(home, 'data'),
      XDG_STATE_HOME: path.join(home, 'state'),
      XDG_CONFIG_HOME: path.join(home, 'config'),
      XDG_CACHE_HOME: path.join(home, 'cache'),
      BROWSER: browser,
      NO_AT_BRIDGE: '1',
      ...(servicesUrl
        ? {
            ZYPHOR_FACE_PLAN_URL: servicesUrl,
            ZYPHOR_FACE_FILE_URL: servicesUrl,
            ZYPHOR_COMMUNITY_URL: servicesUrl,
            ZYPHOR_PLAYER_URL: servicesUrl,
          }
        : {}),
      ...options.env,
    }
    delete env.WAYLAND_DISPLAY
    const port = await freePort()
    // Its own process group, so the program it starts ends with it.
    const child = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore', detached: true })
    const base = `http://127.0.0.1:${port}`
    await waitFor(async () => (await fetch(`${base}/status`)).ok, 'WebKitWebDriver')
    const session = await Session.create(base, {
      'webkitgtk:browserOptions': { binary: options.executable ?? EXECUTABLE, args: ['--automation'] },
    })
    const app = new RunningApp(session, home, child)
    RunningApp.current = app
    await app.waitForShell()
    return app
  }

  // The layout is up once the status bar shows the product name and the
  // first page has arrived: until then the router is still settling its
  // first location and would undo a route set by the test.
  async waitForShell() {
    await waitFor(
      () =>
        this.session.execute<boolean>(
          `return !!document.querySelector('#app') && document.body.innerText.includes('v0.1.0') &&
             !!document.querySelector('[data-testid="page-area"] > *')`,
        ),
      'the shell to render',
    )
  }

  async goto(route: string) {
    await this.session.execute(`location.hash = ${JSON.stringify('#' + route)}`)
    await waitFor(
      () => this.session.execute<boolean>(`return location.hash === ${JSON.stringify('#' + route)}`),
      `route ${route}`,
    )
  }

  // The text of the first element that matches, or "" when there is none.
  textOf(css: string): Promise<string> {
    return this.session.execute<string>(
      `const el = document.querySelector(arguments[0]); return el ? el.innerText.trim() : "";`,
      css,
    )
  }

  async clickTestId(id: string) {
    await this.session.click(await this.session.find(`[data-testid="${id}"]`))
  }

  // Clicks the button or link that shows the text `label` (or carries it as
  // its accessible label), once it is on screen.
  async clickLabelled(label: string) {
    const literal = JSON.stringify(label)
    const xpath =
      `(//*[(self::button or self::a) and @aria-label=${literal}] | ` +
      `//*[normalize-space(text())=${literal}]/ancestor-or-self::*[self::a or self::button][1])[1]`
    await this.session.click(await waitFor(() => this.session.findByXPath(xpath), `"${label}"`))
  }

  // The section name in the status bar, before the style capitalises it.
  statusSection(): Promise<string> {
    return this.session.execute<string>(
      `return document.querySelector('[data-testid="status-section"]').textContent.trim()`,
    )
  }

  async waitForSection(section: string) {
    await waitFor(async () => (await this.statusSection()) === section, `the status bar to show ${section}`)
  }

  find(css: string) {
    return waitFor(() => this.session.find(css), css)
  }

  // Calls a command the way a page does and returns {ok, value | error}.
  invoke(name: string, args: object = {}) {
    return this.session.executeAsync<{ ok: boolean; value?: unknown; error?: string }>(
      `const done = arguments[arguments.length - 1];
       window.__zyphorIpc.post("command", arguments[0], arguments[1]).then((t) => done(JSON.parse(t)), (e) => done({ ok: false, error: String(e) }));`,
      name,
      args,
    )
  }

  async saveScreenshot(name: string) {
    fs.mkdirSync(ARTIFACTS, { recursive: true })
    const file = path.join(ARTIFACTS, `${name.replace(/[^a-z0-9]+/gi, '-')}.png`)
    fs.writeFileSync(file, await this.session.screenshot())
    return file
  }

  // Ends the program; its folder goes too unless a restart will use it.
  async close(options: { keepHome?: boolean } = {}) {
    if (RunningApp.current === this) RunningApp.current = undefined
    await this.session.delete()
    try {
      process.kill(-this.driver.pid!, 'SIGKILL')
    } catch {
      // already gone
    }
    await stop(this.driver)
    if (!options.keepHome) fs.rmSync(this.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 })
  }
}

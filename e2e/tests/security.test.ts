// The command bridge and the asset protocol answer only the program's own
// page: not the third-party sites it frames, not files outside the image cache.
import { execFileSync } from 'node:child_process'
import fs from 'node:fs'
import http from 'node:http'
import path from 'node:path'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { ORIGIN, RunningApp } from '../support/app'
import { waitFor } from '../support/processes'

const PROBE = `<!doctype html><html><body><script>
  const report = (what, value) => parent.postMessage({ probe: what, value }, "*");
  let reachedParent;
  try { reachedParent = typeof parent.__zyphorIpc; } catch (e) { reachedParent = "blocked: " + e.name; }
  report("parent", reachedParent);
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zyphor;
  if (!handler) { report("handler", "absent"); }
  else {
    handler.postMessage(JSON.stringify({ token: "0123456789abcdef", kind: "command", name: "has_server_decorations", args: {} }))
      .then((reply) => report("command", reply), (error) => report("command", "rejected: " + error));
    handler.postMessage(JSON.stringify({ kind: "shell", name: "close", args: {} }))
      .then((reply) => report("shell", reply), (error) => report("shell", "rejected: " + error));
  }
</script></body></html>`

// A 1 × 1 PNG; the image cache stores pictures under .jpg names.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
)
const assetUrl = (file: string) => 'asset://localhost/' + encodeURIComponent(file)

// Which of the pictures, by name, the page loaded as the 1 × 1 PNG.
function picturesLoaded(app: RunningApp, urls: Record<string, string>) {
  return app.session.executeAsync<Record<string, boolean>>(
    `const done = arguments[arguments.length - 1];
       const cases = arguments[0];
       const results = {};
       for (const [name, src] of Object.entries(cases)) {
         const img = new Image();
         img.onload = () => { results[name] = img.naturalWidth === 1; finish(); };
         img.onerror = () => { results[name] = false; finish(); };
         img.src = src;
       }
       function finish() { if (Object.keys(results).length === Object.keys(cases).length) done(results); }`,
    urls,
  )
}

describe("the program's page is the only one it answers", () => {
  let app: RunningApp
  let server: http.Server
  let thirdParty = ''

  beforeAll(async () => {
    server = http.createServer((_, response) => {
      response.writeHead(200, { 'Content-Type': 'text/html' })
      response.end(PROBE)
    })
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve))
    thirdParty = `http://127.0.0.1:${(server.address() as { port: number }).port}/probe.html`
    app = await RunningApp.launch()
  })

  afterAll(async () => {
    await app?.close()
    server?.close()
  })

  it("refuses calls from a cross-origin frame while the page's own calls work", async () => {
    const own = await app.invoke('has_server_decorations')
    expect(own).toEqual({ ok: true, value: false })

    const reports = await app.session.executeAsync<Record<string, string>>(
      `const done = arguments[arguments.length - 1];
       const seen = {};
       window.addEventListener("message", (event) => {
         if (!event.data || !event.data.probe) return;
         seen[event.data.probe] = event.data.value;
         if (Object.keys(seen).length === 3) done(seen);
       });
       const frame = document.createElement("iframe");
       frame.src = arguments[0];
       document.body.appendChild(frame);`,
      thirdParty,
    )
    expect(reports.parent).toMatch(/^blocked/)
    for (const call of [reports.command, reports.shell]) {
      expect(JSON.parse(call)).toEqual({
        ok: false,
        error: "The command bridge answers only the program's own page",
      })
    }
    // The refused "close" left the window open and on the program's page.
    expect(await app.session.url()).toMatch(new RegExp(`^${ORIGIN}/`))
  })

  it('answers every malformed call from its own page once, and keeps running', async () => {
    const calls: [string, string, unknown][] = [
      ['shell', 'open_url', { url: 5 }],
      ['shell', 'open_url', 'https://example.org'],
      ['shell', 'save_dialog', { defaultPath: 1, filters: 'png' }],
      ['shell', 'save_dialog', { defaultPath: 'a.png', filters: [{ name: 'PNG' }] }],
      ['shell', 'shake', {}],
      ['command', 'copy_to_clipboard', { text: 5 }],
      ['command', 'copy_to_clipboard', [1, 2]],
      ['command', 'minimize', {}],
      ['elsewhere', 'minimize', {}],
    ]
    const answers = await app.session.executeAsync<unknown[]>(
      `const done = arguments[arguments.length - 1];
       const handler = window.webkit.messageHandlers.zyphor;
       const settle = (p) => p.then((t) => JSON.parse(t), (e) => ({ rejected: String(e) }));
       Promise.all([
         ...arguments[0].map(([kind, name, args]) => settle(window.__zyphorIpc.post(kind, name, args))),
         settle(handler.postMessage("not a message")),
       ]).then(done);`,
      calls,
    )
    expect(answers).toEqual([
      {
        ok: false,
        error: 'invalid args `url` for command `open_url`: invalid type: integer `5`, expected a string',
      },
      {
        ok: false,
        error: 'invalid args `url` for command `open_url`: command open_url missing required key url',
      },
      {
        ok: false,
        error: 'invalid args `defaultPath` for command `save_dialog`: invalid type: integer `1`, expected a string',
      },
      {
        ok: false,
        error: 'invalid args `filters` for command `save_dialog`: missing field `extensions`',
      },
      { ok: false, error: 'Unknown window operation shake' },
      {
        ok: false,
        error: 'invalid args `text` for command `copy_to_clipboard`: invalid type: integer `5`, expected a string',
      },
      {
        ok: false,
        error:
          'invalid args `text` for command `copy_to_clipboard`: command copy_to_clipboard missing required key text',
      },
      { ok: false, error: 'Command minimize not found' },
      { ok: false, error: 'The command bridge message names no command' },
      { ok: false, error: 'The command bridge expects a JSON message' },
    ])
    expect(await app.invoke('has_server_decorations')).toEqual({ ok: true, value: false })
    expect(app.openedUrls()).toEqual([])
  })

  it('does not let the page navigate the window away', async () => {
    await app.session.execute(`location.href = arguments[0]`, thirdParty)
    await new Promise((r) => setTimeout(r, 1500))
    expect(await app.session.url()).toMatch(new RegExp(`^${ORIGIN}/`))
  })

  it("keeps the window on the program's page whatever address a script sends it to", async () => {
    const cache = path.join(app.dataDir, 'image_cache')
    fs.mkdirSync(cache, { recursive: true })
    fs.writeFileSync(path.join(cache, '5678.jpg'), 'not really a picture')
    const addresses = [
      assetUrl(path.join(cache, '5678.jpg')),
      assetUrl(path.join(cache, 'missing.jpg')),
      assetUrl('/etc/hostname'),
      'file:///etc/hostname',
      'zyphor://elsewhere/',
      'about:blank',
      'data:text/html,<p>elsewhere</p>',
      'blob:zyphor://localhost/0000',
      'https://example.invalid/',
    ]
    for (const address of addresses) {
      await app.session.execute(`location.href = arguments[0]`, address)
      await new Promise((r) => setTimeout(r, 1000))
      expect(await app.session.url(), address).toMatch(new RegExp(`^${ORIGIN}/`))
      expect(await app.session.execute<boolean>(`return !!document.querySelector("#app")`), address).toBe(true)
    }
    expect(await app.invoke('has_server_decorations')).toEqual({ ok: true, value: false })
  })

  it("runs only the program's own scripts: no inline script, no eval", async () => {
    const outcome = await app.session.executeAsync<{
      inline: unknown
      evaluated: string
      violations: string[]
    }>(
      `const done = arguments[arguments.length - 1];
       const violations = [];
       document.addEventListener("securitypolicyviolation", (e) => violations.push(e.violatedDirective));
       const script = document.createElement("script");
       script.textContent = "window.__inlineRan = true";
       document.body.appendChild(script);
       let evaluated;
       try { evaluated = String(eval("1 + 1")); } catch (e) { evaluated = e.name; }
       setTimeout(() => done({ inline: window.__inlineRan === true, evaluated, violations }), 300);`,
    )
    expect(outcome.inline).toBe(false)
    expect(outcome.evaluated).toBe('EvalError')
    expect(outcome.violations.length).toBeGreaterThan(0)
  })

  it("hands links that ask for a new window to the user's browser, http and https only", async () => {
    const links = ['https://example.org/credits', 'file:///etc/passwd', 'mailto:team@example.org']
    await app.session.execute(
      `arguments[0].forEach((href, i) => {
         const a = document.createElement("a");
         a.href = href; a.target = "_blank"; a.id = "external-" + i; a.textContent = "link " + i;
         a.style = "position:fixed;z-index:99999;left:300px;top:" + (200 + 30 * i) + "px;background:#fff;padding:4px";
         document.body.appendChild(a);
       });`,
      links,
    )
    for (let i = 0; i < links.length; i++) await app.session.click(await app.session.find(`#external-${i}`))
    await waitFor(() => app.openedUrls().length >= 2, 'the browser to be asked')
    expect(app.openedUrls()).toEqual(['https://example.org/credits', 'mailto:team@example.org'])
    expect(await app.session.url()).toMatch(new RegExp(`^${ORIGIN}/`))
  })

  it('serves pictures from the image cache and nothing outside it', async () => {
    const cache = path.join(app.dataDir, 'image_cache')
    fs.mkdirSync(cache, { recursive: true })
    fs.writeFileSync(path.join(cache, '1234.jpg'), PNG)
    fs.writeFileSync(path.join(app.dataDir, 'secret.jpg'), PNG)
    fs.symlinkSync(path.join(app.dataDir, 'secret.jpg'), path.join(cache, 'link.jpg'))
    const cases = {
      inside: assetUrl(path.join(cache, '1234.jpg')),
      dotDot: assetUrl(`${cache}/../secret.jpg`),
      encodedDotDot: assetUrl(cache) + '%2F%2E%2E%2Fsecret.jpg',
      symlinkOut: assetUrl(path.join(cache, 'link.jpg')),
      system: assetUrl('/etc/hostname'),
    }
    const loaded = await picturesLoaded(app, cases)
    expect(loaded).toEqual({
      inside: true,
      dotDot: false,
      encodedDotDot: false,
      symlinkOut: false,
      system: false,
    })
  })

  it('streams cached pictures up to 64 MiB and refuses pipes, folders and larger files', async () => {
    const cache = path.join(app.dataDir, 'image_cache')
    fs.mkdirSync(cache, { recursive: true })
    // A picture padded with zeros after its end, to the cap and past it.
    const padded = (name: string, size: number) => {
      const file = path.join(cache, name)
      fs.writeFileSync(file, PNG)
      fs.truncateSync(file, size)
      return file
    }
    const cap = 64 * 1024 * 1024
    const cases = {
      atTheCap: padded('cap.jpg', cap),
      overTheCap: padded('over.jpg', cap + 1),
      pipe: path.join(cache, 'pipe.jpg'),
      folder: path.join(cache, 'folder.jpg'),
    }
    execFileSync('mkfifo', [cases.pipe])
    fs.mkdirSync(cases.folder)
    const urls = Object.fromEntries(Object.entries(cases).map(([name, file]) => [name, assetUrl(file)]))
    const loaded = await picturesLoaded(app, urls)
    expect(loaded).toEqual({ atTheCap: true, overTheCap: false, pipe: false, folder: false })
    // The window never waited on any of them.
    expect(await app.invoke('has_server_decorations')).toEqual({ ok: true, value: false })
  })
})

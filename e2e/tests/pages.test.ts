// The pages that need no game service: Settings against the real
// config.toml, Credits handing its link to the browser, the Map's sources.
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { IDENTIFIER, RunningApp } from '../support/app'
import { waitFor } from '../support/processes'

describe('pages', () => {
  let app: RunningApp
  beforeAll(async () => {
    app = await RunningApp.launch()
  })
  afterAll(async () => {
    await app?.close()
  })

  const message = () => app.textOf('[data-testid="settings-message"]')
  const configFile = () => path.join(app.dataDir, 'config.toml')

  it('Settings reads config.toml on first display and writes it back on Save', async () => {
    await app.goto('/settings')
    const field = await app.find('#cache-size-limit')
    await waitFor(() => fs.existsSync(configFile()), 'config.toml to be created')
    expect(await app.session.property(field, 'value')).toBe('500')
    const toggle = await app.find('[role="switch"]')
    expect(await app.session.attribute(toggle, 'aria-checked')).toBe('false')

    await app.session.click(toggle)
    await app.session.clear(field)
    await app.session.type(field, '750')
    await app.clickLabelled('Save Settings')
    await waitFor(async () => (await message()) === 'Settings saved to config.toml successfully.', 'the saved message')
    expect(fs.readFileSync(configFile(), 'utf8')).toBe(
      '[cache]\nclear_cache = false\ncache_size_limit_mb = 750\noffline_save_face_codes = true\n\n' +
        '[general]\ndense_mode = false\ngraphics_acceleration = "automatic"\nkeep_running = false\n' +
        'start_at_login = false\n\n' +
        '[notifications]\nminutes_before = 0\nmuted_timers = []\n',
    )
    expect(await app.invoke('get_settings')).toEqual({
      ok: true,
      value: {
        cache: { clear_cache: false, cache_size_limit_mb: 750, offline_save_face_codes: true },
        general: { dense_mode: false, graphics_acceleration: 'automatic', keep_running: false, start_at_login: false },
      },
    })
    // The success text goes after three seconds.
    await waitFor(async () => (await message()) === '', 'the saved message to go', 6000)
  })

  it('Settings says so when a save fails, and the file stays as it was', async () => {
    const before = fs.readFileSync(configFile(), 'utf8')
    const field = await app.find('#cache-size-limit')
    // Emptied by keystrokes, as a user would, so the page sees each one.
    await app.session.type(field, '\uE010' + '\uE003'.repeat(6))
    expect(await app.session.property(field, 'value')).toBe('')
    await app.clickLabelled('Save Settings')
    await waitFor(async () => (await message()) === 'Failed to save settings.', 'the failure text')
    expect(fs.readFileSync(configFile(), 'utf8')).toBe(before)
    // In the destructive colour, never the success colour.
    expect(
      await app.session.execute<string>(
        `return getComputedStyle(document.querySelector('[data-testid="settings-message"]')).color`,
      ),
    ).toBe('rgb(255, 77, 109)')

    await app.session.type(field, '800')
    fs.chmodSync(configFile(), 0o444)
    await app.clickLabelled('Save Settings')
    await new Promise((r) => setTimeout(r, 500))
    expect(await message()).toBe('Failed to save settings.')
    expect(fs.readFileSync(configFile(), 'utf8')).toBe(before)
    expect(fs.readFileSync(app.logFile, 'utf8')).toContain(
      `[Zyphor_lib::modules::settings][ERROR] Failed to write settings to ${configFile()}: Permission denied (os error 13)`,
    )
    // The failure text stays.
    await new Promise((r) => setTimeout(r, 3500))
    expect(await message()).toBe('Failed to save settings.')
    fs.chmodSync(configFile(), 0o644)
  })

  it("Credits opens its Source link in the user's browser and stays on the page", async () => {
    await app.goto('/credits')
    const link = await app.find('a[target="_blank"]')
    const href = await app.session.attribute(link, 'href')
    expect(href).toMatch(/^https:\/\//)
    // Read once the page has faded in: hidden text reads as empty.
    await waitFor(async () => (await app.session.text(link)) === href!.replace(/^https:\/\//, ''), "the link's text")
    await app.session.click(link)
    await waitFor(() => app.openedUrls().includes(href!), 'the browser to be asked')
    expect(await app.session.url()).toMatch(/#\/credits$/)
  })

  it('Map switches between its two sources and remembers the choice', async () => {
    await app.goto('/map')
    const frameSource = () =>
      app.session.execute<string>(
        `return document.querySelector('iframe[title="Interactive Map"]').getAttribute("src")`,
      )
    const first = await waitFor(frameSource, 'the map frame')
    expect(first).toMatch(/^https:\/\//)
    await app.clickLabelled('万灵地图 (CN)')
    await waitFor(async () => (await frameSource()) !== first, 'the frame to switch')
    const second = await frameSource()
    expect(second).toMatch(/^https:\/\//)
    await app.goto('/')
    await app.waitForSection('Dashboard')
    await app.goto('/map')
    await app.waitForSection('map')
    // The status bar follows the route at once; the page comes in after the
    // one before it has faded out.
    const frameSourceOnceShown = () =>
      app.session.execute<string | null>(
        `const frame = document.querySelector('iframe[title="Interactive Map"]');
         return frame ? frame.getAttribute("src") : null;`,
      )
    expect(await waitFor(frameSourceOnceShown, 'the map frame again')).toBe(second)
    await app.clickLabelled('MapGenie (EN)')
    await waitFor(async () => (await frameSource()) === first, 'the frame to switch back')
  })
})

describe('a config.toml the pages cannot use', () => {
  let app: RunningApp | undefined
  afterAll(async () => {
    await app?.close()
  })

  // A home whose config.toml is made by `write` before the program starts.
  function homeWith(write: (config: string) => void) {
    const home = fs.mkdtempSync(path.join(os.tmpdir(), 'zyphor-e2e-'))
    const dir = path.join(home, 'data', IDENTIFIER)
    fs.mkdirSync(dir, { recursive: true })
    write(path.join(dir, 'config.toml'))
    return home
  }

  it('Settings says a huge file was not read, and Save replaces it', async () => {
    const home = homeWith((config) => {
      // Sparse: 3 GiB that take nothing on the disk.
      fs.writeFileSync(config, '')
      fs.truncateSync(config, 3 * 1024 ** 3)
    })
    app = await RunningApp.launch({ home })
    await app.goto('/settings')
    const note = () => app!.textOf('[data-testid="settings-unreadable"]')
    await waitFor(async () => (await note()).includes('config.toml is too large'), 'the note on the page', 5000)
    expect(await note()).toBe(
      'config.toml is too large: 3.0 GiB, more than 1.0 MiB. The defaults are shown; saving replaces the whole file.',
    )
    expect(await app.session.property(await app.find('#cache-size-limit'), 'value')).toBe('500')
    await app.clickLabelled('Save Settings')
    const message = () => app!.textOf('[data-testid="settings-message"]')
    await waitFor(async () => (await message()) === 'Settings saved to config.toml successfully.', 'the saved message')
    expect(await note()).toBe('')
    const config = path.join(app.dataDir, 'config.toml')
    expect(fs.statSync(config).size).toBeLessThan(1024)
    expect((await app.invoke('get_settings')).value).not.toHaveProperty('unreadable')
    await app.close()
    app = undefined
  })

  it("Settings saves its own tables and leaves the reminders' odd value as it was", async () => {
    const reminders = '# by hand\n[notifications]\nminutes_before = 7\nmuted_timers = []\n'
    const home = homeWith((config) =>
      fs.writeFileSync(
        config,
        '[cache]\nclear_cache = false\ncache_size_limit_mb = 300\noffline_save_face_codes = false\n\n' +
          '[general]\ndense_mode = false\n\n' +
          reminders,
      ),
    )
    app = await RunningApp.launch({ home })
    await app.goto('/settings')
    const field = await app.find('#cache-size-limit')
    await waitFor(async () => (await app!.session.property(field, 'value')) === '300', 'the stored limit')
    await app.session.clear(field)
    await app.session.type(field, '750')
    await app.clickLabelled('Save Settings')
    const message = () => app!.textOf('[data-testid="settings-message"]')
    await waitFor(async () => (await message()) === 'Settings saved to config.toml successfully.', 'the saved message')
    expect(fs.readFileSync(path.join(app.dataDir, 'config.toml'), 'utf8')).toBe(
      '[cache]\nclear_cache = false\ncache_size_limit_mb = 750\noffline_save_face_codes = false\n\n' +
        '[general]\ndense_mode = false\ngraphics_acceleration = "automatic"\n' +
        'keep_running = false\nstart_at_login = false\n\n' +
        reminders,
    )
    // The Timers page says once why its reminders show the defaults.
    await app.goto('/timers')
    await waitFor(
      async () => (await app!.textOf('body')).includes('The reminders in config.toml could not be read'),
      'the note on the Timers page',
    )
  })
})

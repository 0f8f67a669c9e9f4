// The Debian package: lint-clean, laid out where the desktop looks, and the
// program unpacked from it runs from its installed paths, with its own
// resources, module and settings files.
import { execFileSync, spawnSync } from 'node:child_process'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest'
import { RunningApp } from '../support/app'
import { BUILD, ROOT } from '../support/paths'
import { waitFor } from '../support/processes'

const DESKTOP_ID = 'com.talwick.vexra_face_converter'
const PACKAGE_DIR = path.join(BUILD, 'package')

let deb: string
let root: string // the package unpacked, as if installed below this folder
let home: string

// The package of the current build, if it was made since the build last changed.
function findPackage(): string | undefined {
  if (!fs.existsSync(PACKAGE_DIR)) return undefined
  const name = fs.readdirSync(PACKAGE_DIR).find((f) => /^zyphor_.*\.deb$/.test(f))
  if (!name) return undefined
  const made = fs.statSync(path.join(PACKAGE_DIR, name)).mtimeMs
  const built = ['zyphor', 'libzyphor-desktop.so'].map((f) => fs.statSync(path.join(BUILD, f)).mtimeMs)
  return built.every((time) => time <= made) ? path.join(PACKAGE_DIR, name) : undefined
}

function field(name: string): string {
  return execFileSync('dpkg-deb', ['--field', deb, name], { encoding: 'utf8' }).trim()
}

// Runs the unpacked program with a fresh user's folders and no development
// settings: nothing points it at the build tree.
function runInstalled(args: string[], extra: Record<string, string> = {}) {
  const env: Record<string, string> = {
    PATH: process.env.PATH ?? '/usr/bin:/bin',
    HOME: home,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_STATE_HOME: path.join(home, 'state'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    NO_AT_BRIDGE: '1',
    ...extra,
  }
  const run = spawnSync(path.join(root, 'usr/bin/zyphor'), args, { env, encoding: 'utf8', timeout: 60_000 })
  return { code: run.status, out: run.stdout, err: run.stderr }
}

beforeAll(() => {
  // scripts/test packs its build before the end-to-end tests; run alone
  // after a change, this file packs it itself.
  if (!findPackage()) {
    execFileSync(path.join(ROOT, 'scripts/package'), ['--build-dir', BUILD, '--output', PACKAGE_DIR], {
      stdio: 'inherit',
    })
  }
  deb = findPackage()!
  root = fs.mkdtempSync(path.join(os.tmpdir(), 'zyphor-package-'))
  home = fs.mkdtempSync(path.join(os.tmpdir(), 'zyphor-package-home-'))
  execFileSync('dpkg-deb', ['-x', deb, root])
}, 600_000)

afterAll(() => {
  for (const dir of [root, home]) if (dir) fs.rmSync(dir, { recursive: true, force: true })
})

it('passes lintian without errors or warnings', () => {
  const run = spawnSync('lintian', ['--fail-on', 'error,warning', '--tag-display-limit', '0', deb], {
    encoding: 'utf8',
    timeout: 300_000,
  })
  // Lintian's own remark about running as root is not about the package.
  const findings = (run.stdout + run.stderr).split('\n').filter((l) => l && !l.startsWith('running with root'))
  expect(findings).toEqual([])
  expect(run.status).toBe(0)
}, 300_000)

it('names the package, its maintainer and its dependencies, including libcurl loaded at run time', () => {
  expect(field('Package')).toBe('zyphor')
  expect(field('Version')).toBe(runInstalled(['--version']).out.trim().replace('zyphor ', ''))
  expect(field('Section')).toBe('utils')
  expect(field('Maintainer')).toMatch(/^.+ <.+@.+>$/)
  expect(field('Description')).toMatch(/^companion for the game Vexra/)
  const depends = field('Depends').split(/,\s*/)
  expect(depends).toContain('libcurl4 (>= 7.85.0)')
  expect(depends).toContain('libayatana-appindicator3-1')
  for (const library of ['libc6', 'libgtk-3-0', 'libwebkit2gtk-4.1-0', 'libnotify4', 'libstdc++6']) {
    expect(depends.some((d) => d.startsWith(library + ' ') || d === library)).toBe(true)
  }
})

it("installs the program, its module, its resources and the desktop's files, and nothing else", () => {
  const files = execFileSync('dpkg-deb', ['-c', deb], { encoding: 'utf8' })
    .split('\n')
    .filter((line) => line && !line.startsWith('d'))
    .map((line) => line.slice(line.indexOf('./') + 1))
  const icons = [16, 24, 32, 48, 64, 128, 256, 512].map((s) => `/usr/share/icons/hicolor/${s}x${s}/apps/zyphor.png`)
  expect(files.sort()).toEqual(
    [
      '/usr/bin/zyphor',
      '/usr/lib/zyphor/libzyphor-desktop.so',
      '/usr/share/zyphor/resources/fonts/NotoSansSC-Regular.ttf',
      '/usr/share/zyphor/resources/fonts/NotoSansSC-OFL.txt',
      `/usr/share/applications/${DESKTOP_ID}.desktop`,
      `/usr/share/metainfo/${DESKTOP_ID}.metainfo.xml`,
      ...icons,
      '/usr/share/icons/hicolor/scalable/apps/zyphor.svg',
      '/usr/share/doc/zyphor/copyright',
      '/usr/share/doc/zyphor/changelog.gz',
      '/usr/share/man/man1/zyphor.1.gz',
      '/usr/share/lintian/overrides/zyphor',
    ].sort(),
  )
  // Every icon is the size its folder says.
  for (const icon of icons) {
    const size = Number(icon.match(/(\d+)x\d+/)![1])
    const png = fs.readFileSync(path.join(root, icon))
    expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([size, size])
  }
})

it('answers --version, --help and an unknown option from the installed paths', () => {
  const version = runInstalled(['--version'])
  expect(version.code).toBe(0)
  expect(version.out).toMatch(/^zyphor \d+\.\d+\.\d+\n$/)
  const help = runInstalled(['--help'])
  expect(help.code).toBe(0)
  expect(help.out).toMatch(/^usage: zyphor /)
  expect(help.out).toContain('\n  invoke COMMAND [JSON-OBJECT] ')
  const unknown = runInstalled(['--fast'])
  expect(unknown).toEqual({ code: 2, out: '', err: `unknown option --fast\n${help.out.split('\n')[0]}\n` })
})

describe('with the substitute services', () => {
  it('renders a share card with the packaged font', () => {
    const args = {
      planId: 'ART777',
      name: 'x',
      pictureUrl: `${inject('servicesUrl')}/pictures/face/7.png`,
    }
    // Pictures come over plain HTTP only from a service on this machine.
    const services = { ZYPHOR_COMMUNITY_URL: inject('servicesUrl') }
    const card = runInstalled(['invoke', 'generate_share_image', JSON.stringify(args)], services)
    expect(card.code, card.err).toBe(0)
    expect(JSON.parse(card.out)).toMatch(/^data:image\/png;base64,/)

    // Without the packaged font the card cannot be drawn: the program reads
    // the one it was installed with, not the build tree's.
    const font = path.join(root, 'usr/share/zyphor/resources/fonts/NotoSansSC-Regular.ttf')
    fs.renameSync(font, font + '.away')
    try {
      const failed = runInstalled(['invoke', 'generate_share_image', JSON.stringify(args)], services)
      expect(failed.code).toBe(1)
      expect(failed.err).toContain(`Failed to load font from ${font}`)
    } finally {
      fs.renameSync(font + '.away', font)
    }
  })

  it("reads the user's services.toml over the installation's", () => {
    const lookUp = () => runInstalled(['invoke', 'player_lookup', JSON.stringify({ query: 'Quill' })])
    // The installation names a port where nothing answers.
    fs.writeFileSync(path.join(root, 'usr/share/zyphor/services.toml'), 'player_url = "http://127.0.0.1:9"\n')
    try {
      const packaged = lookUp()
      expect(packaged.code).toBe(1)
      expect(packaged.err).toMatch(/^Network error: /m)

      fs.mkdirSync(path.join(home, 'config', 'zyphor'), { recursive: true })
      fs.writeFileSync(
        path.join(home, 'config', 'zyphor', 'services.toml'),
        `player_url = "${inject('servicesUrl')}"\n`,
      )
      const user = lookUp()
      expect(user.code, user.err).toBe(0)
      expect(JSON.parse(user.out)).toBeTypeOf('object')
    } finally {
      fs.rmSync(path.join(root, 'usr/share/zyphor/services.toml'))
      fs.rmSync(path.join(home, 'config'), { recursive: true, force: true })
    }
  })
})

it('opens its window from the installed module', () => {
  const picture = path.join(home, 'lookup.png')
  const run = runInstalled(['--screenshot', picture, '--route', '/lookup'], { DISPLAY: inject('display') })
  expect(run.code, run.err).toBe(0)
  expect(fs.readFileSync(picture).subarray(1, 4).toString()).toBe('PNG')
})

// Started from the menu on a machine where no service is configured: the
// page says which setting to fill in, as it does in any other build.
it('shows which setting is missing when no service is configured', async () => {
  const noServices = Object.fromEntries(
    ['FACE_PLAN', 'FACE_FILE', 'COMMUNITY', 'PLAYER'].map((s) => [`ZYPHOR_${s}_URL`, '']),
  )
  const app = await RunningApp.launch({ executable: path.join(root, 'usr/bin/zyphor'), env: noServices })
  try {
    await app.goto('/lookup')
    const input = await app.find('input[placeholder="Enter Player Name or ID"]')
    await app.session.type(input, 'Quill\uE007')
    const errorBox = () => app.textOf('[data-testid="lookup-error"]')
    await waitFor(async () => (await errorBox()) !== '', 'the error box')
    expect(await errorBox()).toBe(
      'Network error: no address is configured for the player service: set player_url in services.toml or ' +
        'the environment variable ZYPHOR_PLAYER_URL',
    )
  } finally {
    await app.close()
  }
})

it("ships a desktop entry and metainfo that the desktop's validators accept", () => {
  const entry = path.join(root, `usr/share/applications/${DESKTOP_ID}.desktop`)
  const metainfo = path.join(root, `usr/share/metainfo/${DESKTOP_ID}.metainfo.xml`)
  const validate = spawnSync('desktop-file-validate', [entry], { encoding: 'utf8' })
  expect(validate.stdout + validate.stderr).toBe('')
  expect(validate.status).toBe(0)
  const appstream = spawnSync('appstreamcli', ['validate', '--no-net', '--pedantic', metainfo], {
    encoding: 'utf8',
  })
  expect(appstream.status, appstream.stdout + appstream.stderr).toBe(0)
  expect(appstream.stdout).not.toMatch(/^[EWI]:/m)

  const desktop = fs.readFileSync(entry, 'utf8')
  expect(desktop).toMatch(/^Exec=zyphor$/m)
  expect(desktop).toMatch(/^Icon=zyphor$/m)
  const xml = fs.readFileSync(metainfo, 'utf8')
  expect(xml).toContain(`<launchable type="desktop-id">${DESKTOP_ID}.desktop</launchable>`)
  expect(xml).toContain(`<release version="${field('Version')}"`)
})

it("names the licences of what it ships, the font's with its text", () => {
  const copyright = fs.readFileSync(path.join(root, 'usr/share/doc/zyphor/copyright'), 'utf8')
  expect(copyright).toMatch(/^Format: https:\/\/www\.debian\.org\/doc\/packaging-manuals\/copyright-format\/1\.0\/$/m)
  // The font's licence, in full.
  const fontLicence = copyright.slice(copyright.lastIndexOf('\nLicense: OFL-1.1\n'))
  expect(fontLicence).toContain('\n SIL OPEN FONT LICENSE Version 1.1 - 26 February 2007\n')
  expect(fontLicence).toContain('\n 5) The Font Software, modified or unmodified')
  const ofl = fs.readFileSync(path.join(root, 'usr/share/zyphor/resources/fonts/NotoSansSC-OFL.txt'), 'utf8')
  expect(ofl).toContain('SIL OPEN FONT LICENSE Version 1.1')
  // Every library of the page's bundle has its paragraph, and every licence
  // named has its text.
  const ui = JSON.parse(fs.readFileSync(path.join(ROOT, 'ui/package.json'), 'utf8')) as {
    dependencies: Record<string, string>
  }
  for (const name of Object.keys(ui.dependencies)) {
    expect(copyright).toMatch(new RegExp(`^Files: .*ui/node_modules/${name}/\\*`, 'm'))
  }
  const named = new Set(
    [...copyright.matchAll(/^License: (.+)$/gm)].flatMap((m) => m[1].split(/ (?:and|or) /)).map((s) => s.trim()),
  )
  for (const licence of named)
    expect(copyright).toMatch(new RegExp(`^License: ${licence.replace(/[.+]/g, '\\$&')}\\n `, 'm'))
})

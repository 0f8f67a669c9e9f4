import { flushPromises, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { setHost } from '@/shell/host'
import { deferred, type Handler, HostError, installFakeHost } from '@/testing/fakeHost'
import SettingsPage from './SettingsPage.vue'

const stored = {
  cache: { clear_cache: true, cache_size_limit_mb: 750, offline_save_face_codes: true },
  general: { dense_mode: true, graphics_acceleration: 'automatic' },
}

const MB = 1024 * 1024
// The image cache as the page reads it, unless a test says otherwise.
const cacheHandlers: Record<string, Handler> = {
  get_image_cache_usage: () => ({ files: 3, bytes: 3 * MB }),
  trim_image_cache: () => ({ files: 3, bytes: 3 * MB }),
}
const installHost = (handlers: Record<string, Handler>) => installFakeHost({ ...cacheHandlers, ...handlers })

async function mountPage() {
  const wrapper = mount(SettingsPage)
  await flushPromises()
  return wrapper
}

const message = (w: Awaited<ReturnType<typeof mountPage>>) => w.get('[data-testid="settings-message"]').text()
const sizeField = (w: Awaited<ReturnType<typeof mountPage>>) => w.get<HTMLInputElement>('#cache-size-limit')
const offlineSwitch = (w: Awaited<ReturnType<typeof mountPage>>) => w.get('[role="switch"]')

afterEach(() => {
  setHost(null)
  vi.useRealTimers()
})

describe('Settings page', () => {
  it('shows the stored settings and saves the whole edited record', async () => {
    const host = installHost({ get_settings: () => stored, update_settings: () => null })
    const wrapper = await mountPage()
    expect(offlineSwitch(wrapper).attributes('aria-checked')).toBe('true')
    expect(sizeField(wrapper).element.value).toBe('750')
    const graphics = wrapper.get<HTMLSelectElement>('[data-testid="graphics-acceleration"]')
    expect(graphics.element.value).toBe('automatic')

    await offlineSwitch(wrapper).trigger('click')
    await sizeField(wrapper).setValue('1024')
    await graphics.setValue('off')
    await wrapper.get('[data-testid="save-settings"]').trigger('click')
    await flushPromises()

    expect(host.callsOf('update_settings')).toEqual([
      {
        settings: {
          cache: { clear_cache: true, cache_size_limit_mb: 1024, offline_save_face_codes: false },
          general: { dense_mode: true, graphics_acceleration: 'off' },
        },
      },
    ])
    expect(message(wrapper)).toBe('Settings saved to config.toml successfully.')
  })

  it('keeps the program in the tray and starts it at login only when asked, and only with a tray', async () => {
    const saved = { ...stored, general: { ...stored.general, keep_running: false, start_at_login: false } }
    for (const trayShown of [true, false]) {
      const host = installHost({ get_settings: () => saved, update_settings: () => null, has_tray: () => trayShown })
      const wrapper = await mountPage()
      const keep = wrapper.get('[data-testid="keep-running"]')
      expect(keep.attributes('aria-disabled')).toBe(trayShown ? undefined : 'true')
      expect(wrapper.get('[data-testid="keep-running-note"]').text()).toContain(
        trayShown ? 'leaves Vexra Toolkit in the tray' : 'Your desktop has no tray to come back from',
      )
      await keep.trigger('click')
      await wrapper.get('[data-testid="start-at-login"]').trigger('click')
      await wrapper.get('[data-testid="save-settings"]').trigger('click')
      await flushPromises()
      const [sent] = host.callsOf('update_settings') as { settings: { general: unknown } }[]
      expect(sent?.settings.general).toEqual({
        ...saved.general,
        keep_running: trayShown,
        start_at_login: true,
      })
      wrapper.unmount()
    }
  })

  it('keeps the defaults when there is nothing to load', async () => {
    installHost({ get_settings: () => null })
    const wrapper = await mountPage()
    expect(offlineSwitch(wrapper).attributes('aria-checked')).toBe('false')
    expect(sizeField(wrapper).element.value).toBe('500')
    expect(message(wrapper)).toBe('')
  })

  it('keeps the defaults and warns when loading fails', async () => {
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
    installHost({
      get_settings: () => {
        throw new HostError('IO error: Permission denied (os error 13)')
      },
    })
    const wrapper = await mountPage()
    expect(sizeField(wrapper).element.value).toBe('500')
    expect(message(wrapper)).toBe('Failed to load settings: IO error: Permission denied (os error 13)')
    expect(consoleError).toHaveBeenCalledWith('Failed to load settings', 'IO error: Permission denied (os error 13)')
  })

  it('says once why the file could not be read, until the next save', async () => {
    const unreadable =
      'config.toml is too large: 40.0 GiB, more than 1.0 MiB. The defaults are shown; saving replaces the whole file.'
    const host = installHost({
      get_settings: () => ({ ...stored, unreadable }),
      update_settings: () => null,
    })
    const wrapper = await mountPage()
    const note = () => wrapper.find('[data-testid="settings-unreadable"]')
    expect(note().text()).toBe(unreadable)
    expect(note().attributes('role')).toBe('alert')
    expect(message(wrapper)).toBe('')
    expect(host.callsOf('get_settings')).toHaveLength(1)

    await wrapper.get('[data-testid="save-settings"]').trigger('click')
    await flushPromises()
    // The note is no part of the settings, and the save replaces the file's values.
    expect(host.callsOf('update_settings')).toEqual([{ settings: stored }])
    expect(message(wrapper)).toBe('Settings saved to config.toml successfully.')
    expect(note().exists()).toBe(false)
  })

  it('clears the success text after 3 s but keeps a failure text', async () => {
    vi.useFakeTimers()
    let fail = false
    installHost({
      get_settings: () => stored,
      update_settings: () => {
        if (fail) throw new HostError('IO error: Read-only file system (os error 30)')
        return null
      },
    })
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const wrapper = await mountPage()
    const save = wrapper.get('[data-testid="save-settings"]')

    await save.trigger('click')
    await flushPromises()
    expect(message(wrapper)).toBe('Settings saved to config.toml successfully.')
    await vi.advanceTimersByTimeAsync(2999)
    expect(message(wrapper)).toBe('Settings saved to config.toml successfully.')
    expect(wrapper.get('[data-testid="settings-message"]').classes()).toContain('text-success')
    await vi.advanceTimersByTimeAsync(1)
    expect(message(wrapper)).toBe('')

    // A success followed quickly by a failure: the earlier timer must not wipe the failure.
    fail = false
    await save.trigger('click')
    await flushPromises()
    await vi.advanceTimersByTimeAsync(1000)
    fail = true
    await save.trigger('click')
    await flushPromises()
    expect(message(wrapper)).toBe('Failed to save settings.')
    // A failure never wears the success colour.
    const shown = wrapper.get('[data-testid="settings-message"]').classes()
    expect(shown).toContain('text-destructive')
    expect(shown).not.toContain('text-success')
    await vi.advanceTimersByTimeAsync(60_000)
    expect(message(wrapper)).toBe('Failed to save settings.')
  })

  it('sends one request for a double click and reads "Saving..." meanwhile', async () => {
    const answer = deferred<null>()
    const host = installHost({ get_settings: () => stored, update_settings: () => answer.promise })
    const wrapper = await mountPage()
    const save = wrapper.get<HTMLButtonElement>('[data-testid="save-settings"]')
    await save.trigger('click')
    await save.trigger('click')
    await flushPromises()
    expect(save.text()).toBe('Saving...')
    expect(save.element.disabled).toBe(true)
    expect(host.callsOf('update_settings')).toHaveLength(1)
    answer.resolve(null)
    await flushPromises()
    expect(save.text()).toBe('Save Settings')
    expect(save.element.disabled).toBe(false)
  })

  it('shows the cache size beside the limit and trims to a saved limit at once', async () => {
    const host = installHost({
      get_settings: () => stored,
      update_settings: () => null,
      trim_image_cache: () => ({ files: 1, bytes: 0.5 * MB }),
    })
    const wrapper = await mountPage()
    expect(wrapper.get('[data-testid="cache-usage"]').text()).toBe('3.0 MB used')

    await sizeField(wrapper).setValue('1')
    await wrapper.get('[data-testid="save-settings"]').trigger('click')
    await flushPromises()
    expect(host.calls.map((c) => c.name).slice(-2)).toEqual(['update_settings', 'trim_image_cache'])
    expect(wrapper.get('[data-testid="cache-usage"]').text()).toBe('0.5 MB used')
    expect(message(wrapper)).toBe('Settings saved to config.toml successfully.')
  })

  it('says so when the saved limit cannot be applied to the cache', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    installHost({
      get_settings: () => stored,
      update_settings: () => null,
      trim_image_cache: () => {
        throw new HostError('IO error: Not a directory (os error 20)')
      },
    })
    const wrapper = await mountPage()
    await wrapper.get('[data-testid="save-settings"]').trigger('click')
    await flushPromises()
    expect(message(wrapper)).toBe(
      'Settings saved, but the image cache could not be trimmed: IO error: Not a directory (os error 20)',
    )
    expect(wrapper.get('[data-testid="settings-message"]').classes()).toContain('text-destructive')
  })

  it('asks before clearing the cache, then says what was freed', async () => {
    let held = { files: 3, bytes: 3 * MB }
    const host = installHost({
      get_settings: () => stored,
      get_image_cache_usage: () => held,
      clear_image_cache: () => {
        const freed = held
        held = { files: 0, bytes: 0 }
        return freed
      },
    })
    const wrapper = await mountPage()
    const clearButton = () => wrapper.get('[data-testid="clear-cache"]')

    // Cancel deletes nothing.
    await clearButton().trigger('click')
    await flushPromises()
    expect(wrapper.get('[data-testid="clear-cache-question"]').text()).toBe('Delete 3 cached pictures (3.0 MB)?')
    await wrapper.get('[data-testid="cancel-clear-cache"]').trigger('click')
    expect(wrapper.find('[data-testid="clear-cache-question"]').exists()).toBe(false)
    expect(host.callsOf('clear_image_cache')).toEqual([])

    await clearButton().trigger('click')
    await flushPromises()
    await wrapper.get('[data-testid="confirm-clear-cache"]').trigger('click')
    await flushPromises()
    expect(host.callsOf('clear_image_cache')).toEqual([{}])
    expect(wrapper.get('[data-testid="clear-cache-message"]').text()).toBe('Freed 3.0 MB (3 cached pictures deleted).')
    expect(wrapper.get('[data-testid="cache-usage"]').text()).toBe('0 MB used')

    // An empty cache needs no question.
    await clearButton().trigger('click')
    await flushPromises()
    expect(wrapper.find('[data-testid="clear-cache-question"]').exists()).toBe(false)
    expect(wrapper.get('[data-testid="clear-cache-message"]').text()).toBe('The image cache is already empty.')
    expect(host.callsOf('clear_image_cache')).toHaveLength(1)
  })

  it('shows why the cache could not be cleared', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    installHost({
      get_settings: () => stored,
      clear_image_cache: () => {
        throw new HostError('IO error: 1 of 3 cached pictures could not be deleted: Permission denied (os error 13)')
      },
    })
    const wrapper = await mountPage()
    await wrapper.get('[data-testid="clear-cache"]').trigger('click')
    await flushPromises()
    await wrapper.get('[data-testid="confirm-clear-cache"]').trigger('click')
    await flushPromises()
    const shown = wrapper.get('[data-testid="clear-cache-message"]')
    expect(shown.text()).toBe(
      'Could not clear the image cache: IO error: 1 of 3 cached pictures could not be deleted: Permission denied (os error 13)',
    )
    expect(shown.classes()).toContain('text-destructive')
  })

  it('keeps Save before the keyboard shortcuts', async () => {
    installHost({ get_settings: () => stored })
    const wrapper = await mountPage()
    const save = wrapper.get('[data-testid="save-settings"]').element
    const shortcuts = wrapper.get('[data-testid="keyboard-shortcuts"]').element
    expect(save.compareDocumentPosition(shortcuts) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy()
  })

  it('sends the size as a number, and a field it cannot read as the text it holds', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {})
    // The native side decodes the size and refuses anything but a whole number in range.
    const host = installHost({
      get_settings: () => stored,
      update_settings: (args) => {
        const size = (args.settings as { cache: { cache_size_limit_mb: unknown } }).cache.cache_size_limit_mb
        if (typeof size !== 'number') throw new HostError('invalid args `settings` for command `update_settings`')
        return null
      },
    })
    const wrapper = await mountPage()
    const save = wrapper.get('[data-testid="save-settings"]')

    await sizeField(wrapper).setValue('')
    await save.trigger('click')
    await flushPromises()
    expect(message(wrapper)).toBe('Failed to save settings.')

    await sizeField(wrapper).setValue('750')
    await save.trigger('click')
    await flushPromises()
    expect(message(wrapper)).toBe('Settings saved to config.toml successfully.')
    const sent = host
      .callsOf('update_settings')
      .map((args) => (args.settings as { cache: { cache_size_limit_mb: unknown } }).cache.cache_size_limit_mb)
    expect(sent).toEqual(['', 750])
  })
})

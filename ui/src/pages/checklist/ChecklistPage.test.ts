import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { checklistLists, emptyPrefs, type ChecklistPrefs, type ChecklistTask } from '@/lib/checklist'
import { setHost } from '@/shell/host'
import { toasts } from '@/shell/toasts'
import { deferred, HostError, installFakeHost, type Handler } from '@/testing/fakeHost'
import {
  checklistTasks,
  dailyTasks,
  seasonalDailyTasks,
  seasonalPeriodTasks,
  seasonalWeeklyTasks,
  weeklyTasks,
} from './catalogue'
import ChecklistPage from './ChecklistPage.vue'
import { AUTO_RESET_TEXT, NOT_SAVED_TEXT } from './useChecklist'

let wrapper: VueWrapper

async function mountWith(handlers: Record<string, Handler>) {
  const host = installFakeHost(handlers)
  wrapper = mount(ChecklistPage, { attachTo: document.body })
  await flushPromises()
  return host
}

/** The task ids shown in each section, in order. */
function shown() {
  const ids = (key: string) =>
    wrapper.findAll(`[data-section="${key}"] [data-task]`).map((li) => li.attributes('data-task'))
  return {
    pinned: wrapper.find('[data-section="pinned"]').exists() ? ids('pinned') : null,
    daily: ids('daily'),
    weekly: ids('weekly'),
  }
}

const card = (id: string) => wrapper.get(`[data-task="${id}"] [role="checkbox"]`)
const pinButton = (id: string) => wrapper.get(`[data-task="${id}"] button`)
const toastMessages = () => toasts.map((t) => `${t.type}: ${t.message}`)
const savedDocs = (host: ReturnType<typeof installFakeHost>) =>
  host.callsOf('save_checklist_prefs').map((a) => a.prefs as ChecklistPrefs)

beforeEach(() => {
  toasts.splice(0)
  vi.spyOn(console, 'error').mockImplementation(() => {})
})

afterEach(() => {
  wrapper?.unmount()
  setHost(null)
})

describe('catalogue', () => {
  it('holds the 58 tasks in their five groups, in order, each once', () => {
    expect(
      [dailyTasks, weeklyTasks, seasonalDailyTasks, seasonalPeriodTasks, seasonalWeeklyTasks].map((g) => [
        g.length,
        [...new Set(g.map((t) => t.frequency))],
      ]),
    ).toEqual([
      [12, ['daily']],
      [13, ['weekly']],
      [5, ['seasonal-daily']],
      [13, ['seasonal-period']],
      [15, ['seasonal-weekly']],
    ])
    expect(checklistTasks).toHaveLength(58)
    expect(new Set(checklistTasks.map((t) => t.id)).size).toBe(58)
    expect(checklistTasks.map((t) => t.id).slice(0, 3)).toEqual([
      'daily-energy',
      'daily-jianghu-errands',
      'daily-merchants',
    ])
    expect(checklistTasks.at(-1)!.id).toBe('bp-weekly-heal-players-2')
  })

  it('gives every battle-pass task its season and category, and every task a description', () => {
    for (const task of checklistTasks) {
      const battlePass = task.frequency.startsWith('seasonal')
      expect(task.seasonId, task.id).toBe(battlePass ? 'jade-table-s1' : undefined)
      if (battlePass) expect([task.importance, task.category.startsWith('Battle Pass – ')]).toEqual(['core', true])
      expect(task.expired).toBe(false)
      expect(task.description.length, task.id).toBeGreaterThan(20)
      expect(task.description, task.id).not.toMatch(/[{}]/)
    }
    expect([...new Set(checklistTasks.filter((t) => t.seasonId).map((t) => `${t.frequency}: ${t.category}`))]).toEqual([
      'seasonal-daily: Battle Pass – Daily',
      'seasonal-period: Battle Pass – Season Objectives',
      'seasonal-weekly: Battle Pass – Weekly',
    ])
  })

  it('carries the guide links and the reset times in the trading descriptions', () => {
    const linked = checklistTasks.filter((t) => t.route).map((t) => [t.id, t.route, t.section])
    expect(linked).toEqual([
      ['daily-chess', '/guides/chess-wins', 'top'],
      ['daily-trading-buy-goods', '/guides/trading', 'top'],
      ['daily-trading-check-prices', '/guides/trading', 'top'],
      ['daily-baths', '/guides/multi-day-rewards', 'top'],
      ['daily-well-of-heaven-training', '/guides/multi-day-rewards', 'top'],
      ['daily-gathering', '/guides/mystic-skill-materials', 'top'],
      ['daily-home-hair-combing', '/guides/multi-day-rewards', 'top'],
      ['weekly-trading-loop', '/guides/trading', 'top'],
    ])
    const task = (id: string) => checklistTasks.find((t) => t.id === id)!
    expect(task('daily-trading-buy-goods')).toEqual({
      id: 'daily-trading-buy-goods',
      frequency: 'daily',
      importance: 'optional',
      category: 'Economy',
      label: 'Trade – buy weekly goods (Fri→Sun).',
      description:
        'After the Friday 21:00 (Server) trade reset, buy this week’s Trading Goods: usually 30 of the two most expensive items and 20 of the cheapest (if you have 80 slots). Refill again after Sunday 21:00 (Server) reset if you already sold.',
      tags: ['economy', 'solo'],
      expired: false,
      route: '/guides/trading',
      section: 'top',
    })
    expect(task('daily-trading-check-prices').description).toMatch(
      /Offload all goods before Friday 21:00 \(Server\)\.$/,
    )
    expect(task('weekly-trading-loop').description).toContain('buy this week’s goods after Friday 21:00 (Server), hold')
    expect(task('daily-baths').tags).toEqual(['leisure', 'social', 'economy', 'multiplayer', 'reward', 'cosmetics'])
  })
})

describe('lists', () => {
  // Where one task shows up, given its marks.
  function listsOf(id: string, marks: Partial<ChecklistPrefs>) {
    const lists = checklistLists(checklistTasks, { ...emptyPrefs(), ...marks })
    return (Object.entries(lists) as [string, ChecklistTask[]][])
      .filter(([, tasks]) => tasks.some((t) => t.id === id))
      .map(([name]) => name)
  }

  it.each<[string, string, Partial<ChecklistPrefs>, string[]]>([
    ['a daily task', 'daily-chess', {}, ['daily']],
    ['a battle-pass daily task', 'bp-daily-login', {}, ['daily']],
    ['a weekly task', 'weekly-cap-coin', {}, ['weekly']],
    ['a battle-pass weekly task', 'bp-weekly-arena-2', {}, ['weekly']],
    ['a season objective', 'bp-period-level-35', {}, ['weekly']],
    ['a pinned daily task', 'daily-chess', { pinned: { 'daily-chess': true } }, ['pinned']],
    ['a pinned season objective', 'bp-period-level-35', { pinned: { 'bp-period-level-35': true } }, ['pinned']],
    [
      'a pinned and hidden task',
      'weekly-cap-coin',
      { pinned: { 'weekly-cap-coin': true }, hidden: { 'weekly-cap-coin': true } },
      ['pinned'],
    ],
    ['a hidden task', 'bp-daily-login', { hidden: { 'bp-daily-login': true } }, []],
    ['a done task', 'daily-chess', { completionCounts: { 'daily-chess': 1 } }, ['daily']],
  ])('%s (%s) is listed in %j', (_, id, marks, expected) => {
    expect(listsOf(id, marks)).toEqual(expected)
  })

  it('keeps catalogue order in every list', () => {
    const lists = checklistLists(checklistTasks, emptyPrefs())
    expect(lists.daily.map((t) => t.id)).toEqual([...dailyTasks, ...seasonalDailyTasks].map((t) => t.id))
    expect(lists.weekly.map((t) => t.id)).toEqual(
      [...weeklyTasks, ...seasonalPeriodTasks, ...seasonalWeeklyTasks].map((t) => t.id),
    )
  })
})

describe('Checklist page', () => {
  it('loads the marks once, showing its loading line until they come', async () => {
    const answer = deferred<unknown>()
    const host = installFakeHost({ get_checklist_prefs: () => answer.promise })
    wrapper = mount(ChecklistPage)
    await flushPromises()
    expect(wrapper.get('[data-testid="checklist-loading"]').text()).toBe('Loading checklist data...')
    expect(wrapper.find('[data-task]').exists()).toBe(false)

    answer.resolve({
      pinned: { 'weekly-cap-coin': true },
      hidden: { 'daily-merchants': true },
      completionCounts: { 'daily-chess': 1, 'daily-energy': 0 },
      defaultPinsApplied: false,
    })
    await flushPromises()
    expect(wrapper.find('[data-testid="checklist-loading"]').exists()).toBe(false)
    const lists = shown()
    expect(lists.pinned).toEqual(['weekly-cap-coin'])
    expect(lists.daily).toHaveLength(16)
    expect(lists.daily).not.toContain('daily-merchants')
    expect(lists.weekly).toHaveLength(40)
    expect(wrapper.findAll('h2').map((h) => h.text())).toEqual(['Pinned Tracker', 'Daily To-Do', 'Weekly Excursions'])
    expect(wrapper.get('[data-task="weekly-cap-coin"] [data-testid="frequency"]').text()).toBe('weekly')
    expect(card('daily-chess').attributes('aria-checked')).toBe('true')
    expect(card('daily-energy').attributes('aria-checked')).toBe('false')
    expect(host.callsOf('get_checklist_prefs')).toHaveLength(1)
    expect(host.callsOf('save_checklist_prefs')).toHaveLength(0)
  })

  it('has no Pinned Tracker while nothing is pinned', async () => {
    await mountWith({ get_checklist_prefs: () => ({}) })
    expect(shown().pinned).toBeNull()
    expect(wrapper.text()).not.toContain('Pinned Tracker')
  })

  it('ticks and unticks a card by click and from the keyboard, saving the whole document each time', async () => {
    const host = await mountWith({ get_checklist_prefs: () => ({}), save_checklist_prefs: () => null })
    await card('daily-chess').trigger('click')
    await flushPromises()
    expect(card('daily-chess').attributes('aria-checked')).toBe('true')
    expect(card('daily-chess').classes()).toContain('done')
    await card('daily-chess').trigger('keydown', { key: ' ' })
    await flushPromises()
    expect(card('daily-chess').attributes('aria-checked')).toBe('false')
    await card('bp-weekly-arena-2').trigger('keydown', { key: 'Enter' })
    await flushPromises()
    expect(savedDocs(host)).toEqual([
      { pinned: {}, hidden: {}, completionCounts: { 'daily-chess': 1 }, defaultPinsApplied: false, autoReset: false },
      { pinned: {}, hidden: {}, completionCounts: { 'daily-chess': 0 }, defaultPinsApplied: false, autoReset: false },
      {
        pinned: {},
        hidden: {},
        completionCounts: { 'daily-chess': 0, 'bp-weekly-arena-2': 1 },
        defaultPinsApplied: false,
        autoReset: false,
      },
    ])
    expect(card('daily-chess').attributes('tabindex')).toBe('0')
    expect(toasts).toHaveLength(0)
  })

  describe('long descriptions', () => {
    // The web view lays a description out in two lines of 16 px; here one
    // runs past them when it is longer than 100 characters.
    beforeEach(() => {
      vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
        return this.classList.contains('line-clamp-2') ? 32 : this.scrollHeight
      })
      vi.spyOn(HTMLElement.prototype, 'scrollHeight', 'get').mockImplementation(function (this: HTMLElement) {
        return (this.textContent ?? '').length > 100 ? 64 : 32
      })
    })

    const description = (id: string) => wrapper.get(`#task-description-${id}`)
    const more = (id: string) => wrapper.find(`[data-task="${id}"] [data-testid="more"]`)

    it('offers "more" only where two lines hide text, and opens and closes the whole text', async () => {
      await mountWith({ get_checklist_prefs: () => ({}), save_checklist_prefs: () => null })
      const long = checklistTasks.find((t) => t.description.length > 100)!
      const short = checklistTasks.find((t) => t.description.length <= 100)!
      expect(more(short.id).exists()).toBe(false)
      expect(more(long.id).text()).toBe('more')
      expect(more(long.id).attributes()).toMatchObject({
        'aria-expanded': 'false',
        'aria-controls': `task-description-${long.id}`,
        'aria-label': `Show more of ${long.label}`,
      })

      await more(long.id).trigger('click')
      expect(description(long.id).classes()).not.toContain('line-clamp-2')
      expect(more(long.id).text()).toBe('less')
      expect(more(long.id).attributes('aria-expanded')).toBe('true')
      // Reading the rest is not ticking the task.
      expect(card(long.id).attributes('aria-checked')).toBe('false')

      await more(long.id).trigger('click')
      await flushPromises()
      expect(description(long.id).classes()).toContain('line-clamp-2')
      expect(more(long.id).text()).toBe('more')
    })

    it("gives assistive technology the whole text as the card's description", async () => {
      await mountWith({ get_checklist_prefs: () => ({}) })
      const long = checklistTasks.find((t) => t.description.length > 100)!
      const describedBy = card(long.id).attributes('aria-describedby')!
      expect(wrapper.get(`#${describedBy}`).text()).toBe(long.description)
    })
  })

  it('pins a task to the tracker without ticking it and puts it back in place when unpinned', async () => {
    const host = await mountWith({ get_checklist_prefs: () => ({}), save_checklist_prefs: () => null })
    const pin = pinButton('daily-chess')
    expect(pin.attributes()).toMatchObject({ 'aria-label': 'Pin to top', title: 'Pin to top' })
    expect(pin.find('svg').exists()).toBe(true)
    expect(pin.text()).toBe('')
    await pin.trigger('click')
    await flushPromises()
    expect(shown().pinned).toEqual(['daily-chess'])
    expect(shown().daily).not.toContain('daily-chess')
    expect(card('daily-chess').attributes('aria-checked')).toBe('false')

    const unpin = pinButton('daily-chess')
    expect(unpin.attributes()).toMatchObject({ 'aria-label': 'Unpin', title: 'Unpin' })
    expect(unpin.classes()).toContain('pinned')
    expect(unpin.find('svg').exists()).toBe(true)
    await unpin.trigger('click')
    await flushPromises()
    expect(shown().pinned).toBeNull()
    expect(shown().daily.indexOf('daily-chess')).toBe(3)
    expect(savedDocs(host).map((d) => [d.pinned, d.completionCounts])).toEqual([
      [{ 'daily-chess': true }, {}],
      [{}, {}],
    ])
  })

  it('reaches cards and pin buttons with the Tab key', async () => {
    await mountWith({ get_checklist_prefs: () => ({}) })
    const first = wrapper.get('[data-task="daily-energy"]')
    const focusable = first.findAll('[tabindex="0"], button')
    expect(focusable.map((e) => e.attributes('role') ?? e.element.tagName)).toEqual(['checkbox', 'BUTTON'])
  })

  describe('resets', () => {
    const ticked = {
      'daily-chess': 1,
      'bp-daily-login': 1,
      'weekly-cap-coin': 1,
      'bp-weekly-arena-2': 1,
      'bp-period-level-35': 1,
      'retired-task': 1,
    }

    it.each<[string, string, string[]]>([
      ['reset-daily', 'Reset daily checklist!', ['daily-chess', 'bp-daily-login']],
      ['reset-weekly', 'Reset weekly checklist!', ['weekly-cap-coin', 'bp-weekly-arena-2']],
    ])('%s clears its own ticks only and says so', async (button, message, cleared) => {
      const host = await mountWith({
        get_checklist_prefs: () => ({ completionCounts: ticked }),
        save_checklist_prefs: () => null,
      })
      await wrapper.get(`[data-testid="${button}"]`).trigger('click')
      await flushPromises()
      const counts = Object.fromEntries(Object.keys(ticked).map((id) => [id, cleared.includes(id) ? 0 : 1]))
      expect(savedDocs(host).map((d) => d.completionCounts)).toEqual([counts])
      expect(toastMessages()).toEqual([`success: ${message}`])
      // A season objective stays ticked whichever button is pressed.
      expect(card('bp-period-level-35').attributes('aria-checked')).toBe('true')
    })

    it('does nothing when nothing of that kind is ticked', async () => {
      const host = await mountWith({
        get_checklist_prefs: () => ({ completionCounts: { 'bp-period-level-35': 1, 'daily-chess': 0 } }),
        save_checklist_prefs: () => null,
      })
      await wrapper.get('[data-testid="reset-daily"]').trigger('click')
      await wrapper.get('[data-testid="reset-weekly"]').trigger('click')
      await flushPromises()
      expect(host.callsOf('save_checklist_prefs')).toEqual([])
      expect(toasts).toHaveLength(0)
    })
  })

  it('keeps marks of tasks it does not list, and members it does not know, and saves them back', async () => {
    const host = await mountWith({
      get_checklist_prefs: () => ({
        pinned: { 'old-event': true },
        hidden: { 'old-chore': true },
        completionCounts: { 'old-event': 3 },
        defaultPinsApplied: true,
        somethingElse: { kept: false },
      }),
      save_checklist_prefs: () => null,
    })
    expect(shown().pinned).toBeNull()
    await card('daily-energy').trigger('click')
    await flushPromises()
    expect(savedDocs(host)).toEqual([
      {
        pinned: { 'old-event': true },
        hidden: { 'old-chore': true },
        completionCounts: { 'old-event': 3, 'daily-energy': 1 },
        defaultPinsApplied: true,
        autoReset: false,
        somethingElse: { kept: false },
      },
    ])
  })

  it('starts empty from a document whose members are not objects', async () => {
    const host = await mountWith({
      get_checklist_prefs: () => ({ pinned: ['daily-chess'], hidden: 'all', completionCounts: 7 }),
      save_checklist_prefs: () => null,
    })
    expect(shown().pinned).toBeNull()
    await pinButton('daily-chess').trigger('click')
    await flushPromises()
    expect(savedDocs(host)).toEqual([
      {
        pinned: { 'daily-chess': true },
        hidden: {},
        completionCounts: {},
        defaultPinsApplied: false,
        autoReset: false,
      },
    ])
  })

  it('lands the latest marks on disk when saves overlap', async () => {
    // A store that writes each document when its answer comes back, so a
    // save answered late would overwrite a newer one.
    let disk: unknown = null
    const answers: ReturnType<typeof deferred<null>>[] = []
    const host = await mountWith({
      get_checklist_prefs: () => ({}),
      save_checklist_prefs: (args) => {
        const answer = deferred<null>()
        answers.push(answer)
        return answer.promise.then(() => {
          disk = args.prefs
          return null
        })
      },
    })
    await card('daily-chess').trigger('click')
    await pinButton('weekly-cap-coin').trigger('click')
    await card('daily-energy').trigger('click')
    await flushPromises()
    // One save at a time: the later changes wait for the first.
    expect(host.callsOf('save_checklist_prefs')).toHaveLength(1)

    answers[0]!.resolve(null)
    await flushPromises()
    expect(host.callsOf('save_checklist_prefs')).toHaveLength(2)
    answers[1]!.resolve(null)
    await flushPromises()
    const latest = {
      pinned: { 'weekly-cap-coin': true },
      hidden: {},
      completionCounts: { 'daily-chess': 1, 'daily-energy': 1 },
      defaultPinsApplied: false,
      autoReset: false,
    }
    expect(disk).toEqual(latest)
    expect(host.callsOf('save_checklist_prefs')).toHaveLength(2)
  })

  it('says when a save fails, keeps the change on screen and saves again on the next change', async () => {
    let fail = true
    const host = await mountWith({
      get_checklist_prefs: () => ({}),
      save_checklist_prefs: () => {
        if (fail) throw new HostError('IO error: Permission denied (os error 13)')
        return null
      },
    })
    await card('daily-chess').trigger('click')
    await flushPromises()
    expect(toastMessages()).toEqual(['error: Failed to save checklist: IO error: Permission denied (os error 13)'])
    expect(card('daily-chess').attributes('aria-checked')).toBe('true')
    fail = false
    await card('daily-energy').trigger('click')
    await flushPromises()
    expect(savedDocs(host).at(-1)!.completionCounts).toEqual({ 'daily-chess': 1, 'daily-energy': 1 })
    expect(toasts).toHaveLength(1)
  })

  it('says when loading fails and works on from empty marks, never saving over the stored ones', async () => {
    const host = await mountWith({
      get_checklist_prefs: () => {
        throw new HostError('JSON serialization error: EOF while parsing a value at line 1 column 0')
      },
      save_checklist_prefs: () => null,
    })
    expect(toastMessages()).toEqual([
      'error: Error loading checklist: JSON serialization error: EOF while parsing a value at line 1 column 0',
    ])
    expect(wrapper.find('[data-testid="checklist-loading"]').exists()).toBe(false)
    expect(shown().daily).toHaveLength(17)
    await card('daily-chess').trigger('click')
    await card('daily-energy').trigger('click')
    await flushPromises()
    expect(card('daily-chess').attributes('aria-checked')).toBe('true')
    // The stored file could not be read: writing the page's marks would replace the player's.
    expect(savedDocs(host)).toHaveLength(0)
    expect(toastMessages().slice(1)).toEqual([`error: ${NOT_SAVED_TEXT}`])
  })
})

describe('automatic reset', () => {
  // Ticks of each kind: a daily, a battle-pass daily, a weekly, a battle-pass
  // weekly and a season objective, which no reset clears.
  const ticked = {
    'daily-chess': 1,
    'bp-daily-login': 1,
    'weekly-cap-coin': 1,
    'bp-weekly-arena-2': 1,
    'bp-period-level-35': 1,
  }
  const doneIds = () =>
    wrapper.findAll('[role="checkbox"][aria-checked="true"]').map((c) => c.element.closest('li')!.dataset.task)
  const autoSwitch = () => wrapper.get('[data-testid="auto-reset"] [role="switch"]')

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'clearTimeout'] })
  })
  afterEach(() => {
    vi.useRealTimers()
  })

  async function startAt(now: string, stored: Record<string, unknown>) {
    vi.setSystemTime(new Date(now))
    return mountWith({
      get_checklist_prefs: () => ({ completionCounts: { ...ticked }, ...stored }),
      save_checklist_prefs: () => null,
    })
  }

  it.each([
    ['switch off: nothing is cleared', '2025-12-15T08:00:00Z', { lastAutoReset: '2025-12-01T00:00:00Z' }, 5, []],
    [
      'on, closed across no reset',
      '2025-12-11T20:00:00Z',
      { autoReset: true, lastAutoReset: '2025-12-11T08:00:00+00:00' },
      5,
      [],
    ],
    [
      'on, closed across several daily resets',
      '2025-12-12T08:00:00Z',
      { autoReset: true, lastAutoReset: '2025-12-09T08:00:00+00:00' },
      3,
      ['daily'],
    ],
    [
      'on, closed across the weekly reset',
      '2025-12-15T08:00:00Z',
      { autoReset: true, lastAutoReset: '2025-12-13T08:00:00+00:00' },
      1,
      ['daily', 'weekly'],
    ],
  ])('catches up on start: %s', async (_, now, stored, stillDone, resets) => {
    const host = await startAt(now, stored)
    expect(doneIds()).toHaveLength(stillDone)
    expect(doneIds()).toContain('bp-period-level-35')
    expect(toasts.map((t) => t.message)).toEqual(resets.map((k) => AUTO_RESET_TEXT[k as 'daily' | 'weekly']))
    const saved = savedDocs(host)
    if (resets.length === 0) {
      expect(saved).toEqual([])
    } else {
      expect(saved).toHaveLength(1)
      expect(saved[0]).toMatchObject({
        autoReset: true,
        lastAutoReset: new Date(now).toISOString().replace('.000Z', '+00:00'),
      })
    }
  })

  it('is off in an older file, and switching it on keeps the present ticks until the next reset', async () => {
    const host = await startAt('2025-12-11T20:59:00Z', {})
    expect(autoSwitch().attributes('aria-checked')).toBe('false')
    await autoSwitch().trigger('click')
    await flushPromises()
    expect(savedDocs(host).at(-1)).toMatchObject({ autoReset: true, lastAutoReset: '2025-12-11T20:59:00+00:00' })
    expect(doneIds()).toHaveLength(5)

    // The daily reset passes while the page is open.
    await vi.advanceTimersByTimeAsync(61_000)
    await flushPromises()
    expect(doneIds()).toEqual(['weekly-cap-coin', 'bp-period-level-35', 'bp-weekly-arena-2'])
    expect(toasts.map((t) => t.message)).toEqual([AUTO_RESET_TEXT.daily])
    expect(savedDocs(host).at(-1)).toMatchObject({
      completionCounts: { 'daily-chess': 0, 'bp-daily-login': 0, 'weekly-cap-coin': 1 },
      lastAutoReset: '2025-12-11T21:00:00+00:00',
    })
  })

  it('stops when switched off', async () => {
    const host = await startAt('2025-12-11T20:59:00Z', { autoReset: true, lastAutoReset: '2025-12-11T20:00:00+00:00' })
    await autoSwitch().trigger('click')
    await flushPromises()
    expect(savedDocs(host).at(-1)).toMatchObject({ autoReset: false })
    expect(savedDocs(host).at(-1)).not.toHaveProperty('lastAutoReset')
    await vi.advanceTimersByTimeAsync(3_600_000)
    expect(doneIds()).toHaveLength(5)
    expect(toasts).toEqual([])
  })
})

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createToastList, randomToastId, toastCorner } from './toasts'

describe('toast list', () => {
  beforeEach(() => {
    vi.useFakeTimers()
  })
  afterEach(() => {
    vi.useRealTimers()
  })

  it('removes a toast after its duration, 3 s by default', () => {
    const list = createToastList()
    list.showToast('Saved')
    expect(list.toasts).toMatchObject([{ message: 'Saved', type: 'info', duration: 3000 }])
    vi.advanceTimersByTime(2999)
    expect(list.toasts).toHaveLength(1)
    vi.advanceTimersByTime(1)
    expect(list.toasts).toHaveLength(0)
  })

  it('keeps a toast with no duration until it is dismissed', () => {
    const list = createToastList()
    const id = list.showToast('Stays', 'error', 0)
    vi.advanceTimersByTime(3_600_000)
    expect(list.toasts.map((t) => t.id)).toEqual([id])
    list.dismissToast(id)
    expect(list.toasts).toHaveLength(0)
    list.dismissToast(id)
    expect(list.toasts).toHaveLength(0)
  })

  it('stacks the newest last and lets them go in the order they came', () => {
    const list = createToastList()
    list.showToast('one', 'info', 1000)
    vi.advanceTimersByTime(10)
    list.showToast('two', 'success', 1000)
    vi.advanceTimersByTime(10)
    list.showToast('three', 'error', 1000)
    expect(list.toasts.map((t) => t.message)).toEqual(['one', 'two', 'three'])
    vi.advanceTimersByTime(980)
    expect(list.toasts.map((t) => t.message)).toEqual(['two', 'three'])
    vi.advanceTimersByTime(10)
    expect(list.toasts.map((t) => t.message)).toEqual(['three'])
    vi.advanceTimersByTime(10)
    expect(list.toasts).toHaveLength(0)
  })

  it('dismissing one toast early does not let its timer remove another', () => {
    const list = createToastList()
    const first = list.showToast('first', 'info', 1000)
    list.dismissToast(first)
    list.showToast('second', 'info', 5000)
    vi.advanceTimersByTime(1000)
    expect(list.toasts.map((t) => t.message)).toEqual(['second'])
  })

  it('gives every toast a fresh seven-character id', () => {
    const constant = () => 0.123456789
    const list = createToastList(constant)
    const a = list.showToast('a', 'info', 0)
    const b = list.showToast('b', 'info', 0)
    expect(a).toMatch(/^[0-9a-z]{7}$/)
    expect(b).toMatch(/^[0-9a-z]{7}$/)
    expect(a).not.toBe(b)
    // A fraction with few base-36 digits still gives seven characters.
    expect(randomToastId(() => 0.5)).toBe('i000000')
  })
})

describe('toastCorner', () => {
  // The default window: 800 × 600, a stack of one toast 320 × 72. At the
  // bottom it spans x 464…784 and y 512…584; at the top y 48…120.
  const view = { width: 800, height: 600 }
  const stack = { width: 320, height: 72 }
  const box = (left: number, top: number, right: number, bottom: number) => ({ left, top, right, bottom })

  it.each([
    ['nothing used', null, 'bottom'],
    ['a button left of the stack', box(100, 540, 180, 570), 'bottom'],
    ['a button above the stack', box(700, 300, 780, 330), 'bottom'],
    ['the Copy button under the stack', box(700, 540, 780, 570), 'top'],
    ['a button touching the stack only at its edge', box(700, 480, 780, 512), 'bottom'],
    ['a panel covering both corners', box(400, 0, 800, 600), 'bottom'],
  ] as const)('%s: %s', (_, used, corner) => {
    expect(toastCorner(stack, view, used)).toBe(corner)
  })
})

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createToastList, randomToastId } from './toasts'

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

import { describe, expect, it } from 'vitest'
import { recurringTimers } from '@/pages/timers/catalogue'
import { notificationPayload } from './notifications'

describe('notificationPayload', () => {
  it('switched on, enables every one of the eleven recurring timers', () => {
    const payload = notificationPayload(true, recurringTimers)
    expect(payload.global_enabled).toBe(true)
    expect(payload.timers).toEqual(recurringTimers)
    expect(payload.enabled_ids).toEqual([
      'daily-reset',
      'weekly-reset',
      'arena-1v1',
      'trading-week-reset',
      'trading-price-peak-check',
      'guild-breaking-army',
      'guild-test-your-skills',
      'fireworks-festival',
      'fireworks-seats',
      'fireworks-show',
      'mirage-boat',
    ])
  })

  it('switched off, still sends the list but enables nothing', () => {
    const payload = notificationPayload(false, recurringTimers)
    expect(payload).toEqual({ global_enabled: false, timers: recurringTimers, enabled_ids: [], minutes_before: 0 })
    expect(Object.keys(payload)).toEqual(['global_enabled', 'timers', 'enabled_ids', 'minutes_before'])
  })

  it('leaves out the timers whose bell is off and carries the lead time', () => {
    const payload = notificationPayload(true, recurringTimers, {
      minutes_before: 15,
      muted_timers: ['arena-1v1', 'mirage-boat', 'no-longer-listed'],
    })
    expect(payload.enabled_ids).toHaveLength(9)
    expect(payload.enabled_ids).not.toContain('arena-1v1')
    expect(payload.enabled_ids).not.toContain('mirage-boat')
    expect(payload.minutes_before).toBe(15)
  })
})

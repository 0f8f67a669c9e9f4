import { describe, expect, it } from 'vitest'
import {
  bodyTypeLabel,
  joinedDate,
  playTimeHours,
  powerText,
  steamIdText,
  steamLinkText,
  steamProfileUrl,
  textOf,
} from './playerProfile'

describe('player record formats', () => {
  it.each<[unknown, string]>([
    [5400, '2'], // 1.5 h rounds up
    [5399, '1'],
    [36_000_000, '10,000'],
    [0, '0'],
    [undefined, '0'],
    ['5400', '0'],
    [Number.NaN, '0'],
  ])('play time %j shows %j hours', (seconds, hours) => {
    expect(playTimeHours(seconds, 'en-US')).toBe(hours)
  })

  it.each<[unknown, string, string]>([
    [1_700_000_000, 'UTC', 'Nov 14, 2023'],
    [1_700_000_000, 'Asia/Tokyo', 'Nov 15, 2023'], // the date follows the local zone
    [1_736_035_200, 'UTC', 'Jan 5, 2025'],
    [0, 'UTC', 'Unknown'],
    [undefined, 'UTC', 'Unknown'],
    ['1700000000', 'UTC', 'Unknown'],
    [1e20, 'UTC', 'Unknown'],
  ])('joined %j in %s shows %j', (seconds, zone, text) => {
    expect(joinedDate(seconds, zone)).toBe(text)
  })

  it.each<[unknown, string]>([
    [1_234_567, '1,234,567 Power'],
    [0, '0 Power'],
    [undefined, '0 Power'],
    ['lots', '0 Power'],
  ])('power %j shows %j', (power, text) => {
    expect(powerText(power, 'en-US')).toBe(text)
  })

  it.each<[unknown, string]>([
    [1, 'Male'],
    [0, 'Female'],
    [2, 'Female'],
    [undefined, 'Female'],
    ['1', 'Female'],
  ])('body type %j is %s', (bodyType, label) => {
    expect(bodyTypeLabel(bodyType)).toBe(label)
  })

  it.each<[unknown, string | null]>([
    ['76561198000001234', '76561198000001234'],
    [1234, '1234'],
    // A number past 2^53 is already rounded: no tile rather than another account's link.
    [Number('76561198000001234'), null],
    ['', null],
    [undefined, null],
    [null, null],
    [true, null],
  ])('Steam ID %j is taken as %j', (value, id) => {
    expect(steamIdText(value)).toBe(id)
  })

  it('links the Steam profile with the last four characters as its text', () => {
    expect(steamLinkText('76561198000001234')).toBe('..1234')
    expect(steamLinkText('12')).toBe('..12')
    expect(steamProfileUrl('76561198000001234')).toBe('https://steamcommunity.com/profiles/76561198000001234')
    // Whatever the service sends stays inside the profile path.
    expect(steamProfileUrl('1/../../login?x=1#y')).toBe(
      'https://steamcommunity.com/profiles/1%2F..%2F..%2Flogin%3Fx%3D1%23y',
    )
  })

  it.each<[unknown, string]>([
    ['Abc', 'Abc'],
    [42, '42'],
    [false, 'false'],
    [null, ''],
    [{ a: 1 }, ''],
    [[1], ''],
  ])('member %j reads as %j', (value, text) => {
    expect(textOf(value)).toBe(text)
  })
})

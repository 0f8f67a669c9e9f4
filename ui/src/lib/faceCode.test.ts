import { describe, expect, it } from 'vitest'
import fixture from '../../../tests/fixtures/face_codes.json'
import { faceCodeFromViewData, INVALID_RESPONSE, NO_VIEW_DATA, resolveFacePlan, UnreadableFacePlan } from './faceCode'

// The cases the native tests read too: fetch_plan_and_copy reads a listed
// face's plan by the same rule as the pages.
type Outcome = { code: string } | { missing: 'view_data' | 'face_data' } | { notJson: true } | { invalid: true }
const cases = (fixture as unknown as { cases: { name: string; answer: unknown; listed: Outcome; fetched: Outcome }[] })
  .cases

function outcomeOf(read: () => string): Outcome {
  try {
    return { code: read() }
  } catch (e) {
    if (e instanceof UnreadableFacePlan) return { notJson: true }
    if (e instanceof Error && e.message === NO_VIEW_DATA) return { missing: 'view_data' }
    if (e instanceof Error && e.message === INVALID_RESPONSE) return { missing: 'face_data' }
    throw e
  }
}

describe('faceCodeFromViewData, for a listed face', () => {
  it.each(cases.map((c) => [c.name, c.answer, c.listed] as const))('reads %s', (_, answer, expected) => {
    expect(outcomeOf(() => faceCodeFromViewData(answer))).toEqual(expected)
  })
})

describe('resolveFacePlan, for the Face Fetcher', () => {
  it.each(cases.map((c) => [c.name, c.answer, c.fetched] as const))('reads %s', (_, answer, expected) => {
    const outcome = outcomeOf(() => resolveFacePlan(answer).face_data)
    // The Face Fetcher says "Invalid response format" for every missing code.
    expect('missing' in outcome ? { invalid: true } : outcome).toEqual(expected)
  })

  it('keeps the other members of the plan', () => {
    const plan = resolveFacePlan({ view_data: '{"face_data":"X"}', name: 'Lin', like_num: 3, face_data: 'old' })
    expect(plan).toEqual({ view_data: '{"face_data":"X"}', name: 'Lin', like_num: 3, face_data: 'X' })
  })

  it("says what failed when the face data is not JSON, and keeps the parser's words for the log", () => {
    const failure = (() => {
      try {
        resolveFacePlan({ view_data: '{"face_data":' })
      } catch (e) {
        return e
      }
    })()
    expect(failure).toBeInstanceOf(UnreadableFacePlan)
    const unreadable = failure as UnreadableFacePlan
    expect(String(unreadable)).toBe(
      'Error: The face-plan service answered with something that is not a face plan (the details are in the log)',
    )
    expect(unreadable.detail).toMatch(/^SyntaxError: /)
  })

  it('refuses a missing code with "Error: Invalid response format"', () => {
    expect(() => resolveFacePlan({ face_data: '' })).toThrowError(new Error('Invalid response format'))
  })
})

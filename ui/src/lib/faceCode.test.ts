import { describe, expect, it } from 'vitest'
import { resolveFacePlan } from './faceCode'

describe('resolveFacePlan', () => {
  it.each([
    ['view_data holding JSON text', { view_data: '{"face_data":"CODE-A"}', name: 'Lin' }, 'CODE-A'],
    ['view_data as an object', { view_data: { face_data: 'CODE-B' } }, 'CODE-B'],
    ['no view_data, top-level face_data', { face_data: 'CODE-C' }, 'CODE-C'],
    ['view_data without face_data', { view_data: '{"other":1}', face_data: 'CODE-D' }, 'CODE-D'],
    ['null face_data in view_data', { view_data: { face_data: null }, face_data: 'CODE-E' }, 'CODE-E'],
    ['the whole answer as JSON text', '{"view_data":"{\\"face_data\\":\\"CODE-F\\"}"}', 'CODE-F'],
  ])('finds the face code in %s', (_, answer, code) => {
    const plan = resolveFacePlan(answer)
    expect(plan.face_data).toBe(code)
  })

  it('keeps the other members of the plan', () => {
    const plan = resolveFacePlan({ view_data: '{"face_data":"X"}', name: 'Lin', like_num: 3, face_data: 'old' })
    expect(plan).toEqual({ view_data: '{"face_data":"X"}', name: 'Lin', like_num: 3, face_data: 'X' })
  })

  it.each([
    ['an empty face_data', { view_data: '{"face_data":""}', face_data: 'unused' }],
    ['an empty top-level face_data', { face_data: '' }],
    ['no face_data anywhere', { code: 404, msg: 'not found' }],
    ['a face_data of 0', { face_data: 0 }],
    ['a face_data of false', { view_data: { face_data: false } }],
    ['a face_data that is not text', { view_data: { face_data: { nested: true } } }],
    ['an answer that is not an object', null],
    ['a list', [{ face_data: 'X' }]],
  ])('refuses %s with "Invalid response format"', (_, answer) => {
    expect(() => resolveFacePlan(answer)).toThrowError(new Error('Invalid response format'))
    try {
      resolveFacePlan(answer)
    } catch (e) {
      expect(String(e)).toBe('Error: Invalid response format')
    }
  })

  it('lets a view_data that is not JSON fail as a syntax error', () => {
    expect(() => resolveFacePlan({ view_data: '<html>' })).toThrow(SyntaxError)
  })
})

import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { installFakeHost, type FakeHost } from '@/testing/fakeHost'
import { setHost } from './host'
import { installDragRegions } from './dragRegions'

describe('drag regions', () => {
  let host: FakeHost
  let remove: () => void
  let bar: HTMLElement
  let child: HTMLElement

  beforeEach(() => {
    host = installFakeHost({ start_dragging: () => null, toggle_maximize: () => null })
    document.body.innerHTML = '<header data-drag-region><span class="title">T</span></header>'
    bar = document.querySelector('header')!
    child = document.querySelector('.title')!
    remove = installDragRegions(document)
  })

  afterEach(() => {
    remove()
    setHost(null)
    document.body.innerHTML = ''
  })

  const press = (target: HTMLElement, init: MouseEventInit) =>
    target.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail: 1, ...init }))
  const shellCalls = () => host.calls.map((c) => `${c.kind}:${c.name}`)

  it('starts a window move on a primary press on the marked element', () => {
    press(bar, {})
    expect(shellCalls()).toEqual(['shell:start_dragging'])
  })

  it('toggles maximized on a double click instead of starting a move', () => {
    press(bar, { detail: 1 })
    press(bar, { detail: 2 })
    expect(shellCalls()).toEqual(['shell:start_dragging', 'shell:toggle_maximize'])
  })

  it('ignores children of the region, other buttons, and unmarked elements', () => {
    press(child, {})
    press(bar, { button: 2 })
    press(document.body, {})
    expect(shellCalls()).toEqual([])
  })
})

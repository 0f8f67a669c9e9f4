import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import NamesGrid from '@/testing/NamesGrid.vue'
import WindowedGrid from './WindowedGrid.vue'

// A scrolling area 600 px tall at the window's top, holding the grid at its
// top edge; cards are 300 px tall (the test DOM lays nothing out, so the
// geometry is given here).
const AREA_HEIGHT = 600
const CARD_HEIGHT = 300

const columns = [
  { minWidth: 640, columns: 2 },
  { minWidth: 1024, columns: 3 },
  { minWidth: 1536, columns: 5 },
]

let wrapper: VueWrapper
let area: HTMLElement
let scrollTop = 0

function mountGrid(count: number) {
  const items = ref(Array.from({ length: count }, (_, i) => `face ${i}`))
  const drawn: string[][] = []
  const Page = defineComponent({
    setup: () => () =>
      h('div', { style: 'overflow-y: auto', 'data-testid': 'area' }, [
        h(
          WindowedGrid<string>,
          {
            items: items.value,
            keyOf: (item: string) => item,
            columns,
            gap: 20,
            overscan: 1,
            onDrawn: (shown: readonly string[]) => drawn.push([...shown]),
          },
          { default: ({ item }: { item: string }) => h('article', { class: 'card' }, item) },
        ),
      ]),
  })
  wrapper = mount(Page, { attachTo: document.body })
  area = wrapper.get('[data-testid="area"]').element as HTMLElement
  return { items, drawn }
}

const shown = () => wrapper.findAll('.card').map((c) => c.text())
const spaceAbove = () => (wrapper.get('[data-count]').element as HTMLElement).style.paddingTop

async function scrollTo(top: number) {
  scrollTop = top
  area.dispatchEvent(new Event('scroll'))
  await nextTick()
  await flushPromises()
}

async function resizeTo(width: number) {
  vi.stubGlobal('innerWidth', width)
  window.dispatchEvent(new Event('resize'))
  await flushPromises()
}

beforeEach(() => {
  scrollTop = 0
  vi.stubGlobal('innerWidth', 1024)
  vi.stubGlobal('innerHeight', AREA_HEIGHT)
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.classList.contains('card') ? CARD_HEIGHT : 0
  })
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(() => AREA_HEIGHT)
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    // The area stays put; the grid moves up as the area scrolls.
    const top = this.dataset.testid === 'area' ? 0 : this.hasAttribute('data-count') ? -scrollTop : 0
    return { top, left: 0, width: 1024, height: 0, bottom: top, right: 1024, x: 0, y: top, toJSON() {} }
  })
})

afterEach(() => {
  wrapper?.unmount()
  vi.restoreAllMocks()
  vi.unstubAllGlobals()
})

describe('the windowed grid', () => {
  it('draws the rows in view and one more on each side, and announces the whole length', async () => {
    const { drawn } = mountGrid(1200)
    await flushPromises()
    // 3 columns at 1,024 px; rows of 320 px: rows 0 and 1 are seen, row 2 is the overscan.
    expect(shown()).toEqual(Array.from({ length: 9 }, (_, i) => `face ${i}`))
    expect(wrapper.get('[data-count]').attributes('data-count')).toBe('1200')
    expect(drawn.at(-1)).toHaveLength(9)

    await scrollTo(320 * 100 + 10)
    // Rows 100 and 101 seen, 99 and 102 around them.
    expect(shown()[0]).toBe('face 297')
    expect(shown().at(-1)).toBe('face 308')
    expect(spaceAbove()).toBe(`${99 * 320}px`)
    expect(drawn.at(-1)?.[0]).toBe('face 297')
  })

  it('follows the window width: a wider window puts more cards in each row', async () => {
    mountGrid(100)
    await flushPromises()
    await resizeTo(1600)
    expect(shown()).toHaveLength(15)
    expect((wrapper.get('[data-count] > div').element as HTMLElement).style.gridTemplateColumns).toBe(
      'repeat(5, minmax(0, 1fr))',
    )
    await resizeTo(500)
    expect(shown()).toHaveLength(3)
  })

  it('draws the new rows of a growing list once they come into view', async () => {
    const { items } = mountGrid(6)
    await flushPromises()
    await scrollTo(700)
    expect(shown()).toEqual(['face 3', 'face 4', 'face 5'])
    items.value = [...items.value, ...Array.from({ length: 12 }, (_, i) => `face ${6 + i}`)]
    await flushPromises()
    // Rows 1 to 5 now: the seen ones and the one above.
    expect(shown()).toEqual(Array.from({ length: 15 }, (_, i) => `face ${3 + i}`))
  })

  it('renders no card again while the list grows below the view or scrolls within a row', async () => {
    let names = Array.from({ length: 30 }, (_, i) => `face ${i}`)
    const rendered: string[] = []
    wrapper = mount(NamesGrid, {
      props: { names, onCard: (name: string) => rendered.push(name) },
      attachTo: document.body,
    })
    area = wrapper.get('[data-testid="area"]').element as HTMLElement
    await flushPromises()
    expect(rendered).toEqual(Array.from({ length: 9 }, (_, i) => `face ${i}`))
    for (let stretch = 0; stretch < 3; stretch++) {
      names = [...names, ...Array.from({ length: 5000 }, (_, i) => `more ${stretch}.${i}`)]
      await wrapper.setProps({ names })
      await flushPromises()
    }
    await scrollTo(10)
    expect(rendered).toHaveLength(9)
    expect(wrapper.get('[data-count]').attributes('data-count')).toBe('15030')
    expect((wrapper.get('[data-count]').element as HTMLElement).style.paddingBottom).toBe(`${(5010 - 3) * 320}px`)

    // The next row coming into view draws the cards.
    await scrollTo(100)
    expect(shown().at(-1)).toBe('face 11')
    expect(rendered.length).toBeGreaterThan(9)
  })

  it('draws nothing for an empty list', async () => {
    const { drawn } = mountGrid(0)
    await flushPromises()
    expect(shown()).toEqual([])
    expect(spaceAbove()).toBe('0px')
    expect(drawn.at(-1)).toEqual([])
  })
})

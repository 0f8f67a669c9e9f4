// @vitest-environment jsdom
//
// A standards-true HTML parser, and a document where scripts and event
// handlers really run, so a payload that survived sanitising would set the
// flag.
import { afterEach, describe, expect, it } from 'vitest'
import { safeStyle, sanitizeSignature } from './signature'

// The document's own window, where its scripts and handlers run (Vitest's
// jsdom environment hands it over as `jsdom.window`).
const page = () =>
  (globalThis as unknown as { jsdom: { window: typeof globalThis & { __ran?: unknown } } }).jsdom.window

afterEach(() => {
  delete page().__ran
})

/**
 * Puts markup into the document as the page does and then does what a user
 * and the web view would: scripts get a fresh copy (the way a parsed page
 * runs them), every element gets the events that fire handlers, links are
 * clicked.
 */
function render(html: string): HTMLElement {
  const host = document.createElement('div')
  document.body.append(host)
  host.innerHTML = html
  for (const old of host.querySelectorAll('script')) {
    const script = document.createElement('script')
    script.textContent = old.textContent
    old.replaceWith(script)
  }
  for (const element of host.querySelectorAll('*')) {
    for (const type of ['load', 'error', 'click', 'mouseover', 'focus', 'toggle', 'animationstart']) {
      element.dispatchEvent(new (page().Event)(type))
    }
  }
  return host
}

const ALLOWED = new Set(['B', 'STRONG', 'I', 'EM', 'U', 'S', 'STRIKE', 'DEL', 'INS', 'MARK', 'SMALL', 'BIG'])
for (const tag of ['SUB', 'SUP', 'BR', 'SPAN', 'FONT']) ALLOWED.add(tag)

// [case, payload, the text that remains, whether the payload runs unsanitised here]
const HOSTILE: [string, string, string, boolean][] = [
  ['a script element', 'Hi<script>window.__ran=1</script> there', 'Hi there', true],
  ['an image error handler', '<img src=x onerror="window.__ran=1">Nice', 'Nice', true],
  ['a load handler on SVG', '<svg onload="window.__ran=1"><circle r="4"/></svg>Hey', 'Hey', true],
  ['a script inside SVG', '<svg><script>window.__ran=1</script><text>svg text</text></svg>ok', 'ok', false],
  ['a javascript: link', '<a href="javascript:window.__ran=1">click me</a>', 'click me', false],
  ['an obfuscated javascript: link', '<a href="jav&#x09;ascript:window.__ran=1">x</a>', 'x', false],
  ['a handler on an allowed element', '<b onmouseover="window.__ran=1">bold</b>', 'bold', true],
  ['a toggle handler', '<details open ontoggle="window.__ran=1">d</details>', 'd', true],
  ['a frame with srcdoc', '<iframe srcdoc="<script>parent.__ran=1</script>"></iframe>framed', 'framed', false],
  ['an object and an embed', '<object data="javascript:window.__ran=1"></object><embed src="x">e', 'e', false],
  ['a form', '<form action="javascript:window.__ran=1"><button>go</button></form>', 'go', false],
  ['a style element', '<style>@import url(javascript:window.__ran=1)</style>plain', 'plain', false],
  ['CSS url()', '<span style="background:url(javascript:window.__ran=1)">styled</span>', 'styled', false],
  [
    'meta, base and link elements',
    '<meta http-equiv="refresh" content="0;url=javascript:window.__ran=1"><base href="x"><link rel=stylesheet href=x>m',
    'm',
    false,
  ],
  ['a template', '<template><img src=x onerror="window.__ran=1"></template>t', 't', false],
  ['MathML mutation', '<math><mtext><table><mglyph><style><img src=x onerror="window.__ran=1">', '', false],
  [
    'a nested form mutation',
    '<form><math><mtext></form><form><mglyph><style></math><img src onerror="window.__ran=1">',
    '',
    false,
  ],
  ['a noscript mutation', '<noscript><p title="</noscript><img src=x onerror=window.__ran=1>">', '', false],
  ['an unclosed hostile tag', 'tail <img src=x onerror=window.__ran=1', 'tail', false],
  ['text that looks like markup', '2 < 3 && 5 > 4', '2 < 3 && 5 > 4', false],
]

describe('signature sanitising', () => {
  it.each(HOSTILE)('%s runs nothing and keeps the text', (_, payload, text, runsUnsanitised) => {
    if (runsUnsanitised) {
      // The payload is live in this document, so its absence below means something.
      render(payload).remove()
      expect(page().__ran).toBeDefined()
      delete page().__ran
    }
    const clean = sanitizeSignature(payload)
    const host = render(clean)
    expect(page().__ran).toBeUndefined()
    expect(host.textContent.trim()).toBe(text)
    for (const element of host.querySelectorAll('*')) {
      expect(ALLOWED.has(element.tagName)).toBe(true)
      for (const attribute of element.getAttributeNames()) expect(['style', 'color']).toContain(attribute)
    }
    expect(clean).not.toMatch(/url\(|javascript:/i)
    host.remove()
  })

  it.each([
    ['emphasis', '<b>B</b><strong>S</strong><i>I</i><em>E</em><u>U</u><s>X</s>'],
    ['a line break', 'first<br>second'],
    ['a font colour', '<font color="#ff6b6b">red</font>'],
    ['a colour in a style', '<span style="color: rgb(74, 222, 128); font-weight: bold">green</span>'],
    ['a named colour', '<span style="color: gold">gold</span>'],
  ])('keeps %s', (_, markup) => {
    expect(sanitizeSignature(markup)).toBe(markup)
  })

  it('closes unclosed formatting', () => {
    expect(sanitizeSignature('<b>bold <i>and slanted')).toBe('<b>bold <i>and slanted</i></b>')
  })

  it('keeps only plain values of the allowed style properties', () => {
    expect(
      safeStyle('color: red; background: url(x); font-style: italic; color: expression(alert(1)); position: fixed'),
    ).toBe('color: red; font-style: italic')
    expect(safeStyle('color: re\\64; font-weight: 700 /* x */')).toBe('')
    expect(sanitizeSignature('<font color="red;background:url(x)" face="x">f</font>')).toBe('<font>f</font>')
    expect(sanitizeSignature('<span style="position: fixed; inset: 0">cover</span>')).toBe('<span>cover</span>')
  })
})

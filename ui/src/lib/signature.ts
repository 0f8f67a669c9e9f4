import DOMPurify, { type UponSanitizeAttributeHookEvent } from 'dompurify'

// A player's signature comes from the player service, written by the player:
// it may carry the game's inline formatting (emphasis, colours, line breaks)
// and it may carry anything else a player cares to type. Only inert
// formatting survives; every other element is dropped and its text kept
// (the contents of scripts, styles, frames, SVG and MathML go with them).

const FORMATTING_TAGS = [
  'b',
  'strong',
  'i',
  'em',
  'u',
  's',
  'strike',
  'del',
  'ins',
  'mark',
  'small',
  'big',
  'sub',
  'sup',
  'br',
  'span',
  'font',
]

const COLOUR =
  /^(?:#[0-9a-f]{3,4}|#[0-9a-f]{6}|#[0-9a-f]{8}|[a-z]{3,24}|(?:rgb|hsl)a?\(\s*[\d.]+%?(?:\s*[,\s/]\s*[\d.]+%?){2,3}\s*\))$/i

// The style properties a signature may set, each with the values it may take.
const STYLE_VALUES: Record<string, RegExp> = {
  color: COLOUR,
  'font-weight': /^(?:normal|bold|bolder|lighter|[1-9]00)$/i,
  'font-style': /^(?:normal|italic|oblique)$/i,
  'text-decoration': /^(?:none|underline|overline|line-through)(?:\s+(?:underline|overline|line-through))*$/i,
  'text-decoration-line': /^(?:none|underline|overline|line-through)(?:\s+(?:underline|overline|line-through))*$/i,
}

/**
 * The declarations of a style attribute that set an allowed property to a
 * plain value; anything else (url(), expressions, escapes, comments) goes.
 */
export function safeStyle(style: string): string {
  const kept: string[] = []
  for (const declaration of style.split(';')) {
    const colon = declaration.indexOf(':')
    if (colon === -1) continue
    const property = declaration.slice(0, colon).trim().toLowerCase()
    const value = declaration.slice(colon + 1).trim()
    const allowed = Object.hasOwn(STYLE_VALUES, property) ? STYLE_VALUES[property] : undefined
    if (allowed?.test(value)) kept.push(`${property}: ${value}`)
  }
  return kept.join('; ')
}

function keepSafeAttributes(_node: Element, event: UponSanitizeAttributeHookEvent) {
  if (event.attrName === 'style') {
    event.attrValue = safeStyle(event.attrValue)
    if (event.attrValue === '') event.keepAttr = false
  } else if (event.attrName === 'color') {
    event.attrValue = event.attrValue.trim()
    if (!COLOUR.test(event.attrValue)) event.keepAttr = false
  }
}

let purifier: ReturnType<typeof DOMPurify> | null = null

function signaturePurifier() {
  if (!purifier) {
    // An instance of its own, so its hook never touches other sanitising.
    purifier = DOMPurify(window)
    purifier.addHook('uponSanitizeAttribute', keepSafeAttributes)
  }
  return purifier
}

/** The signature as markup that is safe to render: formatting and text only. */
export function sanitizeSignature(sign: string): string {
  return signaturePurifier().sanitize(sign, {
    ALLOWED_TAGS: FORMATTING_TAGS,
    ALLOWED_ATTR: ['style', 'color'],
    ALLOW_DATA_ATTR: false,
    ALLOW_ARIA_ATTR: false,
    ALLOW_UNKNOWN_PROTOCOLS: false,
    KEEP_CONTENT: true,
  })
}

// A small W3C WebDriver client: just what the tests use, spoken to
// WebKitWebDriver over HTTP.
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'

export class WebDriverError extends Error {
  constructor(
    readonly error: string,
    message: string,
  ) {
    super(`${error}: ${message}`)
  }
}

export class Session {
  constructor(
    private readonly base: string,
    readonly id: string,
  ) {}

  static async create(base: string, capabilities: object): Promise<Session> {
    const value = await request(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } })
    return new Session(base, (value as { sessionId: string }).sessionId)
  }

  private call(method: string, path: string, body?: unknown, timeoutMs?: number) {
    return request(this.base, method, `/session/${this.id}${path}`, body, timeoutMs)
  }

  navigate(url: string) {
    return this.call('POST', '/url', { url })
  }
  async url(): Promise<string> {
    return (await this.call('GET', '/url')) as string
  }
  execute<T = unknown>(script: string, ...args: unknown[]): Promise<T> {
    return this.call('POST', '/execute/sync', { script, args }) as Promise<T>
  }
  // The script ends by calling its last argument with the result.
  executeAsync<T = unknown>(script: string, ...args: unknown[]): Promise<T> {
    return this.call('POST', '/execute/async', { script, args }) as Promise<T>
  }
  async find(css: string): Promise<string> {
    const value = (await this.call('POST', '/element', { using: 'css selector', value: css })) as Record<string, string>
    return value[ELEMENT]
  }
  async findByXPath(xpath: string): Promise<string> {
    const value = (await this.call('POST', '/element', { using: 'xpath', value: xpath })) as Record<string, string>
    return value[ELEMENT]
  }
  async attribute(element: string, name: string): Promise<string | null> {
    return (await this.call('GET', `/element/${element}/attribute/${name}`)) as string | null
  }
  async property<T = unknown>(element: string, name: string): Promise<T> {
    return (await this.call('GET', `/element/${element}/property/${name}`)) as T
  }
  async findAll(css: string): Promise<string[]> {
    const value = (await this.call('POST', '/elements', { using: 'css selector', value: css })) as Record<
      string,
      string
    >[]
    return value.map((v) => v[ELEMENT])
  }
  // Brings the element to the middle of its scrolling area first, as a user
  // scrolls to what they click: WebKit's driver scrolls only an element that
  // is wholly hidden, and refuses one whose middle lies under the status bar.
  async click(element: string) {
    await this.execute(`arguments[0].scrollIntoView({ block: "center", inline: "nearest" })`, {
      [ELEMENT]: element,
    })
    return this.call('POST', `/element/${element}/click`, {})
  }
  // Two presses of the primary button at a point inside the element,
  // measured from its top-left corner, as a pointing device sends them.
  async doubleClick(element: string, x: number, y: number) {
    const rect = (await this.call('GET', `/element/${element}/rect`)) as { x: number; y: number }
    const press = [
      { type: 'pointerDown', button: 0 },
      { type: 'pointerUp', button: 0 },
    ]
    await this.call('POST', '/actions', {
      actions: [
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [
            { type: 'pointerMove', x: Math.round(rect.x + x), y: Math.round(rect.y + y), origin: 'viewport' },
            ...press,
            ...press,
          ],
        },
      ],
    })
    await this.call('DELETE', '/actions')
  }
  // Rests the pointer on the middle of the element, as a mouse would, so
  // what the page shows on hover appears.
  async hover(element: string) {
    await this.call('POST', '/actions', {
      actions: [
        {
          type: 'pointer',
          id: 'mouse',
          parameters: { pointerType: 'mouse' },
          actions: [{ type: 'pointerMove', x: 0, y: 0, origin: { [ELEMENT]: element } }],
        },
      ],
    })
  }
  // Presses the keys together and lets them go in reverse order, as a chord
  // such as Ctrl+V is typed, into whatever has the focus.
  async chord(...keys: string[]) {
    await this.call('POST', '/actions', {
      actions: [
        {
          type: 'key',
          id: 'keyboard',
          actions: [
            ...keys.map((value) => ({ type: 'keyDown', value })),
            ...[...keys].reverse().map((value) => ({ type: 'keyUp', value })),
          ],
        },
      ],
    })
    await this.call('DELETE', '/actions')
  }
  // WebKit's driver scrolls a field into the window's view, not into view of
  // the scrolling area that clips it: a field left half above the page
  // area's top edge (where a result scrolled into view puts the Face
  // Fetcher's) keeps its centre under the title bar, and the driver calls it
  // not interactable. It is brought into its area's view first.
  private reveal(element: string) {
    return this.execute('arguments[0].scrollIntoView({ block: "nearest" })', { [ELEMENT]: element })
  }
  async clear(element: string) {
    await this.reveal(element)
    return this.call('POST', `/element/${element}/clear`, {})
  }
  async type(element: string, text: string) {
    await this.reveal(element)
    return this.call('POST', `/element/${element}/value`, { text })
  }
  async text(element: string): Promise<string> {
    return (await this.call('GET', `/element/${element}/text`)) as string
  }
  // Bounded: on the Community Faces page WebKit's driver never answers it.
  async screenshot(): Promise<Buffer> {
    return Buffer.from((await this.call('GET', '/screenshot', undefined, 10_000)) as string, 'base64')
  }
  async windowRect(): Promise<{ x: number; y: number; width: number; height: number }> {
    return (await this.call('GET', '/window/rect')) as {
      x: number
      y: number
      width: number
      height: number
    }
  }
  // Bounded, so that a driver stuck on an earlier request cannot keep the
  // program from being ended.
  async delete() {
    await this.call('DELETE', '', undefined, 10_000).catch(() => undefined)
  }
}

async function request(
  base: string,
  method: string,
  path: string,
  body?: unknown,
  timeoutMs?: number,
): Promise<unknown> {
  const response = await fetch(base + path, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: timeoutMs === undefined ? undefined : AbortSignal.timeout(timeoutMs),
  })
  const json = (await response.json()) as { value: unknown }
  const value = json.value as { error?: string; message?: string } | null
  if (!response.ok && value && typeof value === 'object' && value.error) {
    throw new WebDriverError(value.error, value.message ?? '')
  }
  return json.value
}

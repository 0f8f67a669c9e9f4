// An IntersectionObserver for page tests: the test says whether the watched
// elements are in view, and the observers report as the web view's do, once
// when an element is first watched and again whenever its visibility changes.
export class FakeIntersectionObserver {
  static all: FakeIntersectionObserver[] = []
  static inView = false

  readonly targets = new Set<Element>()

  constructor(
    private readonly callback: IntersectionObserverCallback,
    readonly options: IntersectionObserverInit = {},
  ) {
    FakeIntersectionObserver.all.push(this)
  }

  observe(target: Element) {
    this.targets.add(target)
    // The web view reports a new target's state after the current task.
    queueMicrotask(() => this.targets.has(target) && this.report([target]))
  }

  unobserve(target: Element) {
    this.targets.delete(target)
  }

  disconnect() {
    this.targets.clear()
  }

  takeRecords(): IntersectionObserverEntry[] {
    return []
  }

  private report(targets: Element[]) {
    const entries = targets.map(
      (target) => ({ target, isIntersecting: FakeIntersectionObserver.inView }) as IntersectionObserverEntry,
    )
    this.callback(entries, this as unknown as IntersectionObserver)
  }

  /** Brings the watched elements into view, or takes them out of it. */
  static setInView(inView: boolean) {
    if (inView === FakeIntersectionObserver.inView) return
    FakeIntersectionObserver.inView = inView
    for (const observer of FakeIntersectionObserver.all) {
      if (observer.targets.size > 0) observer.report([...observer.targets])
    }
  }

  static reset() {
    FakeIntersectionObserver.all = []
    FakeIntersectionObserver.inView = false
  }
}

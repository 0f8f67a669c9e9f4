// A failed test leaves a picture of the window in e2e/artifacts/.
import { afterEach } from 'vitest'
import { RunningApp } from './app'

afterEach(async (context) => {
  const app = RunningApp.current
  if (context.task.result?.state !== 'fail' || !app) return
  try {
    const file = await app.saveScreenshot(`${context.task.suite?.name ?? ''} ${context.task.name}`)
    console.error(`Screenshot of the failed test: ${file}`)
  } catch {
    // The window may be gone with the failure.
  }
})

import { defineConfig } from 'vitest/config'

// The real program under Xvfb: one window at a time, so files run one after
// another, and each test gets the time a cold WebKit start needs.
export default defineConfig({
  test: {
    include: ['tests/**/*.test.ts'],
    globalSetup: ['support/environment.ts'],
    setupFiles: ['support/screenshots.ts'],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
})

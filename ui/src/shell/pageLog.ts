import { invoke } from './invoke'

/**
 * Keeps a failure's raw detail in the program's log, where a report can
 * quote it, while the page shows the player a sentence. Best effort: a log
 * that cannot be written changes nothing on the page.
 */
export function logPageFailure(note: string): void {
  invoke('log_page_failure', { note }).catch((e: unknown) => console.warn('Writing to the log failed:', e))
}

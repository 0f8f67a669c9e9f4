// A service call can fail before it leaves the program: no address is set for
// that service. The host's message already names the setting to change, so a
// page shows it once, as it came, in place of the content it could not load.
const MISSING_ADDRESS = 'no address is configured for the '

/** Whether a failed call's message says the service has no configured address. */
export function isMissingAddress(message: unknown): message is string {
  return typeof message === 'string' && message.includes(MISSING_ADDRESS)
}

import type { CommandArgs, CommandName, CommandResult } from './commands'
import { post } from './host'

export type { CommandArgs, CommandName, CommandResult } from './commands'

type ArgsParam<K extends CommandName> =
  Record<string, never> extends CommandArgs<K> ? [args?: CommandArgs<K>] : [args: CommandArgs<K>]

/**
 * Sends one command to the native host. Resolves with the command's JSON
 * result; rejects with the one message string the host answered (or the
 * transport's own message), never with an object.
 */
export function invoke<K extends CommandName>(name: K, ...rest: ArgsParam<K>): Promise<CommandResult<K>> {
  const args = rest[0] ?? {}
  return post('command', name, args) as Promise<CommandResult<K>>
}

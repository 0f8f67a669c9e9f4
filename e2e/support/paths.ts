import { fileURLToPath } from 'node:url'
import path from 'node:path'

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..')
export const BUILD = process.env.ZYPHOR_BUILD_DIR ?? path.join(ROOT, 'build')
export const EXECUTABLE = path.join(BUILD, 'zyphor')
export const DEMO_SERVICES = path.join(BUILD, 'demo-services')
export const ARTIFACTS = path.join(ROOT, 'e2e', 'artifacts')

// Sizes of the image cache as the Settings page writes them. The size limit
// is set in MB of 1024 × 1024 bytes, and the cache's size is shown in the
// same unit so the two can be compared at a glance.

const BYTES_PER_MB = 1024 * 1024

/** "0 MB", "< 0.1 MB", "12.5 MB", "1,024 MB". */
export function formatMegabytes(bytes: number): string {
  if (bytes <= 0) return '0 MB'
  const mb = bytes / BYTES_PER_MB
  if (mb < 0.1) return '< 0.1 MB'
  const digits = mb < 100 ? 1 : 0
  return `${mb.toLocaleString('en-US', { minimumFractionDigits: digits, maximumFractionDigits: digits })} MB`
}

/** "1 cached picture", "3 cached pictures". */
export function pictureCount(files: number): string {
  return `${files.toLocaleString('en-US')} cached ${files === 1 ? 'picture' : 'pictures'}`
}

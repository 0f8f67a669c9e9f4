/**
 * The URL under which the web view loads a local file through the asset
 * protocol. The host serves only files inside the image cache.
 */
export function toAssetUrl(path: string): string {
  return 'asset://localhost/' + encodeURIComponent(path)
}

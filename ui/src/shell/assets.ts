import { reactive } from 'vue'
import { invoke } from './invoke'

/**
 * The URL under which the web view loads a local file through the asset
 * protocol. The host serves only files inside the image cache.
 */
export function toAssetUrl(path: string): string {
  return 'asset://localhost/' + encodeURIComponent(path)
}

/** Whether a picture address points at a picture host rather than at this machine's image cache. */
export function isRemotePicture(url: string): boolean {
  return /^https?:\/\//i.test(url)
}

/**
 * The loadable URL of the image cache's copy of a remote picture, fetched
 * into the cache when the copy is missing (never cached, cleared, trimmed
 * away, or a favorite from another machine). A later attempt gets its own
 * URL, so the web view reads the file again instead of reusing a failed
 * load. Rejects with the host's message.
 */
export async function cachedPictureUrl(remote: string, attempt = 0): Promise<string> {
  const url = toAssetUrl(await invoke('download_and_cache_image', { url: remote }))
  return attempt === 0 ? url : `${url}?attempt=${attempt}`
}

/**
 * The pictures a page shows from the image cache, by remote address. A copy
 * that disappears while it is shown (the cache was cleared or trimmed) fails
 * to load; the page reports it with `failed` and the picture is fetched
 * again once. When the cache cannot supply it, the remote address is shown
 * directly.
 */
export function useCachedPictures() {
  const local = reactive(new Map<string, string>())
  const asked = new Set<string>()
  const refetched = new Set<string>()

  function fetchCopy(remote: string, attempt: number) {
    cachedPictureUrl(remote, attempt).then(
      (url) => local.set(remote, url),
      (e) => {
        console.error('Failed to cache picture', remote, e)
        local.set(remote, remote)
      },
    )
  }

  /** Asks the cache for each remote picture not asked for yet. */
  function want(remotes: Iterable<string>) {
    for (const remote of remotes) {
      if (remote === '' || asked.has(remote)) continue
      asked.add(remote)
      fetchCopy(remote, 0)
    }
  }

  /** What to show for `remote` now: its local copy once known, else `fallback`. */
  function sourceOf(remote: string, fallback: string): string {
    return (remote !== '' && local.get(remote)) || fallback
  }

  /**
   * The shown copy of `remote` failed to load. Whether another source is on
   * its way: false once the remote address itself has failed, or when there
   * is none.
   */
  function failed(remote: string): boolean {
    const shown = local.get(remote)
    if (remote === '' || shown === undefined || shown === remote) return false
    if (!refetched.has(remote)) {
      refetched.add(remote)
      fetchCopy(remote, 1)
    } else {
      local.set(remote, remote)
    }
    return true
  }

  /** Forget what was learned: the next `want` asks the cache again (a page shown anew). */
  function forget() {
    asked.clear()
    refetched.clear()
  }

  return { want, sourceOf, failed, forget }
}

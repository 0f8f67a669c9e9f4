export interface MapSource {
  id: string
  label: string
  url: string
}

// Both are outside web sites, loaded by the web view inside the page's frame.
export const mapSources: readonly MapSource[] = [
  { id: 'mapgenie', label: 'MapGenie (EN)', url: 'https://mapgenie.io/vexra/maps/world' },
  { id: 'chinese', label: '万灵地图 (CN)', url: 'https://www.gamekee.com/vexra/map' },
]

/** The frame's address for a source id; an unknown id falls back to the first source. */
export function mapUrl(id: string): string {
  return (mapSources.find((s) => s.id === id) ?? mapSources[0]!).url
}
